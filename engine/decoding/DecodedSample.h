#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/decoding/GrowingChannel.h"

#include <functional>
#include <memory>
#include <optional>

// The audio a file really holds, decoded into memory: its whole first channel, and its first two
// channels (the sampler plays no more) over an opening of a given duration. Every sample is finite.
//
// Its length comes from the data, never from the header: memory is committed as decoded audio
// arrives, so it follows what the file yields, and a header that claims more than the file holds
// costs nothing. Only the opening of the second channel is kept, so a long stereo file costs about
// one channel's worth of memory. See SampleDecoder for a decode that hands out the opening first.
struct DecodedSample
{
    std::shared_ptr<GrowingChannel> firstChannel;         // numFrames samples
    std::shared_ptr<GrowingChannel> secondChannelOpening; // numOpeningFrames samples; none for a one-channel file
    int numChannels = 0, numFrames = 0, numOpeningFrames = 0;
    double sampleRate = 0.0;

    // Every decoded channel over the opening, referring to the storage above.
    juce::AudioBuffer<float> getOpening() const;

    // Real recordings, from 4 kHz voice recorders to 768 kHz; anything else is a damaged header.
    static constexpr double lowestSampleRate = 4000.0;
    static constexpr double highestSampleRate = 768000.0;

    // Samples beyond this magnitude (+60 dBFS) are damaged data, like NaN and infinity: kept, they
    // would overflow to infinity when voices are summed and gained.
    static constexpr float largestSampleMagnitude = 1000.0f;

    // Frames the opening holds beyond its duration, when the file has them: a sampler reads a few
    // past the end of what it plays, to interpolate its last sample.
    static constexpr int openingGuardFrames = 16;

    // Registers the formats that decode samples (libsndfile, then libmpg123) with formats.
    static void registerFormats (juce::AudioFormatManager& formats);

    // Told, between decoded blocks, the fraction of the file decoded so far; answers whether to go
    // on. Runs on the decoding thread.
    using CarryOn = std::function<bool (double fractionDecoded)>;

    // Decodes file with the first registered format that reads it: the whole first channel, and
    // the second over the first openingSeconds (and the guard frames). Nothing when no format
    // reads it, when it holds no audio, when its sample rate is outside the range above or when
    // carryOn (if given) said to stop. Samples that are not finite, or beyond the largest
    // magnitude, become silence. May throw std::bad_alloc.
    static std::optional<DecodedSample> fromFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                  double openingSeconds, const CarryOn& carryOn = {});

    // The same from a reader already open on sourceBytes bytes of encoded audio.
    static std::optional<DecodedSample> fromReader (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 sourceBytes,
                                                    double openingSeconds, const CarryOn& carryOn = {});
};
