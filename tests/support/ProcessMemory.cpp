/*
 * Looks up one kB figure in the kernel's status text.
 */
#include "ProcessMemory.h"

namespace ProcessMemory
{
    juce::int64 statusBytes (const juce::String& field)
    {
        // A line "VmRSS: 1234 kB" gives 1234 * 1024 = 1263616.
        for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
            if (line.startsWith (field + ":"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;

        return 0;
    }
}
