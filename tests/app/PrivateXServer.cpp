/*
 * Runs a child Xvfb and makes it the display of this process and its children. The child writes
 * the display number it chose into a temporary file; the constructor polls that file, connects,
 * and only then changes DISPLAY. A failure on the way sets the problem text and leaves the
 * connection null, which tells the destructor that there is nothing to undo.
 */
#include "PrivateXServer.h"

#include "TestEnvironment.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <X11/Xlib.h>

extern char** environ;

PrivateXServer::PrivateXServer (int width, int height)
{
    const juce::TemporaryFile named (".display");
    const auto namedPath = named.getFile().getFullPathName().toStdString();

    // No auto-repeat, as on the test run's display: the tests' keys are taps.
    std::vector<std::string> arguments { "Xvfb", "-displayfd", "3",
                                         "-screen", "0", std::to_string (width) + "x" + std::to_string (height) + "x24",
                                         "-nolisten", "tcp", "-terminate", "-r" };
    std::vector<char*> argv;

    // The pointers lead into the strings themselves, so the arguments must stay unchanged until
    // the spawn.
    for (auto& argument : arguments)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 3, namedPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (spawned != 0)
    {
        pid = -1;
        problem = "cannot start Xvfb: install xvfb";
        return;
    }

    // The number is written, with a line's end, once the server listens.
    const auto listening = TestEnvironment::waitFor ([&]
    {
        const auto written = named.getFile().loadFileAsString();
        // The line's end guards against a half-written number: "12" caught after its first digit
        // would name display 1.
        return written.endsWithChar ('\n') && written.trim().isNotEmpty() && written.trim().containsOnly ("0123456789");
    }, 30000, 20);

    if (listening)
    {
        displayName = ":" + named.getFile().loadFileAsString().trim();
        connection = XOpenDisplay (displayName.toRawUTF8());
    }

    if (connection == nullptr)
    {
        problem = listening ? "cannot open the new X display " + displayName : juce::String ("Xvfb named no display");
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
        pid = -1;
        return;
    }

    // Copied, since setenv may invalidate what getenv returned. Without a value the destructor
    // unsets DISPLAY rather than leaving it empty.
    if (const auto* previous = std::getenv ("DISPLAY"))
        previousDisplay = juce::String (previous);

    setenv ("DISPLAY", displayName.toRawUTF8(), 1);
}

PrivateXServer::~PrivateXServer()
{
    if (connection == nullptr)
        return;

    if (previousDisplay.has_value())
        setenv ("DISPLAY", previousDisplay->toRawUTF8(), 1);
    else
        unsetenv ("DISPLAY");

    // Closed before the reaping below: the server ends only after its last client has gone.
    XCloseDisplay (connection);

    // Reaped here when no other client held it; otherwise it ends with the last of them.
    waitpid (pid, nullptr, WNOHANG);
}
