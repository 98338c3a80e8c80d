#include "engine/state/SavedState.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
    // The framework's binary XML: this magic number, the text's length in bytes, the text, a zero.
    constexpr std::uint32_t binaryXmlMagic = 0x21324356;
    constexpr size_t headerBytes = 8;

    // The parameter elements are the root's children; anything deeper is not ours and is skipped.
    constexpr int parameterDepth = 1;

    std::uint32_t littleEndianWord (const char* bytes)
    {
        std::uint32_t word = 0;

        for (int i = 3; i >= 0; --i)
            word = (word << 8) | (std::uint8_t) bytes[i];

        return word;
    }

    const char* attribute (const XML_Char** attributes, const char* name)
    {
        for (auto** a = attributes; a[0] != nullptr; a += 2)
            if (std::strcmp (a[0], name) == 0)
                return a[1];

        return nullptr;
    }

    // The root's attributes that describe the kept sound.
    constexpr const char* keptNameAttribute = "keptSoundName";
    constexpr const char* keptRateAttribute = "keptSoundRate";
    constexpr const char* keptChannelsAttribute = "keptSoundChannels";
    constexpr const char* keptFramesAttribute = "keptSoundFrames";
    constexpr const char* keptHeadroomAttribute = "keptSoundHeadroom";
    constexpr const char* keptChecksumAttribute = "keptSoundChecksum";

    struct Span
    {
        const char* data = nullptr;
        size_t size = 0;
    };

    struct Layout
    {
        Span text;
        std::optional<Span> keptSoundChunk; // whole, within its bounds and followed by zeros only
    };

    bool onlyZeros (const char* bytes, size_t size)
    {
        return std::all_of (bytes, bytes + size, [] (char byte) { return byte == 0; });
    }

    // The text and the kept sound's chunk, when the block is laid out as the processor writes it
    // and its lengths agree with its headers. A chunk that is cut short, too large or followed by
    // anything but zeros is left out; any other bytes after the text refuse the block.
    std::optional<Layout> layoutOf (const char* block, size_t size)
    {
        if (block == nullptr || size <= headerBytes || size > SavedState::maxBlockBytes
            || littleEndianWord (block) != binaryXmlMagic)
            return std::nullopt;

        const size_t length = littleEndianWord (block + 4);

        if (length == 0 || length > size - headerBytes || length > SavedState::maxTextBytes)
            return std::nullopt;

        const auto* text = block + headerBytes;

        if (std::memchr (text, 0, length) != nullptr
            || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
            return std::nullopt;

        Layout layout { { text, length }, std::nullopt };
        const auto* rest = text + length;
        auto restSize = size - headerBytes - length;

        if (restSize == 0 || onlyZeros (rest, restSize))
            return layout;

        // The text's zero, then the chunk.
        constexpr auto magicBytes = 4;
        const auto chunkStart = (size_t) 1;

        if (rest[0] != 0 || restSize < chunkStart + SavedState::keptSoundChunkHeaderBytes
            || std::memcmp (rest + chunkStart, SavedState::keptSoundChunkMagic, magicBytes) != 0)
            return std::nullopt;

        const size_t chunkBytes = littleEndianWord (rest + chunkStart + magicBytes);
        const auto available = restSize - chunkStart - SavedState::keptSoundChunkHeaderBytes;
        const auto* chunk = rest + chunkStart + SavedState::keptSoundChunkHeaderBytes;

        if (chunkBytes <= available && chunkBytes <= KeptSound::maxFlacBytes
            && onlyZeros (chunk + chunkBytes, available - chunkBytes))
            layout.keptSoundChunk = Span { chunk, chunkBytes };

        return layout;
    }

    // A whole number written as ours are, in a range; nothing for anything else.
    std::optional<int> parseCount (const char* text, int lowest, int highest)
    {
        if (text == nullptr)
            return std::nullopt;

        const auto value = SavedState::parseNumber (juce::CharPointer_UTF8 (text));

        if (! value.has_value() || *value != std::floor (*value) || *value < lowest || *value > highest)
            return std::nullopt;

        return (int) *value;
    }

    std::optional<juce::uint32> parseChecksum (const char* text)
    {
        if (text == nullptr)
            return std::nullopt;

        const juce::String hex { juce::CharPointer_UTF8 (text) };

        if (hex.length() != 8 || ! hex.containsOnly ("0123456789abcdef"))
            return std::nullopt;

        return (juce::uint32) hex.getHexValue32();
    }

    // The kept sound the root's attributes describe, with the chunk's bytes; nothing when any part
    // is missing or out of bounds.
    std::shared_ptr<const KeptSound> keptSoundOf (const XML_Char** attributes, const std::optional<Span>& chunk)
    {
        const auto* name = attribute (attributes, keptNameAttribute);
        const auto* rateText = attribute (attributes, keptRateAttribute);
        const auto* channelsText = attribute (attributes, keptChannelsAttribute);
        // States saved before sounds were kept in stereo hold one channel and do not say so.
        const auto channels = channelsText != nullptr ? parseCount (channelsText, 1, KeptSound::maxChannels) : 1;
        const auto frames = parseCount (attribute (attributes, keptFramesAttribute), 1, KeptSound::maxFrames);
        const auto headroom = parseCount (attribute (attributes, keptHeadroomAttribute), 0, KeptSound::maxHeadroomBits);
        const auto checksum = parseChecksum (attribute (attributes, keptChecksumAttribute));
        const auto rate = rateText != nullptr ? SavedState::parseNumber (juce::CharPointer_UTF8 (rateText)) : std::nullopt;

        if (! chunk.has_value() || name == nullptr || ! rate.has_value() || ! channels.has_value() || ! frames.has_value()
            || ! headroom.has_value() || ! checksum.has_value())
            return nullptr;

        auto kept = std::make_shared<KeptSound>();
        kept->fileName = juce::CharPointer_UTF8 (name);
        kept->sampleRate = *rate;
        kept->numChannels = *channels;
        kept->numFrames = *frames;
        kept->headroomBits = *headroom;
        kept->checksum = *checksum;
        kept->flac.replaceAll (chunk->data, chunk->size);

        if (! kept->isPlausible())
            return nullptr;

        return kept;
    }

    struct Reading
    {
        XML_Parser parser;
        juce::String rootTag;
        std::optional<Span> keptSoundChunk;
        SavedState state;
        int depth = 0;
        bool rootMatches = false;

        static void elementStarted (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& reading = *static_cast<Reading*> (userData);

            if (reading.depth == 0)
            {
                reading.rootMatches = reading.rootTag == juce::CharPointer_UTF8 (name);

                if (const auto* path = attribute (attributes, SavedState::samplePathAttribute))
                    reading.state.samplePath = juce::CharPointer_UTF8 (path);

                reading.state.keptSound = keptSoundOf (attributes, reading.keptSoundChunk);
            }
            else if (reading.depth == parameterDepth && std::strcmp (name, "PARAM") == 0)
            {
                const auto* id = attribute (attributes, "id");
                const auto* text = attribute (attributes, "value");

                if (id != nullptr && text != nullptr)
                    if (const auto value = SavedState::parseNumber (juce::CharPointer_UTF8 (text)))
                        reading.state.parameters.push_back ({ juce::CharPointer_UTF8 (id), *value });
            }

            ++reading.depth;
        }

        static void elementEnded (void* userData, const XML_Char*)
        {
            --static_cast<Reading*> (userData)->depth;
        }

        // Our documents have no document type; one could declare entities that expand without end.
        static void doctypeStarted (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            XML_StopParser (static_cast<Reading*> (userData)->parser, XML_FALSE);
        }
    };

    struct FreeParser
    {
        void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
    };
}

std::optional<SavedState> SavedState::read (const void* data, size_t sizeInBytes, const juce::String& rootTag)
{
    const auto layout = layoutOf (static_cast<const char*> (data), sizeInBytes);

    if (! layout.has_value())
        return std::nullopt;

    // UTF-8 whatever the text's declaration says: the bytes were checked as UTF-8 above.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, FreeParser> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return std::nullopt;

    Reading reading { parser.get(), rootTag, layout->keptSoundChunk, {} };
    XML_SetUserData (parser.get(), &reading);
    XML_SetElementHandler (parser.get(), Reading::elementStarted, Reading::elementEnded);
    XML_SetStartDoctypeDeclHandler (parser.get(), Reading::doctypeStarted);

    if (XML_Parse (parser.get(), layout->text.data, (int) layout->text.size, XML_TRUE) != XML_STATUS_OK || ! reading.rootMatches)
        return std::nullopt;

    return std::move (reading.state);
}

void SavedState::write (const juce::XmlElement& parameterTree, const juce::String& samplePath,
                        const KeptSound* keptSound, juce::MemoryBlock& destination)
{
    juce::XmlElement root (parameterTree);

    if (samplePath.isNotEmpty())
        root.setAttribute (samplePathAttribute, samplePath);

    if (keptSound != nullptr)
    {
        root.setAttribute (keptNameAttribute, keptSound->fileName);
        root.setAttribute (keptRateAttribute, juce::String (keptSound->sampleRate, 0));
        root.setAttribute (keptChannelsAttribute, keptSound->numChannels);
        root.setAttribute (keptFramesAttribute, keptSound->numFrames);
        root.setAttribute (keptHeadroomAttribute, keptSound->headroomBits);
        root.setAttribute (keptChecksumAttribute, juce::String::toHexString ((int) keptSound->checksum).paddedLeft ('0', 8));
    }

    // The framework's binary XML, laid out here so that the block is allocated once at its size: a
    // host's save then copies the kept sound once, with no growing and copying again.
    juce::MemoryOutputStream text;
    root.writeTo (text, juce::XmlElement::TextFormat().singleLine());

    const auto textBytes = text.getDataSize();
    const auto chunkBytes = keptSound != nullptr ? keptSoundChunkHeaderBytes + keptSound->flac.getSize() : 0;
    destination.setSize (headerBytes + textBytes + 1 + chunkBytes);

    auto* out = static_cast<char*> (destination.getData());
    const auto put = [&out] (const void* bytes, size_t size)
    {
        std::memcpy (out, bytes, size);
        out += size;
    };

    const auto putWord = [&put] (std::uint32_t word)
    {
        const char bytes[] { (char) word, (char) (word >> 8), (char) (word >> 16), (char) (word >> 24) };
        put (bytes, sizeof (bytes));
    };

    putWord (binaryXmlMagic);
    putWord ((std::uint32_t) textBytes);
    put (text.getData(), textBytes);
    put ("", 1);

    if (keptSound == nullptr)
        return;

    put (keptSoundChunkMagic, 4);
    putWord ((std::uint32_t) keptSound->flac.getSize());
    put (keptSound->flac.getData(), keptSound->flac.getSize());
}

std::optional<double> SavedState::parseNumber (const juce::String& text)
{
    // Long enough for any double written in full; anything longer is no value of ours.
    constexpr int longestNumber = 64;
    auto trimmed = text.trim();

    if (trimmed.isEmpty() || trimmed.length() > longestNumber || ! trimmed.containsOnly ("0123456789+-.eE"))
        return std::nullopt;

    // from_chars reads the C locale's numbers only, and takes no leading plus.
    if (trimmed.startsWithChar ('+'))
        trimmed = trimmed.substring (1);

    const auto* begin = trimmed.toRawUTF8();
    const auto* end = begin + std::strlen (begin);
    double value = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, value);

    if (error != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;

    return value;
}
