#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

// How sharp a picture looks: the standard deviation of the Laplacian of its grey image over an
// area. Edges drawn at the screen's resolution make it large; a picture stretched from fewer
// pixels spreads each edge over several and makes it small.
inline double sharpness (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds().reduced (1));
    const auto width = area.getWidth() + 2;
    std::vector<double> grey ((size_t) (width * (area.getHeight() + 2)));

    for (int y = 0; y < area.getHeight() + 2; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto c = image.getPixelAt (area.getX() - 1 + x, area.getY() - 1 + y);
            grey[(size_t) (y * width + x)] = 0.299 * c.getRed() + 0.587 * c.getGreen() + 0.114 * c.getBlue();
        }
    }

    double sum = 0.0, sumOfSquares = 0.0;
    const auto count = (double) area.getWidth() * area.getHeight();

    for (int y = 1; y <= area.getHeight(); ++y)
    {
        for (int x = 1; x <= width - 2; ++x)
        {
            const auto i = (size_t) (y * width + x);
            const auto laplacian = grey[i - 1] + grey[i + 1] + grey[i - (size_t) width] + grey[i + (size_t) width] - 4.0 * grey[i];
            sum += laplacian;
            sumOfSquares += laplacian * laplacian;
        }
    }

    const auto mean = sum / count;
    return std::sqrt (juce::jmax (0.0, sumOfSquares / count - mean * mean));
}

inline double sharpness (const juce::Image& image)
{
    return sharpness (image, image.getBounds());
}

// The picture stretched to twice its size by the framework's own resampling, as a picture drawn at
// its logical size shows on a 2x screen.
inline juce::Image stretchedTwice (const juce::Image& image)
{
    juce::Image stretched (juce::Image::ARGB, image.getWidth() * 2, image.getHeight() * 2, true);
    juce::Graphics g (stretched);
    g.drawImageTransformed (image, juce::AffineTransform::scale (2.0f));
    return stretched;
}
