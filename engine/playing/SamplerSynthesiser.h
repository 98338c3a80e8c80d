#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The framework's synthesiser, with two changes for the audio thread: its lock is reachable, so
// the processor swaps sounds and writes their envelopes under the lock rendering already takes;
// and stealing a voice uses storage reserved when voices are added, never the heap.
class SamplerSynthesiser : public juce::Synthesiser
{
public:
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    // Message thread. Hides the framework's addVoice to reserve room for the stealing candidates.
    juce::SynthesiserVoice* addVoice (juce::SynthesiserVoice* newVoice);

protected:
    // Audio thread, under the synthesiser's lock (from noteOn). The framework's policy: a voice
    // already on this note first, then the oldest released voice, then the oldest without a key
    // down, then the oldest; the lowest and the highest held notes are protected.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay,
                                              int midiChannel,
                                              int midiNoteNumber) const override;

private:
    mutable std::vector<juce::SynthesiserVoice*> stealCandidates;
};
