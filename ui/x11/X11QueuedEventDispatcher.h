#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Hands the framework's X11 event handler the events its own calls have already read off the X
// connection, once per frame of the window the component is on.
//
// The framework's event loop sleeps until the connection's socket is readable. Many of its calls
// outside that handler make round trips to the X server (the top-level window manager's focus
// check every 1.7 s reads a window property, repaints read others), and reading the reply moves
// every event that came before it off the socket into Xlib's queue. Those events then wait for
// the next byte the server sends: with no pointer moving, an XDND position or drop sent by a file
// manager stays unanswered, and its drop never arrives.
//
// Message thread only.
class X11QueuedEventDispatcher
{
public:
    explicit X11QueuedEventDispatcher (juce::Component& componentOnTheWindow);

private:
    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE (X11QueuedEventDispatcher)
};
