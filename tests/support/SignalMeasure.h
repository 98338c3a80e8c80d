#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Measurements on rendered or decoded audio.
namespace SignalMeasure
{
    // The frequency of a periodic signal from its rising zero crossings (placed between samples by
    // linear interpolation). 0 when fewer than two crossings are found.
    double frequency (const float* samples, int numSamples, double sampleRate);

    // The frequency from the median distance between successive rising zero crossings: a recording
    // with a few breaks in it (cycles a loaded host missed) still gives its tone's frequency, where
    // every break would shift the plain count above. 0 when fewer than two crossings are found.
    double medianPeriodFrequency (const float* samples, int numSamples, double sampleRate);

    float rms (const float* samples, int numSamples);

    // The largest magnitude in each consecutive window of windowSize samples (a last, shorter
    // window included): a tone's amplitude envelope when the window spans a whole period.
    std::vector<float> peakEnvelope (const float* samples, int numSamples, int windowSize);

    // Whether two buffers hold the same channels, length and sample bits (NaNs included).
    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

    // The first numSamples of audio (all of it when negative) in storage of the copy's own. The
    // framework's copy of a buffer that refers to storage elsewhere (as the processor's waveForm
    // does) refers to that storage too, so it would change, or go, with it.
    juce::AudioBuffer<float> ownCopy (const juce::AudioBuffer<float>& audio, int numSamples = -1);
}
