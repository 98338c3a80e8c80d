/*
 * Probes the display and the JACK server for the tests, and holds the polling loop that other
 * helpers wait with. The display is tested by opening and closing a connection, JACK by running
 * jack_lsp and reading its exit code or its text. The port functions return an empty result when
 * jack_lsp cannot be started.
 */
#include "TestEnvironment.h"

#include <X11/Xlib.h>

namespace TestEnvironment
{
    juce::String problemWithDisplay()
    {
        const auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

        if (name.isEmpty())
            return "DISPLAY is not set: start an X server (e.g. Xvfb :99) and export DISPLAY";

        auto* display = XOpenDisplay (name.toRawUTF8());

        if (display == nullptr)
            return "cannot open the X display " + name;

        XCloseDisplay (display);
        return {};
    }

    juce::String problemWithJackServer()
    {
        juce::String output;
        bool lspRuns = true;

        // On a busy machine a running server can be too slow to take a client in time: it is
        // asked again for a while before it is called missing.
        const auto answered = waitFor ([&]
        {
            juce::ChildProcess lsp;

            if (! lsp.start ("jack_lsp", juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            {
                // Returning true only ends the polling; this flag keeps a failed start apart from
                // a real answer, and is therefore looked at first below.
                lspRuns = false;
                return true; // nothing to wait for
            }

            // Read to its end before the wait, or a long output could fill the pipe and keep the
            // process from finishing.
            output = lsp.readAllProcessOutput();
            return lsp.waitForProcessToFinish (10000) && lsp.getExitCode() == 0;
        }, 10000, 200);

        if (! lspRuns)
            return "jack_lsp cannot be run: install jackd2";

        if (! answered)
            return "no JACK server is running (start one with: jackd -d dummy -r 44100 -p 512): " + output.trim();

        return {};
    }

    juce::StringArray jackPorts()
    {
        juce::ChildProcess lsp;

        if (! lsp.start ("jack_lsp", juce::ChildProcess::wantStdOut))
            return {};

        auto ports = juce::StringArray::fromLines (lsp.readAllProcessOutput());
        lsp.waitForProcessToFinish (10000);
        ports.trim();
        ports.removeEmptyStrings();
        return ports;
    }

    std::map<juce::String, juce::StringArray> jackConnections()
    {
        juce::ChildProcess lsp;

        if (! lsp.start ("jack_lsp -c", juce::ChildProcess::wantStdOut))
            return {};

        // Each port on a line of its own, the ports it is connected to indented below it.
        std::map<juce::String, juce::StringArray> connections;
        juce::String port;

        for (const auto& line : juce::StringArray::fromLines (lsp.readAllProcessOutput()))
        {
            if (line.trim().isEmpty())
                continue;

            // The lines "a:out" and "   b:in" become the entry a:out with the one connection b:in.
            if (line.startsWithChar (' '))
            {
                connections[port].add (line.trim());
            }
            else
            {
                port = line.trim();
                // Creates an empty entry, so a port without connections is listed as well.
                connections[port];
            }
        }

        lsp.waitForProcessToFinish (10000);
        return connections;
    }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs, int pollMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        // The condition is asked before the clock, so it runs at least once even with a timeout of
        // 0. With 100 ms and a poll of 50 it is asked at about 0, 50 and 100 ms. A slow condition
        // is not interrupted and can overrun the deadline.
        for (;;)
        {
            if (condition())
                return true;

            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;

            juce::Thread::sleep (pollMs);
        }
    }
}
