#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <set>

// Whether a screen picture of a host's window shows the plug-in's painted panel: its picture has far
// more colours than an empty or plainly filled window, or a host's generic controls.
inline bool showsThePanel (const juce::Image& picture)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < picture.getHeight(); y += 2)
        for (int x = 0; x < picture.getWidth(); x += 2)
            colours.insert (picture.getPixelAt (x, y).getARGB());

    return colours.size() > 200;
}

// How many pixels of two pictures differ by more than tolerance in a channel; every one when their
// sizes differ (a missing picture among them).
inline int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (a.getBounds() != b.getBounds())
        return juce::jmax (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight(), 1);

    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                ++differing;
        }
    }

    return differing;
}

// Whether two screen pictures (opaque) are the same, pixel for pixel.
inline bool picturesMatch (const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && differingPixels (a, b, 0) == 0;
}
