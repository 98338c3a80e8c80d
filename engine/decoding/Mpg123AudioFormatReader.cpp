#include "engine/decoding/Mpg123AudioFormatReader.h"

#include <cstdio>
#include <limits>

namespace
{
    // Noise holds an MPEG sync word every few kilobytes, and now and then a header that looks
    // valid; a run of this many frames, each header where the last frame said it would be, does
    // not happen by chance.
    constexpr off_t minimumFrames = 3;

    // The most output frames a byte of input can give: every frame, free-format ones too, has a
    // 4-byte header and gives at most 1152 frames (a layer II or III frame of MPEG-1). The
    // standard bit rates give at most 24 (8 kb/s at 24 kHz), but a free-format frame may be
    // smaller than any of them.
    constexpr juce::int64 maxFramesPerByte = 1152 / 4;

    // No mpg123_init anywhere: since 1.27.0 it does nothing, and a handle shares nothing with
    // another, so instances make theirs on any thread at once. Before, it had to run first, once.
    static_assert (MPG123_API_VERSION >= 46, "this libmpg123 needs mpg123_init before the first handle");

    InterleavedFloatReader& readerOf (void* handle) { return *static_cast<InterleavedFloatReader*> (handle); }

    mpg123_ssize_t streamRead (void* handle, void* destination, size_t count)
    {
        return (mpg123_ssize_t) readerOf (handle).readInput (destination, (juce::int64) count);
    }

    off_t streamSeek (void* handle, off_t offset, int whence)
    {
        return (off_t) readerOf (handle).seekInput (offset, whence);
    }
}

Mpg123AudioFormatReader::Mpg123AudioFormatReader (juce::InputStream* source)
    : InterleavedFloatReader (source, "MP3 file")
{
    if (! open (true) && handle != nullptr)
    {
        mpg123_delete (handle);
        handle = nullptr;
    }
}

Mpg123AudioFormatReader::~Mpg123AudioFormatReader()
{
    if (handle != nullptr)
        mpg123_delete (handle);
}

bool Mpg123AudioFormatReader::open (bool gapless)
{
    int error = MPG123_OK;
    handle = mpg123_new (nullptr, &error);

    if (handle == nullptr)
        return false;

    // No resync: frames that stop following one another end the stream (or refuse it) rather
    // than sending the decoder searching the rest for something that looks like a frame.
    mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_RESYNC | MPG123_NO_FRANKENSTEIN, 0.0);
    mpg123_param (handle, gapless ? MPG123_ADD_FLAGS : MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);

    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);
    mpg123_format_none (handle);

    for (size_t i = 0; i < numRates; ++i)
        mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    if (seekInput (0, SEEK_SET) != 0
        || mpg123_replace_reader_handle (handle, streamRead, streamSeek, nullptr) != MPG123_OK
        || mpg123_open_handle (handle, static_cast<InterleavedFloatReader*> (this)) != MPG123_OK)
        return false;

    long rate = 0;
    int channels = 0, encoding = 0;

    if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || channels <= 0)
        return false;

    // The first frame fixes the format; a later frame that would change it ends the stream.
    mpg123_format_none (handle);
    mpg123_format (handle, rate, channels, encoding);

    // Only the opening frames are walked (getformat parsed the first), so a long file opens as
    // fast as a short one; where the frames stop following one another is found by the reads.
    for (off_t frame = 1; frame < minimumFrames; ++frame)
        if (mpg123_framebyframe_next (handle) != MPG123_OK)
            return false;

    if (mpg123_seek (handle, 0, SEEK_SET) != 0)
        return false;

    // Without a walk, the Xing/LAME tag's frame count (or, without one, the input's size over the
    // first frame's) is an estimate; the reads lower the most the data can hold to where it ends.
    const auto mostFrames = getInputLength() < 0 ? (juce::int64) std::numeric_limits<int>::max()
                                                 : getInputLength() * maxFramesPerByte;
    const auto expected = (juce::int64) mpg123_length (handle);

    // A tag claiming more than the bytes can hold lies, and its delay and padding with it: the
    // frames then play whole.
    if (gapless && expected > mostFrames)
    {
        mpg123_delete (handle);
        handle = nullptr;
        return open (false);
    }

    setFormat ((double) rate, channels, mostFrames, expected > 0 ? juce::jmin (expected, mostFrames) : mostFrames);
    return true;
}

bool Mpg123AudioFormatReader::seekTo (juce::int64 frame)
{
    return mpg123_seek (handle, (off_t) frame, SEEK_SET) == (off_t) frame;
}

int Mpg123AudioFormatReader::readInterleaved (float* destination, int numFrames)
{
    const auto frameBytes = sizeof (float) * numChannels;
    size_t bytes = 0;
    const auto result = mpg123_read (handle, destination, (size_t) numFrames * frameBytes, &bytes);

    // Whatever came before an error or the end still counts; the next call then gives nothing.
    if (result != MPG123_OK && result != MPG123_DONE && bytes == 0)
        return 0;

    return (int) (bytes / frameBytes);
}
