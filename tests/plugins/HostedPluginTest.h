#pragma once

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// What the tests of the plug-ins in the framework's hosting share: a fixture that fails a test on
// any assertion a hosted plug-in printed while it ran (loading, using and destroying instances, on
// whatever thread the host does each), and the host's side of parameters (HostEditorWindow has the
// host's side of editor windows).
class PluginHostTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

namespace HostedPlugins
{
    constexpr int waitMs = 20000;

    // A new instance of the built plug-in of that format, prepared; a failed test when there is none.
    std::unique_ptr<juce::AudioPluginInstance> makeInstance (PluginHost& host, PluginHost::Format format);

    // The host's parameter of that name; nullptr when there is none or more than one.
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

    // The host shows parameter values once the plug-in has reported them, which for LV2 happens in
    // a rendered block: renders until the four show these plain values, false when they never did.
    bool waitForParameters (juce::AudioPluginInstance& instance, const std::array<float, 4>& values);
}
