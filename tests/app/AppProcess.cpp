/*
 * Runs an executable as a child process with a home folder of its own or one shared with another
 * instance, its output going to a log in that home. start() spawns the child and sets pid;
 * isRunning(), waitForExit() and the destructor all go through reap(), which stores the exit
 * status and sets pid back to -1. The same object can then be started again in the same home.
 */
#include "AppProcess.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

AppProcess::AppProcess (const juce::String& executablePath)
    : executable (executablePath), ownHome (std::make_unique<TemporaryFolder>()),
      homeFolder (ownHome->getFolder()), logName ("app.log")
{
}

// Leaves ownHome null, as the folder stays the other object's; the random log name keeps the two
// from truncating each other's log.
AppProcess::AppProcess (const juce::String& executablePath, const AppProcess& sharingItsHome)
    : executable (executablePath), homeFolder (sharingItsHome.getHome()),
      logName ("app-" + juce::Uuid().toString() + ".log")
{
}

AppProcess::~AppProcess()
{
    if (isRunning())
    {
        // Killed and reaped here because ownHome is destroyed only after this body, so the child
        // is gone by then.
        kill (pid, SIGKILL);
        reap (true);
    }
}

void AppProcess::setEnvironmentVariable (const juce::String& name, const juce::String& value)
{
    extraVariables.set (name, value);
}

bool AppProcess::start()
{
    // The child's environment is ours with HOME replaced; XDG_CONFIG_HOME is dropped so that the
    // settings land under the new home as they would for a user without it.
    std::vector<std::string> variables;
    std::string preload;

    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable (*entry);
        const auto name = variable.substr (0, variable.find ('='));

        // Held back to be merged into a single entry below; 11 is the length of "LD_PRELOAD=".
        if (name == "LD_PRELOAD")
            preload = variable.substr (11);
        else if (name != "HOME" && name != "XDG_CONFIG_HOME" && ! extraVariables.containsKey (name))
            variables.push_back (variable);
    }

    variables.push_back ("HOME=" + getHome().getFullPathName().toStdString());

    for (const auto& name : extraVariables.getAllKeys())
        variables.push_back ((name + "=" + extraVariables[name]).toStdString());

   #ifdef VELLORIA_APP_PRELOAD
    preload = std::string (VELLORIA_APP_PRELOAD) + (preload.empty() ? "" : " " + preload);
   #endif

    if (! preload.empty())
        variables.push_back ("LD_PRELOAD=" + preload);

    // These point into the strings of variables, which must not change until the spawn.
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back (variable.data());
    envp.push_back (nullptr);

    auto path = executable.toStdString();
    char* argv[] = { path.data(), nullptr };

    const auto logPath = getHome().getChildFile (logName).getFullPathName().toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the opening of the log, so that stderr joins stdout there.
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    const auto result = posix_spawn (&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy (&actions);

    if (result != 0)
        pid = -1;

    return result == 0;
}

bool AppProcess::reap (bool block)
{
    int status = 0;
    // With WNOHANG this gives 0 while the child still runs, and pid is kept.
    const auto waited = waitpid (pid, &status, block ? 0 : WNOHANG);

    if (waited != pid)
        return false;

    // An exit code of 3 stays 3; death by SIGKILL (9) gives 137.
    exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    pid = -1;
    return true;
}

bool AppProcess::isRunning()
{
    return pid > 0 && ! reap (false);
}

bool AppProcess::waitForExit (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (isRunning())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}

juce::File AppProcess::getSettingsFile() const
{
    return getHome().getChildFile (".config/Velloria.settings");
}

juce::String AppProcess::getLog() const
{
    return getHome().getChildFile (logName).loadFileAsString();
}
