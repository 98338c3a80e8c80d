#include "engine/decoding/DecodedSample.h"

#include "engine/decoding/Mpg123AudioFormat.h"
#include "engine/decoding/SampleDecoder.h"
#include "engine/decoding/SndfileAudioFormat.h"

juce::AudioBuffer<float> DecodedSample::getOpening() const
{
    float* const channels[2] { firstChannel->getWritePointer(),
                               secondChannelOpening != nullptr ? secondChannelOpening->getWritePointer() : nullptr };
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

namespace
{
    std::optional<DecodedSample> decodeWhole (std::unique_ptr<SampleDecoder> decoder, const DecodedSample::CarryOn& carryOn)
    {
        if (decoder == nullptr || ! decoder->decodeOpening (carryOn) || ! decoder->decodeRest (carryOn))
            return {};

        return std::move (decoder->getDecoded());
    }
}

std::optional<DecodedSample> DecodedSample::fromFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                     double openingSeconds, const CarryOn& carryOn)
{
    return decodeWhole (SampleDecoder::open (formats, file, openingSeconds), carryOn);
}

std::optional<DecodedSample> DecodedSample::fromReader (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 sourceBytes,
                                                       double openingSeconds, const CarryOn& carryOn)
{
    return decodeWhole (SampleDecoder::open (std::move (reader), sourceBytes, openingSeconds), carryOn);
}
