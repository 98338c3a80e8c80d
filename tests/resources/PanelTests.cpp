/*
 * Checks the dark and the light panel picture against fixed pixel positions. Single points (body,
 * display window, wells, keys) are gathered as probe lists, with the shared ones appended to a
 * panel's own, and handed to expectProbes. Lettering, tick marks and missing recesses are checked
 * by counting opaque pixels of a brightness range inside a rectangle. The well and key positions
 * below feed both kinds of check, so moving one of them moves every probe and rectangle derived
 * from it.
 */
#include "resources/Pictures.h"

#include <BinaryData.h>

using namespace velloria::test;

namespace
{
    // The wells share one centre row and stand 144 pixels apart. The key slots have their own
    // table because their centres differ from the first four wells by up to a pixel: 151 against
    // 152, 441 against 440, 585 against 584.
    constexpr int wellY = 764;
    constexpr std::array<int, 6> wellXs { 152, 296, 440, 584, 728, 872 };
    constexpr std::array<int, 4> slotCentres { 151, 296, 441, 585 };

    // Features both panels share: transparent surroundings with a faint shadow, an opaque body
    // from x 72 to 951 and y 60 to 900, and black knob wells.
    std::vector<Probe> sharedProbes()
    {
        // Alpha probes leave the colour free, which is why one list fits both panels. Pairs of
        // them pin an edge: x 72 must be opaque while x 70 may have an alpha of 40 at most, so the
        // left edge cannot drift by more than a pixel or so. The two shadow probes start at 1, not
        // 0, so a picture that lost its shadow fails.
        std::vector<Probe> probes {
            alphaBetween ("corner of the picture", 2, 2, 0, 0),
            alphaBetween ("surroundings left", 20, 480, 0, 40),
            alphaBetween ("surroundings right", 1004, 480, 0, 40),
            alphaBetween ("surroundings below", 512, 1000, 0, 40),
            alphaBetween ("shadow just below the body", 512, 906, 1, 40),
            alphaBetween ("shadow just left of the body", 68, 500, 1, 40),
            alphaBetween ("body's left edge", 72, 480, 255, 255),
            alphaBetween ("body's right edge", 951, 480, 255, 255),
            alphaBetween ("body's top edge", 512, 60, 255, 255),
            alphaBetween ("body's bottom edge", 512, 900, 255, 255),
            alphaBetween ("left of the body", 70, 480, 0, 40),
            alphaBetween ("right of the body", 953, 480, 0, 40),
            alphaBetween ("above the body", 512, 58, 0, 40),
            opaqueBelow ("display window, middle", 512, 365, 20),
            opaqueBelow ("display window, left edge", 82, 365, 20),
            opaqueBelow ("display window, right edge", 941, 365, 20),
        };
        for (const auto x : wellXs)
        {
            // Five points prove a black disc's extent. For the first well they are x 121, 152 and
            // 183 on row 764, and rows 733 and 795 in column 152.
            probes.push_back (opaqueBelow ("knob well, centre", x, wellY, 20));
            probes.push_back (opaqueBelow ("knob well, left", x - 31, wellY, 20));
            probes.push_back (opaqueBelow ("knob well, right", x + 31, wellY, 20));
            probes.push_back (opaqueBelow ("knob well, top", x, wellY - 31, 20));
            probes.push_back (opaqueBelow ("knob well, bottom", x, wellY + 31, 20));
        }
        return probes;
    }

    // Takes the list by value, so a braced list can be passed straight in, extended and returned.
    // The panel's own probes stay in front and are reported first.
    std::vector<Probe> withShared (std::vector<Probe> probes)
    {
        const auto shared = sharedProbes();
        probes.insert (probes.end(), shared.begin(), shared.end());
        return probes;
    }

    juce::Image darkPanel()
    {
        return decode (BinaryData::velloria_nopots_dark_png, BinaryData::velloria_nopots_dark_pngSize);
    }

    juce::Image lightPanel()
    {
        return decode (BinaryData::velloria_nopots_light_png, BinaryData::velloria_nopots_light_pngSize);
    }
}

TEST (DarkPanel, Features)
{
    // A tolerance of 12 round 94, 98, 112 accepts red 82-106, green 86-110 and blue 100-124. The
    // probes at x 77 and 946 sit in the narrow strips of body between the window's edges (82 and
    // 941) and the body's (72 and 951).
    auto probes = withShared ({
        around ("body beside the display window", 77, 400, 94, 98, 112, 12),
        around ("body right of the display window", 946, 400, 94, 98, 112, 12),
        around ("body between the wells", 224, 720, 94, 98, 112, 12),
        around ("body right of the key slots", 760, 664, 94, 98, 112, 12),
        around ("body above the key slots", 512, 630, 94, 98, 112, 12),
        opaqueBelow ("display window, top", 512, 110, 20),
        opaqueBelow ("display window, bottom", 512, 620, 20),
        opaqueBelow ("bottom band", 512, 880, 35),
        opaqueBelow ("bottom band, near its top", 300, 860, 35),
    });
    for (const auto x : slotCentres)
    {
        // The recess must be black from row 640 to 687 and 46 pixels to either side of its centre,
        // while row 634, six rows higher, must already show the body colour.
        probes.push_back (opaqueBelow ("key slot, centre", x, 663, 20));
        probes.push_back (opaqueBelow ("key slot, top", x, 640, 20));
        probes.push_back (opaqueBelow ("key slot, bottom", x, 687, 20));
        probes.push_back (opaqueBelow ("key slot, left", x - 46, 663, 20));
        probes.push_back (opaqueBelow ("key slot, right", x + 46, 663, 20));
        probes.push_back (around ("body above a key slot", x, 634, 94, 98, 112, 14));
    }
    expectProbes (darkPanel(), probes);
}

TEST (LightPanel, Features)
{
    // Window and body rows differ from the dark panel's on purpose: this window is probed at 114
    // and 619 instead of 110 and 620, and the body above the keys at 628.
    auto probes = withShared ({
        around ("body beside the display window", 77, 400, 201, 205, 215, 12),
        around ("body right of the display window", 946, 400, 201, 205, 215, 12),
        around ("body between the wells", 224, 720, 201, 205, 215, 12),
        around ("body right of the keys", 760, 664, 201, 205, 215, 12),
        around ("body above the keys", 512, 628, 201, 205, 215, 12),
        opaqueBelow ("display window, top", 512, 114, 20),
        opaqueBelow ("display window, bottom", 512, 619, 20),
        around ("bottom band: dark grey", 512, 880, 62, 64, 72, 16),
    });
    // One point per key is enough here, since 135, 138, 150 with a tolerance of 15 excludes both a
    // black recess and the body colour; the keys' extent has its own test below.
    for (const auto x : slotCentres)
        probes.push_back (around ("raised grey key", x, 663, 135, 138, 150, 15));
    expectProbes (lightPanel(), probes);
}

TEST (LightPanel, DisplayWindowIsShorterThanOnTheDarkPanel)
{
    // Rows 110-113 and 620 are black on the dark panel but still frame on the light one.
    const auto dark = darkPanel();
    const auto light = lightPanel();
    for (const auto y : { 110, 112, 620 })
    {
        // The limits of 20 and 40 leave a gap, so a half-dark pixel satisfies neither side.
        EXPECT_LE (luminance (dark.getPixelAt (512, y)), 20.0f) << "dark panel, row " << y;
        EXPECT_GT (luminance (light.getPixelAt (512, y)), 40.0f) << "light panel, row " << y;
    }
}

TEST (LightPanel, KeysAreRaisedAboveTheirSlots)
{
    // The keys stand out from the body from row 637 to 690 and cast a shadow below; no black
    // recess is left.
    const auto light = lightPanel();
    for (const auto x : slotCentres)
    {
        // Covers rows 639 to 688 and 90 columns. The body's luminance is about 205, so the limit
        // of 180 for the edge rows means clearly darker than the body, and 190 at row 634 means
        // still plain body.
        EXPECT_EQ (countPixels (light, { x - 45, 639, 90, 50 }, 0.0f, 40.0f), 0) << "key at x " << x;
        EXPECT_LT (luminance (light.getPixelAt (x, 637)), 180.0f) << "key's top edge at x " << x;
        EXPECT_LT (luminance (light.getPixelAt (x, 690)), 180.0f) << "key's bottom edge at x " << x;
        EXPECT_GT (luminance (light.getPixelAt (x, 634)), 190.0f) << "body above the key at x " << x;
    }
}

TEST (Panels, TitleLetteringSitsAtTheLeftOfTheTitleBand)
{
    // Light capitals on the dark panel, dark ones on the light panel; the band's right part
    // holds nothing but a screw.
    struct Case { const char* panel; juce::Image image; float lowLetter, highLetter; };
    // The ranges must leave the background out, or the counts would mean nothing: the dark body's
    // luminance is about 98, below 180, and the light body's about 205, above 90.
    for (const auto& c : { Case { "dark", darkPanel(), 180.0f, 255.0f },
                           Case { "light", lightPanel(), 0.0f, 90.0f } })
    {
        EXPECT_GT (countPixels (c.image, { 90, 66, 180, 38 }, c.lowLetter, c.highLetter), 800) << c.panel << ": VELLORIA";
        EXPECT_GT (countPixels (c.image, { 300, 66, 150, 38 }, c.lowLetter, c.highLetter), 200) << c.panel << ": SAMPLER";
        EXPECT_EQ (countPixels (c.image, { 500, 66, 400, 38 }, c.lowLetter, c.highLetter), 0) << c.panel << ": right of the title";
    }
}

TEST (Panels, LabelsUnderEveryWellWithinTheirRows)
{
    // Lettering fills rows 802-832 under each well; the rows just outside stay clear of it.
    struct Case { const char* panel; juce::Image image; float lowLetter, highLetter; };
    for (const auto& c : { Case { "dark", darkPanel(), 180.0f, 255.0f },
                           Case { "light", lightPanel(), 0.0f, 90.0f } })
        for (const auto x : wellXs)
        {
            // Each area is 120 pixels wide and the wells are 144 apart, so a neighbour's label is
            // never counted.
            EXPECT_GT (countPixels (c.image, { x - 60, 802, 120, 31 }, c.lowLetter, c.highLetter), 150)
                << c.panel << ": label under the well at x " << x;
            EXPECT_EQ (countPixels (c.image, { x - 60, 834, 120, 20 }, c.lowLetter, c.highLetter), 0)
                << c.panel << ": below the label at x " << x;
        }
}

TEST (Panels, TickMarksSurroundEveryWell)
{
    // Ticks at the start, the middle and the end of the knob's travel: -135, 0 and 135 degrees.
    struct Case { const char* panel; juce::Image image; float lowLetter, highLetter; };
    for (const auto& c : { Case { "dark", darkPanel(), 170.0f, 255.0f },
                           Case { "light", lightPanel(), 0.0f, 100.0f } })
        for (const auto x : wellXs)
            for (const auto degrees : { -135.0f, 0.0f, 135.0f })
            {
                // JUCE measures this angle clockwise from straight up. For the first well, 0
                // degrees gives (152, 719), 135 gives (184, 796) and -135 gives (120, 796).
                const auto a = juce::degreesToRadians (degrees);
                const auto tick = juce::Point<float> (float (x), float (wellY))
                                      .getPointOnCircumference (45.0f, a).roundToInt();
                // A 3 x 3 area absorbs the rounding to whole pixels; one pixel in range is enough.
                EXPECT_GT (countPixels (c.image, { tick.x - 1, tick.y - 1, 3, 3 }, c.lowLetter, c.highLetter), 0)
                    << c.panel << ": tick at " << degrees << " degrees round the well at x " << x;
            }
}
