#include "engine/DecodedSample.h"

#include "engine/Mpg123AudioFormat.h"
#include "engine/SndfileAudioFormat.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int firstRead = 1 << 12;
    constexpr int framesPerRead = 1 << 16;

    // More frames than any codec gets from a byte (a FLAC frame of constant subframes, the
    // densest there is, gives about 6,000): the most a reader may deliver for a file's size.
    constexpr juce::int64 maxFramesPerByte = 8192;

    constexpr juce::int64 maxFrames = std::numeric_limits<int>::max() - framesPerRead;

    void silenceDamagedSamples (juce::AudioBuffer<float>& audio)
    {
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            auto* samples = audio.getWritePointer (channel);

            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! (std::abs (samples[i]) <= DecodedSample::largestSampleMagnitude)) // NaN fails every comparison
                    samples[i] = 0.0f;
        }
    }
}

void DecodedSample::registerFormats (juce::AudioFormatManager& formats)
{
    // libsndfile reads every container and codec the framework's readers do, and more, and its
    // lengths are those of the data present; the framework's readers take a header's length at its
    // word and fill what is missing with zeros, so they are not registered.
    formats.registerFormat (new SndfileAudioFormat(), true);
    formats.registerFormat (new Mpg123AudioFormat(), false);
}

std::optional<DecodedSample> DecodedSample::fromFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr
        || reader->numChannels == 0
        || ! (reader->sampleRate >= lowestSampleRate && reader->sampleRate <= highestSampleRate))
        return {};

    const auto numChannels = (int) juce::jmin (2u, reader->numChannels);
    const auto limit = juce::jmin (maxFrames, file.getSize() * maxFramesPerByte);

    DecodedSample decoded;
    decoded.sampleRate = reader->sampleRate;
    auto& audio = decoded.audio;
    juce::int64 length = 0;

    // The reader's length is re-read every pass: ours lower it when they meet the data's real end.
    while (length < juce::jmin (limit, reader->lengthInSamples))
    {
        // Reads start small and grow with what arrived, so a short file never gets a large buffer.
        const auto count = (int) juce::jmin<juce::int64> (juce::jlimit<juce::int64> (firstRead, framesPerRead, length),
                                                         juce::jmin (limit, reader->lengthInSamples) - length);

        if (length + count > audio.getNumSamples())
        {
            // Doubling keeps the copies few; the limit keeps a reader that never ends bounded.
            const auto capacity = juce::jmin (limit, juce::jmax<juce::int64> (2 * (juce::int64) audio.getNumSamples(), length + count));
            audio.setSize (numChannels, (int) capacity, true, false, false);
        }

        float* destination[2] { audio.getWritePointer (0, (int) length),
                                numChannels > 1 ? audio.getWritePointer (1, (int) length) : nullptr };

        if (! reader->read (destination, numChannels, length, count))
            break;

        length += count;
    }

    length = juce::jmin (length, reader->lengthInSamples);

    if (length <= 0)
        return {};

    audio.setSize (numChannels, (int) length, true, false, true);
    silenceDamagedSamples (audio);
    return decoded;
}
