// The framework's timer thread as the plug-ins run it (app/plugin-client/TimerThreadSleep.h): asleep
// while no timer is due, yet every timer started meanwhile fires on time; as the stand-alone app runs
// it, unchanged; and kept asleep by a processor at rest.

#include "app/plugin-client/TimerThreadSleep.h"
#include "engine/VellotriaAudioProcessor.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/ProcessThreads.h"
#include "support/TemporaryFolder.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    constexpr int waitMs = 20000;

    struct ScopedTimerThreadSleep
    {
        explicit ScopedTimerThreadSleep (bool sleeps) : before (juce::timerThreadSleepsUntilDue.exchange (sleeps)) {}
        ~ScopedTimerThreadSleep() { juce::timerThreadSleepsUntilDue = before; }
        const bool before;
    };

    // The times the framework's timer thread has gone to sleep; -1 while there is none.
    long timerThreadSleeps()
    {
        for (const auto& thread : ProcessThreads::list())
            if (thread.name == "JUCE Timer")
                return thread.voluntarySwitches;

        return -1;
    }

    struct CountingTimer : juce::Timer
    {
        void timerCallback() override
        {
            ++calls;

            if (stopAfterFirst)
                stopTimer();
        }

        bool stopAfterFirst = false;
        int calls = 0;
    };

    // Starts the framework's timer thread and lets it fall idle: one timer, fired once and stopped,
    // leaves it with no timer to wait for.
    void startAndEmptyTheTimerThread()
    {
        CountingTimer once;
        once.stopAfterFirst = true;
        once.startTimer (1);
        ASSERT_TRUE (MessagePump::runUntil ([&] { return once.calls == 1; }, waitMs));
        ASSERT_GE (timerThreadSleeps(), 0) << "no timer thread";
    }
}

// How often the idle thread sleeps anew in 1.5 s, when it looks again every 100 ms (the app) and
// when it sleeps until a timer is due (the plug-ins), with no timer running.
TEST (TimerThreadSleep, TheIdleThreadSleepsUntilATimerIsDueOnlyWhereThePlugInsAskIt)
{
    const struct
    {
        bool sleepsUntilDue;
        long fewestSleeps;
        long mostSleeps;
    } cases[] {
        { false, 8, 1000 },
        { true, 0, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sleepsUntilDue ? "sleeping until due" : "the framework's timing");
        const ScopedTimerThreadSleep sleep (c.sleepsUntilDue);
        startAndEmptyTheTimerThread();
        ASSERT_FALSE (testing::Test::HasFatalFailure());

        const auto before = timerThreadSleeps();
        MessagePump::runFor (1500);
        const auto sleeps = timerThreadSleeps() - before;

        EXPECT_GE (sleeps, c.fewestSleeps);
        EXPECT_LE (sleeps, c.mostSleeps);
    }
}

// A timer started while the thread sleeps wakes it: its first call comes after its own period, not
// when the second-long sleep would have ended. The median of several rounds, as a loaded machine may
// delay any one call.
TEST (TimerThreadSleep, ATimerStartedWhileTheThreadSleepsFiresOnTime)
{
    const ScopedTimerThreadSleep sleep (true);
    std::vector<double> delays;

    for (int round = 0; round < 5; ++round)
    {
        startAndEmptyTheTimerThread();
        ASSERT_FALSE (HasFatalFailure());

        CountingTimer timer;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        timer.startTimer (50);
        ASSERT_TRUE (MessagePump::runUntil ([&] { return timer.calls > 0; }, waitMs));
        delays.push_back (juce::Time::getMillisecondCounterHiRes() - started);

        // Then it keeps its period: ten more calls take about half a second.
        const auto firstCall = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (MessagePump::runUntil ([&] { return timer.calls > 10; }, waitMs));
        EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - firstCall, 10 * 50 - 20);
        timer.stopTimer();
    }

    std::nth_element (delays.begin(), delays.begin() + 2, delays.end());
    EXPECT_LT (delays[2], 400.0) << "a 50 ms timer's first call came after a median of " << delays[2] << " ms";
}

// A processor that has loaded a sample and played a note, then sits at rest (as a plug-in does for
// most of a session), keeps no timer running: over 3 s the thread only wakes from its second-long
// sleeps. The parameter tree's own timer alone would wake it twice a second.
TEST (TimerThreadSleep, AProcessorAtRestKeepsNoTimerRunning)
{
    const ScopedTimerThreadSleep sleep (true);
    startAndEmptyTheTimerThread();
    ASSERT_FALSE (HasFatalFailure());

    TemporaryFolder folder;
    const auto file = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 441.0 }, 44100, 44100.0, 0.5f), 44100.0));

    VellotriaAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (processor.loadFile (file.getFullPathName()));

    juce::AudioBuffer<float> block (2, 512);
    for (const auto& message : { juce::MidiMessage::noteOn (1, 60, 1.0f), juce::MidiMessage::noteOff (1, 60) })
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        processor.processBlock (block, midi);
    }

    const auto before = timerThreadSleeps();
    MessagePump::runFor (3000);
    EXPECT_LE (timerThreadSleeps() - before, 4);
}
