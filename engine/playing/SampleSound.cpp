/*
 * Builds the framework's sampler sound and records beside it the values a SampleVoice needs to
 * pitch the sound and to know where it ends.
 */
#include "engine/playing/SampleSound.h"

namespace
{
    // The length the framework's sound reads from the source, in the same arithmetic.
    int playedLength (const juce::AudioFormatReader& source, double maxSampleLengthSeconds)
    {
        if (source.sampleRate <= 0.0 || source.lengthInSamples <= 0)
            return 0;

        // The shorter one wins: 15 seconds at 44100 Hz under a 10 second limit give 441000
        // samples.
        return juce::jmin ((int) source.lengthInSamples, (int) (maxSampleLengthSeconds * source.sampleRate));
    }
}

// The base gets zero attack and release times, since the voice takes its envelope from getEnvelope
// instead.
SampleSound::SampleSound (const juce::String& soundName,
                          juce::AudioFormatReader& source,
                          const juce::BigInteger& notes,
                          int midiNoteForNormalPitch,
                          double maxSampleLengthSeconds)
    : juce::SamplerSound (soundName, source, notes, midiNoteForNormalPitch, 0.0, 0.0, maxSampleLengthSeconds),
      sourceSampleRate (source.sampleRate),
      rootNote (midiNoteForNormalPitch),
      length (playedLength (source, maxSampleLengthSeconds))
{
}
