#pragma once

#include <juce_core/juce_core.h>

#include <optional>

#include <sys/types.h>

// Xlib stays out of this header: its macros (None, Bool, Status) break GoogleTest's headers.
struct _XDisplay;

// An X server of the test's own (Xvfb, 24-bit), for tests that change what the whole screen
// announces (its XSETTINGS, its X resources) or need a larger screen than the test run's display.
// Xvfb picks a free display itself and names it (-displayfd), so servers started at once never
// share one. While the object lives, DISPLAY names it, for the test's own connections and every
// program the test starts; the previous value comes back when it goes.
//
// The server ends by itself once its last client has gone (-terminate), and this object is a
// client until it goes: a framework that keeps its connection until the process ends keeps the
// server until then, and no test is ever left talking to a server that was taken away.
class PrivateXServer
{
public:
    PrivateXServer (int width, int height);
    ~PrivateXServer();

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;

    // Empty once the server takes clients, otherwise why not.
    const juce::String& getProblem() const noexcept { return problem; }

    // ":N"
    const juce::String& getDisplayName() const noexcept { return displayName; }

private:
    pid_t pid = -1;
    _XDisplay* connection = nullptr;
    juce::String displayName, problem;
    std::optional<juce::String> previousDisplay;
};
