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
        juce::ChildProcess lsp;

        if (! lsp.start ("jack_lsp", juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return "jack_lsp cannot be run: install jackd2";

        const auto output = lsp.readAllProcessOutput();

        if (! lsp.waitForProcessToFinish (10000) || lsp.getExitCode() != 0)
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

    bool waitFor (const std::function<bool()>& condition, int timeoutMs, int pollMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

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
