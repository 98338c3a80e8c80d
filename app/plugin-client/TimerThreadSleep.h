#pragma once

#include <atomic>

namespace juce
{
// Defined in the build's copy of the framework's juce_Timer.cpp (cmake/PluginTimerThread.cmake).
// Once set, the framework's timer thread sleeps until its next timer is due (a second when none is)
// instead of looking again every 100 ms. The plug-ins set it; the stand-alone app leaves it unset.
extern std::atomic<bool> timerThreadSleepsUntilDue;
} // namespace juce
