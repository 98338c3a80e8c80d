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

    // Audio thread. Renders the block, unless nothing can sound in it: no voice is playing and no
    // message arrives, which is most of a session. The synthesiser would then visit each silent
    // voice and leave the buffer as it is, so the block is left alone.
    void renderNextBlockUnlessAtRest (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                      int startSample, int numSamples);

protected:
    // Audio thread, under the synthesiser's lock (from noteOn). The framework's policy: a voice
    // already on this note first, then the oldest released voice, then the oldest without a key
    // down, then the oldest; the lowest and the highest held notes are protected.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay,
                                              int midiChannel,
                                              int midiNoteNumber) const override;

private:
    mutable std::vector<juce::SynthesiserVoice*> stealCandidates;
    // Only voices started by a message play, so a block after one with none left playing is at rest.
    bool anyVoicePlaying = false;
};
