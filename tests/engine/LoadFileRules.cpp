#include "LoadFileRules.h"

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

LoadFileRules::LoadFileRules (SamplerRig& r)
    : rig (r)
{
}

LoadFileRules::Outcome LoadFileRules::load (const juce::File& file)
{
    auto& processor = rig.processor;
    auto& sampler = processor.getSampler();

    juce::Array<juce::SynthesiserSound::Ptr> soundsBefore;
    for (int i = 0; i < sampler.getNumSounds(); ++i)
        soundsBefore.add (sampler.getSound (i));

    const juce::AudioBuffer<float> waveFormBefore (processor.waveForm);
    const auto* storageBefore = processor.waveForm.getNumChannels() > 0 ? processor.waveForm.getReadPointer (0) : nullptr;

    Outcome outcome;
    outcome.accepted = processor.loadFile (file.getFullPathName());
    auto& broken = outcome.broken;

    if (! outcome.accepted)
    {
        bool sameSounds = sampler.getNumSounds() == soundsBefore.size();
        for (int i = 0; sameSounds && i < soundsBefore.size(); ++i)
            sameSounds = sampler.getSound (i) == soundsBefore[i];

        if (! sameSounds)
            broken.add ("refused, but the sounds changed");

        if (! SignalMeasure::sameSamples (processor.waveForm, waveFormBefore))
            broken.add ("refused, but the waveForm changed");
        else if (storageBefore != nullptr && processor.waveForm.getReadPointer (0) != storageBefore)
            broken.add ("refused, but the waveForm moved to new storage");

        return outcome;
    }

    const auto& waveForm = processor.waveForm;

    if (waveForm.getNumChannels() != 1 || waveForm.getNumSamples() <= 0)
        broken.add ("accepted with a waveForm of " + juce::String (waveForm.getNumChannels()) + " channels and "
                    + juce::String (waveForm.getNumSamples()) + " samples");
    else if (const auto at = firstNonFinite (waveForm.getReadPointer (0), waveForm.getNumSamples()); at >= 0)
        broken.add ("accepted with a non-finite waveForm sample at " + juce::String (at));

    if (sampler.getNumSounds() != 1)
    {
        broken.add ("accepted with " + juce::String (sampler.getNumSounds()) + " sounds");
        return outcome;
    }

    auto* sound = dynamic_cast<juce::SamplerSound*> (sampler.getSound (0).get());

    if (sound == nullptr || soundsBefore.contains (sampler.getSound (0)))
    {
        broken.add ("accepted, but the sound is not a new sample");
        return outcome;
    }

    if (const auto* data = sound->getAudioData(); data == nullptr || data->getNumSamples() <= 0)
        broken.add ("accepted with a sound that holds no audio");
    else
        for (int channel = 0; channel < data->getNumChannels(); ++channel)
            if (const auto at = firstNonFinite (data->getReadPointer (channel), data->getNumSamples()); at >= 0)
                broken.add ("accepted with a non-finite sample in the sound at " + juce::String (at));

    // The note's start and, after the note-off, its release.
    const auto rendered = rig.render (4 * SamplerRig::blockSize,
                                      { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) },
                                        { 2 * SamplerRig::blockSize, juce::MidiMessage::noteOff (1, 60) } });

    for (int channel = 0; channel < rendered.getNumChannels(); ++channel)
        if (const auto at = firstNonFinite (rendered.getReadPointer (channel), rendered.getNumSamples()); at >= 0)
            broken.add ("a note renders a non-finite sample at " + juce::String (at) + " of channel " + juce::String (channel));

    return outcome;
}
