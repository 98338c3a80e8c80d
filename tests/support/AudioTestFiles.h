#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

// Audio fixtures the tests make themselves: sine tones in memory and on disk, in every format the
// instrument reads.
namespace AudioTestFiles
{
    // One channel per entry of channelFrequencies, each a sine of that frequency starting at phase 0.
    juce::AudioBuffer<float> makeSines (const std::vector<double>& channelFrequencies,
                                        int numSamples, double sampleRate, float amplitude);

    // Noise under a swell that rises and falls every three seconds, on every channel: like music,
    // each pixel column of a waveform view covers a wide spread of values. The same every time.
    juce::AudioBuffer<float> makeDense (int numChannels, int numSamples, double sampleRate);

    // Writes audio to file in the format its extension names: ".wav", ".aif"/".aiff" and ".flac"
    // at bitsPerSample (16 or 24; 32 is float, for ".wav"), ".ogg" as Ogg-Vorbis, ".mp3" through
    // the lame encoder. Replaces an existing file. Returns false (and says why on stderr) when the
    // file cannot be made.
    bool write (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 16);

    // Writes numSamples frames to file a piece at a time, so an hour of audio needs no hour-long
    // buffer: fill is handed each piece (of numChannels) and the file position of its first frame.
    // Formats as write gives them, 16-bit; ".mp3" is lame's encode of a WAV written so, at 192 kb/s.
    bool writeInPieces (const juce::File& file, int numChannels, juce::int64 numSamples, double sampleRate,
                        const std::function<void (juce::AudioBuffer<float>& piece, juce::int64 start)>& fill);

    // A long stereo recording of a slow sweep, opposite on its two channels, that rises a step every
    // minute: cheap to make at any length, written in pieces as above.
    bool writeLongSweep (const juce::File& file, juce::int64 numSamples, double sampleRate);

    // Writes audio to file through sox, which is given outputOptions (an encoding, a type...)
    // before the file's name: "-e", "u-law" makes a mu-law WAV of a ".wav" name.
    bool writeWithSox (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                       const juce::StringArray& outputOptions);

    // Writes audio to an MP3 through lame, which is given encoderOptions ("-V", "0" for VBR; "-t"
    // for no Xing/LAME tag) before the file names.
    bool writeWithLame (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                        const juce::StringArray& encoderOptions);

    // Decodes an MP3 to a 16-bit WAV with lame's own decoder, which leaves out the first 529 samples
    // (the synthesis filter's delay) and, when the file has a LAME tag, the encoder's delay and padding.
    bool decodeWithLame (const juce::File& mp3, const juce::File& wav);

    // The file's first channel as sox itself decodes it, as floats; empty when sox cannot.
    std::vector<float> firstChannelDecodedBySox (const juce::File& file);
}
