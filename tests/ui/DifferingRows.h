#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstring>

// How many pixel rows of two images of one size and format differ in any byte; every row when
// their size or format differ.
inline int differingRows (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return juce::jmax (a.getHeight(), b.getHeight());

    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    int rows = 0;

    for (int y = 0; y < first.height; ++y)
        rows += std::memcmp (first.getLinePointer (y), second.getLinePointer (y),
                             (size_t) (first.width * first.pixelStride)) == 0 ? 0 : 1;

    return rows;
}
