#pragma once

#include "LoadFileRules.h"

// What restoring any state block, however damaged, must leave behind: every parameter finite and
// inside its range; a sample changed only to a file that loadFile itself takes from the path the
// processor then names (else the sample exactly as it was); a state saved afterwards that restores
// to itself; and a note that renders finite audio. Shared by the state fuzzer and the regression
// table so both hold the same rules.
class StateRules
{
public:
    struct Outcome
    {
        bool sampleChanged = false;
        juce::StringArray broken; // one line per broken rule; empty when all hold
    };

    explicit StateRules (SamplerRig& rig);

    // Gives the block to setStateInformation on this (the message) thread, lets the sample it names
    // load, and checks the rules.
    Outcome restore (const void* data, size_t sizeInBytes);

    // Gives the block to setStateInformation and runs the message thread until the sample it names
    // has loaded or been refused; false when that takes longer than any sample of ours may.
    bool restoreAndWait (const void* data, size_t sizeInBytes);

private:
    SamplerRig& rig;
    LoadFileRules loadRules { rig };
};
