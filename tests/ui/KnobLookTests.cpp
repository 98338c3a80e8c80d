#include "ui/MyLookAndFeel.h"

#include "ui/DifferingRows.h"
#include "ui/PictureScaling.h"
#include "ui/PreparedPicture.h"
#include "ui/ScopedInterfaceSettings.h"

#include <gtest/gtest.h>

#include <BinaryData.h>

#include <cmath>
#include <memory>

namespace
{
    constexpr int numCells = 127;

    // A strip shaped like the embedded one (127 cells side by side, each a light square above a
    // dark square) with every light square in its own colour, so a painted knob tells which cell
    // it came from, and a blue dark half that shows if the drawing reaches below the top square.
    juce::Image makeNumberedStrip()
    {
        juce::Image strip (juce::Image::ARGB, numCells * 256, 512, true);
        juce::Graphics g (strip);

        for (int cell = 0; cell < numCells; ++cell)
        {
            g.setColour (juce::Colour ((juce::uint8) (2 * cell), (juce::uint8) (255 - 2 * cell), 40));
            g.fillRect (cell * 256, 0, 256, 256);
        }

        g.setColour (juce::Colours::blue);
        g.fillRect (0, 256, numCells * 256, 256);
        return strip;
    }

    int cellShownBy (juce::Colour painted)
    {
        return juce::roundToInt (painted.getRed() / 2.0);
    }

    bool nearlyEqual (juce::Colour a, juce::Colour b, int tolerance = 2)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance
            && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }

    // Paints one knob through the look-and-feel into a transparent image of the area's size.
    juce::Image paintKnob (juce::MyLookAndFeel& lookAndFeel, juce::Slider& slider, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, width, height, 0.5f, -2.0f, 2.0f, slider);
        return image;
    }

    // Every pixel of the knob's square, away from the one-pixel seams that scaling blends with the
    // neighbouring cells, equals the same pixel of the given cell of the prepared strip.
    void expectSquareIsCell (const juce::Image& painted, const juce::Image& strip, int side, int cell)
    {
        int mismatches = 0;

        for (int y = 1; y < side - 1; ++y)
            for (int x = 1; x < side - 1; ++x)
                if (! nearlyEqual (painted.getPixelAt (x, y), strip.getPixelAt (cell * side + x, y)))
                    ++mismatches;

        EXPECT_EQ (mismatches, 0) << "pixels of the painted knob that differ from cell " << cell;
    }

    struct FrameCase
    {
        double minimum, maximum, value;
        int expectedCell;
    };

    void PrintTo (const FrameCase& c, std::ostream* os)
    {
        *os << c.value << " in " << c.minimum << " to " << c.maximum;
    }

    // One compact look-and-feel for the whole table: preparing the strip is the slow part.
    class KnobFrames : public testing::TestWithParam<FrameCase>
    {
    public:
        static void SetUpTestSuite()
        {
            const ScopedInterfaceSettings settings (0, 0);
            lookAndFeel = std::make_unique<juce::MyLookAndFeel> (makeNumberedStrip());
        }

        static void TearDownTestSuite() { lookAndFeel.reset(); }

    protected:
        static inline std::unique_ptr<juce::MyLookAndFeel> lookAndFeel;
    };
}

TEST_P (KnobFrames, PaintsTheCellForTheValueFromThePreparedStrip)
{
    const auto& c = GetParam();

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    juce::NormalisableRange<double> range;
    range.start = c.minimum;
    range.end = c.maximum;
    slider.setNormalisableRange (range);
    slider.setValue (c.value, juce::dontSendNotification);

    const auto painted = paintKnob (*lookAndFeel, slider, 64, 64);

    EXPECT_EQ (cellShownBy (painted.getPixelAt (32, 32)), c.expectedCell);
    expectSquareIsCell (painted, lookAndFeel->getKnobStrip(), 64, c.expectedCell);
}

INSTANTIATE_TEST_SUITE_P (ValuesAcrossRanges, KnobFrames, testing::Values (
    FrameCase { 0.0, 1.0, 0.0, 0 },          // minimum
    FrameCase { 0.0, 1.0, 1.0, 126 },        // maximum
    FrameCase { 0.0, 1.0, 0.5, 63 },         // middle
    FrameCase { 0.0, 126.0, 0.5, 1 },        // an exact half goes to the higher cell
    FrameCase { -24.0, 24.0, 0.0, 63 },      // symmetric range, pointer straight up
    FrameCase { -24.0, 24.0, -24.0, 0 },
    FrameCase { 0.01, 2.0, 1.0, 63 },        // decay at its initial value
    FrameCase { 0.0, 8.0, 0.5, 8 },          // release at its initial value
    FrameCase { 0.0, 8.0, 5.0, 79 },
    FrameCase { 0.3, 0.3, 0.3, 0 }));        // empty range: the first cell, no division by zero

TEST (KnobLook, AreaHeightAnglesAndSkewDoNotChangeTheDrawing)
{
    const ScopedInterfaceSettings settings (0, 0);
    juce::MyLookAndFeel lookAndFeel (makeNumberedStrip());

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (-24.0, 24.0, 0.1);
    slider.setValue (0.0, juce::dontSendNotification);
    slider.setSkewFactor (0.3);
    slider.setRotaryParameters (0.5f, 1.5f, true);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setSize (64, 80);

    const auto painted = slider.createComponentSnapshot (slider.getLocalBounds());
    slider.setLookAndFeel (nullptr);

    EXPECT_EQ (cellShownBy (painted.getPixelAt (32, 32)), 63);
    expectSquareIsCell (painted, lookAndFeel.getKnobStrip(), 64, 63);

    for (int y = 64; y < 80; ++y)
        for (int x = 0; x < 64; x += 7)
            ASSERT_EQ (painted.getPixelAt (x, y).getAlpha(), 0) << "painted below the square at " << x << ", " << y;
}

TEST (KnobLook, LargeScaleDrawsTheDoubleSizedCells)
{
    const ScopedInterfaceSettings settings (1, 0);
    juce::MyLookAndFeel lookAndFeel (makeNumberedStrip());

    EXPECT_EQ (lookAndFeel.getKnobStrip().getWidth(), 16256);
    EXPECT_EQ (lookAndFeel.getKnobStrip().getHeight(), 256);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0, 0.01);
    slider.setValue (1.0, juce::dontSendNotification);

    const auto painted = paintKnob (lookAndFeel, slider, 128, 128);

    EXPECT_EQ (cellShownBy (painted.getPixelAt (64, 64)), 126);
    expectSquareIsCell (painted, lookAndFeel.getKnobStrip(), 128, 126);
}

// Painted at 2x, a compact knob shows its cell of the large layout's strip, one to one.
TEST (KnobLook, AtTwiceACompactKnobShowsItsCellOfTheLargeStrip)
{
    const ScopedInterfaceSettings settings (0, 0);
    const auto numbered = makeNumberedStrip();
    juce::MyLookAndFeel lookAndFeel (numbered);
    const auto largeStrip = scalePictureForInterface (numbered, knobStripDivisors, 1);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 8.0, 0.01);
    slider.setValue (5.0, juce::dontSendNotification);

    juce::Image painted (juce::Image::ARGB, 128, 128, true);
    {
        juce::Graphics g (painted);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        lookAndFeel.drawRotarySlider (g, 0, 0, 64, 64, 0.5f, -2.0f, 2.0f, slider);
    }

    EXPECT_EQ (cellShownBy (painted.getPixelAt (64, 64)), 79);
    expectSquareIsCell (painted, largeStrip, 128, 79);
}

TEST (KnobLook, OtherScalesPrepareNoStripAndDrawNothing)
{
    const ScopedInterfaceSettings settings (2, 0);
    juce::MyLookAndFeel lookAndFeel (makeNumberedStrip());

    EXPECT_FALSE (lookAndFeel.getKnobStrip().isValid());

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    const auto painted = paintKnob (lookAndFeel, slider, 64, 64);

    EXPECT_EQ (painted.getPixelAt (32, 32).getAlpha(), 0);
}

TEST (KnobLook, EmbeddedStripIsPreparedAtAQuarterAndAHalf)
{
    const auto stored = juce::ImageCache::getFromMemory (BinaryData::newPotSheet_png, BinaryData::newPotSheet_pngSize);
    ASSERT_TRUE (stored.isValid());

    for (const auto scale : { 0, 1 })
    {
        const ScopedInterfaceSettings settings (scale, 0);
        const juce::MyLookAndFeel lookAndFeel;
        const auto divisor = scale == 0 ? 4 : 2;

        EXPECT_EQ (lookAndFeel.getKnobStrip().getWidth(), stored.getWidth() / divisor) << "scale " << scale;
        EXPECT_EQ (lookAndFeel.getKnobStrip().getHeight(), stored.getHeight() / divisor) << "scale " << scale;

        // The strip is scaled at build time; it must be exactly what scaling the stored strip
        // now gives.
        const juce::MyLookAndFeel scaledNow (stored);
        EXPECT_EQ (differingRows (lookAndFeel.getKnobStrip(), scaledNow.getKnobStrip()), 0) << "scale " << scale;
    }
}

// The keys come prepared at build time too: exactly the stored pictures scaled now, for both
// layouts, and in the look-and-feel at the size of the interfaceScale in force (the compact one
// for any other than 1).
TEST (KnobLook, TheKeysArePreparedAtAQuarterAndAHalf)
{
    const struct
    {
        const char* name;
        const PreparedPictures::Picture (&prepared)[2];
        const char* png;
        int pngSize;
        const juce::Image& (juce::MyLookAndFeel::*inLookAndFeel)() const noexcept;
    } keys[] {
        { "raised", PreparedPictures::raisedKey, BinaryData::buttonUpOff_png, BinaryData::buttonUpOff_pngSize, &juce::MyLookAndFeel::getRaisedKey },
        { "pressed", PreparedPictures::pressedKey, BinaryData::buttonDownOnFX_png, BinaryData::buttonDownOnFX_pngSize, &juce::MyLookAndFeel::getPressedKey },
    };

    for (const auto& key : keys)
    {
        const auto stored = juce::ImageFileFormat::loadFrom (key.png, (size_t) key.pngSize);
        ASSERT_EQ (stored.getWidth(), 256) << key.name;

        for (const auto scale : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << key.name << " key, scale " << scale);
            const auto layout = scale == 1 ? 1 : 0;
            const auto scaledNow = scalePictureForInterface (stored, keyDivisors, layout);
            EXPECT_EQ (scaledNow.getWidth(), 64 << layout);
            EXPECT_EQ (differingRows (inflatePreparedPicture (key.prepared[layout]), scaledNow), 0);

            const ScopedInterfaceSettings settings (scale, 0);
            const juce::MyLookAndFeel lookAndFeel;
            EXPECT_EQ (differingRows ((lookAndFeel.*key.inLookAndFeel)(), scaledNow), 0);
        }
    }
}
