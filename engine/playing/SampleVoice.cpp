/*
 * Renders one note of a SampleSound by stepping a fractional read position through its audio and
 * adding the result to the output. startNote fixes the step, gain and envelope that
 * renderNextBlock then uses for each sample. A note ends through stopNote, called from outside or
 * by the render loop itself.
 */
#include "engine/playing/SampleVoice.h"

#include "engine/playing/SampleSound.h"

#include <cmath>

bool SampleVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<const SampleSound*> (sound) != nullptr;
}

void SampleVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int)
{
    const auto* sound = dynamic_cast<const SampleSound*> (s);

    if (sound == nullptr)
    {
        jassertfalse; // the synthesiser only hands over sounds that canPlaySound accepted
        return;
    }

    // Source frames to advance per output sample: an octave above the root, a 44100 Hz source on a
    // 48000 Hz output gives 2 * 0.91875 = 1.8375.
    pitchRatio = std::pow (2.0, (midiNoteNumber - sound->getRootNote()) / 12.0)
                 * sound->getSourceSampleRate() / getSampleRate();
    sourceSamplePosition = 0.0;
    gain = velocity;

    // Stepped once per output sample, so it has to count in output samples.
    adsr.setSampleRate (getSampleRate());
    adsr.setParameters (sound->getEnvelope());
    adsr.noteOn();
}

// With a tail, the voice keeps its note while the release sounds, and renderNextBlock later calls
// back without one to free it.
void SampleVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        adsr.noteOff();

        // A release of 0 ends the envelope at once.
        if (adsr.isActive())
            return;
    }

    clearCurrentNote();
    adsr.reset();
}

void SampleVoice::pitchWheelMoved (int) {}
void SampleVoice::controllerMoved (int, int) {}

void SampleVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    const auto* sound = static_cast<const SampleSound*> (getCurrentlyPlayingSound().get());

    if (sound == nullptr)
        return;

    const auto& data = sound->getAudio();
    const auto* inL = data.getReadPointer (0);
    const auto* inR = data.getNumChannels() > 1 ? data.getReadPointer (1) : nullptr;

    auto* outL = outputBuffer.getWritePointer (0, startSample);
    auto* outR = outputBuffer.getNumChannels() > 1 ? outputBuffer.getWritePointer (1, startSample) : nullptr;

    while (--numSamples >= 0)
    {
        const auto pos = (int) sourceSamplePosition;
        const auto alpha = (float) (sourceSamplePosition - pos);
        const auto invAlpha = 1.0f - alpha;

        // Position 10.25 mixes 0.75 of frame 10 with 0.25 of frame 11. The position may equal the
        // length, so reads reach length + 1, past the frames that play.
        auto l = inL[pos] * invAlpha + inL[pos + 1] * alpha;
        auto r = inR != nullptr ? inR[pos] * invAlpha + inR[pos + 1] * alpha : l;

        const auto envelopeValue = adsr.getNextSample();

        l *= gain * envelopeValue;
        r *= gain * envelopeValue;

        if (outR != nullptr)
        {
            *outL++ += l;
            *outR++ += r;
        }
        else
        {
            *outL++ += (l + r) * 0.5f;
        }

        sourceSamplePosition += pitchRatio;

        // Silent from here on: the release has ended or the sample has run out.
        if (! adsr.isActive() || sourceSamplePosition > sound->getLength())
        {
            // Lets go of the sound, so the loop must not read its data after this.
            stopNote (0.0f, false);
            break;
        }
    }
}
