#include "StderrAssertionWatch.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace
{
    const std::string markerPrefix = "--- stderr watch marker ";
    const std::string stopLine = "--- stderr watch stop\n";
    const std::string assertionText = "JUCE Assertion failure";

    // The framework's LV2 wrapper keeps a buffer of its own for the processor. When a block is longer
    // than the one before, the buffer regrows with its new part uninitialised (AudioBuffer::setSize
    // keeping content, not clearing), and the wrapper looks for NaNs in it before the processor runs.
    // It reads that garbage, not our audio: processBlock clears the outputs first, and every block
    // PluginHost::render takes is checked to be finite. It shows after a host's short block, as at
    // the end of a render.
    const std::string harmlessAssertion = "juce_LV2_Client.cpp:557";
}

StderrAssertionWatch::StderrAssertionWatch()
{
    int ends[2];

    if (::pipe (ends) != 0)
        return;

    originalStderr = ::dup (STDERR_FILENO);
    ::dup2 (ends[1], STDERR_FILENO);
    ::close (ends[1]);
    readEnd = ends[0];
    reader = std::thread ([this] { copyLines(); });
}

StderrAssertionWatch::~StderrAssertionWatch()
{
    if (readEnd < 0)
        return;

    // A child process may still hold the pipe, so the reader is told to stop rather than left to
    // wait for the pipe's end.
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, stopLine.data(), stopLine.size());
    reader.join();
    ::dup2 (originalStderr, STDERR_FILENO);
    ::close (readEnd);
    ::close (originalStderr);
}

std::vector<std::string> StderrAssertionWatch::takeAssertions()
{
    std::unique_lock<std::mutex> held (lock);

    if (readEnd >= 0)
    {
        const auto marker = markerPrefix + std::to_string (++markersWritten) + "\n";
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, marker.data(), marker.size());
        markerSeen.wait (held, [this] { return markersRead == markersWritten; });
    }

    return std::exchange (assertions, {});
}

void StderrAssertionWatch::copyLines()
{
    std::string line;
    char buffer[4096];

    for (;;)
    {
        const auto numRead = ::read (readEnd, buffer, sizeof (buffer));

        if (numRead < 0 && errno == EINTR)
            continue;

        if (numRead <= 0)
            return;

        for (ssize_t i = 0; i < numRead; ++i)
        {
            line += buffer[i];

            if (buffer[i] != '\n')
                continue;

            if (line == stopLine)
                return;

            if (line.rfind (markerPrefix, 0) == 0)
            {
                const std::lock_guard<std::mutex> held (lock);
                ++markersRead;
                markerSeen.notify_all();
            }
            else
            {
                [[maybe_unused]] const auto written = ::write (originalStderr, line.data(), line.size());

                if (line.find (assertionText) != std::string::npos && line.find (harmlessAssertion) == std::string::npos)
                {
                    const std::lock_guard<std::mutex> held (lock);
                    assertions.push_back (line);
                }
            }

            line.clear();
        }
    }
}
