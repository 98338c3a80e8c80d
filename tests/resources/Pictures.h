#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

// Helpers for probing the embedded pictures: each picture is decoded the way the editor gets it,
// through the framework's image cache, and its pixels are read back unpremultiplied.
namespace velloria::test
{
    inline juce::Image decode (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    inline float luminance (juce::Colour c)
    {
        return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
    }

    // One feature of a picture: the pixel at (x, y) must lie within [low, high] in every channel,
    // given as red, green, blue, alpha.
    struct Probe
    {
        const char* feature;
        int x, y;
        std::array<int, 4> low, high;
    };

    inline Probe around (const char* feature, int x, int y, int r, int g, int b, int tolerance)
    {
        return { feature, x, y, { r - tolerance, g - tolerance, b - tolerance, 255 },
                 { r + tolerance, g + tolerance, b + tolerance, 255 } };
    }

    inline Probe alphaBetween (const char* feature, int x, int y, int low, int high)
    {
        return { feature, x, y, { 0, 0, 0, low }, { 255, 255, 255, high } };
    }

    inline Probe opaqueBelow (const char* feature, int x, int y, int maxChannel)
    {
        return { feature, x, y, { 0, 0, 0, 255 }, { maxChannel, maxChannel, maxChannel, 255 } };
    }

    inline void expectProbes (const juce::Image& image, const std::vector<Probe>& probes)
    {
        ASSERT_TRUE (image.isValid());
        for (const auto& probe : probes)
        {
            const auto c = image.getPixelAt (probe.x, probe.y);
            const std::array<int, 4> actual { c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha() };
            for (size_t channel = 0; channel < 4; ++channel)
                EXPECT_TRUE (actual[channel] >= probe.low[channel] && actual[channel] <= probe.high[channel])
                    << probe.feature << " at (" << probe.x << ", " << probe.y << "): channel "
                    << "RGBA"[channel] << " is " << actual[channel] << ", expected "
                    << probe.low[channel] << " to " << probe.high[channel];
        }
    }

    // Counts the pixels of an area whose luminance lies within [low, high].
    inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, float low, float high)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const auto l = luminance (c);
                if (c.getAlpha() == 255 && l >= low && l <= high)
                    ++count;
            }
        return count;
    }
}
