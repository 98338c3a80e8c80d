/*
 * Restores a state block into the rig's processor and gathers a line for each rule found broken,
 * carrying on after a failure so that one run reports them together. What the processor held
 * beforehand is noted first, and whether its sound changed then decides which sample rules apply.
 * Those comparisons come before the second restore, which puts the processor's own saved state
 * back and could otherwise blur what the given block did. Playing notes comes last, on whatever
 * the two restores left.
 */
#include "StateRules.h"

#include "engine/state/SavedState.h"
#include "support/MessagePump.h"
#include "support/SignalMeasure.h"
#include "support/StateBlocks.h"

#include <cmath>
#include <cstring>

namespace
{
    // Bounded, so an input that never lets its load end stops the run as a broken rule.
    constexpr int longestLoadMs = 10000;

    juce::StringArray parametersOutsideTheirRanges (VellotriaAudioProcessor& processor)
    {
        juce::StringArray broken;

        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr)
                continue;

            // The range and the raw value are both in the parameter's plain units, not normalised
            // to 0 to 1, so they compare directly.
            const auto range = ranged->getNormalisableRange();
            const auto value = processor.apvts.getRawParameterValue (ranged->getParameterID())->load();

            // NaN compares false with both bounds, so without the finite check it would pass as
            // inside the range.
            if (! std::isfinite (value) || value < range.start || value > range.end)
                broken.add (ranged->getParameterID() + " is " + juce::String (value) + ", outside "
                            + juce::String (range.start) + " to " + juce::String (range.end));
        }

        return broken;
    }

    bool isFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;

        return true;
    }
}

StateRules::StateRules (SamplerRig& r)
    : rig (r)
{
}

StateRules::Outcome StateRules::restore (const void* data, size_t sizeInBytes)
{
    auto& processor = rig.processor;
    const auto before = loadRules.takeBefore();
    const auto pathBefore = processor.getSamplePath();

    Outcome outcome;
    auto& broken = outcome.broken;

    // A timeout is recorded but does not end the check; the rules below then judge the processor
    // as it stands.
    if (! restoreAndWait (data, sizeInBytes))
        broken.add ("the sample the state named was still loading after " + juce::String (longestLoadMs) + " ms");

    outcome.sampleChanged = loadRules.soundsChangedSince (before);
    broken.addArray (parametersOutsideTheirRanges (processor));

    if (! outcome.sampleChanged)
    {
        broken.addArray (loadRules.checkRefused (before));

        // The path is compared apart from the sound, since a restore could leave the same samples
        // playing under another name.
        if (processor.getSamplePath() != pathBefore)
            broken.add ("the sample is the same, but its path is now " + processor.getSamplePath());
    }
    else
    {
        broken.addArray (loadRules.checkAccepted (before));

        // The path the processor now names must be a file loadFile itself takes, with this sample;
        // or, when it plays the state's kept copy, one it refuses, and the copy as it decodes.
        SamplerRig fresh;
        // Loaded in a second rig, so that trying the path leaves the processor under test
        // untouched.
        const auto fileLoads = fresh.processor.loadFile (processor.getSamplePath());

        if (processor.isPlayingKeptCopy())
        {
            const auto saved = SavedState::read (data, sizeInBytes, processor.apvts.state.getType().toString());
            // An unreadable block, one without a kept sound and one whose sound fails to decode
            // all end as no value, reported below as one broken rule.
            const auto kept = saved.has_value() && saved->keptSound != nullptr
                                ? saved->keptSound->decode()
                                : std::nullopt;

            if (fileLoads)
                broken.add ("the kept copy plays although loadFile takes " + processor.getSamplePath());

            if (! kept.has_value())
                broken.add ("the sample changed to a kept copy that does not decode");
            else if (kept->numFrames != processor.waveForm.getNumSamples()
                     || std::memcmp (kept->firstChannel->getReadPointer(), processor.waveForm.getReadPointer (0), (size_t) kept->numFrames * sizeof (float)) != 0)
                broken.add ("the sample changed to other samples than the state's kept copy");
        }
        else if (! fileLoads)
            broken.add ("the sample changed to " + processor.getSamplePath() + ", which loadFile refuses");
        else if (! SignalMeasure::sameSamples (fresh.processor.waveForm, processor.waveForm))
            broken.add ("the sample changed to other samples than loadFile reads from " + processor.getSamplePath());
    }

    const auto saved = StateBlocks::savedBy (processor);

    if (! restoreAndWait (saved.getData(), saved.getSize()))
        broken.add ("the state saved after the restore was still loading its sample after " + juce::String (longestLoadMs) + " ms");

    // Saving again must give the same bytes, so a value that drifts on its way through a save and
    // a restore shows here.
    if (StateBlocks::savedBy (processor) != saved)
        broken.add ("the state saved after the restore does not restore to itself");

    // Of the 2048 samples, the first 1024 have both notes held and the rest follow the
    // all-notes-off, so held and released sound are both checked.
    const auto rendered = rig.render (4 * SamplerRig::blockSize,
                                      { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) },
                                        { 0, juce::MidiMessage::noteOn (1, 72, 0.5f) },
                                        { 2 * SamplerRig::blockSize, juce::MidiMessage::allNotesOff (1) } });

    if (! isFinite (rendered))
        broken.add ("notes render non-finite samples after the restore");

    return outcome;
}

bool StateRules::restoreAndWait (const void* data, size_t sizeInBytes)
{
    auto& processor = rig.processor;
    processor.setStateInformation (data, (int) sizeInBytes);
    return MessagePump::runUntil ([&processor] { return ! processor.isLoading(); }, longestLoadMs);
}
