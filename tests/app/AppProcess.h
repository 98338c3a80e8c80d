#pragma once

#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <memory>

#include <sys/types.h>

// The stand-alone app started the way a user starts it, but with a fresh, private home folder so
// that each run begins without a settings file (or with the home of another, as a second copy of
// the app a user starts). The app's output goes to a log in that folder. A run that is still alive
// when this object goes is killed, then its own home folder deleted; a shared one must outlive it.
class AppProcess
{
public:
    explicit AppProcess (const juce::String& executablePath);
    AppProcess (const juce::String& executablePath, const AppProcess& sharingItsHome);
    ~AppProcess();

    AppProcess (const AppProcess&) = delete;
    AppProcess& operator= (const AppProcess&) = delete;

    // A variable the app is started with beside the test's own environment (GDK_SCALE), set before start.
    void setEnvironmentVariable (const juce::String& name, const juce::String& value);

    bool start();
    bool isRunning();
    bool waitForExit (int timeoutMs);

    pid_t getPid() const noexcept { return pid; }
    int getExitStatus() const noexcept { return exitStatus; }
    const juce::File& getHome() const noexcept { return homeFolder; }

    // Where the framework keeps the app's settings on Linux.
    juce::File getSettingsFile() const;

    // Everything the app printed so far.
    juce::String getLog() const;

private:
    juce::String executable;
    juce::StringPairArray extraVariables { false };
    std::unique_ptr<TemporaryFolder> ownHome;
    juce::File homeFolder;
    juce::String logName;
    pid_t pid = -1;
    int exitStatus = -1;

    bool reap (bool block);
};
