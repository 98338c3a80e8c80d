/*
 * Serves float samples from memory through JUCE's reader interface, copying the part of a request
 * that the audio covers and filling the rest with silence.
 */
#include "engine/playing/BufferAudioFormatReader.h"

BufferAudioFormatReader::BufferAudioFormatReader (const juce::AudioBuffer<float>& audioToRead, double rate)
    : juce::AudioFormatReader (nullptr, "Decoded audio"),
      audio (audioToRead)
{
    sampleRate = rate;
    numChannels = (unsigned int) audio.getNumChannels();
    lengthInSamples = audio.getNumSamples();
    bitsPerSample = 32;
    usesFloatingPointData = true;
}

bool BufferAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                           juce::int64 startSampleInFile, int numSamples)
{
    // With 100 samples of audio, a read of 64 from sample 80 copies 20 and clears 44; a read from
    // 120 copies none.
    const auto available = (int) juce::jlimit<juce::int64> (0, numSamples, lengthInSamples - startSampleInFile);

    for (int channel = 0; channel < numDestChannels; ++channel)
    {
        // JUCE passes int pointers even to float readers; usesFloatingPointData tells the caller
        // that floats were written there.
        auto* dest = reinterpret_cast<float*> (destChannels[channel]);

        if (dest == nullptr)
            continue;

        dest += startOffsetInDestBuffer;
        const auto copied = channel < audio.getNumChannels() ? available : 0;

        if (copied > 0)
            juce::FloatVectorOperations::copy (dest, audio.getReadPointer (channel, (int) startSampleInFile), copied);

        juce::FloatVectorOperations::clear (dest + copied, numSamples - copied);
    }

    return true;
}
