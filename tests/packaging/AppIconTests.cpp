// The app's icons, as the build made them from the large logo (tools/pictures/AppIconMaker.cpp):
// each hicolor size holds the logo at that size. The largest is compared pixel for pixel with the
// small logo, the same drawing that the generator renders at that size itself; every size keeps the
// logo's coverage and average colour, which a scaling that skips pixels, swaps channels or
// mishandles transparency would change.

#include <BinaryData.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    const int iconSizes[] { 16, 32, 48, 64, 128, 256 };

    juce::Image icon (int size)
    {
        const auto name = juce::String (size) + "x" + juce::String (size);
        return juce::ImageFileFormat::loadFrom (
            juce::File (VELLORIA_ICONS_DIR).getChildFile ("hicolor/" + name + "/apps/velloria.png"));
    }

    juce::Image logo (const char* data, int size)
    {
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    // The average of each premultiplied channel, 0 to 255, which scaling down keeps.
    struct Average
    {
        double red = 0, green = 0, blue = 0, alpha = 0;
    };

    Average averageOf (const juce::Image& picture)
    {
        Average sum;
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < picture.getHeight(); ++y)
        {
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                const auto a = c.getAlpha() / 255.0;
                sum.red += c.getRed() * a;
                sum.green += c.getGreen() * a;
                sum.blue += c.getBlue() * a;
                sum.alpha += c.getAlpha();
            }
        }

        const auto count = (double) picture.getWidth() * picture.getHeight();
        return { sum.red / count, sum.green / count, sum.blue / count, sum.alpha / count };
    }
}

TEST (AppIcons, EachSizeIsTheLogoScaledToIt)
{
    const auto large = logo (BinaryData::VELLORIA_LOGO_L_png, BinaryData::VELLORIA_LOGO_L_pngSize);
    ASSERT_TRUE (large.isValid());
    const auto expected = averageOf (large);

    for (const auto size : iconSizes)
    {
        SCOPED_TRACE (juce::String (size) + " pixels");
        const auto picture = icon (size);
        ASSERT_TRUE (picture.isValid()) << "no icon of that size";
        ASSERT_EQ (picture.getWidth(), size);
        ASSERT_EQ (picture.getHeight(), size);
        EXPECT_TRUE (picture.hasAlphaChannel());

        const auto seen = averageOf (picture);
        EXPECT_NEAR (seen.alpha, expected.alpha, 2.0);
        EXPECT_NEAR (seen.red, expected.red, 2.0);
        EXPECT_NEAR (seen.green, expected.green, 2.0);
        EXPECT_NEAR (seen.blue, expected.blue, 2.0);

        for (const auto corner : { juce::Point<int> (0, 0), { size - 1, 0 }, { 0, size - 1 }, { size - 1, size - 1 } })
            EXPECT_EQ (picture.getPixelAt (corner.x, corner.y).getAlpha(), 0) << "at " << corner.toString();
    }
}

TEST (AppIcons, TheLargestLooksLikeTheLogoDrawnAtItsSize)
{
    const auto drawn = logo (BinaryData::VELLORIA_LOGO_S_png, BinaryData::VELLORIA_LOGO_S_pngSize);
    const auto scaled = icon (256);
    ASSERT_TRUE (drawn.isValid() && scaled.isValid());
    ASSERT_EQ (drawn.getWidth(), scaled.getWidth());

    // Edges fall on slightly different pixels when drawn at a size and when scaled to it.
    int close = 0;
    double difference = 0;

    for (int y = 0; y < 256; ++y)
    {
        for (int x = 0; x < 256; ++x)
        {
            const auto a = drawn.getPixelAt (x, y);
            const auto b = scaled.getPixelAt (x, y);
            const auto worst = juce::jmax (std::abs (a.getAlpha() - b.getAlpha()),
                                           std::abs (a.getRed() * a.getAlpha() - b.getRed() * b.getAlpha()) / 255,
                                           std::abs (a.getGreen() * a.getAlpha() - b.getGreen() * b.getAlpha()) / 255,
                                           std::abs (a.getBlue() * a.getAlpha() - b.getBlue() * b.getAlpha()) / 255);
            close += worst <= 24 ? 1 : 0;
            difference += worst;
        }
    }

    EXPECT_GE (close, 256 * 256 * 98 / 100) << "pixels within 24 levels of the drawn logo";
    EXPECT_LT (difference / (256 * 256), 2.0) << "average difference from the drawn logo";
}
