#include "engine/playing/SamplerSynthesiser.h"

#include <algorithm>

juce::SynthesiserVoice* SamplerSynthesiser::addVoice (juce::SynthesiserVoice* newVoice)
{
    stealCandidates.reserve ((size_t) getNumVoices() + 1);
    return juce::Synthesiser::addVoice (newVoice);
}

void SamplerSynthesiser::renderNextBlockUnlessAtRest (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                                      int startSample, int numSamples)
{
    if (midi.isEmpty() && ! anyVoicePlaying)
        return;

    renderNextBlock (buffer, midi, startSample, numSamples);

    anyVoicePlaying = std::any_of (voices.begin(), voices.end(),
                                   [] (const juce::SynthesiserVoice* voice) { return voice->isVoiceActive(); });
}

juce::SynthesiserVoice* SamplerSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay,
                                                              int,
                                                              int midiNoteNumber) const
{
    jassert (! voices.isEmpty());

    // Lowest and highest notes still held (not released): kept unless nothing else can go.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    // clear() keeps the capacity reserved in addVoice, so nothing here allocates.
    stealCandidates.clear();

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        stealCandidates.push_back (voice);

        if (! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();

            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;

            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    std::sort (stealCandidates.begin(), stealCandidates.end(),
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    // With a single held note, the lowest is the one to keep.
    if (top == low)
        top = nullptr;

    const auto unprotected = [&] (const juce::SynthesiserVoice* voice) { return voice != low && voice != top; };

    for (auto* voice : stealCandidates)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber)
            return voice;

    for (auto* voice : stealCandidates)
        if (unprotected (voice) && voice->isPlayingButReleased())
            return voice;

    for (auto* voice : stealCandidates)
        if (unprotected (voice) && ! voice->isKeyDown())
            return voice;

    for (auto* voice : stealCandidates)
        if (unprotected (voice))
            return voice;

    // Only the protected voices are left: take the lowest note's voice only when it is all there is.
    return top != nullptr ? top : low;
}
