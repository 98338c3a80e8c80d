/*
 * Turns a library's blocks of interleaved floats into the separate channels JUCE asks for, and
 * feeds that library its input through one buffered stream. A subclass opens its library over
 * readInput and seekInput, then calls setFormat, which allocates the buffer readSamples decodes
 * into. Consecutive reads carry on from the tracked position; any other start goes through seekTo
 * first.
 */
#include "engine/decoding/InterleavedFloatReader.h"

#include <cstdio>

// bufferedInput does not own source: the base class deletes it, unless releaseStream has cleared
// its pointer.
InterleavedFloatReader::InterleavedFloatReader (juce::InputStream* source, const juce::String& name)
    : juce::AudioFormatReader (source, name),
      bufferedInput (source, 1 << 16, false),
      inputLength (source->getTotalLength())
{
}

juce::int64 InterleavedFloatReader::readInput (void* destination, juce::int64 count)
{
    juce::int64 total = 0;

    // InputStream::read takes an int; a library may ask for more at once.
    while (total < count && (inputLength < 0 || bufferedInput.getPosition() < inputLength))
    {
        const auto got = bufferedInput.read (static_cast<char*> (destination) + total,
                                             (int) juce::jmin<juce::int64> (count - total, 1 << 30));

        if (got <= 0)
            break;

        total += got;
    }

    return total;
}

juce::int64 InterleavedFloatReader::seekInput (juce::int64 offset, int whence)
{
    // When the length is unknown (negative), SEEK_END gives a negative base and is refused below.
    const auto base = whence == SEEK_CUR ? bufferedInput.getPosition()
                    : whence == SEEK_END ? inputLength
                                         : 0;

    if (base < 0 || base + offset < 0 || ! bufferedInput.setPosition (base + offset))
        return -1;

    return bufferedInput.getPosition();
}

void InterleavedFloatReader::setFormat (double rate, int channels, juce::int64 length, juce::int64 expected)
{
    expectedLength = expected;
    sampleRate = rate;
    numChannels = (unsigned int) channels;
    lengthInSamples = length;
    bitsPerSample = 32;
    usesFloatingPointData = true;
    interleaved.malloc ((size_t) channels * framesPerPass);
}

bool InterleavedFloatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                          juce::int64 startSampleInFile, int numSamples)
{
    // A failed seek leaves positionKnown false, so this call gives silence without lowering
    // lengthInSamples, and the next one seeks again even for the same frame.
    if (startSampleInFile != position || ! positionKnown)
    {
        positionKnown = seekTo (startSampleInFile);
        position = startSampleInFile;
    }

    const auto channels = (int) numChannels;
    int done = 0;

    while (positionKnown && done < numSamples)
    {
        const auto got = readInterleaved (interleaved, juce::jmin (framesPerPass, numSamples - done));

        if (got <= 0)
            break;

        // A null destination is skipped; one beyond the source's channels is filled with zeros.
        for (int channel = 0; channel < numDestChannels; ++channel)
            if (auto* dest = reinterpret_cast<float*> (destChannels[channel]))
                for (int i = 0; i < got; ++i)
                    dest[startOffsetInDestBuffer + done + i] = channel < channels ? interleaved[(size_t) (i * channels + channel)]
                                                                                  : 0.0f;

        done += got;
        position += got;
    }

    // If 4096 frames asked for at 8192 bring only 1000, position is 9192: a longer lengthInSamples
    // drops to that, and the last 3096 frames are zeroed.
    if (done < numSamples)
    {
        // The data ends here, whatever the header said.
        if (positionKnown)
            lengthInSamples = juce::jmin (lengthInSamples, position);

        for (int channel = 0; channel < numDestChannels; ++channel)
            if (auto* dest = destChannels[channel])
                juce::zeromem (dest + startOffsetInDestBuffer + done, (size_t) (numSamples - done) * sizeof (int));
    }

    return true;
}
