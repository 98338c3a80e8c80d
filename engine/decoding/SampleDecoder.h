#pragma once

#include "engine/decoding/DecodedSample.h"
#include "engine/decoding/InterleavedFloatReader.h"

#include <memory>

// Decodes a file into a DecodedSample in two steps, so what plays can be in place long before a
// long recording has decoded: first the opening (every channel kept, over the opening's duration),
// then the rest of the first channel, a block at a time, each block published in the channel as it
// arrives. The rest can be stopped between blocks and taken up again later where it stopped.
//
// Lengths come from the data (see DecodedSample). Runs on one thread at a time.
class SampleDecoder
{
public:
    // Nothing when no format reads the file, or it has no channel or a sample rate out of range.
    static std::unique_ptr<SampleDecoder> open (juce::AudioFormatManager& formats, const juce::File& file,
                                                double openingSeconds);

    // The same from a reader already open on sourceBytes bytes of encoded audio.
    static std::unique_ptr<SampleDecoder> open (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 sourceBytes,
                                                double openingSeconds);

    // Decodes up to the opening's end. False when the file holds no audio there or carryOn said to
    // stop; then nothing more can be decoded. May throw std::bad_alloc.
    bool decodeOpening (const DecodedSample::CarryOn& carryOn = {});

    // After the opening: decodes the rest of the first channel. True once the channel is whole (the
    // data has ended, or memory ran out: what fit is kept); false when carryOn said to stop, and
    // then a later call goes on from there.
    bool decodeRest (const DecodedSample::CarryOn& carryOn = {});

    bool isComplete() const noexcept { return finished; }

    // After the opening, once what plays has been made of it: frees the opening's second channel,
    // so a long decode holds the first channel alone.
    void releaseOpening() noexcept;

    DecodedSample& getDecoded() noexcept { return decoded; }

private:
    SampleDecoder (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 sourceBytes, double openingSeconds);

    // The frames the data may still hold, as far as the reader can tell: it lowers its length where
    // the data ends.
    juce::int64 end() const noexcept;
    juce::int64 expectedLength() const noexcept;
    bool decodeUntil (juce::int64 stopAt, const DecodedSample::CarryOn& carryOn);
    void finish();

    std::unique_ptr<juce::AudioFormatReader> reader;
    // The same reader when it is one of the library decoders', which also tell the length they expect.
    const InterleavedFloatReader* libraryReader;
    const juce::int64 limit, openingLimit;
    DecodedSample decoded;
    juce::int64 position = 0;
    bool dataEnded = false, finished = false;

    JUCE_DECLARE_NON_COPYABLE (SampleDecoder)
};
