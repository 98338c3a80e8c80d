#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The framework's own plug-in hosting (VST3 and LV2), pointed at the plug-ins of this build tree.
// Everything here runs on the message thread, which is also the thread that renders: the tests
// play the host's audio thread themselves.
class PluginHost
{
public:
    enum class Format { vst3, lv2 };

    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    PluginHost();

    static juce::String nameOf (Format format);

    // What the format finds in the built bundle.
    juce::OwnedArray<juce::PluginDescription> describe (Format format);

    // A new instance of the bundle's plug-in, its output enabled and prepared at sampleRate and
    // blockSize; nullptr (with the reason in error) when it cannot be made.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (Format format, juce::String& error);

    // The state block a host of this format keeps for a plug-in whose own state is pluginState: what
    // the format's getStateInformation returns and its setStateInformation takes.
    static juce::MemoryBlock wrapPluginState (Format format, const juce::MemoryBlock& pluginState);

    // Renders numSamples in blocks of blockSize with note held from the first sample to the last (no
    // note when note is negative).
    static juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, int note, int numSamples);

    // A restored sample is loaded on the plug-in's own message thread, so the host plays notes
    // until one sounds; false when none did within timeoutMs.
    static bool waitUntilSounding (juce::AudioPluginInstance& instance, int timeoutMs);

    // The frequency the first channel sounds in the later half of half a second of note.
    static double pitchOfNote (juce::AudioPluginInstance& instance, int note);

private:
    juce::AudioPluginFormat& formatFor (Format format);

    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
};
