#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The plug-in's four parameters and its own state block as the processor writes it, made here
// without the processor for hosts (and host tests built on another framework build) to restore.
namespace PluginState
{
    struct ParameterInfo
    {
        const char* id;
        const char* name;
        float maximum;
        float defaultValue;
    };

    // Every range starts at 0.
    inline constexpr ParameterInfo parameters[] {
        { "ATTACK", "Attack", 1.0f, 0.0f },
        { "DECAY", "Decay", 3.0f, 2.0f },
        { "SUSTAIN", "Sustain", 1.0f, 1.0f },
        { "RELEASE", "Release", 5.0f, 0.0f },
    };

    // The host's one parameter of that name; nullptr when it has none or more than one.
    inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        juce::AudioProcessorParameter* found = nullptr;

        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
            {
                if (found != nullptr)
                    return nullptr;

                found = parameter;
            }

        return found;
    }

    // The four parameters in plain units and, when samplePath is not empty, the absolute path of the
    // sample.
    inline juce::MemoryBlock make (const std::array<float, 4>& values, const juce::String& samplePath)
    {
        juce::XmlElement state ("PARAMETERS");

        if (samplePath.isNotEmpty())
            state.setAttribute ("samplePath", samplePath);

        for (size_t i = 0; i < values.size(); ++i)
        {
            auto* parameter = state.createNewChildElement ("PARAM");
            parameter->setAttribute ("id", parameters[i].id);
            parameter->setAttribute ("value", values[i]);
        }

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }
}
