#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// A reader over audio already in memory, so a sampler sound is made from what was decoded rather
// than from the file a second time. It refers to the buffer, which must outlive it.
class BufferAudioFormatReader : public juce::AudioFormatReader
{
public:
    BufferAudioFormatReader (const juce::AudioBuffer<float>& audio, double sampleRate);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    const juce::AudioBuffer<float>& audio;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BufferAudioFormatReader)
};
