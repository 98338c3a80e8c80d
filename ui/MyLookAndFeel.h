#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/TwoSizePicture.h"

namespace juce
{

// The framework's dark look, except that a rotary slider is drawn as one cell of a strip of
// pre-rendered knob pictures, chosen linearly from the slider's value, and that it holds the
// panel's two key pictures. A knob must be exactly as wide as one prepared cell: 64 pixels at
// interfaceScale 0, 128 at 1. Knobs and keys painted at a physical scale of 1.5 or more in the
// compact layout take the large layout's pictures, in the same places (TwoSizePicture).
//
// Message thread only.
class MyLookAndFeel : public LookAndFeel_V4
{
public:
    // Takes the knob strip and the keys scaled at build time for the interfaceScale in force now;
    // the first look-and-feel of the process inflates them, later ones share them through the
    // image cache.
    MyLookAndFeel();

    // Prepares the given strip, at its stored size (127 cells side by side, each cell's picture
    // four times the compact knob's size), for the interfaceScale in force now.
    explicit MyLookAndFeel (const Image& fullSizeStrip);

    ~MyLookAndFeel() override;

    void drawRotarySlider (Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           Slider& slider) override;

    // An image button showing one of the keys' pictures draws it from the size the paint needs.
    void drawImageButton (Graphics& g, Image* image, int imageX, int imageY, int imageW, int imageH,
                          const Colour& overlayColour, float imageOpacity, ImageButton& button) override;

    // The strip cell (0 to 126) a value shows: minimum → 0, maximum → 126, exact halves upwards.
    // An empty range shows the first cell.
    static int knobCellIndex (double minimum, double maximum, double value);

    const Image& getKnobStrip() const noexcept { return knobStrip.getImage(); }

    // The grey key, raised, and the lit blue one, pressed: compact at every interfaceScale but 1.
    const Image& getRaisedKey() const noexcept { return raisedKey.getImage(); }
    const Image& getPressedKey() const noexcept { return pressedKey.getImage(); }

private:
    TwoSizePicture knobStrip, raisedKey, pressedKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLookAndFeel)
};

} // namespace juce
