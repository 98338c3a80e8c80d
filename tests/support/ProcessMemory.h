#pragma once

#include <juce_core/juce_core.h>

// This process's memory as the kernel reports it (/proc/self/status), for tests and benchmarks
// that watch what the process holds.
namespace ProcessMemory
{
    // A field of the status in bytes: "VmRSS" (all resident memory), "RssAnon" (resident anonymous
    // memory: what the process allocated, its code and mapped files aside). 0 when there is none.
    juce::int64 statusBytes (const juce::String& field);
}
