#include "ui/MyLookAndFeel.h"

#include "ui/InterfaceSettings.h"
#include "ui/PictureScaling.h"

namespace juce
{

namespace
{
    // The keys have no other size than the compact one but in the large layout.
    int keyScale()
    {
        return interfaceScale == 1 ? 1 : 0;
    }

    // What makes the large layout's strip from one at its stored size, for the compact layout only.
    std::function<Image()> largeStripFrom (const Image& fullSizeStrip)
    {
        if (interfaceScale != 0)
            return {};

        return [fullSizeStrip] { return scalePictureForInterface (fullSizeStrip, knobStripDivisors, 1); };
    }
}

MyLookAndFeel::MyLookAndFeel()
    : knobStrip (PreparedPictures::knobStrip, interfaceScale),
      raisedKey (PreparedPictures::raisedKey, keyScale()),
      pressedKey (PreparedPictures::pressedKey, keyScale())
{
}

MyLookAndFeel::MyLookAndFeel (const Image& fullSizeStrip)
    : knobStrip (scalePictureForInterface (fullSizeStrip, knobStripDivisors, interfaceScale), largeStripFrom (fullSizeStrip)),
      raisedKey (PreparedPictures::raisedKey, keyScale()),
      pressedKey (PreparedPictures::pressedKey, keyScale())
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

    knobStrip.draw (g, { x, y, width, width }, { cell * width, 0, width, width });
}

void MyLookAndFeel::drawImageButton (Graphics& g, Image* image, int imageX, int imageY, int imageW, int imageH,
                                     const Colour& overlayColour, float imageOpacity, ImageButton& button)
{
    // Fitted into the same place, the large size lands on the screen's pixels one to one at 2x.
    for (auto* key : { &raisedKey, &pressedKey })
    {
        if (image != nullptr && *image == key->getImage())
        {
            auto picture = key->forPaint (g);
            LookAndFeel_V4::drawImageButton (g, &picture, imageX, imageY, imageW, imageH, overlayColour, imageOpacity, button);
            return;
        }
    }

    LookAndFeel_V4::drawImageButton (g, image, imageX, imageY, imageW, imageH, overlayColour, imageOpacity, button);
}

} // namespace juce
