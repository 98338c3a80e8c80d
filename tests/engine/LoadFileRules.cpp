/*
 * Snapshots the processor's sounds and waveForm, loads a file, and compares what the load left
 * with that snapshot. load runs the steps in order and lets loadFile's own return value pick the
 * check: checkRefused compares only, while checkAccepted also plays a note through the rig and so
 * changes the processor's state. Broken rules are gathered as lines of text, so one load can
 * report several.
 */
#include "LoadFileRules.h"

#include "engine/playing/SampleSound.h"

#include "support/SignalMeasure.h"

#include <cmath>

namespace
{
    // The index of the first NaN or infinity, or -1.
    int firstNonFinite (const float* samples, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                return i;

        return -1;
    }
}

// The rig is kept by reference and must outlive this object.
LoadFileRules::LoadFileRules (SamplerRig& r)
    : rig (r)
{
}

LoadFileRules::Before LoadFileRules::takeBefore() const
{
    const auto& processor = rig.processor;
    auto& sampler = rig.processor.getSampler();
    Before before;

    // Holding counted references keeps the old sounds alive through the load, so a new sound
    // cannot reuse an old one's address and pass for it.
    for (int i = 0; i < sampler.getNumSounds(); ++i)
        before.sounds.add (sampler.getSound (i));

    // The assignment copies the samples, so they can still be compared if the load writes into the
    // processor's own buffer. The copy has its own memory, hence the separate note of the original
    // address.
    before.waveForm = processor.waveForm;
    before.storage = processor.waveForm.getNumChannels() > 0 ? processor.waveForm.getReadPointer (0) : nullptr;
    return before;
}

bool LoadFileRules::soundsChangedSince (const Before& before) const
{
    auto& sampler = rig.processor.getSampler();
    // Comparing the counts first keeps the loop's index valid for both lists; the loop then stops
    // at the first difference.
    bool sameSounds = sampler.getNumSounds() == before.sounds.size();

    for (int i = 0; sameSounds && i < before.sounds.size(); ++i)
        sameSounds = sampler.getSound (i) == before.sounds[i];

    return ! sameSounds;
}

LoadFileRules::Outcome LoadFileRules::load (const juce::File& file)
{
    const auto before = takeBefore();

    Outcome outcome;
    outcome.accepted = rig.processor.loadFile (file.getFullPathName());
    outcome.broken = outcome.accepted ? checkAccepted (before) : checkRefused (before);
    return outcome;
}

juce::StringArray LoadFileRules::checkRefused (const Before& before) const
{
    const auto& processor = rig.processor;
    juce::StringArray broken;

    if (soundsChangedSince (before))
        broken.add ("refused, but the sounds changed");

    // The address is checked only when the contents match, so a changed waveForm gives one line,
    // not two. A null storage means there was no channel before the load.
    if (! SignalMeasure::sameSamples (processor.waveForm, before.waveForm))
        broken.add ("refused, but the waveForm changed");
    else if (before.storage != nullptr && processor.waveForm.getReadPointer (0) != before.storage)
        broken.add ("refused, but the waveForm moved to new storage");

    return broken;
}

juce::StringArray LoadFileRules::checkAccepted (const Before& before)
{
    auto& processor = rig.processor;
    auto& sampler = processor.getSampler();
    juce::StringArray broken;

    const auto& waveForm = processor.waveForm;

    // The channel count is tested first because the scan reads channel 0.
    if (waveForm.getNumChannels() != 1 || waveForm.getNumSamples() <= 0)
        broken.add ("accepted with a waveForm of " + juce::String (waveForm.getNumChannels()) + " channels and "
                    + juce::String (waveForm.getNumSamples()) + " samples");
    else if (const auto at = firstNonFinite (waveForm.getReadPointer (0), waveForm.getNumSamples()); at >= 0)
        broken.add ("accepted with a non-finite waveForm sample at " + juce::String (at));

    if (sampler.getNumSounds() != 1)
    {
        broken.add ("accepted with " + juce::String (sampler.getNumSounds()) + " sounds");
        // The checks below look at sound 0 alone, so they need exactly one sound.
        return broken;
    }

    auto* sound = dynamic_cast<SampleSound*> (sampler.getSound (0).get());

    if (sound == nullptr || before.sounds.contains (sampler.getSound (0)))
    {
        broken.add ("accepted, but the sound is not a new sample");
        return broken;
    }

    if (const auto* data = &sound->getAudio(); data->getNumSamples() <= 0)
        broken.add ("accepted with a sound that holds no audio");
    else
        for (int channel = 0; channel < data->getNumChannels(); ++channel)
            if (const auto at = firstNonFinite (data->getReadPointer (channel), data->getNumSamples()); at >= 0)
                broken.add ("accepted with a non-finite sample in the sound at " + juce::String (at));

    // The note's start and, after the note-off, its release.
    const auto rendered = rig.render (4 * SamplerRig::blockSize,
                                      { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) },
                                        { 2 * SamplerRig::blockSize, juce::MidiMessage::noteOff (1, 60) } });

    // Finite source samples do not prove finite output, since the voice computes its own, so the
    // rendered channels are scanned too.
    for (int channel = 0; channel < rendered.getNumChannels(); ++channel)
        if (const auto at = firstNonFinite (rendered.getReadPointer (channel), rendered.getNumSamples()); at >= 0)
            broken.add ("a note renders a non-finite sample at " + juce::String (at) + " of channel " + juce::String (channel));

    return broken;
}
