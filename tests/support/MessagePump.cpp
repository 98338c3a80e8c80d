/*
 * Drives the framework's queue one message at a time without blocking in it, so the loop can test
 * its condition and the clock between messages.
 */
#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

namespace juce
{
    // The framework's per-platform dispatch of one message (juce_linux_Messaging.cpp); not in its
    // public headers.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace MessagePump
{
    bool runUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        // Tested before the clock, so a condition already true succeeds even with a timeout of 0.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;

            // Sleeps only when the queue is empty, to spare the CPU without delaying waiting
            // messages.
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }

        return true;
    }

    void runFor (int durationMs)
    {
        // Never true, so the timeout alone ends the run.
        runUntil ([] { return false; }, durationMs);
    }

    bool runPending()
    {
        jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

        bool dispatched = false;

        while (juce::dispatchNextMessageOnSystemQueue (true))
            dispatched = true;

        return dispatched;
    }
}
