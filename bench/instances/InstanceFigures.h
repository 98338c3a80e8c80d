#pragma once

#include "PluginHost.h"

#include <juce_core/juce_core.h>

// What a number of instances of the plug-in, each playing a sample of its own, cost the one host
// process that holds them: resident memory, threads and CPU at rest. Measured in the process that
// calls measure, which must be a fresh one, on its message thread.
namespace InstanceFigures
{
    struct Case
    {
        PluginHost::Format format = PluginHost::Format::vst3;
        int instances = 1;       // 0 for the host alone
        bool editorOpen = false; // an editor shown on the first instance, in a window of the host's
        bool worked = false;     // each instance loads three samples in turn and is saved twice
    };

    // The case as command-line words, and back; nothing when the words name no case.
    juce::StringArray toArguments (const Case& c);
    std::optional<Case> fromArguments (const juce::StringArray& words);

    // Each figure by name: residentBase (before any instance), residentFirst (with the first one),
    // residentAll (with all), residentWithEditor (with all and the editor open); soundBytes and waveFormBytes (an instance's sample as decoded audio:
    // both channels, the first) and stateBytes (the last state it saved, kept copy included); all in
    // bytes. threadsBase, threadsAll, idleCpu (CPU seconds the process spent per second at rest), and
    // threadNames (the threads the instances added, "name" x count each). Empty when a step failed;
    // why is written to stderr.
    juce::StringPairArray measure (const Case& c);
}
