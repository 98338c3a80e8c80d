/*
 * Claims the .mp3 extension and leaves opening to openReader, which returns an
 * Mpg123AudioFormatReader, or null when the stream is refused.
 */
#include "engine/decoding/Mpg123AudioFormat.h"

#include "engine/decoding/Mpg123AudioFormatReader.h"

Mpg123AudioFormat::Mpg123AudioFormat()
    : ReadOnlyAudioFormat ("MP3 file", juce::StringArray { ".mp3" })
{
}

bool Mpg123AudioFormat::isCompressed() { return true; }

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return openReader<Mpg123AudioFormatReader> (sourceStream, deleteStreamIfOpeningFails);
}
