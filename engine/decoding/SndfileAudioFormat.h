#pragma once

#include "engine/decoding/ReadOnlyAudioFormat.h"

// Every file libsndfile reads but MP3: WAV and BWF (PCM, float, mu-law, A-law, IMA and MS
// ADPCM...), W64, RF64, AIFF and AIFF-C, CAF, FLAC, Ogg Vorbis and Opus.
class SndfileAudioFormat : public ReadOnlyAudioFormat
{
public:
    SndfileAudioFormat();

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
};
