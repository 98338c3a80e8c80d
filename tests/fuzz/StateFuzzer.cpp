// libFuzzer target: every input is a state block given to setStateInformation, in a processor
// that plays a sample and holds known parameters; whatever it holds, the restoring rules must hold
// (tests/engine/StateRules). A broken rule, a sanitizer finding or a framework assertion stops the
// run with the input saved by libFuzzer; so does an input that takes longer than -timeout.
//
// A state's kept sound is checked against its checksum (and its FLAC frames against FLAC's own),
// which nearly every mutation of it breaks: such inputs stop at the checks. With
// VELLORIA_FUZZ_KEEP_CHECKSUMS=1 set, a block laid out as ours are is mutated a part at a time (its
// text or its FLAC, put back with the lengths the layout gives them), the FLAC's frame checks are
// made again, and the kept sound's checksum is made that of the audio it now holds, so mutations go
// on to the install. The input saved for a finding is the one so made: it replays in either mode.
//
// VELLORIA_FUZZ_WRITE_SEEDS=<folder> writes real states of ours there as seeds and exits.

#include "engine/StateRules.h"
#include "engine/state/SavedState.h"

#include "AssertionsStopTheRun.h"
#include "support/StateBlocks.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed);
extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);

namespace
{
    struct FuzzState
    {
        juce::ScopedJuceInitialiser_GUI juce;
        AssertionsStopTheRun logger;
        SamplerRig rig;
        StateRules rules { rig };
        juce::MemoryBlock startingState;
        bool keepChecksums = false;
    };

    FuzzState* state = nullptr;

    // The kept sound's checksum attribute made that of the audio its FLAC holds, in place (the text
    // keeps its length); nothing changes when the block has no kept sound that decodes, or its
    // attribute is not written as ours are.
    void keepTheKeptChecksum (uint8_t* data, size_t size)
    {
        const auto saved = SavedState::read (data, size, "PARAMETERS");

        if (! saved.has_value() || saved->keptSound == nullptr)
            return;

        const auto checksum = saved->keptSound->checksumOfAudio();

        if (! checksum.has_value())
            return;

        // The text: after the magic number and its length, which the read has checked.
        const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (data + 4);
        auto* text = reinterpret_cast<char*> (data + 8);
        const juce::String attribute ("keptSoundChecksum=\"");
        const auto hex = juce::String::toHexString ((int) *checksum).paddedLeft ('0', 8);

        for (size_t i = 0; i + (size_t) attribute.length() + 9 <= textLength; ++i)
            if (std::memcmp (text + i, attribute.toRawUTF8(), (size_t) attribute.length()) == 0)
            {
                std::memcpy (text + i + (size_t) attribute.length(), hex.toRawUTF8(), 8);
                return;
            }
    }

    // A block laid out as ours are: its text, and its kept sound's FLAC.
    struct BlockParts
    {
        std::vector<uint8_t> text, flac;

        static std::optional<BlockParts> of (const uint8_t* data, size_t size)
        {
            if (size < 8)
                return std::nullopt;

            const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (data + 4);
            const auto chunkAt = 8 + textLength + 1;

            if (textLength > size || chunkAt + 8 > size || data[chunkAt - 1] != 0 || std::memcmp (data + chunkAt, "VLKS", 4) != 0)
                return std::nullopt;

            const auto flacLength = (size_t) juce::ByteOrder::littleEndianInt (data + chunkAt + 4);

            if (flacLength > size - chunkAt - 8)
                return std::nullopt;

            const auto* flac = data + chunkAt + 8;
            return BlockParts { { data + 8, data + 8 + textLength }, { flac, flac + flacLength } };
        }

        // Written over data after its magic number; the block's size, or 0 when it would not fit.
        size_t writeTo (uint8_t* data, size_t maxSize) const
        {
            const auto size = 8 + text.size() + 1 + 8 + flac.size();

            if (size > maxSize)
                return 0;

            auto* out = data + 4;
            const auto put = [&out] (const void* bytes, size_t count) { std::memcpy (out, bytes, count); out += count; };
            const auto putLength = [&put] (size_t length) { const auto word = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length); put (&word, 4); };

            putLength (text.size());
            put (text.data(), text.size());
            put ("", 1);
            put ("VLKS", 4);
            putLength (flac.size());
            put (flac.data(), flac.size());
            return size;
        }
    };

    juce::uint8 crc8 (const juce::uint8* bytes, size_t count)
    {
        juce::uint8 crc = 0;

        for (size_t i = 0; i < count; ++i)
        {
            crc ^= bytes[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (juce::uint8) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }

        return crc;
    }

    juce::uint16 crc16 (const juce::uint8* bytes, size_t count)
    {
        juce::uint16 crc = 0;

        for (size_t i = 0; i < count; ++i)
        {
            crc = (juce::uint16) (crc ^ (bytes[i] << 8));

            for (int bit = 0; bit < 8; ++bit)
                crc = (juce::uint16) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
        }

        return crc;
    }

    // Where the CRC-8 of a FLAC frame header that starts at start lies: after the sync code and two
    // bytes of codes, the frame's number (one to seven bytes, coded as UTF-8 is), and the block size
    // and rate that the codes say follow. 0 when the number's first byte is no such code.
    size_t headerCrcAt (const std::vector<uint8_t>& flac, size_t start)
    {
        auto at = start + 4;

        if (at >= flac.size())
            return 0;

        int numberBytes = 0;

        while (numberBytes < 8 && (flac[at] & (0x80 >> numberBytes)) != 0)
            ++numberBytes;

        if (numberBytes == 1 || numberBytes > 7)
            return 0;

        const auto blockSizeCode = flac[start + 2] >> 4, rateCode = flac[start + 2] & 0xf;
        at += (size_t) juce::jmax (1, numberBytes) + (blockSizeCode == 6 ? 1 : blockSizeCode == 7 ? 2 : 0)
              + (rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0);
        return at;
    }

    // FLAC's own checks made again for the frames as they now are (each header's CRC-8, each frame's
    // CRC-16), so that libFLAC decodes what a mutation left rather than dropping it. A frame starts
    // at each sync code after the metadata blocks.
    void remakeFrameChecks (std::vector<uint8_t>& flac)
    {
        size_t at = 4;

        for (bool last = false; ! last && at + 4 <= flac.size();)
        {
            last = (flac[at] & 0x80) != 0;
            at += 4 + ((size_t) flac[at + 1] << 16 | (size_t) flac[at + 2] << 8 | flac[at + 3]);
        }

        std::vector<size_t> starts;

        for (auto i = at; i + 1 < flac.size(); ++i)
            if (flac[i] == 0xff && (flac[i + 1] & 0xfe) == 0xf8)
                starts.push_back (i);

        for (size_t frame = 0; frame < starts.size(); ++frame)
        {
            const auto start = starts[frame];
            const auto end = frame + 1 < starts.size() ? starts[frame + 1] : flac.size();
            const auto crcAt = headerCrcAt (flac, start);

            if (crcAt == 0 || crcAt + 3 > end)
                continue;

            flac[crcAt] = crc8 (flac.data() + start, crcAt - start);
            const auto crc = crc16 (flac.data() + start, end - 2 - start);
            flac[end - 2] = (uint8_t) (crc >> 8);
            flac[end - 1] = (uint8_t) crc;
        }
    }

    // One part of a block laid out as ours are mutated, the FLAC's checks and the kept sound's
    // checksum made again; any other block mutated as libFuzzer does.
    size_t mutateKeepingChecks (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
    {
        auto parts = BlockParts::of (data, size);

        if (! parts.has_value())
            return LLVMFuzzerMutate (data, size, maxSize);

        const auto inFlac = (seed & 1) != 0;
        auto& part = inFlac ? parts->flac : parts->text;
        const auto used = part.size();
        part.resize (juce::jmax<size_t> (2 * used, 64));
        part.resize (LLVMFuzzerMutate (part.data(), used, part.size()));

        if (inFlac)
            remakeFrameChecks (part);

        const auto written = parts->writeTo (data, maxSize);

        if (written == 0)
            return LLVMFuzzerMutate (data, size, maxSize);

        keepTheKeptChecksum (data, written);
        return written;
    }

    void setParameters (VellotriaAudioProcessor& processor, std::initializer_list<float> plainValues)
    {
        auto value = plainValues.begin();

        for (const auto* id : { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" })
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (*value++));
        }
    }

    // What a host holds of ours: parameters only (as states were before they named the sample, and
    // as a fresh instance saves them), with the sample's path (and its kept copy, of a mono and of a
    // stereo sample), with a kept copy whose file is gone (mono and stereo), and with a path that is
    // gone.
    void writeSeeds (const juce::File& folder, const juce::File& sample, const juce::File& stereoSample)
    {
        if (! folder.createDirectory())
            AssertionsStopTheRun::stop ("cannot make " + folder.getFullPathName());

        const auto write = [&folder] (const char* name, const juce::MemoryBlock& block)
        {
            if (! folder.getChildFile (name).replaceWithData (block.getData(), block.getSize()))
                AssertionsStopTheRun::stop ("cannot write the seed " + juce::String (name));
        };

        {
            VellotriaAudioProcessor fresh;
            write ("fresh-parameters-only", StateBlocks::savedBy (fresh));
            setParameters (fresh, { 0.25f, 1.5f, 0.6f, 2.0f });
            write ("parameters-only", StateBlocks::savedBy (fresh));
        }
        for (const auto& [file, name] : { std::pair { sample, juce::String ("") }, std::pair { stereoSample, juce::String ("stereo-") } })
        {
            VellotriaAudioProcessor playing;
            setParameters (playing, { 0.1f, 0.4f, 0.8f, 0.3f });

            if (! playing.loadFile (file.getFullPathName()))
                AssertionsStopTheRun::stop ("the seed's sample does not load");

            write ((name + "with-sample").toRawUTF8(), StateBlocks::savedBy (playing));

            // The same with its file gone: the kept copy is what restores.
            const auto moved = file.getSiblingFile ("moved away.wav");

            if (! file.copyFileTo (moved) || ! playing.loadFile (moved.getFullPathName()))
                AssertionsStopTheRun::stop ("the moved sample does not load");

            const auto withCopy = StateBlocks::savedBy (playing);

            if (! moved.deleteFile())
                AssertionsStopTheRun::stop ("cannot remove the moved sample");

            write ((name + "with-kept-copy-of-a-missing-file").toRawUTF8(), withCopy);
        }
        {
            VellotriaAudioProcessor missing;
            const auto gone = sample.getSiblingFile ("gone away/kick drum.wav");
            const auto fresh = StateBlocks::savedBy (missing);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (fresh.getData(), (int) fresh.getSize());

            if (xml == nullptr)
                AssertionsStopTheRun::stop ("a fresh state does not parse");

            xml->setAttribute ("samplePath", gone.getFullPathName());
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
            missing.setStateInformation (block.getData(), (int) block.getSize());
            write ("with-missing-sample", StateBlocks::savedBy (missing));
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startFuzzing (state);

    auto& processor = state->rig.processor;
    const auto sample = state->rig.makeSineFile ("start.wav", { 441.0 }, 0.01);

    if (sample == juce::File())
        AssertionsStopTheRun::stop ("cannot write the starting sample");

    if (const auto seeds = juce::SystemStats::getEnvironmentVariable ("VELLORIA_FUZZ_WRITE_SEEDS", {}); seeds.isNotEmpty())
    {
        const auto stereoSample = state->rig.makeSineFile ("stereo start.wav", { 441.0, 662.0 }, 0.01);

        if (stereoSample == juce::File())
            AssertionsStopTheRun::stop ("cannot write the stereo sample");

        writeSeeds (juce::File (seeds), sample, stereoSample);
        std::exit (0);
    }

    state->keepChecksums = juce::SystemStats::getEnvironmentVariable ("VELLORIA_FUZZ_KEEP_CHECKSUMS", {}) == "1";

    setParameters (processor, { 0.7f, 0.5f, 0.9f, 0.2f });

    if (! processor.loadFile (sample.getFullPathName()))
        AssertionsStopTheRun::stop ("the starting sample does not load");

    state->startingState = StateBlocks::savedBy (processor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Every input starts from the same sample and parameters, so a saved input replays alone.
    auto& processor = state->rig.processor;

    if (! state->rules.restoreAndWait (state->startingState.getData(), state->startingState.getSize())
        || StateBlocks::savedBy (processor) != state->startingState)
        AssertionsStopTheRun::stop ("the starting state does not restore");

    const auto outcome = state->rules.restore (data, size);

    if (! outcome.broken.isEmpty())
        AssertionsStopTheRun::stop ("setStateInformation broke its rules on this input:\n  " + outcome.broken.joinIntoString ("\n  "));

    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return state->keepChecksums ? mutateKeepingChecks (data, size, maxSize, seed) : LLVMFuzzerMutate (data, size, maxSize);
}
