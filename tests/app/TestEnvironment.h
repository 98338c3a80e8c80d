#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

// What the end-to-end tests need from the machine: an X display and a running JACK server. The
// checks report a clear reason instead of letting a test fail obscurely later.
namespace TestEnvironment
{
    // Empty when DISPLAY names a reachable X server, otherwise why not.
    juce::String problemWithDisplay();

    // Empty when a JACK server answers jack_lsp, otherwise why not.
    juce::String problemWithJackServer();

    // Every port the JACK server lists now.
    juce::StringArray jackPorts();

    // The ports the JACK server lists now, each with the ports it is connected to.
    std::map<juce::String, juce::StringArray> jackConnections();

    // Polls the condition until it holds or the time runs out; returns its last answer.
    bool waitFor (const std::function<bool()>& condition, int timeoutMs, int pollMs = 50);
}
