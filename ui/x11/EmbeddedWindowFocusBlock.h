#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps the X input focus off the window a component is on, for as long as the object lives.
//
// The framework's X11 peer gives its window the X input focus on every mouse press (the press
// handler brings the peer to the front as the active window), and whenever a component of it takes
// the keyboard. Inside a host's window that takes the host's keyboard away: its shortcuts go dead
// until the user clicks the host again. The peer reaches Xlib through a table of function pointers;
// its XSetInputFocus entry is replaced by one that drops the calls naming a blocked component's
// window and passes on every other (the file chooser's own window still takes the keyboard).
//
// Message thread only, where the framework makes those calls.
class EmbeddedWindowFocusBlock
{
public:
    explicit EmbeddedWindowFocusBlock (juce::Component& componentOnTheWindow);
    ~EmbeddedWindowFocusBlock();

private:
    juce::Component& component;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedWindowFocusBlock)
};
