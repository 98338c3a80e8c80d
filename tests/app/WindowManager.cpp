#include "WindowManager.h"

#include "TestEnvironment.h"

#include "X11Session.h"

#include <gtest/gtest.h>

namespace
{
    // A running window manager names a window of its own in this property of the root, and that
    // window names itself; a manager that has gone may leave the root's property behind.
    bool aWindowManagerRuns()
    {
        X11Session x11;

        if (! x11.isOpen())
            return false;

        const auto check = x11.readLongProperty (x11.getRootWindow(), "_NET_SUPPORTING_WM_CHECK");
        return check > 0 && x11.readLongProperty ((XWindowId) check, "_NET_SUPPORTING_WM_CHECK") == check;
    }
}

WindowManager::WindowManager()
{
    // Its messages go to a file rather than a pipe, which nobody would read while it runs.
    if (! process.start (juce::StringArray { "sh", "-c", "exec openbox --sm-disable >\"$0\" 2>&1",
                                             output.getFile().getFullPathName() }, 0))
    {
        problem = "cannot start openbox: install openbox";
        return;
    }

    if (! TestEnvironment::waitFor ([this] { return aWindowManagerRuns() || ! process.isRunning(); }, 20000, 50)
        || ! process.isRunning())
        problem = "openbox did not take the screen";
}

juce::String WindowManager::describe()
{
    const auto written = output.getFile().loadFileAsString().trim();
    const auto state = process.isRunning() ? juce::String ("openbox runs")
                                           : "openbox has ended with exit code " + juce::String (process.getExitCode());
    return state + (written.isEmpty() ? juce::String (", having written nothing") : ", having written:\n" + written);
}

WindowManager::~WindowManager()
{
    // Asked to quit rather than killed: it hands its windows back to the root as it goes, and takes
    // its mark off the root.
    if (process.isRunning())
    {
        juce::ChildProcess exit;

        if (! (exit.start (juce::StringArray { "openbox", "--exit" }, 0) && exit.waitForProcessToFinish (10000)
               && process.waitForProcessToFinish (10000)))
            process.kill();
    }

    // The X server lets go of a client's windows and of its hold on the root (the redirection of
    // every new window's mapping to it) only once it has seen the client's connection close, a
    // moment after the process has ended. Until then the next test's openbox finds the screen
    // taken and quits, while its check still sees this one's mark, and the next window mapped is
    // handed to this one, which never shows it.
    if (problem.isEmpty() && ! TestEnvironment::waitFor ([] { return ! aWindowManagerRuns(); }, 10000, 10))
        ADD_FAILURE() << "the window manager's mark stays on the root after it ended";
}
