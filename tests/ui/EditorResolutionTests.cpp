// The editor painted at the physical scale of a 1.5× or 2× screen (a display's scale, a host's scale
// factor, any transform) draws its panel, keys and knobs from the large layout's pictures and its
// text at that resolution; at 1× it is what it always was, pixel for pixel.

#include "ui/VelloriaAudioProcessorEditor.h"

#include "support/AudioTestFiles.h"
#include "support/HeapInUse.h"
#include "support/TemporaryFolder.h"
#include "ui/PreparedPicture.h"
#include "ui/Sharpness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
    constexpr double sampleRate = 44100.0;

    template <typename Child>
    std::vector<Child*> childrenOfType (juce::Component& parent)
    {
        std::vector<Child*> found;

        for (auto* child : parent.getChildren())
            if (auto* typed = dynamic_cast<Child*> (child))
                found.push_back (typed);

        return found;
    }

    juce::MouseEvent mouseEventOn (juce::Component& target, juce::ModifierKeys modifiers)
    {
        const auto centre = target.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();

        return { juce::Desktop::getInstance().getMainMouseSource(), centre, modifiers,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &target, &target, now, centre, now, 1, false };
    }

    // An editor as a user sees it, in one of two scenes: just opened (the prompt, the knobs' first
    // values) or in use (a sample loaded and playing, the knobs turned, a key lit, another under
    // the pointer, and the release knob held, with its value bubble).
    class EditorScene
    {
    public:
        explicit EditorScene (bool inUse)
        {
            if (! inUse)
                return;

            const auto file = folder.getChildFile ("take one.wav");
            EXPECT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 3.0 }, 44100, sampleRate, 0.6f), sampleRate));
            EXPECT_TRUE (processor.loadFile (file.getFullPathName()));
            processor.sampleCount = 14700;

            const double values[] { -9.0, 12.5, 0.37, 1.6, 0.2, 6.0 };
            const auto knobs = childrenOfType<juce::Slider> (editor);

            for (size_t i = 0; i < knobs.size(); ++i)
                knobs[i]->setValue (values[i], juce::dontSendNotification);

            const auto keys = childrenOfType<juce::ImageButton> (editor);
            keys[1]->setToggleState (true, juce::dontSendNotification);
            keys[2]->setState (juce::Button::buttonOver);

            heldKnob = knobs[5];
            heldKnob->mouseDown (mouseEventOn (*heldKnob, juce::ModifierKeys::leftButtonModifier));
        }

        ~EditorScene()
        {
            if (heldKnob != nullptr)
                heldKnob->mouseUp (mouseEventOn (*heldKnob, {}));
        }

        juce::Image snapshot (float scale)
        {
            return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
        }

        TemporaryFolder folder;
        VellotriaAudioProcessor processor;
        VelloriaAudioProcessorEditor editor { processor };
        juce::Slider* heldKnob = nullptr;
    };

    juce::File expectedPicture (const juce::String& name)
    {
        return juce::File (VELLORIA_EXPECTED_PICTURES).getChildFile (name + ".png");
    }

    // With VELLORIA_WRITE_EXPECTED_PICTURES set to a folder, the pictures the tests compare with
    // are written there as they paint now.
    void writeIfAsked (const juce::Image& picture, const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("VELLORIA_WRITE_EXPECTED_PICTURES", {});

        if (folder.isEmpty())
            return;

        const auto file = juce::File (folder).getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out))
            << "cannot write " << file.getFullPathName();
    }

    struct PixelDifference
    {
        int count = 0;
        juce::Point<int> first;
    };

    PixelDifference differingPixels (const juce::Image& a, const juce::Image& b)
    {
        PixelDifference difference;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                {
                    if (difference.count++ == 0)
                        difference.first = { x, y };
                }
            }
        }

        return difference;
    }
}

// The pictures in tests/ui/expected were painted by the editor before it knew of physical scales.
TEST (EditorResolution, AtOneToOneNothingChangesByAPixel)
{
    for (const auto inUse : { false, true })
    {
        const auto name = juce::String (inUse ? "editor-in-use" : "editor-opened") + "-1x";
        SCOPED_TRACE (name);
        EditorScene scene (inUse);
        const auto painted = scene.snapshot (1.0f);
        writeIfAsked (painted, name);

        const auto expected = juce::ImageFileFormat::loadFrom (expectedPicture (name));
        ASSERT_TRUE (expected.isValid()) << expectedPicture (name).getFullPathName();
        ASSERT_EQ (painted.getBounds(), expected.getBounds());

        const auto difference = differingPixels (painted.convertedToFormat (juce::Image::ARGB), expected.convertedToFormat (juce::Image::ARGB));
        EXPECT_EQ (difference.count, 0) << "first at " << difference.first.toString();
    }
}

namespace
{
    const juce::Colour windowColour (0xff323e44);
    const juce::Colour hoverTint (0x3296b4ff);

    // One layout's pictures of the dark panel, straight from what the build prepared.
    struct LayoutPictures
    {
        explicit LayoutPictures (int scale)
            : panel (inflatePreparedPicture (PreparedPictures::darkPanel[scale])),
              raisedKey (inflatePreparedPicture (PreparedPictures::raisedKey[scale])),
              pressedKey (inflatePreparedPicture (PreparedPictures::pressedKey[scale])),
              strip (inflatePreparedPicture (PreparedPictures::knobStrip[scale])),
              ratio (scale + 1)
        {
        }

        juce::Image panel, raisedKey, pressedKey, strip;
        int ratio; // picture pixels per logical pixel of the compact layout
    };

    // What the knobs and keys show: a strip cell for each knob, and each key's state.
    struct Controls
    {
        std::array<double, 6> knobValues;
        std::array<int, 6> cells;
        std::array<bool, 4> lit, hovered;
    };

    void PrintTo (const Controls& c, std::ostream* os)
    {
        *os << "cells";

        for (auto cell : c.cells)
            *os << " " << cell;
    }

    const Controls controlTable[] {
        // pitch −24 … 24, gain −18 … 18, attack 0 … 1, decay 0.01 … 2, sustain 0 … 1, release 0 … 8
        { { -24.0, 18.0, 0.5, 0.01, 1.0, 0.5 }, { 0, 126, 63, 0, 126, 8 }, { false, true, false, true }, { false, false, false, false } },
        { { 0.0, -18.0, 1.0, 2.0, 0.0, 5.0 }, { 63, 0, 126, 126, 0, 79 }, { true, false, true, false }, { false, true, false, false } },
        { { 12.0, -9.0, 0.25, 1.0, 0.75, 2.0 }, { 95, 32, 32, 63, 95, 32 }, { false, false, false, true }, { true, false, true, true } },
    };

    void setControls (VelloriaAudioProcessorEditor& editor, const Controls& controls)
    {
        const auto knobs = childrenOfType<juce::Slider> (editor);
        const auto keys = childrenOfType<juce::ImageButton> (editor);
        ASSERT_EQ (knobs.size(), controls.knobValues.size());
        ASSERT_EQ (keys.size(), controls.lit.size());

        for (size_t i = 0; i < knobs.size(); ++i)
            knobs[i]->setValue (controls.knobValues[i], juce::dontSendNotification);

        for (size_t i = 0; i < keys.size(); ++i)
        {
            keys[i]->setToggleState (controls.lit[i], juce::dontSendNotification);
            keys[i]->setState (controls.hovered[i] ? juce::Button::buttonOver : juce::Button::buttonNormal);
        }
    }

    // The editor, all but its waveform view, as the layout's pictures laid over one another at the
    // given physical scale show it: the window's colour, the panel, each knob's strip cell, then the
    // keys over them, each lit, raised or raised under the pointer's tint. Each picture is drawn at
    // its own size into a picture of the layout's size, so at a scale of its ratio nothing is
    // resampled.
    juce::Image layoutDrawn (const LayoutPictures& pictures, const Controls& controls,
                             juce::Component& editor, float scale)
    {
        // A whole number of pixels across, as a snapshot is.
        const auto side = juce::roundToInt (512.0f * scale);
        const auto scaleAcross = (float) side / 512.0f;
        juce::Image image (juce::Image::ARGB, side, side, true);
        juce::Graphics g (image);

        if (side != 512 * pictures.ratio)
            g.addTransform (juce::AffineTransform::scale (scaleAcross / (float) pictures.ratio));

        g.fillAll (windowColour);
        g.drawImageAt (pictures.panel, 0, 0);

        const auto r = pictures.ratio;
        const auto cellSide = 64 * r;
        const auto knobs = childrenOfType<juce::Slider> (editor);
        const auto keys = childrenOfType<juce::ImageButton> (editor);

        for (size_t i = 0; i < knobs.size(); ++i)
        {
            const auto at = knobs[i]->getPosition() * r;
            g.drawImage (pictures.strip, at.x, at.y, cellSide, cellSide, controls.cells[i] * cellSide, 0, cellSide, cellSide);
        }

        for (size_t i = 0; i < keys.size(); ++i)
        {
            const auto at = keys[i]->getPosition() * r;
            const auto& key = controls.lit[i] ? pictures.pressedKey : pictures.raisedKey;
            g.setOpacity (1.0f);
            g.drawImageAt (key, at.x, at.y);

            if (controls.hovered[i] && ! controls.lit[i])
            {
                g.setColour (hoverTint);
                g.drawImageAt (key, at.x, at.y, true);
            }
        }

        return image;
    }

    struct Comparison
    {
        int differing = 0, largest = 0;
        double meanDifference = 0.0;
        juce::Point<int> largestAt;
    };

    // Pixels that differ by more than tolerance in any channel, outside the area left out (the
    // waveform view, in the picture's pixels).
    Comparison compare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> leftOut, int tolerance)
    {
        Comparison c;
        juce::int64 sum = 0, count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                if (leftOut.contains (x, y))
                    continue;

                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const auto difference = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                                    std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()));
                sum += difference;
                ++count;

                if (difference > tolerance)
                    ++c.differing;

                if (difference > c.largest)
                {
                    c.largest = difference;
                    c.largestAt = { x, y };
                }
            }
        }

        c.meanDifference = count > 0 ? (double) sum / (double) count : 0.0;
        return c;
    }

    std::ostream& operator<< (std::ostream& os, const Comparison& c)
    {
        return os << c.differing << " pixels differ, the most by " << c.largest << " at " << c.largestAt.toString()
                  << ", on average by " << c.meanDifference;
    }

    // Text and lines drawn in white are nearly white at their centre.
    int countWhite (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200)
                    ++count;

        return count;
    }

    juce::Rectangle<int> viewIn (VelloriaAudioProcessorEditor& editor, float scale)
    {
        const auto view = childrenOfType<WaveThumbnail> (editor).front()->getBounds();
        return (view.toFloat() * scale).getSmallestIntegerContainer().expanded (1);
    }

    class EditorAtScale : public testing::TestWithParam<Controls> {};
}

// At 2× every pixel of the panel, the keys and the knobs is the large layout's own, one to one.
TEST_P (EditorAtScale, AtTwiceTheLargePicturesLandOneToOne)
{
    const auto& controls = GetParam();
    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);
    setControls (editor, controls);

    const auto painted = editor.createComponentSnapshot (editor.getLocalBounds(), true, 2.0f);
    const auto expected = layoutDrawn (LayoutPictures (1), controls, editor, 2.0f);

    EXPECT_EQ (compare (painted, expected, viewIn (editor, 2.0f), 0).differing, 0) << compare (painted, expected, viewIn (editor, 2.0f), 0);
}

INSTANTIATE_TEST_SUITE_P (KnobValuesAndKeys, EditorAtScale, testing::ValuesIn (controlTable));

// Below 1.5 the compact pictures are stretched as they always were; from 1.5 on the large ones are
// drawn into the same places, shrunk where the scale is below 2.
TEST (EditorResolution, TheLargePicturesFromAPhysicalScaleOfOneAndAHalfOn)
{
    const auto& controls = controlTable[2];
    const LayoutPictures compact (0), large (1);

    for (const auto scale : { 1.25f, 1.49f, 1.5f, 1.75f, 3.0f })
    {
        SCOPED_TRACE (testing::Message() << "scale " << scale);
        VellotriaAudioProcessor processor;
        VelloriaAudioProcessorEditor editor (processor);
        setControls (editor, controls);

        const auto painted = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
        const auto view = viewIn (editor, scale);
        const auto fromLarge = compare (painted, layoutDrawn (large, controls, editor, scale), view, 2);
        const auto fromCompact = compare (painted, layoutDrawn (compact, controls, editor, scale), view, 2);
        const auto& chosen = scale >= 1.5f ? fromLarge : fromCompact;
        const auto& other = scale >= 1.5f ? fromCompact : fromLarge;

        // Where the framework's resampler meets a picture's edge the two ways of drawing differ a little.
        // Where the framework's resampler meets a picture's edge the two ways of drawing may differ
        // by a level or two.
        EXPECT_EQ (chosen.differing, 0) << chosen;
        EXPECT_GT (other.meanDifference, 1.0) << other;
    }
}

// A host's scale factor (AudioProcessorEditor::setScaleFactor, which the framework's VST3 and LV2
// wrappers call) transforms the editor inside its window: the paint still meets the screen at 2x.
TEST (EditorResolution, AHostsScaleFactorDrawsTheLargePicturesToo)
{
    const auto& controls = controlTable[1];
    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);
    setControls (editor, controls);

    juce::Component window;
    window.setSize (1024, 1024);
    window.addAndMakeVisible (editor);
    editor.setScaleFactor (2.0f);
    ASSERT_EQ (editor.getBoundsInParent(), juce::Rectangle<int> (1024, 1024));

    const auto painted = window.createComponentSnapshot (window.getLocalBounds());
    const auto expected = layoutDrawn (LayoutPictures (1), controls, editor, 2.0f);

    EXPECT_EQ (compare (painted, expected, viewIn (editor, 2.0f), 0).differing, 0) << compare (painted, expected, viewIn (editor, 2.0f), 0);
    window.removeChildComponent (&editor);
}

// An editor that is never painted at 1.5 or more never makes the large pictures; the first paint
// that needs them makes them, a second editor shares them, and they go with the last editor.
TEST (EditorResolution, TheLargePicturesAreMadeWhenFirstNeededSharedAndReleasedWithTheEditors)
{
    // The panel at 1024 x 1024, the strip of 127 cells of 128 x 256 and two keys of 128 x 128.
    constexpr double largeBytes = 4.0 * (1024 * 1024 + 127 * 128 * 256 + 2 * 128 * 128);
    constexpr double megabyte = 1024.0 * 1024.0;
    VellotriaAudioProcessor processor;

    const auto paintAt = [] (juce::Component& editor, float scale)
    {
        juce::Image window (juce::Image::RGB, juce::roundToInt (512 * scale), juce::roundToInt (512 * scale), false);
        juce::Graphics g (window);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, false);
    };

    const auto grownSince = [] (std::size_t before) { return (double) heapBytesInUse() - (double) before; };

    auto first = std::make_unique<VelloriaAudioProcessorEditor> (processor);
    paintAt (*first, 1.0f);
    const auto withOneEditor = heapBytesInUse();

    paintAt (*first, 1.25f);
    EXPECT_LT (grownSince (withOneEditor), megabyte) << "paints below 1.5 made something large";

    paintAt (*first, 2.0f);
    EXPECT_GT (grownSince (withOneEditor), largeBytes - megabyte);
    EXPECT_LT (grownSince (withOneEditor), largeBytes + megabyte);

    const auto withLargePictures = heapBytesInUse();
    auto second = std::make_unique<VelloriaAudioProcessorEditor> (processor);
    paintAt (*second, 2.0f);
    EXPECT_LT (grownSince (withLargePictures), megabyte) << "the second editor made its own large pictures";

    first.reset();
    EXPECT_GT (grownSince (withOneEditor), largeBytes - megabyte) << "the open editor's large pictures went";

    second.reset();
    EXPECT_LT (grownSince (withOneEditor), megabyte) << "the large pictures stayed after the editors";
}

// The measure: the 2x editor just opened is as sharp as its large pictures make it, far
// sharper than the 1x one stretched (which it was before: 12.5).
TEST (EditorResolution, AtTwiceTheEditorIsFarSharperThanStretched)
{
    EditorScene scene (false);
    const auto atTwice = sharpness (scene.snapshot (2.0f));
    const auto stretched = sharpness (stretchedTwice (scene.snapshot (1.0f)));

    RecordProperty ("sharpnessAtTwice", juce::String (atTwice, 1).toStdString());
    RecordProperty ("sharpnessStretched", juce::String (stretched, 1).toStdString());
    std::cout << "sharpness at 2x " << atTwice << ", the 1x editor stretched " << stretched << "\n";
    EXPECT_GT (atTwice, 2.0 * stretched);
}

// The file's name and a knob's value bubble are text drawn at the screen's resolution at 2x, at
// the size they have at 1x (four times the ink, in the same place), far sharper than the 1x text
// stretched.
TEST (EditorResolution, TextIsDrawnAtThePhysicalResolution)
{
    EditorScene scene (true);
    const auto view = childrenOfType<WaveThumbnail> (scene.editor).front()->getBounds();
    const auto bubbles = childrenOfType<juce::BubbleComponent> (scene.editor);
    ASSERT_EQ (bubbles.size(), 1u) << "no value bubble over the held knob";

    const auto atOne = scene.snapshot (1.0f);
    const auto atTwice = scene.snapshot (2.0f);
    const auto stretched = stretchedTwice (atOne);

    const struct { const char* what; juce::Rectangle<int> area; } texts[] {
        { "the file's name", { view.getCentreX(), view.getY() + 6, view.getWidth() / 2 - 6, 24 } },
        { "the value bubble", bubbles.front()->getBounds() },
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.what);
        const auto area = text.area * 2;
        const auto sharp = sharpness (atTwice, area);
        const auto blurred = sharpness (stretched, area);

        const auto inkAtOne = countWhite (atOne, text.area), inkAtTwice = countWhite (atTwice, area);

        EXPECT_GT (sharp, 1.5 * blurred) << "sharpness " << sharp << " against " << blurred << " stretched";
        EXPECT_GT (inkAtOne, 20);
        EXPECT_NEAR (inkAtTwice, 4 * inkAtOne, inkAtOne) << "white pixels at 2x and 1x";
    }
}
