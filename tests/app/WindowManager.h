#pragma once

#include <juce_core/juce_core.h>

// Debian's openbox on the test run's X display for as long as the object lives, as on a user's
// desktop: it frames, places and focuses top-level windows, and marks each client window with
// WM_STATE, which GTK drag sources look for.
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();

    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;

    // Empty once openbox manages the screen, otherwise why not.
    const juce::String& getProblem() const noexcept { return problem; }

    // Whether openbox still runs, and what it wrote: for failure messages.
    juce::String describe();

private:
    juce::TemporaryFile output { ".log" };
    juce::ChildProcess process;
    juce::String problem;
};
