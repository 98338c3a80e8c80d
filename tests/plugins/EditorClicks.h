#pragma once

#include "app/ToolkitDragSource.h"
#include "app/X11Session.h"

#include <array>

// A user's clicks on the plug-in's editor inside a host's window, through the real pointer
// (xdotool): on the panel, a knob (dragged up), a key, and the waveform view, whose file chooser
// is then answered with Escape. Each waits until the editor has taken the press: the framework's
// windows ask the window manager to be made active at every mouse press, and by the time that
// request is out any focus change the press made has reached the X server.
class EditorClicks
{
public:
    enum class Target { panel, knob, key, view };
    static constexpr std::array<Target, 4> targets { Target::panel, Target::knob, Target::key, Target::view };

    static juce::String nameOf (Target target);

    // Where the target is on the editor (at its compact size), and the key's square.
    static juce::Point<int> positionOf (Target target);
    static inline const juce::Rectangle<int> keySquare { 44, 297, 64, 64 };

    // Where the pointer is when a key is typed after a click: X gives the key to the window under
    // the pointer when that lies inside the focused one (the editor's, left where it clicked), or
    // else to the focused one.
    enum class PointerPlace { whereItClicked, away };
    static constexpr std::array<PointerPlace, 2> pointerPlaces { PointerPlace::whereItClicked, PointerPlace::away };

    static juce::String nameOf (PointerPlace place);

    // A screen position outside the host's and the plug-in's windows.
    static constexpr juce::Point<int> away { 1278, 1022 };

    // scale: the host's, by which the editor's window is larger than its compact size.
    EditorClicks (X11Session& session, XWindowId editorWindow, ToolkitDragSource::Wait wait, int timeoutMs, float scale = 1.0f);

    // Clicks the target and waits for the editor to take the press; on the view, also for the
    // chooser to open with the keyboard (its window has the focus) and to close on Escape. Then
    // the host's window must have the keyboard: at once, or once the window manager has handed it
    // back from the closed chooser. Empty, or what went wrong.
    juce::String click (Target target, XWindowId hostWindow);

    // Whether the X input focus is in the host's window (on it or on a window of the host's inside
    // it) and not in the plug-in's.
    bool hostHasTheKeyboard (XWindowId hostWindow);

private:
    juce::String clickAndWaitForThePress (Target target);

    X11Session& x11;
    XWindowId editorWindow;
    ToolkitDragSource::Wait wait;
    int timeoutMs;
    float scale;
};
