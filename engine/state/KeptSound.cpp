#include "engine/state/KeptSound.h"

#include "engine/decoding/SndfileOpenLock.h"

#include <sndfile.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

namespace
{
    constexpr int fullScaleBits = 24 - 1;
    constexpr int largest24Bit = (1 << fullScaleBits) - 1;
    constexpr int smallest24Bit = -(1 << fullScaleBits);

    // libsndfile's integer samples are 32-bit: a 24-bit value sits in the top three bytes.
    constexpr int sndfileIntScale = 256;

    // Encoded and decoded a block of frames at a time, so neither holds more than the sound and
    // its FLAC besides a few kilobytes.
    constexpr int framesPerBlock = 4096;

    // The checksum carried on over values, as little-endian 32-bit words.
    uLong addToChecksum (uLong crc, const int* values, size_t count)
    {
        constexpr size_t wordsPerPass = 1024;
        unsigned char bytes[4 * wordsPerPass];

        for (size_t start = 0; start < count; start += wordsPerPass)
        {
            const auto words = std::min (wordsPerPass, count - start);

            for (size_t i = 0; i < words; ++i)
            {
                const auto word = (juce::uint32) values[start + i];

                for (size_t b = 0; b < 4; ++b)
                    bytes[4 * i + b] = (unsigned char) (word >> (8 * b));
            }

            crc = crc32 (crc, bytes, (uInt) (4 * words));
        }

        return crc;
    }

    // The smallest power of two at or above the sound's peak, as an exponent; nothing when a
    // sample is beyond a decoded sample's magnitude (or not finite).
    std::optional<int> headroomFor (const juce::AudioBuffer<float>& audio)
    {
        float peak = 0.0f;

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (channel), audio.getNumSamples());
            peak = juce::jmax (peak, range.getEnd(), -range.getStart());
        }

        if (! (peak <= DecodedSample::largestSampleMagnitude))
            return std::nullopt;

        int bits = 0;

        while (bits < KeptSound::maxHeadroomBits && peak > (float) (1 << bits))
            ++bits;

        return bits;
    }

    // A file in memory that libsndfile reads or writes through its virtual I/O (FLAC's writer seeks
    // back to finish its header). A writer's bytes grow in doublings, as a vector's would.
    struct MemoryFile
    {
        juce::MemoryBlock written;      // a writer's bytes, and room after them
        const void* readOnly = nullptr; // a reader's bytes, when set
        size_t size = 0;
        sf_count_t position = 0;

        const char* data() const { return static_cast<const char*> (readOnly != nullptr ? readOnly : written.getData()); }

        static MemoryFile& of (void* userData) { return *static_cast<MemoryFile*> (userData); }

        static sf_count_t length (void* userData) { return (sf_count_t) of (userData).size; }

        static sf_count_t seek (sf_count_t offset, int whence, void* userData)
        {
            auto& file = of (userData);
            const auto base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? (sf_count_t) file.size : 0;

            if (base + offset < 0)
                return -1;

            file.position = base + offset;
            return file.position;
        }

        static sf_count_t read (void* destination, sf_count_t count, void* userData)
        {
            auto& file = of (userData);
            const auto available = juce::jlimit<sf_count_t> (0, count, (sf_count_t) file.size - file.position);
            std::memcpy (destination, file.data() + file.position, (size_t) available);
            file.position += available;
            return available;
        }

        static sf_count_t write (const void* source, sf_count_t count, void* userData)
        {
            auto& file = of (userData);
            const auto end = (size_t) (file.position + count);

            if (file.readOnly != nullptr)
                return 0;

            try
            {
                if (end > file.written.getSize())
                    file.written.ensureSize (std::max (end, 2 * file.written.getSize()), true);
            }
            catch (const std::bad_alloc&)
            {
                return 0;
            }

            std::memcpy (static_cast<char*> (file.written.getData()) + file.position, source, (size_t) count);
            file.position += count;
            file.size = std::max (file.size, end);
            return count;
        }

        static sf_count_t tell (void* userData) { return of (userData).position; }

        static SF_VIRTUAL_IO io() { return { length, seek, read, write, tell }; }
    };

    struct CloseFile
    {
        void operator() (SNDFILE* file) const noexcept { sf_close (file); }
    };

    using SndfileHandle = std::unique_ptr<SNDFILE, CloseFile>;

    SndfileHandle open (MemoryFile& file, int mode, SF_INFO& info)
    {
        auto io = MemoryFile::io();
        const SndfileOpenLock held;
        return SndfileHandle (sf_open_virtual (&io, mode, &info, &file));
    }

    // What a FLAC stream says of itself in its first metadata block, STREAMINFO: nothing when the
    // bytes do not start as FLAC does.
    struct FlacDescription
    {
        int sampleRate = 0, numChannels = 0, bitsPerSample = 0;
        juce::int64 numFrames = 0;
    };

    std::optional<FlacDescription> describeFlac (const juce::MemoryBlock& flac)
    {
        // "fLaC", the block's header (type 0, its length), then 34 bytes: the block sizes and frame
        // sizes (10 bytes), then 20 bits of rate, 3 of channels less one, 5 of bits less one, 36
        // of frames, and the MD5 digest.
        constexpr size_t headerBytes = 8, streamInfoBytes = 34;
        const auto* bytes = static_cast<const unsigned char*> (flac.getData());

        if (flac.getSize() < headerBytes + streamInfoBytes || std::memcmp (bytes, "fLaC", 4) != 0
            || (bytes[4] & 0x7f) != 0 || bytes[5] != 0 || bytes[6] != 0 || bytes[7] != streamInfoBytes)
            return std::nullopt;

        juce::uint64 packed = 0;

        for (size_t i = 0; i < 8; ++i)
            packed = (packed << 8) | bytes[headerBytes + 10 + i];

        FlacDescription description;
        description.sampleRate = (int) (packed >> 44);
        description.numChannels = (int) ((packed >> 41) & 0x7) + 1;
        description.bitsPerSample = (int) ((packed >> 36) & 0x1f) + 1;
        description.numFrames = (juce::int64) (packed & 0xfffffffffULL);
        return description;
    }

    // Decodes the kept sound's 24-bit values, a block of frames at a time (interleaved, count
    // frames), handing each block to take, and returns their checksum. Nothing when the FLAC's
    // description is not the kept sound's, it ends before the kept length, take or carryOn says to
    // stop, or the description itself is implausible. Only the kept length is decoded, whatever
    // the stream holds after it.
    std::optional<juce::uint32> decodeValues (const KeptSound& kept, const std::function<bool (const int*, int)>& take,
                                              const DecodedSample::CarryOn& carryOn)
    {
        if (! kept.isPlausible())
            return std::nullopt;

        const auto description = describeFlac (kept.flac);

        if (! description.has_value() || description->numChannels != kept.numChannels
            || description->sampleRate != (int) kept.sampleRate || description->bitsPerSample != 24
            || description->numFrames != kept.numFrames)
            return std::nullopt;

        MemoryFile input;
        input.readOnly = kept.flac.getData();
        input.size = kept.flac.getSize();
        SF_INFO info {};
        const auto file = open (input, SFM_READ, info);

        // libsndfile decodes it: it must read the stream as described.
        if (file == nullptr || info.format != (SF_FORMAT_FLAC | SF_FORMAT_PCM_24) || info.channels != kept.numChannels
            || info.samplerate != (int) kept.sampleRate || info.frames != kept.numFrames)
            return std::nullopt;

        std::vector<int> values ((size_t) (framesPerBlock * kept.numChannels));
        auto crc = crc32 (0L, nullptr, 0);

        for (int position = 0; position < kept.numFrames;)
        {
            const auto count = std::min (framesPerBlock, kept.numFrames - position);
            const auto numValues = (size_t) (count * kept.numChannels);

            if (sf_readf_int (file.get(), values.data(), count) != count)
                return std::nullopt;

            for (size_t i = 0; i < numValues; ++i)
                values[i] /= sndfileIntScale;

            crc = addToChecksum (crc, values.data(), numValues);

            if (! take (values.data(), count))
                return std::nullopt;

            position += count;

            if (carryOn != nullptr && ! carryOn ((double) position / (double) kept.numFrames))
                return std::nullopt;
        }

        return (juce::uint32) crc;
    }
}

std::shared_ptr<const KeptSound> KeptSound::encode (const juce::AudioBuffer<float>& audio, double sampleRate,
                                                    const juce::String& fileName)
{
    const auto numChannels = audio.getNumChannels();
    const auto numFrames = audio.getNumSamples();

    // The rate is a whole number in the file's header; no decoder gives another.
    if (numChannels < 1 || numChannels > maxChannels || numFrames <= 0
        || ! (sampleRate >= DecodedSample::lowestSampleRate && sampleRate <= highestSampleRate)
        || sampleRate != std::floor (sampleRate) || numFrames > maxFramesAt (sampleRate))
        return nullptr;

    const auto headroomBits = headroomFor (audio);

    if (! headroomBits.has_value())
        return nullptr;

    try
    {
        auto kept = std::make_shared<KeptSound>();
        kept->fileName = fileName;
        kept->sampleRate = sampleRate;
        kept->numChannels = numChannels;
        kept->numFrames = numFrames;
        kept->headroomBits = *headroomBits;

        MemoryFile out;
        SF_INFO info {};
        info.samplerate = (int) sampleRate;
        info.channels = numChannels;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
        auto file = open (out, SFM_WRITE, info);

        if (file == nullptr)
            return nullptr;

        // The samples as 24-bit values, with 2^headroomBits standing for full scale.
        const auto scale = std::ldexp (1.0, fullScaleBits - kept->headroomBits);
        std::vector<int> values ((size_t) (framesPerBlock * numChannels));
        auto crc = crc32 (0L, nullptr, 0);

        for (int position = 0; position < numFrames; position += framesPerBlock)
        {
            const auto count = std::min (framesPerBlock, numFrames - position);
            const auto numValues = (size_t) (count * numChannels);

            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto* samples = audio.getReadPointer (channel, position);

                for (int i = 0; i < count; ++i)
                    values[(size_t) (i * numChannels + channel)]
                        = (int) juce::jlimit<long> (smallest24Bit, largest24Bit, std::lround ((double) samples[i] * scale));
            }

            crc = addToChecksum (crc, values.data(), numValues);

            for (size_t i = 0; i < numValues; ++i)
                values[i] *= sndfileIntScale;

            if (sf_writef_int (file.get(), values.data(), count) != count)
                return nullptr;
        }

        if (sf_close (file.release()) != 0 || out.size > maxFlacBytesFor (numChannels, numFrames))
            return nullptr;

        kept->checksum = (juce::uint32) crc;
        out.written.setSize (out.size);
        kept->flac.swapWith (out.written);
        return kept;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

bool KeptSound::isPlausible() const
{
    return sampleRate >= DecodedSample::lowestSampleRate && sampleRate <= highestSampleRate
        && sampleRate == std::floor (sampleRate)
        && numChannels >= 1 && numChannels <= maxChannels
        && numFrames > 0 && numFrames <= maxFramesAt (sampleRate)
        && headroomBits >= 0 && headroomBits <= maxHeadroomBits
        && flac.getSize() > 4 && flac.getSize() <= maxFlacBytesFor (numChannels, numFrames)
        && std::memcmp (flac.getData(), "fLaC", 4) == 0;
}

std::optional<juce::uint32> KeptSound::checksumOfAudio() const
{
    return decodeValues (*this, [] (const int*, int) { return true; }, {});
}

std::optional<DecodedSample> KeptSound::decode (const DecodedSample::CarryOn& carryOn) const
{
    if (! isPlausible())
        return {};

    // Every channel whole: the opening is the whole sound.
    DecodedSample decoded;
    decoded.numChannels = numChannels;
    decoded.sampleRate = sampleRate;
    decoded.firstChannel = std::make_shared<GrowingChannel> (numFrames);
    decoded.firstChannel->makeRoomFor (numFrames);

    if (numChannels > 1)
    {
        decoded.secondChannelOpening = std::make_shared<GrowingChannel> (numFrames);
        decoded.secondChannelOpening->makeRoomFor (numFrames);
    }

    float* const channels[] { decoded.firstChannel->getWritePointer(),
                              numChannels > 1 ? decoded.secondChannelOpening->getWritePointer() : nullptr };
    const auto scale = (float) std::ldexp (1.0, headroomBits - fullScaleBits);
    int position = 0;

    const auto take = [&] (const int* values, int count)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = channels[channel] + position;

            for (int i = 0; i < count; ++i)
            {
                samples[i] = (float) values[i * numChannels + channel] * scale;

                // A dropped file's samples beyond it become silence; a kept copy has none of ours.
                if (std::abs (samples[i]) > DecodedSample::largestSampleMagnitude)
                    return false;
            }
        }

        position += count;
        decoded.firstChannel->publish (position);
        return true;
    };

    if (decodeValues (*this, take, carryOn) != std::optional<juce::uint32> (checksum))
        return {};

    decoded.numFrames = decoded.numOpeningFrames = numFrames;
    decoded.firstChannel->finish (numFrames);

    if (numChannels > 1)
        decoded.secondChannelOpening->finish (numFrames);

    return decoded;
}
