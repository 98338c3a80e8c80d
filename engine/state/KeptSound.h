#pragma once

#include <juce_core/juce_core.h>

#include "engine/decoding/DecodedSample.h"

#include <memory>
#include <optional>

// The sound a saved state carries beside the sample's path, so that a session opened where the
// file is not (another computer, a renamed folder, a backup) still plays: the first channel of the
// sound as the sampler holds it, compressed losslessly as 24-bit FLAC by libsndfile, with what a
// restore needs to check it.
//
// The samples are stored as 24-bit integers of the sound scaled by 2^-headroomBits: a sound from a
// 16- or 24-bit file comes back bit-exact, one from a float file within one 24-bit step, and a
// float sound louder than full scale is not clipped.
//
// Threads: encode and decode run on background threads (they take time in proportion to the
// sound); a KeptSound never changes once made, so one can be shared between threads.
struct KeptSound
{
    juce::String fileName;      // the sample file's name, shown while the kept copy plays
    double sampleRate = 0.0;
    int numFrames = 0;
    int headroomBits = 0;
    juce::uint32 checksum = 0;  // CRC-32 of the 24-bit values as little-endian 32-bit words
    juce::MemoryBlock flac;

    // What a sampler sound holds: at most ten seconds, and the few frames after them that its
    // voices interpolate towards. Sounds at higher rates are kept as their path alone.
    static constexpr double highestSampleRate = 192000.0;
    static constexpr int samplerGuardFrames = 4;
    static constexpr int maxFrames = 10 * (int) highestSampleRate + samplerGuardFrames;

    // FLAC stores an incompressible 24-bit sample in three bytes, plus a few bytes a frame and its
    // metadata blocks: this much is room for the longest sound, however noisy.
    static constexpr size_t maxFlacBytes = 3 * (size_t) maxFrames + 64 * 1024;

    // Decoded samples are at most 1000 in magnitude: 2^10 covers them.
    static constexpr int maxHeadroomBits = 10;

    // Nothing when the sound is empty, longer than maxFrames, its rate outside the range a state
    // keeps, or its encoding too large (or memory ran out).
    static std::shared_ptr<const KeptSound> encode (const float* samples, int numFrames, double sampleRate,
                                                    const juce::String& fileName);

    // The audio, decoded under the rules of a dropped file and checked against the rate, the
    // length and the checksum: nothing if it does not decode as FLAC or any of them differs.
    // May throw std::bad_alloc.
    std::optional<DecodedSample> decode (double openingSeconds, const DecodedSample::CarryOn& carryOn = {}) const;

    // True when the description is one a state of ours could hold; the audio is not looked at.
    bool isPlausible() const;
};
