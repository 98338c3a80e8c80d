#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// The fuzzers' logger: a framework assertion stops the run, so libFuzzer saves the input that
// raised it; every other message is printed.
class AssertionsStopTheRun : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override;

    // Prints why and stops the run as a finding.
    [[noreturn]] static void stop (const juce::String& why);
};

// Makes a fuzzer's state, which holds the framework and this logger, for the whole run: libFuzzer
// ends with exit(), so the state is deleted (and the framework shut down) before the static
// objects go.
template <typename State>
void startFuzzing (State*& state)
{
    static State** owner = &state;
    state = new State();
    juce::Logger::setCurrentLogger (&state->logger);

    std::atexit ([]
    {
        juce::Logger::setCurrentLogger (nullptr);
        delete *owner;
        *owner = nullptr;
    });
}
