/*
 * Prints to stderr before aborting, so the reason is out first; logMessage aborts only on JUCE's
 * assertion prefix, stop unconditionally.
 */
#include "AssertionsStopTheRun.h"

#include <cstdio>
#include <cstdlib>

void AssertionsStopTheRun::logMessage (const juce::String& message)
{
    std::fprintf (stderr, "%s\n", message.toRawUTF8());

    if (message.startsWith ("JUCE Assertion failure"))
        std::abort();
}

void AssertionsStopTheRun::stop (const juce::String& why)
{
    std::fprintf (stderr, "%s\n", why.toRawUTF8());
    std::abort();
}
