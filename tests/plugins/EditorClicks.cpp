/*
 * Presses one spot of a plug-in editor's window with simulated input and checks that the host's
 * window holds the keyboard afterwards. The constructor starts the watch on activation requests,
 * whose count later tells that a press arrived. A click goes through the press, for the view also
 * through its file chooser, and ends at the focus check. Failures come back as text, and an empty
 * string means success.
 */
#include "EditorClicks.h"

#include <utility>

juce::String EditorClicks::nameOf (Target target)
{
    switch (target)
    {
        case Target::panel: return "the panel";
        case Target::knob: return "a knob, dragged";
        case Target::key: return "a key";
        case Target::view: return "the view, its chooser then closed";
    }

    return {};
}

juce::String EditorClicks::nameOf (PointerPlace place)
{
    return place == PointerPlace::whereItClicked ? "the pointer left where it clicked" : "the pointer moved away";
}

juce::Point<int> EditorClicks::positionOf (Target target)
{
    switch (target)
    {
        case Target::panel: return { 20, 20 };
        case Target::knob: return { 220, 376 }; // attack
        case Target::key: return keySquare.getCentre();
        case Target::view: return { 256, 182 };
    }

    return {};
}

EditorClicks::EditorClicks (X11Session& session, XWindowId editor, ToolkitDragSource::Wait waitFor, int timeout, float hostScale)
    : x11 (session), editorWindow (editor), wait (std::move (waitFor)), timeoutMs (timeout), scale (hostScale)
{
    x11.watchActivationRequests();
}

juce::String EditorClicks::click (Target target, XWindowId hostWindow)
{
    if (const auto problem = clickAndWaitForThePress (target); problem.isNotEmpty())
        return problem;

    // Focus may return some time after the chooser closes, so the view polls for it; other targets
    // get a single check once the press has registered.
    if (target == Target::view ? ! wait ([&] { return hostHasTheKeyboard (hostWindow); }, timeoutMs)
                               : ! hostHasTheKeyboard (hostWindow))
        return "the host's window does not have the keyboard";

    return {};
}

juce::String EditorClicks::clickAndWaitForThePress (Target target)
{
    // Positions are in unscaled editor coordinates: at scale 1.5 the panel's (20, 20) lands 30
    // pixels right and down from the window's corner.
    const auto at = x11.getScreenBounds (editorWindow).getPosition() + (positionOf (target).toFloat() * scale).roundToInt();
    // Counted before the press, so that earlier requests cannot pass for this one.
    const auto requestsBefore = x11.countActivationRequests (editorWindow);

    if (! (target == Target::knob ? x11.dragFrom (at, at - juce::Point<int> (0, 60)) : x11.clickAt (at)))
        return "xdotool could not click";

    if (! wait ([&] { return x11.countActivationRequests (editorWindow) > requestsBefore; }, timeoutMs))
        return "the editor never took the press";

    if (target != Target::view)
        return {};

    XWindowId chooser = 0;

    if (! wait ([&] { return (chooser = x11.findWindowByTitle ("Load a sample")) != 0; }, timeoutMs))
        return "the view opened no file chooser";

    if (! wait ([&] { return x11.isInside (x11.getInputFocus(), chooser); }, timeoutMs))
        return "the file chooser did not take the keyboard";

    // Its Cancel button's key.
    if (! (x11.pressKeys ({ "Escape" }) && wait ([&] { return ! x11.isMapped (chooser); }, timeoutMs)))
        return "the file chooser did not close on Escape";

    return {};
}

bool EditorClicks::hostHasTheKeyboard (XWindowId hostWindow)
{
    const auto focus = x11.getInputFocus();
    // An editor embedded in the host's window is inside it too, so the first test alone would
    // accept focus held by the editor.
    return x11.isInside (focus, hostWindow) && ! x11.isInside (focus, editorWindow);
}
