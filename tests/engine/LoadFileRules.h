#pragma once

#include "SamplerRig.h"

// What loading any file, however malformed, must leave behind: a refused file changes nothing the
// rest of the program sees (the sounds, the waveForm's storage and contents); an accepted file
// gives a one-channel waveForm of finite samples and exactly one new sound, and a note played on it
// renders finite audio. Shared by the fuzzer and the regression cases so both hold the same rules.
class LoadFileRules
{
public:
    struct Outcome
    {
        bool accepted = false;
        juce::StringArray broken; // one line per broken rule; empty when all hold
    };

    explicit LoadFileRules (SamplerRig& rig);

    // Calls loadFile with the file and checks the rules on the result.
    Outcome load (const juce::File& file);

    // What the rules compare a load's result with: the processor's sample before it.
    struct Before
    {
        juce::Array<juce::SynthesiserSound::Ptr> sounds;
        juce::AudioBuffer<float> waveForm;
        const float* storage = nullptr;
    };

    Before takeBefore() const;
    bool soundsChangedSince (const Before& before) const;

    // The rules for a refused file, and for an accepted one (which renders a note).
    juce::StringArray checkRefused (const Before& before) const;
    juce::StringArray checkAccepted (const Before& before);

private:
    SamplerRig& rig;
};
