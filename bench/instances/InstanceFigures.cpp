#include "InstanceFigures.h"

#include "HostEditorWindow.h"

#include "app/WindowManager.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/ProcessMemory.h"
#include "support/ProcessThreads.h"
#include "support/SignalMeasure.h"
#include "support/TemporaryFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>
#include <sys/resource.h>

#include <iostream>
#include <map>

namespace juce
{
    // The framework's per-platform dispatch of one message (juce_linux_Messaging.cpp).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    using Format = PluginHost::Format;

    constexpr double sampleRate = 48000.0;
    constexpr int sampleFrames = 10 * (int) sampleRate;
    constexpr int loadsPerWorkedInstance = 3;
    constexpr int savesPerWorkedInstance = 2;
    constexpr int waitMs = 60000;
    constexpr int idleMs = 5000;

    juce::int64 residentBytes()
    {
        return ProcessMemory::statusBytes ("VmRSS");
    }

    double cpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    // Every thread but this one waits in the kernel: loads, fills and encodes are over.
    bool restingNow()
    {
        const auto self = juce::String ((juce::int64) gettid());
        const auto threads = ProcessThreads::list();
        return std::all_of (threads.begin(), threads.end(), [&] (const ProcessThread& t) { return t.id == self || t.asleep; });
    }

    bool settle()
    {
        // Twice in a row, some messages apart, so a thread caught between two pieces of work is
        // not taken for one at rest.
        if (! MessagePump::runUntil ([] { return restingNow() && ! MessagePump::runPending() && restingNow(); }, waitMs))
            return false;

        // What is freed later by a timer (a replaced sound a voice or the encoder still held when
        // it was replaced goes at the release pool's next look, four times a second) is waited for
        // too: memory that has not fallen for a second has settled.
        constexpr int lookMs = 250, steadyLooks = 4;
        constexpr juce::int64 noise = 64 * 1024;
        auto lowest = residentBytes();
        int steady = 0;

        return MessagePump::runUntil ([&]
        {
            MessagePump::runFor (lookMs);
            const auto now = residentBytes();
            steady = now < lowest - noise ? 0 : steady + 1;
            lowest = std::min (lowest, now);
            return steady >= steadyLooks;
        }, waitMs);
    }

    // The process at rest for a while, its message loop waiting for messages as a host's does.
    double idleCpuPerSecond()
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto cpuBefore = cpuSeconds();

        // Woken once at the end by a timer: the loop waits in the kernel until a message comes.
        auto over = std::make_shared<bool> (false);
        juce::Timer::callAfterDelay (idleMs, [over] { *over = true; });

        while (! *over)
            juce::dispatchNextMessageOnSystemQueue (false);

        return (cpuSeconds() - cpuBefore) / ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    }

    std::map<juce::String, int> threadCounts()
    {
        std::map<juce::String, int> counts;

        for (const auto& thread : ProcessThreads::list())
            ++counts[thread.name];

        return counts;
    }

    // Instance i's k-th sample: ten seconds of stereo whose two channels are tones of their own, so
    // every instance plays something different and a new sample is heard by its pitch.
    double frequencyOf (int instance, int load) { return 110.0 * std::pow (2.0, (instance * loadsPerWorkedInstance + load) / 12.0); }

    bool writeSample (const juce::File& file, double frequency)
    {
        return AudioTestFiles::write (file, AudioTestFiles::makeSines ({ frequency, frequency * 1.5 }, sampleFrames, sampleRate, 0.5f),
                                      sampleRate);
    }

    juce::MemoryBlock stateNaming (const juce::File& sample)
    {
        juce::XmlElement state ("PARAMETERS");
        state.setAttribute ("samplePath", sample.getFullPathName());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    bool playsAt (juce::AudioPluginInstance& instance, double frequency)
    {
        return MessagePump::runUntil ([&] { return std::abs (PluginHost::pitchOfNote (instance, 60) - frequency) < frequency * 0.01; },
                                      waitMs);
    }

    juce::StringPairArray failed (const juce::String& why)
    {
        std::cerr << why << std::endl;
        return {};
    }
}

namespace InstanceFigures
{
    juce::StringArray toArguments (const Case& c)
    {
        return { PluginHost::nameOf (c.format), juce::String (c.instances), c.editorOpen ? "editor" : "closed",
                 c.worked ? "worked" : "loaded" };
    }

    std::optional<Case> fromArguments (const juce::StringArray& words)
    {
        if (words.size() != 4 || (words[0] != "VST3" && words[0] != "LV2") || words[1].getIntValue() < 0)
            return {};

        return Case { words[0] == "VST3" ? Format::vst3 : Format::lv2, words[1].getIntValue(), words[2] == "editor",
                      words[3] == "worked" };
    }

    juce::StringPairArray measure (const Case& c)
    {
        juce::StringPairArray figures;

        // Before the framework first talks to the X server: it looks up the window manager's atoms
        // without making them.
        std::unique_ptr<WindowManager> windowManager;

        if (c.editorOpen)
        {
            windowManager = std::make_unique<WindowManager>();

            if (windowManager->getProblem().isNotEmpty())
                return failed ("no window manager: " + windowManager->getProblem());
        }

        TemporaryFolder folder;
        PluginHost host;
        const auto loads = c.worked ? loadsPerWorkedInstance : 1;

        // The files are made before anything is measured, and what making them took is handed back.
        for (int i = 0; i < c.instances; ++i)
            for (int k = 0; k < loads; ++k)
                if (! writeSample (folder.getChildFile (juce::String (i) + "-" + juce::String (k) + ".wav"), frequencyOf (i, k)))
                    return {};

        malloc_trim (0);

        if (! settle())
            return failed ("the host never came to rest");

        const auto threadsBefore = threadCounts();
        figures.set ("residentBase", juce::String (residentBytes()));
        figures.set ("threadsBase", juce::String ((int) ProcessThreads::list().size()));

        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        size_t stateBytes = 0;

        for (int i = 0; i < c.instances; ++i)
        {
            juce::String error;
            auto instance = host.createInstance (c.format, error);

            if (instance == nullptr)
                return failed ("no instance: " + error);

            for (int k = 0; k < loads; ++k)
            {
                const auto state = PluginHost::wrapPluginState (c.format, stateNaming (folder.getChildFile (juce::String (i) + "-" + juce::String (k) + ".wav")));
                instance->setStateInformation (state.getData(), (int) state.getSize());

                if (! playsAt (*instance, frequencyOf (i, k)))
                    return failed ("instance " + juce::String (i) + " never played sample " + juce::String (k));
            }

            // A host saves the session: the kept copy is encoded by then.
            for (int s = 0; s < (c.worked ? savesPerWorkedInstance : 1); ++s)
            {
                juce::MemoryBlock saved;
                instance->getStateInformation (saved);
                stateBytes = saved.getSize();
            }

            instances.push_back (std::move (instance));

            if (i == 0)
            {
                if (! settle())
                    return failed ("the first instance never came to rest");

                figures.set ("residentFirst", juce::String (residentBytes()));
            }
        }

        if (! settle())
            return failed ("the instances never came to rest");

        figures.set ("residentAll", juce::String (residentBytes()));
        std::unique_ptr<juce::DocumentWindow> window;

        if (c.editorOpen)
        {
            window = openEditorWindow (*instances.front(), { 40, 40 });

            if (window == nullptr)
                return failed ("no editor");

            if (! MessagePump::runUntil ([&] { return window->isShowing(); }, waitMs) || ! settle())
                return failed ("the editor was never shown");

            figures.set ("residentWithEditor", juce::String (residentBytes()));
        }

        figures.set ("threadsAll", juce::String ((int) ProcessThreads::list().size()));
        // What an instance's sample is as decoded audio: both channels for the sound, the first for
        // the waveform the view draws.
        figures.set ("soundBytes", juce::String ((juce::int64) sampleFrames * (juce::int64) sizeof (float) * 2));
        figures.set ("waveFormBytes", juce::String ((juce::int64) sampleFrames * (juce::int64) sizeof (float)));
        figures.set ("stateBytes", juce::String ((juce::int64) stateBytes));

        juce::StringArray added;

        for (const auto& [name, count] : threadCounts())
        {
            const auto before = threadsBefore.count (name) != 0 ? threadsBefore.at (name) : 0;

            if (count > before)
                added.add ("\"" + name + "\" x " + juce::String (count - before));
        }

        figures.set ("threadNames", added.joinIntoString (", "));
        figures.set ("idleCpu", juce::String (idleCpuPerSecond(), 6));

        window = nullptr;
        instances.clear();
        return figures;
    }
}
