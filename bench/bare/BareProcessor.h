/*
 * Answers each audio block with silence and ignores incoming MIDI, keeping no state of its own
 * between calls.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The least a stand-alone instrument does: two silent outputs, MIDI in, an empty editor.
class BareProcessor : public juce::AudioProcessor
{
public:
    BareProcessor();

    const juce::String getName() const override { return "VelloriaBare"; }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // The buffer may arrive holding old data, so without the clear that could be heard as noise.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // One nameless program rather than none, since some hosts cope badly with a count of zero.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // Leaves the block empty, so there is nothing for setStateInformation to restore.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
