#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The threads of this process as the kernel reports them (/proc/self/task/<id>/status), for tests
// that check which threads run, sleep and end.
struct ProcessThread
{
    juce::String id;
    juce::String name;          // as the kernel keeps it: at most 15 bytes
    bool asleep = false;        // waiting in the kernel right now
    long voluntarySwitches = 0; // the times it has gone to sleep
};

namespace ProcessThreads
{
    std::vector<ProcessThread> list();

    int countNamed (const juce::String& name);
}
