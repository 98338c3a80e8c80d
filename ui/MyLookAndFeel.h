#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

// The framework's dark look, except that a rotary slider is drawn as one cell of a strip of
// pre-rendered knob pictures, chosen linearly from the slider's value. A knob must be exactly as
// wide as one prepared cell: 64 pixels at interfaceScale 0, 128 at 1.
//
// Message thread only.
class MyLookAndFeel : public LookAndFeel_V4
{
public:
    // Takes the knob strip scaled at build time for the interfaceScale in force now; the first
    // look-and-feel of the process inflates it, later ones share it through the image cache.
    MyLookAndFeel();

    // Prepares the given strip, at its stored size (127 cells side by side, each cell's picture
    // four times the compact knob's size), for the interfaceScale in force now.
    explicit MyLookAndFeel (const Image& fullSizeStrip);

    ~MyLookAndFeel() override;

    void drawRotarySlider (Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           Slider& slider) override;

    // The strip cell (0 to 126) a value shows: minimum → 0, maximum → 126, exact halves upwards.
    // An empty range shows the first cell.
    static int knobCellIndex (double minimum, double maximum, double value);

    const Image& getKnobStrip() const noexcept { return knobStrip; }

private:
    Image knobStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLookAndFeel)
};

} // namespace juce
