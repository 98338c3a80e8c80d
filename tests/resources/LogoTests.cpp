#include "resources/Pictures.h"

#include <BinaryData.h>

using namespace velloria::test;

// Both logos are one drawing, the small one at a quarter of the large one's size; the probes are
// given for the large one.
TEST (Logos, Features)
{
    struct Logo { const char* name; const char* data; int size; int scale; };
    for (const auto& logo : { Logo { "large", BinaryData::VELLORIA_LOGO_L_png, BinaryData::VELLORIA_LOGO_L_pngSize, 1 },
                              Logo { "small", BinaryData::VELLORIA_LOGO_S_png, BinaryData::VELLORIA_LOGO_S_pngSize, 4 } })
    {
        SCOPED_TRACE (logo.name);
        const auto s = [&logo] (int v) { return v / logo.scale; };
        const auto image = decode (logo.data, logo.size);
        const auto light = [&] (const char* feature, int x, int y)
        { return Probe { feature, s (x), s (y), { 180, 180, 180, 255 }, { 255, 255, 255, 255 } }; };

        expectProbes (image, {
            alphaBetween ("upper left corner", 0, 0, 0, 0),
            alphaBetween ("upper right corner", s (1023), 0, 0, 0),
            alphaBetween ("lower left corner", 0, s (1023), 0, 0),
            alphaBetween ("lower right corner", s (1023), s (1023), 0, 0),
            alphaBetween ("above the box", s (512), s (200), 0, 0),
            opaqueBelow ("display window", s (512), s (367), 35),
            opaqueBelow ("black top beside the knobs", s (512), s (650), 50),
            opaqueBelow ("black front of the box", s (512), s (715), 50),
            light ("first key", 227, 514),
            light ("fourth key", 570, 514),
            light ("silver top of the first knob", 210, 562),
            light ("silver top of the third knob", 452, 562),
        });
    }
}

TEST (Logos, LetteringOnTheBox)
{
    // The product name along the far edge and the knob labels under the knobs, light on black.
    const auto image = decode (BinaryData::VELLORIA_LOGO_L_png, BinaryData::VELLORIA_LOGO_L_pngSize);
    EXPECT_GT (countPixels (image, { 255, 250, 130, 18 }, 150.0f, 255.0f), 150) << "VELLORIA";
    EXPECT_EQ (countPixels (image, { 520, 250, 240, 18 }, 150.0f, 255.0f), 0) << "right of the title";
    EXPECT_GT (countPixels (image, { 160, 600, 700, 30 }, 150.0f, 255.0f), 600) << "knob labels";
}
