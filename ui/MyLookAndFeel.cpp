#include "ui/MyLookAndFeel.h"

#include "ui/InterfaceSettings.h"

#include <BinaryData.h>

namespace juce
{

namespace
{
    // Scaled once here so that painting a knob is a plain copy of one square.
    Image prepareKnobStrip (const Image& fullSizeStrip)
    {
        const auto width = fullSizeStrip.getWidth();
        const auto height = fullSizeStrip.getHeight();

        if (interfaceScale == 0)
            return fullSizeStrip.rescaled (width / 4, height / 4);

        if (interfaceScale == 1)
            return fullSizeStrip.rescaled (width / 2, height / 2);

        return {};
    }
}

MyLookAndFeel::MyLookAndFeel()
    : MyLookAndFeel (ImageCache::getFromMemory (BinaryData::newPotSheet_png, BinaryData::newPotSheet_pngSize))
{
}

MyLookAndFeel::MyLookAndFeel (const Image& fullSizeStrip)
    : knobStrip (prepareKnobStrip (fullSizeStrip))
{
}

MyLookAndFeel::~MyLookAndFeel() = default;

int MyLookAndFeel::knobCellIndex (double minimum, double maximum, double value)
{
    if (maximum == minimum)
        return 0;

    const auto frame = jmap (value, minimum, maximum, 1.0, 127.0);
    return roundToIntAccurate (frame) - 1;
}

void MyLookAndFeel::drawRotarySlider (Graphics& g, int x, int y, int width, int,
                                      float, float, float, Slider& slider)
{
    const auto cell = knobCellIndex (slider.getMinimum(), slider.getMaximum(), slider.getValue());

    g.drawImage (knobStrip, x, y, width, width, cell * width, 0, width, width, false);
}

} // namespace juce
