#include "engine/decoding/SampleDecoder.h"

#include "engine/decoding/InterleavedFloatReader.h"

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

    void silenceDamagedSamples (float* samples, juce::int64 numSamples)
    {
        for (juce::int64 i = 0; i < numSamples; ++i)
            if (! (std::abs (samples[i]) <= DecodedSample::largestSampleMagnitude)) // NaN fails every comparison
                samples[i] = 0.0f;
    }

}

std::unique_ptr<SampleDecoder> SampleDecoder::open (juce::AudioFormatManager& formats, const juce::File& file,
                                                    double openingSeconds)
{
    return open (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file)), file.getSize(), openingSeconds);
}

std::unique_ptr<SampleDecoder> SampleDecoder::open (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 sourceBytes,
                                                    double openingSeconds)
{
    if (reader == nullptr
        || reader->numChannels == 0
        || ! (reader->sampleRate >= DecodedSample::lowestSampleRate && reader->sampleRate <= DecodedSample::highestSampleRate))
        return {};

    return std::unique_ptr<SampleDecoder> (new SampleDecoder (std::move (reader), sourceBytes, openingSeconds));
}

SampleDecoder::SampleDecoder (std::unique_ptr<juce::AudioFormatReader> readerToUse, juce::int64 sourceBytes, double openingSeconds)
    : reader (std::move (readerToUse)),
      libraryReader (dynamic_cast<const InterleavedFloatReader*> (reader.get())),
      limit (juce::jmin (maxFrames, sourceBytes * maxFramesPerByte)),
      openingLimit (juce::jmin (limit, (juce::int64) std::ceil (openingSeconds * reader->sampleRate) + DecodedSample::openingGuardFrames))
{
    decoded.numChannels = (int) juce::jmin (2u, reader->numChannels);
    decoded.sampleRate = reader->sampleRate;

    // Readers only ever lower their length, so this is the most the channel can come to hold.
    decoded.firstChannel = std::make_shared<GrowingChannel> (end());
    decoded.firstChannel->setExpectedLength (expectedLength());

    if (decoded.numChannels > 1)
        decoded.secondChannelOpening = std::make_shared<GrowingChannel> (openingLimit);
}

juce::int64 SampleDecoder::end() const noexcept
{
    return juce::jmin (limit, reader->lengthInSamples);
}

juce::int64 SampleDecoder::expectedLength() const noexcept
{
    return juce::jmin (end(), libraryReader != nullptr ? libraryReader->getExpectedLength() : reader->lengthInSamples);
}

bool SampleDecoder::decodeOpening (const DecodedSample::CarryOn& carryOn)
{
    if (! decodeUntil (openingLimit, carryOn))
        return false;

    decoded.numOpeningFrames = (int) juce::jmin<juce::int64> (decoded.numFrames, openingLimit);

    if (decoded.secondChannelOpening != nullptr)
        decoded.secondChannelOpening->finish (decoded.numOpeningFrames);

    if (dataEnded)
        finish();

    return decoded.numFrames > 0;
}

void SampleDecoder::releaseOpening() noexcept
{
    decoded.secondChannelOpening.reset();
    decoded.numOpeningFrames = 0;
    decoded.numChannels = 1;
}

bool SampleDecoder::decodeRest (const DecodedSample::CarryOn& carryOn)
{
    try
    {
        if (! decodeUntil (std::numeric_limits<juce::int64>::max(), carryOn))
            return false;
    }
    catch (const std::bad_alloc&)
    {
        // The sound is already made from the opening: the view shows what fit.
    }

    finish();
    return true;
}

bool SampleDecoder::decodeUntil (juce::int64 stopAt, const DecodedSample::CarryOn& carryOn)
{
    // The reader's length is re-read every pass: ours lower it when they meet the data's real end.
    while (! dataEnded && position < juce::jmin (stopAt, end()))
    {
        const auto inOpening = decoded.numChannels > 1 && position < openingLimit;

        // Reads start small and grow with what arrived, so a short file never gets a large buffer;
        // one ends where the opening does, the second channel's last frame.
        auto count = juce::jmin<juce::int64> (juce::jlimit<juce::int64> (firstRead, framesPerRead, position),
                                             juce::jmin (stopAt, end()) - position);

        if (inOpening)
            count = juce::jmin (count, openingLimit - position);

        auto& channel = *decoded.firstChannel;
        channel.makeRoomFor (position + count);

        if (inOpening)
            decoded.secondChannelOpening->makeRoomFor (position + count);

        float* destination[2] { channel.getWritePointer() + position,
                                inOpening ? decoded.secondChannelOpening->getWritePointer() + position : nullptr };

        if (! reader->read (destination, inOpening ? 2 : 1, position, (int) count))
        {
            dataEnded = true;
            break;
        }

        silenceDamagedSamples (destination[0], count);

        if (inOpening)
            silenceDamagedSamples (destination[1], count);

        position += count;
        decoded.numFrames = (int) juce::jmin (position, reader->lengthInSamples);
        channel.setExpectedLength (juce::jmax<juce::int64> (decoded.numFrames, expectedLength()));
        channel.publish (decoded.numFrames);

        if (carryOn != nullptr && ! carryOn ((double) position / (double) juce::jmax (position, expectedLength())))
            return false;
    }

    if (position >= end())
        dataEnded = true;

    return true;
}

void SampleDecoder::finish()
{
    if (finished)
        return;

    finished = true;
    decoded.firstChannel->finish (decoded.numFrames);
}
