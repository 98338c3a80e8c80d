#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Audio files built byte by byte, headers saying whatever a test needs them to say: lengths far
// beyond the data, absurd sample rates, damaged samples. Also edits of real files (made by
// AudioTestFiles) that cut them or make their headers lie.
namespace CraftedAudioFiles
{
    enum class WavEncoding { pcm = 1, floatingPoint = 3 };

    // A RIFF WAVE file: a fmt chunk as given, then a data chunk whose size field says
    // claimedDataBytes, followed by data (which may be shorter or longer than that).
    juce::MemoryBlock wav (WavEncoding encoding, int numChannels, juce::uint32 sampleRate, int bitsPerSample,
                           juce::uint32 claimedDataBytes, const juce::MemoryBlock& data);

    // The same data as an RF64 file: sizes in a ds64 chunk, the 32-bit size fields all ones.
    juce::MemoryBlock rf64 (int numChannels, juce::uint32 sampleRate, int bitsPerSample, const juce::MemoryBlock& data);

    // An AIFF file of 16-bit frames: COMM says claimedFrames at sampleRate (stored, as AIFF does,
    // as an 80-bit float), SSND holds data (big-endian samples).
    juce::MemoryBlock aiff (int numChannels, double sampleRate, juce::uint32 claimedFrames, const juce::MemoryBlock& data);

    // A mono AIFF-C file of IMA ADPCM ('ima4'): one 64-frame packet per level, each decoding to
    // its level throughout (the smallest step, every nibble zero). A packet's header holds a
    // level's top 9 bits only: give multiples of 128.
    juce::MemoryBlock aifcIma4 (double sampleRate, const std::vector<juce::int16>& levels);

    // An AIFF file (as aiff() makes it) with a comment chunk ahead of COMM that claims numComments
    // comments and holds none.
    juce::MemoryBlock withAiffCommentCount (const juce::MemoryBlock& aiffFile, juce::uint16 numComments);

    // Samples as little-endian 16-bit PCM, 32-bit or 64-bit floats, or big-endian 16-bit PCM.
    juce::MemoryBlock pcm16 (const std::vector<float>& samples, bool bigEndian = false);
    juce::MemoryBlock float32 (const std::vector<float>& samples);
    juce::MemoryBlock float64 (const std::vector<double>& samples);

    // A FLAC file whose STREAMINFO claims totalSamples (36 bits at most).
    juce::MemoryBlock withFlacTotalSamples (juce::MemoryBlock flac, juce::uint64 totalSamples);

    // An MP3 file whose Xing/Info header claims numFrames; unchanged when it has no such header.
    juce::MemoryBlock withXingFrameCount (juce::MemoryBlock mp3, juce::uint32 numFrames);

    // The bytes before the first audio data of a file of the format its extension names (".wav",
    // ".aif", ".caf", ".flac", ".ogg", ".mp3"): the header alone. Empty when it is not found.
    juce::MemoryBlock headerAlone (const juce::MemoryBlock& content, const juce::String& extension);

    // The first numBytes bytes.
    juce::MemoryBlock firstBytes (const juce::MemoryBlock& content, size_t numBytes);

    // numBytes bytes of noise, the same for the same seed.
    juce::MemoryBlock noise (size_t numBytes, juce::int64 seed);
}
