#pragma once

#include "engine/VellotriaAudioProcessor.h"
#include "support/TemporaryFolder.h"

#include <vector>

// A processor prepared as the stand-alone host prepares it (44.1 kHz, 512-sample blocks), with
// helpers that render real blocks through processBlock.
class SamplerRig
{
public:
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    struct TimedMessage
    {
        int position; // in samples from the start of the rendering
        juce::MidiMessage message;
    };

    SamplerRig();

    // Renders numSamples of stereo output in blocks of blockLength (the last one may be shorter),
    // each event given to the block that holds its position.
    juce::AudioBuffer<float> render (int numSamples, const std::vector<TimedMessage>& events = {},
                                     int blockLength = blockSize);

    // Sets a parameter as a knob does and, when its value changes, waits until the processor has
    // heard of the change. Returns false when it never did.
    bool setParameter (const juce::String& parameterID, float plainValue);

    // Writes a file of sines (one channel per frequency, see AudioTestFiles::makeSines) into the
    // rig's own temporary folder, in the format the name's extension gives, at the rig's rate or
    // the one given. An invalid File when it cannot be written.
    juce::File makeSineFile (const juce::String& name, const std::vector<double>& channelFrequencies,
                             double seconds, float amplitude = 0.5f, double fileSampleRate = sampleRate);

    static int secondsToSamples (double seconds) { return juce::roundToInt (seconds * sampleRate); }

    TemporaryFolder folder;
    VellotriaAudioProcessor processor;
};
