#include "ToolkitDragSource.h"

#include <cstdlib>

namespace
{
    constexpr int stepMs = 10000;

    juce::File scriptFor (ToolkitDragSource::Toolkit toolkit)
    {
        return juce::File (VELLORIA_DRAG_SOURCES_DIR).getChildFile (toolkit == ToolkitDragSource::Toolkit::gtk3 ? "gtk3_drag_source.py"
                                                                                                                : "qt5_drag_source.py");
    }
}

ToolkitDragSource::ToolkitDragSource (Toolkit t, const juce::StringArray& offered, Wait waitFunction)
    : toolkit (t),
      uris (offered),
      wait (std::move (waitFunction)),
      log (juce::File::createTempFile (".log")),
      title ("Velloria drag source " + nameOf (t) + " " + juce::String (juce::Time::getHighResolutionTicks()))
{
}

ToolkitDragSource::~ToolkitDragSource()
{
    // The button is never left down for the tests that follow.
    xdotool ({ "mouseup", "1" });
    process.kill();
    log.deleteFile();
}

bool ToolkitDragSource::xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "timeout", juce::String (stepMs / 1000), "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess run;

    if (! run.start (command, 0))
        return false;

    return wait ([&] { return ! run.isRunning(); }, 2 * stepMs) && run.getExitCode() == 0;
}

juce::String ToolkitDragSource::start()
{
    if (! x11.isOpen())
        return "no X display";

    // GTK without a desktop session: settings kept in memory, no accessibility bus to look for.
    setenv ("GSETTINGS_BACKEND", "memory", 1);
    setenv ("NO_AT_BRIDGE", "1", 1);
    setenv ("QT_QPA_PLATFORM", "xcb", 1);

    juce::StringArray command { "/usr/bin/python3", scriptFor (toolkit).getFullPathName(), title, log.getFullPathName() };
    command.addArray (uris);

    if (! process.start (command, 0))
        return "cannot start " + scriptFor (toolkit).getFullPathName();

    if (! wait ([&] { return log.loadFileAsString().contains ("ready") || ! process.isRunning(); }, 30000) || ! process.isRunning())
        return nameOf (toolkit) + " drag source did not show its window: install python3-gi and gir1.2-gtk-3.0, python3-pyqt5";

    // Out of the way of the targets, which window managers place from the top left: at the screen's
    // bottom right, whatever its size.
    const auto corner = x11.getScreenBounds (x11.getRootWindow()).getBottomRight() - juce::Point<int> (280, 264);

    if (! xdotool ({ "search", "--sync", "--onlyvisible", "--name", "^" + title + "$", "windowmove", "--sync",
                     juce::String (corner.x), juce::String (corner.y) }))
        return "cannot move the drag source's window";

    pointer = corner + juce::Point<int> (100, 100);
    return {};
}

bool ToolkitDragSource::pressAndMoveTo (juce::Point<int> screenPosition)
{
    // A step beside the spot first: "mousemove --sync" waits for ever for a pointer already there.
    return xdotool ({ "mousemove", juce::String (pointer.x + 1), juce::String (pointer.y + 1),
                      "mousemove", "--sync", juce::String (pointer.x), juce::String (pointer.y), "mousedown", "1" })
        && moveTo (screenPosition);
}

bool ToolkitDragSource::moveTo (juce::Point<int> screenPosition)
{
    // Past the toolkits' drag threshold at once, then on to the target in steps, each one waited for.
    constexpr int numSteps = 12;
    const auto from = pointer;

    for (int step = 1; step <= numSteps; ++step)
    {
        const auto next = from + (screenPosition - from) * step / numSteps;

        if (next == pointer)
            continue;

        if (! xdotool ({ "mousemove", "--sync", juce::String (next.x), juce::String (next.y) }))
            return false;

        pointer = next;
    }

    return true;
}

juce::String ToolkitDragSource::lastAction() const
{
    auto lines = juce::StringArray::fromLines (log.loadFileAsString());

    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith ("action "))
            return lines[i].fromFirstOccurrenceOf ("action ", false, false).trim();

    return "none";
}

bool ToolkitDragSource::waitForAction (const juce::String& action, int timeoutMs)
{
    // The toolkits tell the target where the pointer is only when it moves, and not while they wait
    // for the answer to the last position: a pointer that stopped before that answer came is never
    // reported where it stopped, and the answer stays the one for a place it passed. A hand then
    // moves a little; so does this, a pixel aside and back, until the answer comes.
    auto lastMove = juce::Time::getMillisecondCounter();
    bool aside = false;

    return wait ([&]
    {
        if (lastAction() == action)
            return true;

        if (juce::Time::getMillisecondCounter() - lastMove >= 100)
        {
            aside = ! aside;
            xdotool ({ "mousemove", "--sync", juce::String (pointer.x + (aside ? 1 : 0)), juce::String (pointer.y) });
            lastMove = juce::Time::getMillisecondCounter();
        }

        return false;
    }, timeoutMs);
}

bool ToolkitDragSource::releaseAndWaitForEnd (int timeoutMs)
{
    return xdotool ({ "mouseup", "1" })
        && wait ([&] { return log.loadFileAsString().contains ("end"); }, timeoutMs);
}
