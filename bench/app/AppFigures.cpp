// Launch time, CPU and memory of the real app against the bare stand-alone of ours, the two
// started in turn (which goes first alternates), each with a fresh home folder, under the X
// server and JACK server the environment names.
//
//   velloria_app_figures launch [rounds]
//       launch → main window mapped, and the CPU the process used until then
//   velloria_app_figures idle [rounds] [seconds]
//       CPU while idle with the editor open, nothing loaded and with a dense ten-minute stereo
//       file dropped on the waveform view, the peak resident memory in both states, and what
//       the file added to the app's peak beside what it must keep
//   velloria_app_figures long [minutes]
//       the app alone: its peak resident memory once a long stereo 48 kHz WAV (30 minutes unless
//       given) dropped on the view has loaded whole, beside the size of the waveform it keeps
//
// Every figure is a ratio app / bare taken within one round; min, median and max over the rounds.

#include "AppProcess.h"
#include "AppWindow.h"
#include "TestEnvironment.h"
#include "XdndDragSource.h"

#include "support/AudioTestFiles.h"
#include "support/TemporaryFolder.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace
{
    constexpr int windowTimeoutMs = 60000;

    // The apps of earlier rounds take their windows away while this process looks through the
    // screen's windows; such a request fails harmlessly, where Xlib's own handler would exit.
    int ignoreVanishedWindows (Display*, XErrorEvent*)
    {
        return 0;
    }
    constexpr int settleMs = 3000;

    struct App
    {
        juce::String path, title;
    };

    juce::String readProc (pid_t pid, const juce::String& name)
    {
        return juce::File ("/proc/" + juce::String (pid) + "/" + name).loadFileAsString();
    }

    // User and system time of the whole process, exited threads included.
    double processCpuSeconds (pid_t pid)
    {
        const auto stat = readProc (pid, "stat");
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        // After the command's closing bracket: state is field 3, utime 14 and stime 15.
        return (double) (fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) / (double) sysconf (_SC_CLK_TCK);
    }

    // Time on the CPU of the live threads, to the nanosecond: for idle spells, where no thread
    // comes or goes and clock ticks would be too coarse.
    double threadsCpuSeconds (pid_t pid)
    {
        double total = 0.0;

        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
            total += (double) task.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getLargeIntValue() / 1.0e9;

        return total;
    }

    double statusMegabytes (pid_t pid, const char* key)
    {
        for (const auto& line : juce::StringArray::fromLines (readProc (pid, "status")))
            if (line.startsWith (key))
                return (double) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024.0;

        return 0.0;
    }

    // One started app with its window mapped.
    struct Started
    {
        std::unique_ptr<AppProcess> process;
        XWindowId window = 0;
        double secondsToWindow = 0.0, cpuSecondsToWindow = 0.0;
    };

    Started start (const App& app, X11Session& session)
    {
        Started started;
        started.process = std::make_unique<AppProcess> (app.path);
        const auto begin = juce::Time::getMillisecondCounterHiRes();

        if (! started.process->start())
            return started;

        started.window = session.waitForTopLevelWindow (started.process->getPid(), app.title, windowTimeoutMs, 5);
        started.secondsToWindow = (juce::Time::getMillisecondCounterHiRes() - begin) / 1000.0;
        started.cpuSecondsToWindow = processCpuSeconds (started.process->getPid());
        return started;
    }

    // Share of one core the process uses over the spell.
    double idleCpu (pid_t pid, int seconds)
    {
        const auto cpuBefore = threadsCpuSeconds (pid);
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        juce::Thread::sleep (seconds * 1000);
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
        return (threadsCpuSeconds (pid) - cpuBefore) / wall;
    }

    struct Figure
    {
        const char* what;
        const char* unit;
        double scale;
        std::vector<double> app, bare;
    };

    std::string summary (std::vector<double> v, double scale)
    {
        std::sort (v.begin(), v.end());
        const auto median = v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
        char text[96];
        std::snprintf (text, sizeof (text), "%.3g / %.3g / %.3g", v.front() * scale, median * scale, v.back() * scale);
        return text;
    }

    void print (const Figure& f)
    {
        std::vector<double> ratios;

        for (size_t i = 0; i < f.app.size() && i < f.bare.size(); ++i)
            ratios.push_back (f.bare[i] > 0.0 ? f.app[i] / f.bare[i] : 0.0);

        if (ratios.empty())
            return;

        std::cout << f.what << "\n"
                  << "    app   " << summary (f.app, f.scale) << " " << f.unit << "\n"
                  << "    bare  " << summary (f.bare, f.scale) << " " << f.unit << "\n"
                  << "    ratio " << summary (ratios, 1.0) << " x  (min / median / max of " << ratios.size() << " rounds)\n";
    }

    constexpr double denseSeconds = 600.0;
    constexpr double denseSampleRate = 44100.0;

    juce::File writeDenseFile (const TemporaryFolder& folder)
    {
        const auto file = folder.getChildFile ("dense-ten-minutes.wav");
        const auto written = AudioTestFiles::write (file, AudioTestFiles::makeDense (2, (int) (denseSeconds * denseSampleRate), denseSampleRate),
                                                    denseSampleRate);
        return written ? file : juce::File();
    }

    // One round: starts the two apps one after the other, the first alternating from round to
    // round, hands each running app to measure and closes it. False once one shows no window or
    // measure fails.
    bool runRound (int round, const App& app, const App& bare, X11Session& session,
                   const std::function<bool (bool isApp, const Started&)>& measure)
    {
        for (const auto* which : round % 2 == 0 ? std::vector<const App*> { &app, &bare } : std::vector<const App*> { &bare, &app })
        {
            const auto started = start (*which, session);

            if (started.window == 0)
            {
                std::cerr << which->title << " showed no window:\n" << started.process->getLog() << "\n";
                return false;
            }

            if (! measure (which == &app, started))
                return false;
        }

        return true;
    }

    int runLaunch (const App& app, const App& bare, int rounds, X11Session& session)
    {
        Figure toWindow { "launch -> main window mapped", "s", 1.0, {}, {} };
        Figure cpu { "CPU before the window shows", "s", 1.0, {}, {} };

        for (int round = 0; round < rounds; ++round)
        {
            const auto measured = runRound (round, app, bare, session, [&] (bool isApp, const Started& started)
            {
                (isApp ? toWindow.app : toWindow.bare).push_back (started.secondsToWindow);
                (isApp ? cpu.app : cpu.bare).push_back (started.cpuSecondsToWindow);
                return true;
            });

            if (! measured)
                return 1;
        }

        print (toWindow);
        print (cpu);
        return 0;
    }

    int runIdle (const App& app, const App& bare, int rounds, int seconds, X11Session& session)
    {
        TemporaryFolder folder;
        const auto denseFile = writeDenseFile (folder);

        if (denseFile == juce::File())
            return 1;

        Figure emptyCpu { "idle CPU, editor open, nothing loaded", "% of a core", 100.0, {}, {} };
        Figure loadedCpu { "idle CPU, editor open, dense ten-minute stereo file loaded (bare: nothing to load)", "% of a core", 100.0, {}, {} };
        Figure emptyPeak { "peak RSS, nothing loaded", "MB", 1.0, {}, {} };
        Figure loadedPeak { "peak RSS, dense file loaded (bare: nothing to load)", "MB", 1.0, {}, {} };

        for (int round = 0; round < rounds; ++round)
        {
            const auto measured = runRound (round, app, bare, session, [&] (bool isApp, const Started& started)
            {
                const auto pid = started.process->getPid();
                juce::Thread::sleep (settleMs);

                (isApp ? emptyCpu.app : emptyCpu.bare).push_back (idleCpu (pid, seconds));
                (isApp ? emptyPeak.app : emptyPeak.bare).push_back (statusMegabytes (pid, "VmHWM"));

                if (! isApp)
                {
                    loadedCpu.bare.push_back (emptyCpu.bare.back());
                    loadedPeak.bare.push_back (emptyPeak.bare.back());
                    return true;
                }

                const AppWindow window (session, started.window);
                const auto view = juce::Rectangle<int> (44, 58, 424, 248).getCentre();
                const auto before = statusMegabytes (pid, "VmRSS");
                XdndDragSource dragSource (session);

                // The view keeps the file's first channel: 106 MB once loaded.
                if (! dragSource.dropFiles (started.window, window.editorToScreen (view), { denseFile }).finished
                    || ! TestEnvironment::waitFor ([&] { return statusMegabytes (pid, "VmRSS") > before + 80.0; }, 60000))
                {
                    std::cerr << "the dense file did not load\n";
                    return false;
                }

                juce::Thread::sleep (settleMs);
                loadedCpu.app.push_back (idleCpu (pid, seconds));
                loadedPeak.app.push_back (statusMegabytes (pid, "VmHWM"));
                return true;
            });

            if (! measured)
                return 1;
        }

        print (emptyCpu);
        print (loadedCpu);
        print (emptyPeak);
        print (loadedPeak);

        // What loading the file cost the app at its peak, beside what it must keep: the whole first
        // channel for the view and both channels of the ten seconds the sound plays, as floats.
        std::vector<double> added;

        for (size_t i = 0; i < loadedPeak.app.size() && i < emptyPeak.app.size(); ++i)
            added.push_back (loadedPeak.app[i] - emptyPeak.app[i]);

        const auto kept = (denseSeconds + 2 * 10.0) * denseSampleRate * sizeof (float) / 1048576.0;

        if (! added.empty())
            std::cout << "peak RSS the dense file added to the app\n"
                      << "    added " << summary (added, 1.0) << " MB (min / median / max)\n"
                      << "    kept  " << std::lround (kept) << " MB (the first channel whole, both channels of the sound's ten seconds)\n";

        return 0;
    }
}

namespace
{
    int runLong (const App& app, int minutes, X11Session& session)
    {
        constexpr double rate = 48000.0;
        const auto numFrames = (juce::int64) minutes * 60 * (juce::int64) rate;
        TemporaryFolder folder;
        const auto file = folder.getChildFile (juce::String (minutes) + " minutes.wav");

        if (! AudioTestFiles::writeLongSweep (file, numFrames, rate))
            return 1;

        const auto started = start (app, session);

        if (started.window == 0)
        {
            std::cerr << app.title << " showed no window:\n" << started.process->getLog() << "\n";
            return 1;
        }

        const auto pid = started.process->getPid();
        juce::Thread::sleep (settleMs);
        const auto emptyPeak = statusMegabytes (pid, "VmHWM");
        const auto before = statusMegabytes (pid, "VmRSS");
        const auto waveForm = (double) numFrames * sizeof (float) / 1048576.0;

        const AppWindow window (session, started.window);
        XdndDragSource dragSource (session);

        if (! dragSource.dropFiles (started.window, window.editorToScreen (juce::Rectangle<int> (44, 58, 424, 248).getCentre()), { file }).finished
            || ! TestEnvironment::waitFor ([&] { return statusMegabytes (pid, "VmRSS") > before + 0.98 * waveForm; }, 300000))
        {
            std::cerr << "the long file did not load\n";
            return 1;
        }

        juce::Thread::sleep (settleMs);
        const auto peak = statusMegabytes (pid, "VmHWM");
        std::cout << minutes << "-minute stereo 48 kHz WAV dropped on the app\n"
                  << "    peak RSS, nothing loaded  " << std::lround (emptyPeak) << " MB\n"
                  << "    peak RSS, file loaded     " << std::lround (peak) << " MB\n"
                  << "    RSS now                   " << std::lround (statusMegabytes (pid, "VmRSS")) << " MB\n"
                  << "    the waveform it keeps     " << std::lround (waveForm) << " MB (" << numFrames << " floats)\n"
                  << "    peak added by the file    " << std::lround (peak - emptyPeak) << " MB\n";
        return 0;
    }
}

int main (int argc, char* argv[])
{
    const juce::String mode (argc > 1 ? argv[1] : "");

    if (mode != "launch" && mode != "idle" && mode != "long")
    {
        std::cerr << "usage: velloria_app_figures launch|idle [rounds] [idle seconds] | long [minutes]\n";
        return 2;
    }

    const App app { VELLORIA_APP_PATH, "Velloria" };
    const App bare { VELLORIA_BARE_APP_PATH, "VelloriaBare" };
    const auto rounds = argc > 2 ? juce::String (argv[2]).getIntValue() : 6;

    if (const auto problem = TestEnvironment::problemWithDisplay() + TestEnvironment::problemWithJackServer(); problem.isNotEmpty())
    {
        std::cerr << problem << "\n";
        return 1;
    }

    // Xvfb refuses connections for a moment after its last client leaves, as the checks above
    // and the previous run just did.
    std::optional<X11Session> session;

    if (! TestEnvironment::waitFor ([&] { session.emplace(); return session->isOpen(); }, 10000))
    {
        std::cerr << "cannot connect to the X display\n";
        return 1;
    }

    XSetErrorHandler (ignoreVanishedWindows);

    if (mode == "launch")
        return runLaunch (app, bare, rounds, *session);

    if (mode == "long")
        return runLong (app, argc > 2 ? juce::String (argv[2]).getIntValue() : 30, *session);

    return runIdle (app, bare, rounds, argc > 3 ? juce::String (argv[3]).getIntValue() : 10, *session);
}
