#pragma once

#include <juce_graphics/juce_graphics.h>

// The knob strip is stored at four times the compact knob's size. Both the build-time preparer
// and the look-and-feel scale through this one function, so a strip prepared ahead matches one
// scaled at run time pixel for pixel.
inline juce::Image scaleKnobStripForInterface (const juce::Image& fullSizeStrip, int scale)
{
    const auto width = fullSizeStrip.getWidth();
    const auto height = fullSizeStrip.getHeight();

    if (scale == 0)
        return fullSizeStrip.rescaled (width / 4, height / 4);

    if (scale == 1)
        return fullSizeStrip.rescaled (width / 2, height / 2);

    return {};
}
