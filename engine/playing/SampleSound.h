#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/decoding/DecodedSample.h"

#include <memory>

// The instrument's sound: the opening of a decoded sample (its first ten seconds at most) over a
// set of notes, pitched from a root note, with what a voice needs to play it: its source's sample
// rate, the length that plays and the envelope to play it with.
//
// It plays the decoded storage itself, not a copy, wherever that storage no longer changes: the
// opening's second channel, and the first channel of a sample no longer than the sound, which the
// waveform shows from the same memory. A longer sample's first channel goes on growing for the
// view while it decodes, so the sound copies the part it plays.
//
// Threads: made on the decoding thread; setEnvelope and the getters run under the synthesiser's
// lock (updateADSR writes, a voice starting a note reads). Its storage goes where its last owner
// lets go of it, which the release pool keeps off the audio thread.
class SampleSound : public juce::SynthesiserSound
{
public:
    // May throw std::bad_alloc (when a copy cannot be made).
    SampleSound (const DecodedSample& decoded, const juce::BigInteger& notes, int midiNoteForNormalPitch,
                 double maxSampleLengthSeconds);

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;

    void setEnvelope (const juce::ADSR::Parameters& newEnvelope) noexcept { envelope = newEnvelope; }
    const juce::ADSR::Parameters& getEnvelope() const noexcept { return envelope; }

    double getSourceSampleRate() const noexcept { return sourceSampleRate; }
    int getRootNote() const noexcept { return rootNote; }

    // Samples that play.
    int getLength() const noexcept { return length; }

    // One or two channels: the samples that play and a few silent ones after them, which a voice
    // interpolating towards the frame after the last one reads.
    const juce::AudioBuffer<float>& getAudio() const noexcept { return audio; }

private:
    const juce::BigInteger notes;
    const double sourceSampleRate;
    const int rootNote;
    const int length;
    std::shared_ptr<GrowingChannel> channels[2];
    juce::AudioBuffer<float> audio;
    juce::ADSR::Parameters envelope { 0.0f, 0.0f, 1.0f, 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleSound)
};
