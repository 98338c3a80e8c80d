#include "engine/SavedState.h"

#include <expat.h>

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

    // The text between the header and the trailing zeros, when the block is laid out as the
    // framework writes it and its length agrees with the header.
    std::optional<std::pair<const char*, size_t>> textOf (const char* block, size_t size)
    {
        if (block == nullptr || size <= headerBytes || size > SavedState::maxBlockBytes
            || littleEndianWord (block) != binaryXmlMagic)
            return std::nullopt;

        const size_t length = littleEndianWord (block + 4);

        if (length == 0 || length > size - headerBytes)
            return std::nullopt;

        const auto* text = block + headerBytes;

        for (auto i = headerBytes + length; i < size; ++i)
            if (block[i] != 0)
                return std::nullopt;

        if (std::memchr (text, 0, length) != nullptr
            || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
            return std::nullopt;

        return std::pair { text, length };
    }

    const char* attribute (const XML_Char** attributes, const char* name)
    {
        for (auto** a = attributes; a[0] != nullptr; a += 2)
            if (std::strcmp (a[0], name) == 0)
                return a[1];

        return nullptr;
    }

    struct Reading
    {
        XML_Parser parser;
        juce::String rootTag;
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
    const auto text = textOf (static_cast<const char*> (data), sizeInBytes);

    if (! text.has_value())
        return std::nullopt;

    // UTF-8 whatever the text's declaration says: the bytes were checked as UTF-8 above.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, FreeParser> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return std::nullopt;

    Reading reading { parser.get(), rootTag, {} };
    XML_SetUserData (parser.get(), &reading);
    XML_SetElementHandler (parser.get(), Reading::elementStarted, Reading::elementEnded);
    XML_SetStartDoctypeDeclHandler (parser.get(), Reading::doctypeStarted);

    if (XML_Parse (parser.get(), text->first, (int) text->second, XML_TRUE) != XML_STATUS_OK || ! reading.rootMatches)
        return std::nullopt;

    return std::move (reading.state);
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
