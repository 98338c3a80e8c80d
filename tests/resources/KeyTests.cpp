/*
 * Checks six pictures of one key, raised and pressed, in unlit, lit and glowing forms, against a
 * shared table. The table's flags choose the expected rows, face colour and surround for each
 * picture, so the first two tests loop over it without naming a key. The last test picks its pairs
 * by position in the table instead, which makes the order of the entries matter.
 */
#include "resources/Pictures.h"

#include <BinaryData.h>

using namespace velloria::test;

namespace
{
    // One picture and what to expect of it: pressed moves the expected rows down by three, lit
    // selects the blue face over the grey one, and glow allows opacity outside the key's edges.
    struct Key
    {
        const char* name;
        const char* data;
        int size;
        bool pressed, lit, glow;
    };

    // Each raised key must be followed directly by its pressed twin, as the index pairs in the
    // last test depend on it.
    const std::vector<Key> keys {
        { "buttonUpOff", BinaryData::buttonUpOff_png, BinaryData::buttonUpOff_pngSize, false, false, false },
        { "buttonDownOff", BinaryData::buttonDownOff_png, BinaryData::buttonDownOff_pngSize, true, false, false },
        { "buttonUpOn", BinaryData::buttonUpOn_png, BinaryData::buttonUpOn_pngSize, false, true, false },
        { "buttonDownOn", BinaryData::buttonDownOn_png, BinaryData::buttonDownOn_pngSize, true, true, false },
        { "buttonUpOnFX", BinaryData::buttonUpOnFX_png, BinaryData::buttonUpOnFX_pngSize, false, true, true },
        { "buttonDownOnFX", BinaryData::buttonDownOnFX_png, BinaryData::buttonDownOnFX_pngSize, true, true, true },
    };

    // Both columns belong to the key, which puts its centre at (31 + 221) / 2 = 126, the column
    // used by the vertical probes.
    constexpr int left = 31, right = 221;
}

TEST (Keys, ExtentColourAndEdges)
{
    // The key covers columns 31-221 and rows 88-189, three rows lower when pressed. Crisp keys are
    // clear right outside that; the glowing ones fade out about 15 pixels beyond it.
    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.name);
        const int top = key.pressed ? 91 : 88;
        const int bottom = key.pressed ? 192 : 189;
        // Integer division gives row 138 for a raised key and 141 for a pressed one.
        const int middle = (top + bottom) / 2;
        // Upper limit for the probes just outside the key. With a lower limit of 1, a glowing key
        // passes with any opacity but zero there, while a crisp key must be exactly 0.
        const int outsideAlpha = key.glow ? 255 : 0;

        std::vector<Probe> probes {
            alphaBetween ("left edge", left, middle, 255, 255),
            alphaBetween ("right edge", right, middle, 255, 255),
            alphaBetween ("top edge", 126, top, 255, 255),
            alphaBetween ("bottom edge", 126, bottom, 255, 255),
            alphaBetween ("corner of the picture", 0, 0, 0, 0),
            alphaBetween ("far below the key", 126, 240, 0, 0),
            alphaBetween ("just left of the key", left - 1, middle, key.glow ? 1 : 0, outsideAlpha),
            alphaBetween ("just right of the key", right + 1, middle, key.glow ? 1 : 0, outsideAlpha),
            alphaBetween ("just above the key", 126, top - 1, key.glow ? 1 : 0, outsideAlpha),
            alphaBetween ("just below the key", 126, bottom + 1, key.glow ? 1 : 0, outsideAlpha),
            alphaBetween ("12 pixels left of the key", left - 12, middle, key.glow ? 1 : 0, outsideAlpha),
            alphaBetween ("12 pixels above the key", 126, top - 12, key.glow ? 1 : 0, outsideAlpha),
            alphaBetween ("18 pixels left of the key", left - 18, middle, 0, 0),
            alphaBetween ("18 pixels above the key", 126, top - 18, 0, 0),
            alphaBetween ("18 pixels below the key", 126, bottom + 18, 0, 0),
        };
        // Rows are counted from the key's top so that the probe follows the shift: the lit face is
        // read at row 135 when raised and 138 when pressed.
        if (key.lit)
            probes.push_back (around ("lit blue top face", 126, top + 47, 138, 166, 232, 10));
        else
            probes.push_back (around ("grey top face", 126, top + 43, 135, 138, 150, 10));
        expectProbes (decode (key.data, key.size), probes);
    }
}

TEST (Keys, GlowIsBlueAndFadesOutwards)
{
    for (const auto& key : keys)
    {
        if (! key.glow)
            continue;
        SCOPED_TRACE (key.name);
        const auto image = decode (key.data, key.size);
        const int middle = key.pressed ? 141 : 138;
        const auto near = image.getPixelAt (left - 3, middle);
        EXPECT_GT (near.getBlue(), near.getRed() + 60);
        // Starts above the highest possible alpha, 255, so the first column out always passes.
        int previous = 256;
        // Walks from column 30 out to column 15. Equal neighbours are allowed; only a rise in
        // opacity fails.
        for (int distance = 1; distance <= 16; ++distance)
        {
            const int alpha = image.getPixelAt (left - distance, middle).getAlpha();
            EXPECT_LE (alpha, previous) << distance << " pixels out";
            previous = alpha;
        }
    }
}

TEST (Keys, PressingMovesTheSamePictureThreeRowsDown)
{
    // Apart from its shading, a pressed key is its raised twin shifted down: the same outline.
    const std::array<std::pair<int, int>, 3> pairs { { { 0, 1 }, { 2, 3 }, { 4, 5 } } };
    for (const auto& [up, down] : pairs)
    {
        const auto raised = decode (keys[size_t (up)].data, keys[size_t (up)].size);
        const auto pressed = decode (keys[size_t (down)].data, keys[size_t (down)].size);
        int mismatches = 0;
        // Row y of the raised key is compared with row y + 3 of the pressed one, so row 88 meets
        // row 91 and the last pair is 249 and 252. Only alpha is compared, since the colours
        // differ with the shading.
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < 256; ++x)
                mismatches += raised.getPixelAt (x, y).getAlpha() != pressed.getPixelAt (x, y + 3).getAlpha() ? 1 : 0;
        EXPECT_EQ (mismatches, 0) << keys[size_t (up)].name << " and " << keys[size_t (down)].name;
    }
}
