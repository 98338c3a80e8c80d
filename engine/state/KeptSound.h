#pragma once

#include <juce_core/juce_core.h>

#include "engine/decoding/DecodedSample.h"

#include <memory>
#include <optional>

// The sound a saved state carries beside the sample's path, so that a session opened where the
// file is not (another computer, a renamed folder, a backup) still plays: every channel of the
// sound as the sampler holds it (one or two), compressed losslessly as 24-bit FLAC by libsndfile,
// with what a restore needs to check it.
//
// The samples are stored as 24-bit integers of the sound scaled by 2^-headroomBits: a sound from a
// 16- or 24-bit file comes back bit-exact, one from a float file within one 24-bit step, and a
// float sound louder than full scale is not clipped.
//
// A kept sound is outside input (see SavedState): a restore costs what its description claims and
// no more. The FLAC stream's own description is checked against it before any audio is decoded,
// and the decode stops at the claimed length.
//
// Threads: encode and decode run on background threads (they take time in proportion to the
// sound); a KeptSound never changes once made, so one can be shared between threads.
struct KeptSound
{
    juce::String fileName;      // the sample file's name, shown while the kept copy plays
    double sampleRate = 0.0;
    int numChannels = 1;
    int numFrames = 0;
    int headroomBits = 0;
    // CRC-32 of the 24-bit values, frame after frame with the channels of each in turn, as
    // little-endian 32-bit words.
    juce::uint32 checksum = 0;
    juce::MemoryBlock flac;

    // What a sampler sound holds: its first two channels over at most ten seconds, and the few
    // frames after them that its voices interpolate towards. Sounds at higher rates are kept as
    // their path alone.
    static constexpr double highestSampleRate = 192000.0;
    static constexpr int samplerGuardFrames = 4;
    static constexpr int maxChannels = 2;
    static constexpr int maxFrames = 10 * (int) highestSampleRate + samplerGuardFrames;

    // The most frames a sampler sound at that (whole) rate holds.
    static int maxFramesAt (double sampleRate) noexcept { return 10 * (int) sampleRate + samplerGuardFrames; }

    // FLAC stores an incompressible 24-bit sample in three bytes, plus a few bytes a frame and its
    // metadata blocks: this much is room for such a sound, however noisy.
    static constexpr size_t flacBytesBesideSamples = 64 * 1024;
    static constexpr size_t maxFlacBytes = 3 * (size_t) maxChannels * (size_t) maxFrames + flacBytesBesideSamples;

    static constexpr size_t maxFlacBytesFor (int channels, int frames) noexcept
    {
        return 3 * (size_t) channels * (size_t) frames + flacBytesBesideSamples;
    }

    // Decoded samples are at most 1000 in magnitude: 2^10 covers them.
    static constexpr int maxHeadroomBits = 10;

    // Nothing when the sound is empty, has more than maxChannels or maxFrames, holds samples beyond
    // a decoded sample's magnitude, its rate is outside the range a state keeps, or its encoding
    // is too large (or memory ran out).
    static std::shared_ptr<const KeptSound> encode (const juce::AudioBuffer<float>& audio, double sampleRate,
                                                    const juce::String& fileName);

    // The audio, every channel over the whole length, checked against the description and the
    // checksum: nothing if it does not decode as FLAC of that description, holds fewer frames,
    // any sample lies beyond a decoded sample's magnitude, the checksum differs, or carryOn (told
    // between blocks how far it has come) said to stop. May throw std::bad_alloc.
    std::optional<DecodedSample> decode (const DecodedSample::CarryOn& carryOn = {}) const;

    // The checksum of the audio the FLAC holds, decoded as decode does it but whatever the
    // checksum it is kept with: for a tool that makes kept sounds of its own. Nothing when decode
    // would refuse it for anything else.
    std::optional<juce::uint32> checksumOfAudio() const;

    // True when the description is one a state of ours could hold; the audio is not looked at.
    bool isPlausible() const;
};
