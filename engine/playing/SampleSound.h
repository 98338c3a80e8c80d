#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The framework's sampler sound (the file's first ten seconds, over a set of notes, pitched from
// a root note), with what a voice needs to play it that the framework keeps to its own voice: the
// source's sample rate, root note and length, and the envelope the sound is to be played with.
//
// Threads: constructed on the message thread; setEnvelope and the getters run under the
// synthesiser's lock (updateADSR writes, a voice starting a note reads).
class SampleSound : public juce::SamplerSound
{
public:
    SampleSound (const juce::String& soundName,
                 juce::AudioFormatReader& source,
                 const juce::BigInteger& notes,
                 int midiNoteForNormalPitch,
                 double maxSampleLengthSeconds);

    void setEnvelope (const juce::ADSR::Parameters& newEnvelope) noexcept { envelope = newEnvelope; }
    const juce::ADSR::Parameters& getEnvelope() const noexcept { return envelope; }

    double getSourceSampleRate() const noexcept { return sourceSampleRate; }
    int getRootNote() const noexcept { return rootNote; }
    // Samples that play; the audio data holds a few guard samples after them for interpolation.
    int getLength() const noexcept { return length; }

private:
    const double sourceSampleRate;
    const int rootNote;
    const int length;
    juce::ADSR::Parameters envelope { 0.0f, 0.0f, 1.0f, 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleSound)
};
