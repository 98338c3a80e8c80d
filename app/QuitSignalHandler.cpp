#include "app/QuitSignalHandler.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Read by the handlers; set before they are installed and cleared after they are removed.
    int pipeWriteEnd = -1;

    void quitSignalled (int)
    {
        const auto savedErrno = errno;
        const char byte = 0;

        // Non-blocking: with the pipe full, a quit is already on its way.
        [[maybe_unused]] const auto written = ::write (pipeWriteEnd, &byte, 1);
        errno = savedErrno;
    }
}

QuitSignalHandler::QuitSignalHandler()
{
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        jassertfalse;
        return;
    }

    pipeWriteEnd = pipeEnds[1];

    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [] (int fd)
    {
        char bytes[16];

        while (::read (fd, bytes, sizeof (bytes)) > 0)
        {
        }

        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    // SA_RESTART: the other threads' system calls (the audio device's, the loader's) go on as if
    // nothing happened; the message loop's poll wakes for the pipe.
    struct sigaction action {};
    action.sa_handler = quitSignalled;
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);

    for (size_t i = 0; i < std::size (signals); ++i)
        sigaction (signals[i], &action, &previous[i]);
}

QuitSignalHandler::~QuitSignalHandler()
{
    if (pipeEnds[0] < 0)
        return;

    for (size_t i = 0; i < std::size (signals); ++i)
        sigaction (signals[i], &previous[i], nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    pipeWriteEnd = -1;
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}
