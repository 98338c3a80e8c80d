#pragma once

#include "engine/decoding/InterleavedFloatReader.h"

#include <mpg123.h>

// Reads an MP3 (MPEG-1/2/2.5 layer I-III) stream through libmpg123, from the stream it is given
// (no path is opened again). Gapless: the encoder's delay and padding that the LAME/Xing header
// names are removed, so sample 0 is the music's first sample. Opening walks only the first frames:
// a stream that does not start with a run of valid frames (noise, another format) is refused, and
// one whose frames stop following one another later ends there, which the reads find (they lower
// lengthInSamples, the most the input's size allows, to the data's end; getExpectedLength is the
// tag's length, or an estimate from the size when there is no tag).
class Mpg123AudioFormatReader : public InterleavedFloatReader
{
public:
    // Takes ownership of source, as every reader does; check isOpen before use.
    explicit Mpg123AudioFormatReader (juce::InputStream* source);
    ~Mpg123AudioFormatReader() override;

    bool isOpen() const noexcept { return handle != nullptr; }

private:
    // Opens the stream from its start; without gapless, the tag's delay and padding stay.
    bool open (bool gapless);
    bool seekTo (juce::int64 frame) override;
    int readInterleaved (float* destination, int numFrames) override;

    mpg123_handle* handle = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mpg123AudioFormatReader)
};
