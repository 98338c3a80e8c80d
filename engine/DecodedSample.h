#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

// The audio a file really holds, decoded whole into memory: the first two channels at most (the
// sampler plays no more), every sample finite.
//
// Its length comes from the data, never from the header: the buffer grows as decoded audio
// arrives, so memory follows what the file yields, and a header that claims more than the file
// holds costs nothing.
struct DecodedSample
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;

    // Real recordings, from 4 kHz voice recorders to 768 kHz; anything else is a damaged header.
    static constexpr double lowestSampleRate = 4000.0;
    static constexpr double highestSampleRate = 768000.0;

    // Samples beyond this magnitude (+60 dBFS) are damaged data, like NaN and infinity: kept, they
    // would overflow to infinity when voices are summed and gained.
    static constexpr float largestSampleMagnitude = 1000.0f;

    // Registers the formats that decode samples (libsndfile, then libmpg123) with formats.
    static void registerFormats (juce::AudioFormatManager& formats);

    // Decodes file with the first registered format that reads it. Nothing when no format reads
    // it, when it holds no audio or when its sample rate is outside the range above. Samples that
    // are not finite, or beyond the largest magnitude, become silence. May throw std::bad_alloc.
    static std::optional<DecodedSample> fromFile (juce::AudioFormatManager& formats, const juce::File& file);
};
