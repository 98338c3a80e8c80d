#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Plays a SampleSound as the framework's sampler voice does (pitch ratio from the root note,
// linear interpolation, velocity as gain, a mono output gets the mean of both sides), with two
// differences: the envelope runs at the output's sample rate, so its times are the parameters'
// seconds whatever the file's rate; and the voice is free again as soon as its release has ended,
// not only when the sample runs out.
//
// Audio thread, under the synthesiser's lock (the synthesiser calls every operation from its
// rendering and note handling).
class SampleVoice : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newValue) override;
    void controllerMoved (int controllerNumber, int newValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

private:
    double pitchRatio = 0.0;
    double sourceSamplePosition = 0.0;
    float gain = 0.0f;
    juce::ADSR adsr;
};
