/*
 * Drives a real processor as a host does: prepared once, then given audio blocks with the MIDI due
 * in each. Parameter changes go through the tree, and the processor's shouldUpdate flag confirms
 * their arrival. Sine files go into the rig's folder, ready to load by path.
 */
#include "SamplerRig.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"

SamplerRig::SamplerRig()
{
    processor.prepareToPlay (sampleRate, blockSize);
}

juce::AudioBuffer<float> SamplerRig::render (int numSamples, const std::vector<TimedMessage>& events, int blockLength)
{
    juce::AudioBuffer<float> output (2, numSamples);
    juce::AudioBuffer<float> block (2, blockLength);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockLength)
    {
        const auto length = juce::jmin (blockLength, numSamples - start);
        // The last argument keeps the allocation when the block shrinks: 1000 samples in blocks of
        // 512 end with one of 488.
        block.setSize (2, length, false, false, true);
        midi.clear();

        // Offsets are relative to the block: position 600 lands in the block starting at 512, at
        // 88.
        for (const auto& event : events)
            if (event.position >= start && event.position < start + length)
                midi.addEvent (event.message, event.position - start);

        processor.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);
    }

    return output;
}

bool SamplerRig::setParameter (const juce::String& parameterID, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (parameterID);

    if (parameter == nullptr)
        return false;

    const auto value = parameter->convertTo0to1 (plainValue);

    // An unchanged value raises no flag, so waiting for one would run into the timeout and report
    // failure.
    if (juce::approximatelyEqual (parameter->getValue(), value))
        return true;

    // Cleared before the change, since a flag left from an earlier one would end the wait at once.
    processor.shouldUpdate = false;
    parameter->setValueNotifyingHost (value);

    // The parameter tree takes the new value on its timer; the processor's listener then raises
    // the flag that the next block acts on.
    return MessagePump::runUntil ([this] { return processor.shouldUpdate.load(); }, 3000);
}

juce::File SamplerRig::makeSineFile (const juce::String& name, const std::vector<double>& channelFrequencies,
                                     double seconds, float amplitude, double fileSampleRate)
{
    const auto file = folder.getChildFile (name);
    const auto numSamples = juce::roundToInt (seconds * fileSampleRate);
    const auto audio = AudioTestFiles::makeSines (channelFrequencies, numSamples, fileSampleRate, amplitude);

    return AudioTestFiles::write (file, audio, fileSampleRate) ? file : juce::File();
}
