#include "engine/decoding/DecodedSample.h"

#include "engine/decoding/Mpg123AudioFormat.h"
#include "engine/decoding/SndfileAudioFormat.h"

#include <cmath>
#include <limits>
#include <new>

namespace
{
    constexpr int firstRead = 1 << 12;
    constexpr int framesPerRead = 1 << 16;

    // More frames than any codec gets from a byte (a FLAC frame of constant subframes, the
    // densest there is, gives about 6,000): the most a reader may deliver for a file's size.
    constexpr juce::int64 maxFramesPerByte = 8192;

    constexpr juce::int64 maxFrames = std::numeric_limits<int>::max() - framesPerRead;

    void silenceDamagedSamples (float* samples, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            if (! (std::abs (samples[i]) <= DecodedSample::largestSampleMagnitude)) // NaN fails every comparison
                samples[i] = 0.0f;
    }

    // Gives samples room for exactly numSamples, keeping what it holds.
    void resize (DecodedSample::Samples& samples, juce::int64 numSamples)
    {
        auto* resized = static_cast<float*> (std::realloc (samples.get(), (size_t) numSamples * sizeof (float)));

        if (resized == nullptr)
            throw std::bad_alloc();

        (void) samples.release();
        samples.reset (resized);
    }

    // Makes room for at least needed samples: doubling keeps the reallocations few, the limit keeps
    // a reader that never ends bounded.
    void reserve (DecodedSample::Samples& samples, juce::int64& capacity, juce::int64 needed, juce::int64 limit)
    {
        if (needed <= capacity)
            return;

        const auto grown = juce::jmin (limit, juce::jmax (2 * capacity, needed));
        resize (samples, grown);
        capacity = grown;
    }
}

juce::AudioBuffer<float> DecodedSample::getOpening() const
{
    float* const channels[2] { firstChannel.get(), secondChannelOpening.get() };
    return juce::AudioBuffer<float> (channels, numChannels, numOpeningFrames);
}

void DecodedSample::registerFormats (juce::AudioFormatManager& formats)
{
    // libsndfile reads every container and codec the framework's readers do, and more, and its
    // lengths are those of the data present; the framework's readers take a header's length at its
    // word and fill what is missing with zeros, so they are not registered.
    formats.registerFormat (new SndfileAudioFormat(), true);
    formats.registerFormat (new Mpg123AudioFormat(), false);
}

std::optional<DecodedSample> DecodedSample::fromFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                     double openingSeconds, const CarryOn& carryOn)
{
    return fromReader (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file)), file.getSize(),
                       openingSeconds, carryOn);
}

std::optional<DecodedSample> DecodedSample::fromReader (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 sourceBytes,
                                                       double openingSeconds, const CarryOn& carryOn)
{
    if (reader == nullptr
        || reader->numChannels == 0
        || ! (reader->sampleRate >= lowestSampleRate && reader->sampleRate <= highestSampleRate))
        return {};

    const auto numChannels = (int) juce::jmin (2u, reader->numChannels);
    const auto limit = juce::jmin (maxFrames, sourceBytes * maxFramesPerByte);
    const auto openingLimit = juce::jmin (limit, (juce::int64) std::ceil (openingSeconds * reader->sampleRate) + openingGuardFrames);

    DecodedSample decoded;
    decoded.numChannels = numChannels;
    decoded.sampleRate = reader->sampleRate;
    juce::int64 length = 0, capacity = 0, openingCapacity = 0;

    // The reader's length is re-read every pass: ours lower it when they meet the data's real end.
    while (length < juce::jmin (limit, reader->lengthInSamples))
    {
        const auto inOpening = numChannels > 1 && length < openingLimit;

        // Reads start small and grow with what arrived, so a short file never gets a large buffer;
        // one ends where the opening does, the second channel's last frame.
        auto count = juce::jmin<juce::int64> (juce::jlimit<juce::int64> (firstRead, framesPerRead, length),
                                             juce::jmin (limit, reader->lengthInSamples) - length);

        if (inOpening)
            count = juce::jmin (count, openingLimit - length);

        reserve (decoded.firstChannel, capacity, length + count, limit);

        if (inOpening)
            reserve (decoded.secondChannelOpening, openingCapacity, length + count, openingLimit);

        float* destination[2] { decoded.firstChannel.get() + length,
                                inOpening ? decoded.secondChannelOpening.get() + length : nullptr };

        if (! reader->read (destination, inOpening ? 2 : 1, length, (int) count))
            break;

        length += count;

        if (carryOn != nullptr && ! carryOn ((double) length / (double) juce::jmax (length, juce::jmin (limit, reader->lengthInSamples))))
            return {};
    }

    length = juce::jmin (length, reader->lengthInSamples);

    if (length <= 0)
        return {};

    // Handing back what the last doubling did not fill; for a large block no sample moves.
    resize (decoded.firstChannel, length);
    decoded.numFrames = (int) length;
    decoded.numOpeningFrames = (int) juce::jmin (length, openingLimit);
    silenceDamagedSamples (decoded.firstChannel.get(), decoded.numFrames);

    if (numChannels > 1)
        silenceDamagedSamples (decoded.secondChannelOpening.get(), decoded.numOpeningFrames);

    return decoded;
}
