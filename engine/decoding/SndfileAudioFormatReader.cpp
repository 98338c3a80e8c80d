/*
 * Decodes a stream through libsndfile's virtual I/O: the callbacks turn the library's requests
 * into calls on the InterleavedFloatReader passed as user data. The constructor opens the handle
 * and sets the format once the file is accepted. Seeks and reads then go through decode, which
 * takes the process-wide lock only when the codec needs it.
 */
#include "engine/decoding/SndfileAudioFormatReader.h"

#include "engine/decoding/SndfileOpenLock.h"

#include <optional>

namespace
{
    InterleavedFloatReader& readerOf (void* userData) { return *static_cast<InterleavedFloatReader*> (userData); }

    sf_count_t streamLength (void* userData)
    {
        return (sf_count_t) juce::jmax<juce::int64> (0, readerOf (userData).getInputLength());
    }

    sf_count_t streamSeek (sf_count_t offset, int whence, void* userData)
    {
        return (sf_count_t) readerOf (userData).seekInput (offset, whence);
    }

    sf_count_t streamRead (void* destination, sf_count_t count, void* userData)
    {
        return (sf_count_t) readerOf (userData).readInput (destination, count);
    }

    // The callback table has a slot for writing, but the stream is opened with SFM_READ, so this
    // takes nothing.
    sf_count_t streamWrite (const void*, sf_count_t, void*) { return 0; }

    sf_count_t streamTell (void* userData) { return (sf_count_t) readerOf (userData).getInputPosition(); }

    SF_VIRTUAL_IO streamIO { streamLength, streamSeek, streamRead, streamWrite, streamTell };
}

SndfileAudioFormatReader::SndfileAudioFormatReader (juce::InputStream* source)
    : InterleavedFloatReader (source, "libsndfile")
{
    SF_INFO info {};

    {
        const SndfileOpenLock held;
        // The cast to the base matters: the callbacks cast the void pointer straight back to
        // InterleavedFloatReader, so it has to be made from that type.
        file = sf_open_virtual (&streamIO, SFM_READ, &info, static_cast<InterleavedFloatReader*> (this));
    }

    if (file == nullptr)
        return;

    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || info.channels <= 0 || info.frames <= 0)
    {
        // Clearing the handle after closing makes isOpen false and keeps the destructor from
        // closing it twice.
        sf_close (file);
        file = nullptr;
        return;
    }

    // Container and codec must both match: IMA ADPCM in a WAV file leaves this false.
    decodingWritesSharedState = (info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK)) == (SF_FORMAT_AIFF | SF_FORMAT_IMA_ADPCM);
    setFormat (info.samplerate, info.channels, info.frames, info.frames);
}

SndfileAudioFormatReader::~SndfileAudioFormatReader()
{
    if (file != nullptr)
        sf_close (file);
}

template <typename Call>
auto SndfileAudioFormatReader::decode (Call&& call)
{
    // Declared outside the if so that the lock, when taken, lasts until call() has returned.
    std::optional<SndfileOpenLock> held;

    if (decodingWritesSharedState)
        held.emplace();

    return call();
}

bool SndfileAudioFormatReader::seekTo (juce::int64 frame)
{
    return decode ([this, frame] { return sf_seek (file, frame, SEEK_SET); }) == frame;
}

int SndfileAudioFormatReader::readInterleaved (float* destination, int numFrames)
{
    return (int) decode ([this, destination, numFrames] { return sf_readf_float (file, destination, numFrames); });
}
