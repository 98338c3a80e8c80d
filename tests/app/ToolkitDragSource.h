#pragma once

#include "X11Session.h"

#include <juce_core/juce_core.h>

#include <functional>

// A small program on a toolkit's own drag code (GTK 3 through python3-gi, the code GTK file
// managers run; Qt 5 through python3-pyqt5, the code Dolphin runs) that offers URIs as
// text/uri-list when the pointer drags from its window, and the real pointer moved by xdotool as
// a hand would: pressed on the source, moved in steps, released over the target.
class ToolkitDragSource
{
public:
    enum class Toolkit { gtk3, qt5 };

    // Waits until the condition holds or the time runs out, and answers the condition: the caller's
    // way of waiting, which keeps its message thread running when the drop target is in its process.
    using Wait = std::function<bool (const std::function<bool()>& condition, int timeoutMs)>;

    ToolkitDragSource (Toolkit toolkit, const juce::StringArray& uris, Wait wait);
    ~ToolkitDragSource();

    ToolkitDragSource (const ToolkitDragSource&) = delete;
    ToolkitDragSource& operator= (const ToolkitDragSource&) = delete;

    static juce::String nameOf (Toolkit toolkit) { return toolkit == Toolkit::gtk3 ? "GTK3" : "Qt5"; }

    // Empty once the source's window is shown, out of the way at the screen's bottom right;
    // otherwise why not.
    juce::String start();

    // Presses on the source's window and moves the pointer to the screen position in steps.
    bool pressAndMoveTo (juce::Point<int> screenPosition);

    // Moves on, in steps, with the button still down.
    bool moveTo (juce::Point<int> screenPosition);

    // Waits for the action the target's last answer gave the drag: "copy", or "none" for a refusal,
    // moving the pointer by a pixel meanwhile, as a hand does.
    bool waitForAction (const juce::String& action, int timeoutMs);

    // Lets the button go and waits for the source to say the drag is over.
    bool releaseAndWaitForEnd (int timeoutMs);

    // What the source wrote, for failure messages.
    juce::String getLog() const { return log.loadFileAsString(); }

private:
    Toolkit toolkit;
    juce::StringArray uris;
    Wait wait;
    X11Session x11;
    juce::ChildProcess process;
    juce::File log;
    juce::String title;
    juce::Point<int> pointer;

    bool xdotool (const juce::StringArray& arguments);
    juce::String lastAction() const;
};
