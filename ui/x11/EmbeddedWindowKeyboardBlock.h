#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps the keyboard off the window a component is on, for as long as the object lives, so that
// inside a host's window the host's shortcuts keep working after a click on ours.
//
// - The framework's X11 peer gives its window the X input focus on every mouse press (the press
//   handler brings the peer to the front as the active window), and whenever a component of it
//   takes the keyboard. The peer reaches Xlib through a table of function pointers; its
//   XSetInputFocus entry is replaced by one that drops the calls naming a blocked component's
//   window and passes on every other (the file chooser's own window still takes the keyboard).
// - The peer's window selects key events when it is made, and X gives a key to the window under
//   the pointer when that lies inside the focused one: with the pointer over our window, keys
//   typed into the host's would come to us. The window stops selecting them (the framework never
//   selects its window's events again), so X hands them on to the host's window around it.
//
// Message thread only, where the framework makes those calls.
class EmbeddedWindowKeyboardBlock : private juce::ComponentMovementWatcher
{
public:
    explicit EmbeddedWindowKeyboardBlock (juce::Component& componentOnTheWindow);
    ~EmbeddedWindowKeyboardBlock() override;

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentVisibilityChanged() override {}
    void componentPeerChanged() override;

    juce::Component& component;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedWindowKeyboardBlock)
};
