#pragma once

#include <juce_events/juce_events.h>

#include <iterator>
#include <signal.h>

// SIGTERM (a desktop ending its session), SIGINT (Ctrl+C in a terminal) and SIGHUP (its terminal
// closed) quit the stand-alone app as the system's quit request does: the instrument's state is
// stored, open dialogs are dismissed and the settings are written on the way out. Without it
// SIGTERM and SIGHUP end the process at once, and the framework's own SIGINT handler ends the
// message loop without storing the state.
//
// A handler only writes a byte to a pipe, which is all it may safely do on whatever thread the
// signal lands; the message loop reads the pipe and asks the application to quit.
//
// Message thread only; one at a time. The signals' previous handlers are back once it goes.
class QuitSignalHandler
{
public:
    QuitSignalHandler();
    ~QuitSignalHandler();

private:
    static constexpr int signals[] { SIGTERM, SIGINT, SIGHUP };

    int pipeEnds[2] { -1, -1 };
    struct sigaction previous[std::size (signals)] {};

    JUCE_DECLARE_NON_COPYABLE (QuitSignalHandler)
};
