/*
 * Finds the built plug-in through JUCE's VST3 or LV2 hosting, makes a prepared instance of it,
 * plays notes through that in blocks and measures the result. The lookup feeds the creation, and
 * both the wait for sound and the pitch measurement go through the same block renderer. Only the
 * lookup and creation use the two format objects; rendering keeps nothing here between calls, so
 * whatever still sounds in an instance carries over into its next render.
 */
#include "PluginHost.h"

#include "support/MessagePump.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

PluginHost::PluginHost()
{
    // The LV2 format reads the usual folders as it starts; the build tree's bundle is added here.
    lv2.searchPathsForPlugins (juce::FileSearchPath (juce::File (VELLORIA_LV2_BUNDLE).getParentDirectory().getFullPathName()),
                               false, false);
}

juce::String PluginHost::nameOf (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

juce::AudioPluginFormat& PluginHost::formatFor (Format format)
{
    if (format == Format::vst3)
        return vst3;

    return lv2;
}

juce::OwnedArray<juce::PluginDescription> PluginHost::describe (Format format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    // VST3 is looked up by the bundle's path but LV2 by URI, so the LV2 lookup relies on the
    // search path added in the constructor.
    formatFor (format).findAllTypesForFile (found, format == Format::vst3 ? VELLORIA_VST3_BUNDLE : VELLORIA_LV2_URI);
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (Format format, juce::String& error)
{
    const auto found = describe (format);

    // Exactly one description is required, so none and several both end here with the count in
    // error, and found[0] below is always valid.
    if (found.size() != 1)
    {
        error = juce::String (found.size()) + " plug-ins in the bundle";
        return nullptr;
    }

    // Made synchronously, on this (the message) thread.
    auto instance = formatFor (format).createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    if (instance == nullptr)
        return nullptr;

    // The buses come first so that preparation sees the final channel layout, the one render later
    // asks the instance for.
    instance->enableAllBuses();
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

juce::MemoryBlock PluginHost::wrapPluginState (Format format, const juce::MemoryBlock& pluginState)
{
    juce::MemoryBlock wrapped;

    if (format == Format::vst3)
    {
        // The framework's VST3 host keeps the component's stream, base-64 encoded, in binary XML.
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (state, wrapped);
        return wrapped;
    }

    // The framework's LV2 host keeps a state in Turtle; its LV2 plug-ins keep theirs as one
    // base-64 string property.
    const juce::String uri (VELLORIA_LV2_URI);
    const auto turtle = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                        "<" + uri + "/savedState>\n"
                        "\ta pset:Preset ;\n"
                        "\tlv2:appliesTo <" + uri + "> ;\n"
                        "\tstate:state [ <" + uri + ":StateString> \"" + pluginState.toBase64Encoding() + "\" ] .\n";
    // The byte count leaves out the terminating zero, so the block holds the text alone.
    wrapped.append (turtle.toRawUTF8(), turtle.getNumBytesAsUTF8());
    return wrapped;
}

juce::AudioBuffer<float> PluginHost::render (juce::AudioPluginInstance& instance, int note, int numSamples)
{
    const auto numChannels = instance.getTotalNumOutputChannels();
    juce::AudioBuffer<float> output (numChannels, numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The last block may be short: 22050 samples make 43 blocks of 512 and one of 34.
        const auto length = juce::jmin (blockSize, numSamples - start);
        // Resizing neither keeps nor clears the old samples and reuses the memory, so the clear
        // that follows is needed.
        block.setSize (numChannels, length, false, false, true);
        block.clear();
        midi.clear();

        if (start == 0 && note >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

        // The note ends on the last sample of the last block; a render of one block or less
        // carries both events in the same buffer.
        if (start + length == numSamples && note >= 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), length - 1);

        instance.processBlock (block, midi);

        // Whatever a wrapper reports of buffers of its own, what the plug-in plays must be finite.
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < length; ++i)
                if (! std::isfinite (block.getSample (channel, i)))
                {
                    // The break leaves only the sample loop, so a bad block reports at most one
                    // failure per channel.
                    ADD_FAILURE() << "the plug-in rendered a sample that is not finite, at " << (start + i);
                    break;
                }

        for (int channel = 0; channel < numChannels; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);
    }

    return output;
}

bool PluginHost::waitUntilSounding (juce::AudioPluginInstance& instance, int timeoutMs)
{
    return MessagePump::runUntil ([&]
    {
        // Each try is a fresh note of one block, about 11.6 ms, whose peak must pass 0.05; a slow
        // attack can therefore keep this false.
        const auto output = render (instance, 60, blockSize);
        return output.getMagnitude (0, output.getNumSamples()) > 0.05f;
    }, timeoutMs);
}

double PluginHost::pitchOfNote (juce::AudioPluginInstance& instance, int note)
{
    // The cast applies before the division: 44100 / 2 gives 22050 samples, of which the last 11025
    // are measured, clear of the note's start.
    const auto output = render (instance, note, (int) sampleRate / 2);
    const auto half = output.getNumSamples() / 2;
    return SignalMeasure::frequency (output.getReadPointer (0, half), half, sampleRate);
}
