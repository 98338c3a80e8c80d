#pragma once

#include "AppProcess.h"
#include "AppWindow.h"

#include <memory>

// One run of the real app for a test: the machine is checked, the app started with a fresh home
// folder (or another run's), and its main window found once it shows.
class RunningApp
{
public:
    static constexpr const char* title = "Velloria";

    RunningApp();

    // Another copy of the app, started in the home of that run's process (which must outlive it).
    explicit RunningApp (const AppProcess& sharingItsHome);

    // Empty when the app runs and shows its window, otherwise what went wrong (with the app's log).
    juce::String start();

    AppProcess& getProcess() noexcept { return process; }
    X11Session& getSession() noexcept { return session; }
    AppWindow& getWindow() noexcept { return *window; }

    // From starting the process to its window being mapped.
    double getSecondsToWindow() const noexcept { return secondsToWindow; }

private:
    AppProcess process;
    X11Session session;
    std::unique_ptr<AppWindow> window;
    double secondsToWindow = 0.0;
};
