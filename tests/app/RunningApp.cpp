/*
 * Launches the app and wraps its main window for a test. start() checks the display, the JACK
 * server and the X session first, so that a missing one is named at once; getWindow() may be used
 * only after start() has returned an empty string.
 */
#include "RunningApp.h"

#include "TestEnvironment.h"

namespace
{
    constexpr int windowTimeoutMs = 30000;
}

RunningApp::RunningApp()
    : process (VELLORIA_APP_PATH)
{
}

RunningApp::RunningApp (const AppProcess& sharingItsHome)
    : process (VELLORIA_APP_PATH, sharingItsHome)
{
}

juce::String RunningApp::start()
{
    if (const auto problem = TestEnvironment::problemWithDisplay(); problem.isNotEmpty())
        return problem;

    if (const auto problem = TestEnvironment::problemWithJackServer(); problem.isNotEmpty())
        return problem;

    if (! session.isOpen())
        return "cannot connect to the X display";

    const auto started = juce::Time::getMillisecondCounterHiRes();

    if (! process.start())
        return juce::String ("cannot start ") + VELLORIA_APP_PATH;

    // The process id is matched too: another copy of the app has the same title.
    const auto handle = session.waitForTopLevelWindow (process.getPid(), title, windowTimeoutMs);

    if (handle == 0)
        return "no window titled \"" + juce::String (title) + "\" appeared; the app's output:\n" + process.getLog();

    secondsToWindow = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    window = std::make_unique<AppWindow> (session, handle);
    return {};
}
