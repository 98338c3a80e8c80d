/*
 * Ties libsndfile's file extensions to SndfileAudioFormatReader; no MP3 extension is listed, and
 * the reader itself also refuses MPEG data that arrives under another name.
 */
#include "engine/decoding/SndfileAudioFormat.h"

#include "engine/decoding/SndfileAudioFormatReader.h"

SndfileAudioFormat::SndfileAudioFormat()
    : ReadOnlyAudioFormat ("libsndfile", juce::StringArray { ".wav", ".bwf", ".w64", ".rf64", ".aif", ".aiff", ".aifc",
                                                             ".caf", ".flac", ".ogg", ".oga" })
{
}

juce::AudioFormatReader* SndfileAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return openReader<SndfileAudioFormatReader> (sourceStream, deleteStreamIfOpeningFails);
}
