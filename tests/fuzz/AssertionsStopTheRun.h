#pragma once

#include <juce_core/juce_core.h>

// The fuzzers' logger: a framework assertion stops the run, so libFuzzer saves the input that
// raised it; every other message is printed.
class AssertionsStopTheRun : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override;

    // Prints why and stops the run as a finding.
    [[noreturn]] static void stop (const juce::String& why);
};
