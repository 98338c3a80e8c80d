#include "engine/decoding/Mpg123AudioFormatReader.h"

namespace
{
    // Noise holds an MPEG sync word every few kilobytes, and now and then a header that looks
    // valid; a run of this many frames, each header where the last frame said it would be, does
    // not happen by chance.
    constexpr off_t minimumFrames = 3;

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
    if (! open() && handle != nullptr)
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

bool Mpg123AudioFormatReader::open()
{
    int error = MPG123_OK;
    handle = mpg123_new (nullptr, &error);

    if (handle == nullptr)
        return false;

    // No resync: frames that stop following one another end the stream (or refuse it) rather
    // than sending the decoder searching the rest for something that looks like a frame.
    mpg123_param (handle, MPG123_ADD_FLAGS,
                  MPG123_GAPLESS | MPG123_QUIET | MPG123_NO_RESYNC | MPG123_NO_FRANKENSTEIN, 0.0);

    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);
    mpg123_format_none (handle);

    for (size_t i = 0; i < numRates; ++i)
        mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    if (mpg123_replace_reader_handle (handle, streamRead, streamSeek, nullptr) != MPG123_OK
        || mpg123_open_handle (handle, static_cast<InterleavedFloatReader*> (this)) != MPG123_OK)
        return false;

    long rate = 0;
    int channels = 0, encoding = 0;

    if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || channels <= 0)
        return false;

    // The first frame fixes the format; a later frame that would change it ends the stream.
    mpg123_format_none (handle);
    mpg123_format (handle, rate, channels, encoding);

    // Walks every frame header once: the true length, whatever a Xing header claims.
    if (mpg123_scan (handle) != MPG123_OK
        || mpg123_framelength (handle) < minimumFrames
        || mpg123_length (handle) <= 0
        || mpg123_seek (handle, 0, SEEK_SET) != 0)
        return false;

    setFormat ((double) rate, channels, (juce::int64) mpg123_length (handle), (juce::int64) mpg123_length (handle));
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
