/*
 * Takes a snapshot of the process's threads by reading one status file per folder under
 * /proc/self/task, then lets callers count by name.
 */
#include "ProcessThreads.h"

namespace ProcessThreads
{
    std::vector<ProcessThread> list()
    {
        std::vector<ProcessThread> threads;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            juce::StringArray lines;
            lines.addLines (task.getChildFile ("status").loadFileAsString());

            // A thread that ended since the folder was listed has no status left.
            if (lines.isEmpty())
                continue;

            ProcessThread thread;
            thread.id = task.getFileName();

            for (const auto& line : lines)
            {
                // Splits at the first colon only, so a thread called "a:b" keeps its whole name.
                const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

                // The kernel's state letters: S is an interruptible sleep, D an uninterruptible
                // one.
                if (line.startsWith ("Name:"))
                    thread.name = value;
                else if (line.startsWith ("State:"))
                    thread.asleep = value.startsWith ("S") || value.startsWith ("D");
                else if (line.startsWith ("voluntary_ctxt_switches:"))
                    thread.voluntarySwitches = value.getLargeIntValue();
            }

            threads.push_back (thread);
        }

        return threads;
    }

    int countNamed (const juce::String& name)
    {
        const auto threads = list();
        // The match is exact, so a name beyond the kernel's 15 bytes has to be given in its cut
        // form.
        return (int) std::count_if (threads.begin(), threads.end(), [&] (const ProcessThread& t) { return t.name == name; });
    }
}
