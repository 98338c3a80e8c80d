/*
 * Turns a sampler sound into a FLAC copy in memory and back. encode picks a headroom exponent from
 * the peak, rounds the samples to 24-bit values, takes their checksum and has libsndfile write
 * them into a MemoryFile. decode checks the fields, reads the FLAC back, recomputes the checksum
 * and only then multiplies the headroom back in. Both directions use to24BitValues and checksumOf,
 * so a change to either makes sounds already saved fail their check.
 */
#include "engine/state/KeptSound.h"

#include "engine/decoding/SndfileAudioFormat.h"
#include "engine/decoding/SndfileOpenLock.h"

#include <sndfile.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
    constexpr int fullScaleBits = 23;
    constexpr int largest24Bit = (1 << fullScaleBits) - 1;
    constexpr int smallest24Bit = -(1 << fullScaleBits);

    // libsndfile's integer samples are 32-bit: a 24-bit value sits in the top three bytes.
    constexpr int sndfileIntScale = 256;

    // The samples as 24-bit values, with 2^headroomBits standing for full scale.
    std::vector<int> to24BitValues (const float* samples, int numFrames, int headroomBits)
    {
        // With no headroom 0.5 becomes 4194304; with one bit the scale halves, and 1.5 becomes
        // 6291456.
        const auto scale = std::ldexp (1.0, fullScaleBits - headroomBits);
        std::vector<int> values ((size_t) numFrames);

        // The limit matters even when the headroom fits: exactly 1.0 scales to 8388608, one above
        // the largest value, and is stored as 8388607.
        for (int i = 0; i < numFrames; ++i)
            values[(size_t) i] = (int) juce::jlimit<long> (smallest24Bit, largest24Bit, std::lround ((double) samples[i] * scale));

        return values;
    }

    // CRC-32 of the values as little-endian 32-bit words, a block of them at a time.
    juce::uint32 checksumOf (const std::vector<int>& values)
    {
        constexpr size_t wordsPerBlock = 1024;
        unsigned char bytes[4 * wordsPerBlock];
        auto crc = crc32 (0L, nullptr, 0);

        for (size_t start = 0; start < values.size(); start += wordsPerBlock)
        {
            const auto count = std::min (wordsPerBlock, values.size() - start);

            for (size_t i = 0; i < count; ++i)
            {
                // Converting to unsigned and shifting gives the same bytes on any machine: -2
                // becomes FE FF FF FF.
                const auto word = (juce::uint32) values[start + i];

                for (size_t b = 0; b < 4; ++b)
                    bytes[4 * i + b] = (unsigned char) (word >> (8 * b));
            }

            crc = crc32 (crc, bytes, (uInt) (4 * count));
        }

        return (juce::uint32) crc;
    }

    // The smallest power of two at or above the sound's peak, as an exponent.
    int headroomFor (const float* samples, int numFrames)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numFrames);
        const auto peak = juce::jmax (range.getEnd(), -range.getStart());
        int bits = 0;

        // Peaks of 0.8 and 1.0 give 0, 1.5 gives 1 and 5.0 gives 3. A peak above 1024 stops at the
        // limit, and to24BitValues then clips it.
        while (bits < KeptSound::maxHeadroomBits && peak > (float) (1 << bits))
            ++bits;

        return bits;
    }

    // A file in memory that libsndfile writes through its virtual I/O (FLAC's writer seeks back to
    // finish its header).
    struct MemoryFile
    {
        std::vector<char> bytes;
        sf_count_t position = 0;

        static MemoryFile& of (void* userData) { return *static_cast<MemoryFile*> (userData); }

        static sf_count_t length (void* userData) { return (sf_count_t) of (userData).bytes.size(); }

        static sf_count_t seek (sf_count_t offset, int whence, void* userData)
        {
            auto& file = of (userData);
            const auto base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? (sf_count_t) file.bytes.size() : 0;

            if (base + offset < 0)
                return -1;

            // The position may lie past the end; a later write grows the file to reach it, with
            // zeros in the gap.
            file.position = base + offset;
            return file.position;
        }

        static sf_count_t read (void* destination, sf_count_t count, void* userData)
        {
            auto& file = of (userData);
            const auto available = juce::jlimit<sf_count_t> (0, count, (sf_count_t) file.bytes.size() - file.position);
            std::memcpy (destination, file.bytes.data() + file.position, (size_t) available);
            file.position += available;
            return available;
        }

        static sf_count_t write (const void* source, sf_count_t count, void* userData)
        {
            auto& file = of (userData);

            try
            {
                // A write inside the existing bytes overwrites them and keeps the size, so the
                // header can be completed after the audio.
                if ((size_t) (file.position + count) > file.bytes.size())
                    file.bytes.resize ((size_t) (file.position + count));
            }
            catch (const std::bad_alloc&)
            {
                // An exception must not unwind through libsndfile's C code, so a count of zero
                // reports the failure instead.
                return 0;
            }

            std::memcpy (file.bytes.data() + file.position, source, (size_t) count);
            file.position += count;
            return count;
        }

        static sf_count_t tell (void* userData) { return of (userData).position; }
    };

    // Writes the 24-bit values as FLAC, scaling them in place to libsndfile's integers first.
    bool encodeFlac (std::vector<int>& values, double sampleRate, MemoryFile& out)
    {
        SF_VIRTUAL_IO io { MemoryFile::length, MemoryFile::seek, MemoryFile::read, MemoryFile::write, MemoryFile::tell };
        SF_INFO info {};
        info.samplerate = (int) sampleRate;
        info.channels = 1;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;

        SNDFILE* file = nullptr;

        {
            const SndfileOpenLock held;
            file = sf_open_virtual (&io, SFM_WRITE, &info, &out);
        }

        if (file == nullptr)
            return false;

        // The largest value, 8388607, becomes 2147483392 and still fits an int. The checksum has
        // to be taken before this call, as the vector no longer holds 24-bit values afterwards.
        for (auto& value : values)
            value *= sndfileIntScale;

        const auto written = sf_writef_int (file, values.data(), (sf_count_t) values.size());
        // Closing finishes the stream and its header, so the bytes are complete only now and its
        // result counts towards success. It also runs after a short write, which releases the
        // handle.
        const auto closed = sf_close (file);
        return written == (sf_count_t) values.size() && closed == 0;
    }
}

// The range test on the rate is written as a negation so that NaN, which fails both comparisons,
// is refused too.
std::shared_ptr<const KeptSound> KeptSound::encode (const float* samples, int numFrames, double sampleRate,
                                                    const juce::String& fileName)
{
    // The rate is a whole number in the file's header; no decoder gives another.
    if (samples == nullptr || numFrames <= 0 || numFrames > maxFrames
        || ! (sampleRate >= DecodedSample::lowestSampleRate && sampleRate <= highestSampleRate)
        || sampleRate != std::floor (sampleRate))
        return nullptr;

    try
    {
        auto kept = std::make_shared<KeptSound>();
        kept->fileName = fileName;
        kept->sampleRate = sampleRate;
        kept->numFrames = numFrames;
        kept->headroomBits = headroomFor (samples, numFrames);

        auto values = to24BitValues (samples, numFrames, kept->headroomBits);
        kept->checksum = checksumOf (values);

        MemoryFile out;

        // isPlausible applies the same size limit, so a larger copy could never be decoded again.
        if (! encodeFlac (values, sampleRate, out) || out.bytes.size() > maxFlacBytes)
            return nullptr;

        kept->flac.replaceAll (out.bytes.data(), out.bytes.size());
        return kept;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

// The size is tested before memcmp, so the four marker bytes exist when they are compared. A NaN
// rate fails its comparisons and is refused.
bool KeptSound::isPlausible() const
{
    return numFrames > 0 && numFrames <= maxFrames
        && sampleRate >= DecodedSample::lowestSampleRate && sampleRate <= highestSampleRate
        && headroomBits >= 0 && headroomBits <= maxHeadroomBits
        && flac.getSize() > 4 && flac.getSize() <= maxFlacBytes
        && std::memcmp (flac.getData(), "fLaC", 4) == 0;
}

std::optional<DecodedSample> KeptSound::decode (double openingSeconds, const DecodedSample::CarryOn& carryOn) const
{
    if (! isPlausible())
        return {};

    SndfileAudioFormat format;
    // The stream refers to flac without copying it, so this object has to stay alive while the
    // reader is in use. Passing true leaves no stream behind when opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (flac, false), true));

    if (reader == nullptr)
        return {};

    auto decoded = DecodedSample::fromReader (std::move (reader), (juce::int64) flac.getSize(), openingSeconds, carryOn);

    // The length has to be confirmed before the checksum, which reads numFrames samples from the
    // first channel.
    if (! decoded.has_value() || decoded->numChannels != 1 || decoded->numFrames != numFrames
        || decoded->sampleRate != sampleRate)
        return {};

    // As decoded, before the headroom is given back, the samples are the stored values exactly.
    auto* samples = decoded->firstChannel->getWritePointer();

    // Zero headroom maps full scale back to 2^23 and so recovers the stored integers; the saved
    // exponent would scale them down and the checksum would differ.
    if (checksumOf (to24BitValues (samples, numFrames, 0)) != checksum)
        return {};

    // With one headroom bit, a stored 6291456 decodes to 0.75 and is doubled here to 1.5.
    if (headroomBits > 0)
        juce::FloatVectorOperations::multiply (samples, (float) std::ldexp (1.0, headroomBits), numFrames);

    return decoded;
}
