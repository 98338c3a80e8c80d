#pragma once

#include "engine/decoding/ReadOnlyAudioFormat.h"

// MP3 files through libmpg123: gapless, and noise refused.
class Mpg123AudioFormat : public ReadOnlyAudioFormat
{
public:
    Mpg123AudioFormat();

    bool isCompressed() override;
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
};
