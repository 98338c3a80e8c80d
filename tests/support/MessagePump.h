#pragma once

#include <functional>

// Runs the message thread's queue from inside a test (timers, async updates). The build leaves out
// the framework's modal loops, and with them MessageManager::runDispatchLoopUntil, so this drives
// the same dispatch call that loop makes. Call on the message thread only.
namespace MessagePump
{
    // Dispatches messages until condition holds or timeoutMs passes; returns the condition's value.
    bool runUntil (const std::function<bool()>& condition, int timeoutMs);

    // Dispatches messages for durationMs.
    void runFor (int durationMs);

    // Dispatches the messages already posted, and those they post in turn, until none is left;
    // whether there was any.
    bool runPending();
}
