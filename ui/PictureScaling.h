#pragma once

#include <juce_graphics/juce_graphics.h>

// The knob strip, the panels and the keys are stored larger than either layout shows them. The build-time
// preparer (tools/pictures) and the run time scale them through this one function, so a picture
// prepared ahead matches one scaled at run time pixel for pixel.

// How many times smaller than stored a picture is shown at interfaceScale 0 and at 1.
struct PictureDivisors
{
    int compact, large;
};

// The knob strip holds cells of four times the compact knob's size, and the keys are four times
// the compact key's; the panels are stored at the large layout's size.
constexpr PictureDivisors knobStripDivisors { 4, 2 };
constexpr PictureDivisors keyDivisors { 4, 2 };
constexpr PictureDivisors panelDivisors { 2, 1 };

// The stored picture at the size the given interfaceScale shows it; null for other scales.
inline juce::Image scalePictureForInterface (const juce::Image& stored, PictureDivisors divisors, int scale)
{
    if (scale != 0 && scale != 1)
        return {};

    const auto divisor = scale == 0 ? divisors.compact : divisors.large;
    return stored.rescaled (stored.getWidth() / divisor, stored.getHeight() / divisor);
}
