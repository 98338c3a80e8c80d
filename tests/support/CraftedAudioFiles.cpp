/*
 * Builds small audio files in memory by streaming chunk headers and payload through a
 * juce::MemoryOutputStream, and patches or cuts finished files passed in as memory blocks. The
 * builders take their size fields from sums of fixed chunk sizes, not from measuring what was
 * written, so a change to a chunk's layout has to be carried into those sums. The editors reach
 * their fields by fixed offset or by searching for a marker, and return a new block, leaving the
 * caller's as it was. The sample converters and the noise source give blocks that can serve as
 * payload.
 */
#include "support/CraftedAudioFiles.h"

namespace CraftedAudioFiles
{
    namespace
    {
        // Where marker first appears in content at or after from; -1 when it does not.
        int find (const juce::MemoryBlock& content, const char* marker, int from = 0)
        {
            // strlen leaves out the terminating zero, so just the marker's characters are
            // compared.
            const auto length = (int) std::strlen (marker);
            const auto* bytes = static_cast<const char*> (content.getData());

            // The bound keeps the comparison inside the block: content shorter than the marker, or
            // empty, is never read and gives -1. The search knows bytes, not chunks, so the first
            // match wins wherever it lies.
            for (int i = from; i + length <= (int) content.getSize(); ++i)
                if (std::memcmp (bytes + i, marker, (size_t) length) == 0)
                    return i;

            return -1;
        }

        void writeFormatChunk (juce::MemoryOutputStream& out, WavEncoding encoding, int numChannels,
                               juce::uint32 sampleRate, int bitsPerSample)
        {
            // Bytes per frame across all channels: 2 channels of 16 bits give 2 * 16 / 8 = 4.
            const auto blockAlign = numChannels * bitsPerSample / 8;

            out.write ("fmt ", 4);
            // The size of the fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes. With its 8-byte
            // header the chunk takes 24, a number the callers' size sums rely on.
            out.writeInt (16);
            out.writeShort ((short) encoding);
            out.writeShort ((short) numChannels);
            out.writeInt ((int) sampleRate);
            // Bytes per second, multiplied unsigned so that an absurd rate wraps instead of
            // overflowing a signed int: 0xffffffff at 4 bytes a frame is stored as 0xfffffffc.
            out.writeInt ((int) (sampleRate * (juce::uint32) blockAlign));
            out.writeShort ((short) blockAlign);
            out.writeShort ((short) bitsPerSample);
        }

        // The 80-bit extended float AIFF keeps its rate in, for positive whole-ish values.
        void writeExtended (juce::MemoryOutputStream& out, double value)
        {
            int exponent = 0;
            const auto mantissa = std::frexp (value, &exponent); // value = mantissa * 2^exponent, 0.5 <= mantissa < 1
            // The mantissa is below 1, so the scaled value fits 64 bits, and at least 0.5, so the
            // top bit is set; this format stores that leading one explicitly.
            const auto bits = (juce::uint64) std::ldexp (mantissa, 64);

            // 16383 is the exponent bias. The extra -1 is there because the format counts its
            // mantissa from 1 to 2, frexp from 0.5 to 1. 44100 is about 0.673 * 2^16, so the
            // exponent field is 16398 and the mantissa starts with 0xac44.
            out.writeShortBigEndian ((short) (16383 + exponent - 1));
            out.writeInt64BigEndian ((juce::int64) bits);
        }
    }

    juce::MemoryBlock wav (WavEncoding encoding, int numChannels, juce::uint32 sampleRate, int bitsPerSample,
                           juce::uint32 claimedDataBytes, const juce::MemoryBlock& data)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        // 36 is "WAVE" (4), the fmt chunk (24) and the data header (8). The sum is made in 64 bits
        // and capped, as a claim of 0xffffffff would otherwise wrap round to 35.
        out.writeInt ((int) (juce::uint32) juce::jmin<juce::uint64> (36 + (juce::uint64) claimedDataBytes, 0xffffffffu));
        out.write ("WAVE", 4);
        writeFormatChunk (out, encoding, numChannels, sampleRate, bitsPerSample);
        out.write ("data", 4);
        out.writeInt ((int) claimedDataBytes);
        out << data;
        return out.getMemoryBlock();
    }

    juce::MemoryBlock rf64 (int numChannels, juce::uint32 sampleRate, int bitsPerSample, const juce::MemoryBlock& data)
    {
        // Whole frames only: 605 bytes of 2-channel 24-bit data are 605 / 6 = 100. Channels and
        // bits must come to at least one byte a frame, since that is the divisor.
        const auto numFrames = (juce::int64) data.getSize() / (numChannels * bitsPerSample / 8);

        juce::MemoryOutputStream out;
        out.write ("RF64", 4);
        out.writeInt (-1);
        out.write ("WAVE", 4);
        out.write ("ds64", 4);
        // Three 64-bit values and the 32-bit table length: 3 * 8 + 4.
        out.writeInt (28);
        // "WAVE", the ds64 chunk with its header, the fmt chunk, the data header, then the
        // samples.
        out.writeInt64 (4 + 36 + 24 + 8 + (juce::int64) data.getSize()); // RIFF size
        out.writeInt64 ((juce::int64) data.getSize());                   // data size
        out.writeInt64 (numFrames);                                       // sample count
        out.writeInt (0);                                                 // no table
        writeFormatChunk (out, WavEncoding::pcm, numChannels, sampleRate, bitsPerSample);
        out.write ("data", 4);
        out.writeInt (-1);
        out << data;
        return out.getMemoryBlock();
    }

    juce::MemoryBlock aiff (int numChannels, double sampleRate, juce::uint32 claimedFrames, const juce::MemoryBlock& data)
    {
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        // "AIFF" (4), COMM with its header (8 + 18), and SSND's header, offset and block size (8 +
        // 8). This counts the real data, so claimedFrames alone can disagree with the file.
        out.writeIntBigEndian ((int) (4 + 26 + 16 + data.getSize()));
        out.write ("AIFF", 4);
        out.write ("COMM", 4);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian ((short) numChannels);
        out.writeIntBigEndian ((int) claimedFrames);
        out.writeShortBigEndian (16);
        writeExtended (out, sampleRate);
        out.write ("SSND", 4);
        // The 8 covers the offset and block size fields written next; both are zero, so the
        // samples start right after them.
        out.writeIntBigEndian ((int) (8 + data.getSize()));
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        out << data;
        return out.getMemoryBlock();
    }

    juce::MemoryBlock aifcIma4 (double sampleRate, const std::vector<juce::int16>& levels)
    {
        constexpr int packetBytes = 34;
        const auto dataBytes = (int) levels.size() * packetBytes;
        // The length byte 7 and seven characters make the 8 bytes written below. The hex escape
        // ends at the I, which is no hex digit.
        const char compressionName[] = "\x07IMA 4:1"; // a Pascal string, even in length

        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        // "AIFC" (4), FVER (8 + 4), COMM (8 + 30), SSND's header and two fields (16), then the
        // packets.
        out.writeIntBigEndian (4 + 12 + 38 + 16 + dataBytes);
        out.write ("AIFC", 4);
        out.write ("FVER", 4);
        out.writeIntBigEndian (4);
        out.writeIntBigEndian ((int) 0xa2805140); // the only AIFF-C version
        out.write ("COMM", 4);
        // The 18 bytes of a plain COMM, plus the 4-byte compression type and the 8-byte name.
        out.writeIntBigEndian (30);
        out.writeShortBigEndian (1);
        out.writeIntBigEndian ((int) levels.size()); // packets, for ima4
        out.writeShortBigEndian (16);
        writeExtended (out, sampleRate);
        out.write ("ima4", 4);
        out.write (compressionName, 8);
        out.write ("SSND", 4);
        out.writeIntBigEndian (8 + dataBytes);
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);

        for (const auto level : levels)
        {
            // The low 7 bits of the packet header are the step index, so a level must leave them
            // clear: 256 is stored with index 0, while 300 would be read as predictor 256 with
            // index 44.
            jassert (level % 128 == 0);
            out.writeShortBigEndian (level); // the predictor's top 9 bits, step index 0
            // 32 zero bytes are 64 nibbles, one for each frame of the packet.
            out.writeRepeatedByte (0, (size_t) (packetBytes - 2));
        }

        return out.getMemoryBlock();
    }

    juce::MemoryBlock withAiffCommentCount (const juce::MemoryBlock& aiffFile, juce::uint16 numComments)
    {
        constexpr size_t formHeaderSize = 12; // "FORM", the size, "AIFF"
        jassert (aiffFile.getSize() >= formHeaderSize);

        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        // The FORM size leaves out its own 8-byte header; the added COMT chunk brings 10 bytes, 8
        // of header and 2 of count.
        out.writeIntBigEndian ((int) (aiffFile.getSize() - 8 + 10));
        out.write ("AIFF", 4);
        out.write ("COMT", 4);
        out.writeIntBigEndian (2);
        out.writeShortBigEndian ((short) numComments);
        out.write (static_cast<const char*> (aiffFile.getData()) + formHeaderSize, aiffFile.getSize() - formHeaderSize);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock pcm16 (const std::vector<float>& samples, bool bigEndian)
    {
        juce::MemoryOutputStream out;

        for (const auto sample : samples)
        {
            // -1.0 maps to -32768 and 0.5 to 16384, but 1.0 would give 32768. Limiting before the
            // cast keeps that at 32767 rather than letting it wrap to a negative sample.
            const auto value = (short) juce::jlimit (-32768, 32767, juce::roundToInt (sample * 32768.0f));

            if (bigEndian)
                out.writeShortBigEndian (value);
            else
                out.writeShort (value);
        }

        return out.getMemoryBlock();
    }

    juce::MemoryBlock float32 (const std::vector<float>& samples)
    {
        // Copies the floats as they lie in memory, so the byte order is the machine's own.
        return { samples.data(), samples.size() * sizeof (float) };
    }

    juce::MemoryBlock float64 (const std::vector<double>& samples)
    {
        return { samples.data(), samples.size() * sizeof (double) };
    }

    juce::MemoryBlock withFlacTotalSamples (juce::MemoryBlock flac, juce::uint64 totalSamples)
    {
        // "fLaC", a 4-byte block header, then STREAMINFO: the 64 bits at byte 10 of it hold the
        // rate (20 bits), channels (3), bits per sample (5) and the total samples (36).
        constexpr size_t packedFields = 4 + 4 + 10;
        // The block must hold at least 26 bytes: 18 ahead of the packed fields and the 8 they
        // fill.
        auto* bytes = static_cast<juce::uint8*> (flac.getData());
        juce::uint64 packed = 0;

        for (size_t i = 0; i < 8; ++i)
            packed = (packed << 8) | bytes[packedFields + i];

        constexpr juce::uint64 totalMask = (juce::uint64 (1) << 36) - 1;
        // Only the low 36 bits are replaced, so rate, channels and bit depth survive. Masking the
        // new total keeps a larger number from spilling into the bit depth.
        packed = (packed & ~totalMask) | (totalSamples & totalMask);

        for (size_t i = 0; i < 8; ++i)
            bytes[packedFields + i] = (juce::uint8) (packed >> (8 * (7 - i)));

        return flac;
    }

    juce::MemoryBlock withXingFrameCount (juce::MemoryBlock mp3, juce::uint32 numFrames)
    {
        auto tag = find (mp3, "Info");

        if (tag < 0)
            tag = find (mp3, "Xing");

        // The tag, its flags (frame count present is bit 0), then the frame count, all big-endian.
        auto* bytes = static_cast<juce::uint8*> (mp3.getData());

        // Offset 7 is the last, lowest byte of the 4-byte flags. Without bit 0 there is no count
        // at offset 8, and writing there would damage another field.
        if (tag >= 0 && (bytes[tag + 7] & 1) != 0)
            for (int i = 0; i < 4; ++i)
                bytes[tag + 8 + i] = (juce::uint8) (numFrames >> (8 * (3 - i)));

        return mp3;
    }

    juce::MemoryBlock headerAlone (const juce::MemoryBlock& content, const juce::String& extension)
    {
        int end = -1;

        // The added lengths step over what stands between a marker and the audio: id and size (8)
        // for WAV; id, size, offset and block size (16) for AIFF; id, 64-bit size and edit count
        // (4 + 8 + 4) for CAF.
        if (extension == ".wav")
            end = find (content, "data") + 8;
        else if (extension == ".aif")
            end = find (content, "SSND") + 16;
        else if (extension == ".caf")
            end = find (content, "data") + 16;
        else if (extension == ".ogg")
            end = find (content, "OggS", find (content, "OggS", find (content, "OggS") + 1) + 1); // the third page
        else if (extension == ".flac" || extension == ".mp3")
        {
            // The first frame: a FLAC frame's sync, or the MP3 frame after the Xing/Info frame.
            const auto* bytes = static_cast<const juce::uint8*> (content.getData());
            const auto isFlac = extension == ".flac";
            // jmax picks whichever tag was found. Starting at the tag passes the sync of the frame
            // that carries it, so the scan stops at the next frame. With no tag, the scan starts
            // at 0.
            const auto from = isFlac ? 4 : juce::jmax (find (content, "Info"), find (content, "Xing"));

            // A FLAC sync is 0xff then 0xf8 or 0xf9, the masked bit being the blocking strategy;
            // an MPEG sync is eleven set bits.
            for (int i = juce::jmax (0, from); end < 0 && i + 1 < (int) content.getSize(); ++i)
                if (bytes[i] == 0xff && (isFlac ? (bytes[i + 1] & 0xfe) == 0xf8 : (bytes[i + 1] & 0xe0) == 0xe0))
                    end = i;
        }

        return end > 0 ? firstBytes (content, (size_t) end) : juce::MemoryBlock();
    }

    juce::MemoryBlock firstBytes (const juce::MemoryBlock& content, size_t numBytes)
    {
        // Asking for more than there is gives the whole block rather than reading past its end.
        return { content.getData(), juce::jmin (numBytes, content.getSize()) };
    }

    juce::MemoryBlock noise (size_t numBytes, juce::int64 seed)
    {
        // A generator of its own, so other users of random numbers cannot shift the sequence.
        juce::Random random (seed);
        juce::MemoryBlock bytes (numBytes);

        for (size_t i = 0; i < numBytes; ++i)
            bytes[i] = (char) random.nextInt (256);

        return bytes;
    }
}
