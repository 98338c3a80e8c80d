/*
 * Backs the hosted plug-in tests: one assertion watch, shared by all fixtures, is emptied before
 * each test and read after it, while the free functions create instances and look up or await
 * their parameters.
 */
#include "HostedPluginTest.h"

#include "PluginState.h"
#include "StderrAssertionWatch.h"

#include "support/MessagePump.h"

#include <cmath>

namespace
{
    // Built on first call, which is the first test's SetUp, and then kept for the whole run.
    StderrAssertionWatch& watch()
    {
        static StderrAssertionWatch stderrWatch;
        return stderrWatch;
    }
}

void PluginHostTest::SetUp()
{
    watch().takeAssertions();
}

void PluginHostTest::TearDown()
{
    for (const auto& line : watch().takeAssertions())
        ADD_FAILURE() << "the plug-in printed: " << line;
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugins::makeInstance (PluginHost& host, PluginHost::Format format)
{
    juce::String error;
    auto instance = host.createInstance (format, error);
    // An EXPECT lets the null pointer go back to the caller, which must check it.
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::AudioProcessorParameter* HostedPlugins::findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    juce::AudioProcessorParameter* found = nullptr;

    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
        {
            // A second match makes the name ambiguous, so neither is returned.
            if (found != nullptr)
                return nullptr;

            found = parameter;
        }

    return found;
}

bool HostedPlugins::waitForParameters (juce::AudioPluginInstance& instance, const std::array<float, 4>& values)
{
    return MessagePump::runUntil ([&]
    {
        PluginHost::render (instance, -1, PluginHost::blockSize);

        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto* parameter = findParameter (instance, PluginState::parameters[i].name);

            // Hosts hold values from 0 to 1, so plain ones are divided by their maximum: 2.5 of 5
            // compares as 0.5, give or take 0.0001.
            if (parameter == nullptr
                || std::abs (parameter->getValue() - values[i] / PluginState::parameters[i].maximum) > 1.0e-4f)
                return false;
        }

        return true;
    }, waitMs);
}
