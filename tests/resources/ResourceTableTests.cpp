/*
 * Compares a table of the embedded pictures with three things: what the image decoder makes of
 * them, the source files on disk, and the raw PNG chunk structure. Most tests loop over the same
 * table, so a picture added there is covered by all of those loops; the knob strip's cell layout
 * is checked separately.
 */
#include "resources/Pictures.h"

#include <BinaryData.h>

namespace
{
    struct Resource
    {
        const char* fileName;
        const char* data;
        int size;
        int width, height;
    };

    // Width and height are the expected values, written by hand; they are compared with both the
    // decoded image and the PNG header.
    const std::vector<Resource> resources {
        { "velloria_nopots_dark.png", BinaryData::velloria_nopots_dark_png, BinaryData::velloria_nopots_dark_pngSize, 1024, 1024 },
        { "velloria_nopots_light.png", BinaryData::velloria_nopots_light_png, BinaryData::velloria_nopots_light_pngSize, 1024, 1024 },
        { "fakeglas.png", BinaryData::fakeglas_png, BinaryData::fakeglas_pngSize, 1024, 1024 },
        { "newPotSheet.png", BinaryData::newPotSheet_png, BinaryData::newPotSheet_pngSize, 32512, 512 },
        { "buttonUpOff.png", BinaryData::buttonUpOff_png, BinaryData::buttonUpOff_pngSize, 256, 256 },
        { "buttonDownOff.png", BinaryData::buttonDownOff_png, BinaryData::buttonDownOff_pngSize, 256, 256 },
        { "buttonUpOn.png", BinaryData::buttonUpOn_png, BinaryData::buttonUpOn_pngSize, 256, 256 },
        { "buttonDownOn.png", BinaryData::buttonDownOn_png, BinaryData::buttonDownOn_pngSize, 256, 256 },
        { "buttonUpOnFX.png", BinaryData::buttonUpOnFX_png, BinaryData::buttonUpOnFX_pngSize, 256, 256 },
        { "buttonDownOnFX.png", BinaryData::buttonDownOnFX_png, BinaryData::buttonDownOnFX_pngSize, 256, 256 },
        { "VELLORIA_LOGO_S.png", BinaryData::VELLORIA_LOGO_S_png, BinaryData::VELLORIA_LOGO_S_pngSize, 256, 256 },
        { "VELLORIA_LOGO_L.png", BinaryData::VELLORIA_LOGO_L_png, BinaryData::VELLORIA_LOGO_L_pngSize, 1024, 1024 },
    };

    // PNG stores its numbers highest byte first. Reading through unsigned char keeps bytes of 0x80
    // and above from becoming negative; the bytes 0, 0, 4, 0 give 1024.
    std::uint32_t bigEndian (const char* bytes)
    {
        const auto* b = reinterpret_cast<const unsigned char*> (bytes);
        return (std::uint32_t (b[0]) << 24) | (std::uint32_t (b[1]) << 16) | (std::uint32_t (b[2]) << 8) | b[3];
    }
}

TEST (ResourceTable, EveryPictureDecodesToItsSizeWithAlpha)
{
    for (const auto& r : resources)
    {
        const auto image = velloria::test::decode (r.data, r.size);
        ASSERT_TRUE (image.isValid()) << r.fileName;
        EXPECT_EQ (image.getWidth(), r.width) << r.fileName;
        EXPECT_EQ (image.getHeight(), r.height) << r.fileName;
        EXPECT_TRUE (image.hasAlphaChannel()) << r.fileName;
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB) << r.fileName;
    }
}

TEST (ResourceTable, ByteCountIsTheFilesLength)
{
    const juce::File folder (VELLORIA_RESOURCE_DIR);
    for (const auto& r : resources)
    {
        const auto file = folder.getChildFile (r.fileName);
        ASSERT_TRUE (file.existsAsFile()) << r.fileName;
        EXPECT_EQ (juce::int64 (r.size), file.getSize()) << r.fileName;

        juce::MemoryBlock contents;
        ASSERT_TRUE (file.loadFileAsData (contents));
        // The comparison covers length and content, so an embedded copy that is out of date fails
        // even when its size is unchanged.
        EXPECT_TRUE (contents.matches (r.data, size_t (r.size))) << r.fileName << " differs from the embedded bytes";
    }
}

TEST (ResourceTable, EveryFileIsAnUninterlacedRgbaPngWithoutAncillaryChunks)
{
    static constexpr char signature[] = "\x89PNG\r\n\x1a\n";
    for (const auto& r : resources)
    {
        ASSERT_EQ (std::memcmp (r.data, signature, 8), 0) << r.fileName;
        juce::StringArray chunks;
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence the
        // step of 12 plus length. The 13-byte IHDR at offset 8 leads to offset 33. The loop
        // condition keeps the length and type reads inside the data.
        for (int offset = 8; offset + 12 <= r.size;)
        {
            const auto length = int (bigEndian (r.data + offset));
            // Repeated IDAT chunks collapse into one entry, so the final comparison holds however
            // many pieces the image data is split into.
            chunks.addIfNotAlreadyThere (juce::String (r.data + offset + 4, 4));
            if (chunks[0] == "IHDR" && offset == 8)
            {
                EXPECT_EQ (int (bigEndian (r.data + 16)), r.width) << r.fileName;
                EXPECT_EQ (int (bigEndian (r.data + 20)), r.height) << r.fileName;
                EXPECT_EQ (r.data[24], 8) << r.fileName << ": bit depth";
                EXPECT_EQ (r.data[25], 6) << r.fileName << ": colour type";
                EXPECT_EQ (r.data[28], 0) << r.fileName << ": interlace method";
            }
            offset += 12 + length;
            // Landing exactly on the end is the good ending and has to leave before the assertion,
            // which accepts only offsets short of it.
            if (offset == r.size)
                break;
            ASSERT_LT (offset, r.size) << r.fileName << ": a chunk runs past the end";
        }
        EXPECT_EQ (chunks.joinIntoString (" "), "IHDR IDAT IEND") << r.fileName;
    }
}

TEST (ResourceTable, KnobStripDividesIntoCellsOf256)
{
    const auto strip = velloria::test::decode (BinaryData::newPotSheet_png, BinaryData::newPotSheet_pngSize);
    EXPECT_EQ (strip.getWidth() % 256, 0);
    // 127 columns of 256 pixels make 32512, in two rows.
    EXPECT_EQ (strip.getWidth() / 256, 127);
    EXPECT_EQ (strip.getHeight(), 2 * 256);
}
