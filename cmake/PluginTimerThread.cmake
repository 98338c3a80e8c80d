# The framework's timer thread looks at its queue at least every 100 ms, with or without a timer due
# (to keep Time::getApproximateMillisecondCounter fresh): ten wake-ups a second in a host for as long
# as a plug-in sits loaded. The shared code library compiles juce_events from a copy whose timer
# thread, once juce::timerThreadSleepsUntilDue is set, sleeps until its next timer is due, or a
# second when there is none; adding, changing or stopping a timer wakes it as before. Only the
# plug-ins' message thread sets it (app/plugin-client/TimerThreadSleep.h); the stand-alone app
# keeps the framework's timing.
velloria_copy_framework_source(juce_events/timers/juce_Timer.cpp timer
    SHA256 41eb22f6ce94f8fab27f00c371b3e3c7fbd8a4d64fd10b8fdbfa330b48d0fcf5
    REPLACE "namespace juce\n{\n"
            "namespace juce\n{\n\nstd::atomic<bool> timerThreadSleepsUntilDue { false };\n"
            "wait (jlimit (1, 100, timeUntilFirstTimer));"
            "wait (jlimit (1, timerThreadSleepsUntilDue ? 1000 : 100, timeUntilFirstTimer));")
velloria_copy_framework_source(juce_events/juce_events.cpp events)
velloria_compile_framework_copy(juce_events juce_events.cpp "${events}")
