/*
 * Decodes audio by handing libsndfile five callbacks that work on a juce::InputStream. The
 * constructor opens the handle and passes on the format it finds; seekTo and readInterleaved then
 * use that handle, and the destructor closes it. A null file marks a source that was refused.
 */
#include "engine/SndfileAudioFormatReader.h"

namespace
{
    juce::InputStream& streamOf (void* userData) { return *static_cast<juce::InputStream*> (userData); }

    sf_count_t streamLength (void* userData)
    {
        // JUCE streams answer -1 for an unknown length, which becomes 0 here.
        return (sf_count_t) juce::jmax<juce::int64> (0, streamOf (userData).getTotalLength());
    }

    sf_count_t streamSeek (sf_count_t offset, int whence, void* userData)
    {
        return (sf_count_t) InterleavedFloatReader::seekStream (streamOf (userData), offset, whence);
    }

    sf_count_t streamRead (void* destination, sf_count_t count, void* userData)
    {
        auto& stream = streamOf (userData);
        sf_count_t total = 0;

        // InputStream::read takes an int; libsndfile may ask for more at once.
        while (total < count)
        {
            const auto got = stream.read (static_cast<char*> (destination) + total,
                                          (int) juce::jmin<sf_count_t> (count - total, 1 << 30));

            // End of data or an error: the caller gets the short count.
            if (got <= 0)
                break;

            total += got;
        }

        return total;
    }

    sf_count_t streamWrite (const void*, sf_count_t, void*) { return 0; }

    sf_count_t streamTell (void* userData) { return (sf_count_t) streamOf (userData).getPosition(); }

    // Positional, so the order must match the struct's fields.
    SF_VIRTUAL_IO streamIO { streamLength, streamSeek, streamRead, streamWrite, streamTell };
}

SndfileAudioFormatReader::SndfileAudioFormatReader (juce::InputStream* source)
    : InterleavedFloatReader (source, "libsndfile")
{
    SF_INFO info {};
    file = sf_open_virtual (&streamIO, SFM_READ, &info, &bufferedInput);

    if (file == nullptr)
        return;

    // MPEG audio is left to the format registered after this one.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || info.channels <= 0 || info.frames <= 0)
    {
        sf_close (file);
        // Keeps the destructor from closing the handle twice.
        file = nullptr;
        return;
    }

    setFormat (info.samplerate, info.channels, info.frames);
}

SndfileAudioFormatReader::~SndfileAudioFormatReader()
{
    if (file != nullptr)
        sf_close (file);
}

bool SndfileAudioFormatReader::seekTo (juce::int64 frame)
{
    // sf_seek answers -1 on failure, which matches no valid frame.
    return sf_seek (file, frame, SEEK_SET) == frame;
}

int SndfileAudioFormatReader::readInterleaved (float* destination, int numFrames)
{
    // Counts frames, so destination needs numFrames times the channel count in floats.
    return (int) sf_readf_float (file, destination, numFrames);
}
