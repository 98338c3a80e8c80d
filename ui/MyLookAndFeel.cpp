/*
 * Draws a rotary slider by copying one square cell from a strip fixed at construction, so a later
 * change of interfaceScale does not reach it.
 */
#include "ui/MyLookAndFeel.h"

#include "ui/InterfaceSettings.h"

#include "ui/PictureScaling.h"
#include "ui/PreparedPicture.h"

namespace juce
{

MyLookAndFeel::MyLookAndFeel()
    : knobStrip (interfaceScale == 0 || interfaceScale == 1 ? loadPreparedPicture (PreparedPictures::knobStrip[interfaceScale]) : Image())
{
}

MyLookAndFeel::MyLookAndFeel (const Image& fullSizeStrip)
    : knobStrip (scalePictureForInterface (fullSizeStrip, knobStripDivisors, interfaceScale))
{
}

MyLookAndFeel::~MyLookAndFeel() = default;

int MyLookAndFeel::knobCellIndex (double minimum, double maximum, double value)
{
    // jmap would divide by the zero range.
    if (maximum == minimum)
        return 0;

    // For a range of -24 to 24, value 0 gives 64, hence cell 63.
    const auto frame = jmap (value, minimum, maximum, 1.0, 127.0);
    return roundToIntAccurate (frame) - 1;
}

void MyLookAndFeel::drawRotarySlider (Graphics& g, int x, int y, int width, int,
                                      float, float, float, Slider& slider)
{
    const auto cell = knobCellIndex (slider.getMinimum(), slider.getMaximum(), slider.getValue());

    // width also serves as the cell size in the strip, so the copy is never rescaled.
    g.drawImage (knobStrip, x, y, width, width, cell * width, 0, width, width, false);
}

} // namespace juce
