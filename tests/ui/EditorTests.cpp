/*
 * Drives the plug-in's editor without a host: a test builds a processor, opens an editor on it,
 * finds the controls by stacking order and checks geometry, painted pixels, parameter values,
 * timer state or the process-wide look-and-feel. The layout tests run once for each pairing of
 * scale and theme, with the interface settings in force before the editor is built. What crosses
 * from editor to processor or back may travel through the message queue, so several tests run that
 * queue before they read a result. Where painting is checked, the expected pixels are rebuilt from
 * the stored pictures and compared within a few colour levels, or two pictures are compared byte
 * for byte. An editor refers to its processor, so processors are declared first and go last.
 */
#include "ui/VelloriaAudioProcessorEditor.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/StateBlocks.h"
#include "support/TemporaryFolder.h"
#include "ui/DifferingRows.h"
#include "ui/PictureScaling.h"
#include "ui/PreparedPicture.h"
#include "ui/RepaintRecorder.h"
#include "ui/ScopedInterfaceSettings.h"

#include <gtest/gtest.h>

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using Rect = juce::Rectangle<int>;

    constexpr int numKnobs = 6;
    constexpr int numButtons = 4;

    // In the knobs' stacking order, compared exactly, spaces included; the attack suffix is the
    // one without a space at its end.
    const char* const knobSuffixes[numKnobs] { " pitch ", " gain ", " attack", " decay ", " sustain ", " release " };

    // The children in stacking order, bottom first: six knobs, the waveform view, four buttons.
    struct Children
    {
        std::vector<juce::Slider*> knobs;
        WaveThumbnail* waveThumbnail = nullptr;
        std::vector<juce::ImageButton*> buttons;
    };

    // Sorts the editor's children by position and checks their types. The function returns a
    // value, so it cannot use the ASSERT macros, which return nothing: it records failures and
    // carries on. With a wrong number of children it hands back empty lists and a null view, so
    // callers must check before they index; with a child of the wrong type the entry stays null.
    Children childrenOf (juce::Component& editor)
    {
        Children children;
        const auto& all = editor.getChildren();

        // 6 knobs, 1 view and 4 buttons make 11. Checked before any indexing, since the casts
        // below rely on positions 0 to 10 being there.
        if (all.size() != numKnobs + 1 + numButtons)
        {
            ADD_FAILURE() << "the editor has " << all.size() << " children";
            return children;
        }

        for (int i = 0; i < numKnobs; ++i)
            children.knobs.push_back (dynamic_cast<juce::Slider*> (all[i]));

        // Index 6, right after knobs 0 to 5; the buttons follow at 7 to 10. A child added or
        // restacked in the editor shifts these positions.
        children.waveThumbnail = dynamic_cast<WaveThumbnail*> (all[numKnobs]);

        for (int i = 0; i < numButtons; ++i)
            children.buttons.push_back (dynamic_cast<juce::ImageButton*> (all[numKnobs + 1 + i]));

        for (int i = 0; i < numKnobs; ++i)
        {
            EXPECT_NE (children.knobs[(size_t) i], nullptr) << "child " << i;

            if (children.knobs[(size_t) i] != nullptr)
            {
                EXPECT_EQ (children.knobs[(size_t) i]->getTextValueSuffix(), juce::String (knobSuffixes[i])) << "knob " << i;
            }
        }

        EXPECT_NE (children.waveThumbnail, nullptr);

        for (auto* button : children.buttons)
            EXPECT_NE (button, nullptr);

        return children;
    }

    // The geometry expected for one scale and theme. Knobs and buttons are placed by their
    // distance from the bottom edge, so the same numbers serve when the editor is made taller; the
    // waveform view has fixed bounds from the top.
    struct LayoutCase
    {
        int scale, theme;
        int size;
        int firstKnobX, knobPitch, knobSize, knobOffsetFromBottom;
        // Listed one by one because the gaps are uneven: 44, 117, 189, 261 are 73, 72 and 72
        // apart, so no single pitch gives them.
        std::vector<int> buttonXs;
        int buttonOffsetFromBottom, keySize;
        Rect waveThumbnail;
        // Used for the test's name alone; the picture itself is chosen by theme.
        const char* panel;
        int panelSize;
    };

    // GoogleTest finds this by argument-dependent lookup and prints it when a case fails, in place
    // of the struct's raw bytes.
    void PrintTo (const LayoutCase& c, std::ostream* os)
    {
        *os << "scale " << c.scale << ", theme " << c.theme;
    }

    class EditorLayout : public testing::TestWithParam<LayoutCase> {};

    // Decodes both pictures on the first call and hands out references to the same two images
    // afterwards. Theme 0 is dark and any other value is light.
    const juce::Image& panelPicture (int theme)
    {
        static const auto dark = juce::ImageCache::getFromMemory (BinaryData::velloria_nopots_dark_png,
                                                                  BinaryData::velloria_nopots_dark_pngSize);
        static const auto light = juce::ImageCache::getFromMemory (BinaryData::velloria_nopots_light_png,
                                                                   BinaryData::velloria_nopots_light_pngSize);
        return theme == 0 ? dark : light;
    }

    // Takes the height apart from the case because tests resize the editor. In the compact layout
    // a knob's top is 512 - 168 = 344 at full size and 552 - 168 = 384 when the editor is 40
    // taller. Both lists in children must be filled, or the indexing reads past their ends.
    void expectChildBounds (const Children& children, const LayoutCase& c, int height, int buttonSize)
    {
        for (int i = 0; i < numKnobs; ++i)
            EXPECT_EQ (children.knobs[(size_t) i]->getBounds(),
                       Rect (c.firstKnobX + c.knobPitch * i, height - c.knobOffsetFromBottom, c.knobSize, c.knobSize))
                << "knob " << i;

        for (int i = 0; i < numButtons; ++i)
            EXPECT_EQ (children.buttons[(size_t) i]->getBounds(),
                       Rect (c.buttonXs[(size_t) i], height - c.buttonOffsetFromBottom, buttonSize, buttonSize))
                << "button " << i;

        EXPECT_EQ (children.waveThumbnail->getBounds(), c.waveThumbnail);
    }

    // Only the parameter values matter here, read as the processor reads them.
    float parameterValue (VellotriaAudioProcessor& processor, const char* id)
    {
        // The id must be one the processor has: an unknown one gives a null pointer here.
        return processor.apvts.getRawParameterValue (id)->load();
    }

    // Takes the value in the parameter's own units and converts it, since setValueNotifyingHost
    // expects 0 to 1.
    void setParameter (VellotriaAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Counts the changes the host is told of, by parameter index.
    class HostNotifications : public juce::AudioProcessorListener
    {
    public:
        // The map makes an entry of 0 at the first use of an index, so an index that was not
        // reported reads as 0 later.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::map<int, int> changes;
    };

    // Builds an event to hand straight to a component, with no real mouse involved. Position and
    // time are the same for the press and for now, so it reads as a click without a drag. The
    // event refers to the target, which has to outlive it.
    juce::MouseEvent mouseEventOn (juce::Component& target, juce::ModifierKeys modifiers, int numberOfClicks)
    {
        const auto centre = target.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();

        return { juce::Desktop::getInstance().getMainMouseSource(), centre, modifiers,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &target, &target, now, centre, now,
                 numberOfClicks, false };
    }
}

TEST_P (EditorLayout, SizeChildBoundsAndStackingFollowTheSettings)
{
    const auto& c = GetParam();
    // Declared before the editor so that the settings hold while it is built, and are released
    // after it is gone.
    const ScopedInterfaceSettings settings (c.scale, c.theme);
    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);

    EXPECT_EQ (editor.getWidth(), c.size);
    EXPECT_EQ (editor.getHeight(), c.size);

    const auto children = childrenOf (editor);
    // childrenOf returns empty lists when the count is wrong; stopping here keeps the bounds check
    // from indexing into them.
    ASSERT_FALSE (children.buttons.empty());

    expectChildBounds (children, c, c.size, c.keySize);

    for (auto* button : children.buttons)
    {
        // The key's picture is as wide as its button, so it needs no scaling to fill it.
        EXPECT_EQ (button->getNormalImage().getWidth(), c.keySize);
        EXPECT_TRUE (button->getClickingTogglesState());
    }

    // Hosts resize an editor as they attach it: the keys keep their pictures' size.
    editor.setSize (c.size, c.size + 40);
    // In the compact layout the buttons go from 512 - 215 = 297 down to 337, while the view stays
    // at 58.
    expectChildBounds (children, c, c.size + 40, c.keySize);
}

// The editor tells hosts it may not be resized, yet a host may still cut it smaller (the framework's
// LV2 host does, to 1 x 1, as it embeds the editor's window): once the message thread runs, it takes
// the panel's size back, laid out as before. A host that makes it larger keeps its size.
TEST_P (EditorLayout, ASizeThatCutsThePanelIsUndoneALargerOneKept)
{
    const auto& c = GetParam();
    const ScopedInterfaceSettings settings (c.scale, c.theme);
    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);

    // Collected once and used after all the resizes, so resizing has to move these controls and
    // not replace them.
    const auto children = childrenOf (editor);
    ASSERT_FALSE (children.buttons.empty());

    struct Resize
    {
        int width, height;
        bool kept;
    };

    // One side being short is enough to count as cut: the third case lacks a single column, the
    // fourth half the height. They run on one editor, so a cut that is not undone carries into
    // later bounds.
    const Resize resizes[] { { 1, 1, false }, { 10, 10, false }, { c.size - 1, c.size, false },
                             { c.size, c.size / 2, false }, { c.size + 100, c.size + 40, true } };

    for (const auto& resize : resizes)
    {
        SCOPED_TRACE (juce::String (resize.width) + " x " + juce::String (resize.height));
        editor.setSize (resize.width, resize.height);
        // The editor takes its size back from the message queue, so before this turn its bounds
        // are still the cut ones.
        MessagePump::runPending();

        // The expected rectangle starts at 0, 0, so the comparison also demands that resizing
        // leaves the editor's position alone.
        const auto expected = resize.kept ? Rect (resize.width, resize.height) : Rect (c.size, c.size);
        EXPECT_EQ (editor.getBounds(), expected);
        // Extra width moves nothing: at 612 x 552 the compact knobs still start at x 44, and the
        // greater height puts them at y 384.
        expectChildBounds (children, c, expected.getHeight(), c.keySize);
    }
}

// The framework's VST3 wrapper sizes the editor again once a host attaches it: the picture after
// another resized is the one after construction, keys in their slots.
TEST_P (EditorLayout, LooksTheSameAfterResizedRunsAgain)
{
    const auto& c = GetParam();
    const ScopedInterfaceSettings settings (c.scale, c.theme);
    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);

    const auto constructed = editor.createComponentSnapshot (editor.getLocalBounds());

    // Both rounds compare with the picture taken after construction, not with the previous round,
    // so a change that builds up from call to call is seen too.
    for (int round = 0; round < 2; ++round)
    {
        // Called directly, because setting the size it already has would not make the framework
        // call it.
        editor.resized();
        const auto resizedAgain = editor.createComponentSnapshot (editor.getLocalBounds());
        // Construction counts as number 1, so the first round reports 2.
        EXPECT_EQ (differingRows (constructed, resizedAgain), 0) << "after resized number " << round + 2;
    }
}

TEST_P (EditorLayout, PaintsThePanelPictureOfTheThemeOverTheWindowColour)
{
    const auto& c = GetParam();
    const ScopedInterfaceSettings settings (c.scale, c.theme);
    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);

    // Cleared to transparent, so an alpha of 255 below shows that paint filled that pixel itself.
    juce::Image painted (juce::Image::ARGB, c.size, c.size, true);
    {
        // paint is called on its own, which leaves the child components out of the picture. The
        // block ends the graphics context before the pixels are read.
        juce::Graphics g (painted);
        editor.paint (g);
    }

    const auto& stored = panelPicture (c.theme);
    ASSERT_EQ (stored.getWidth(), 1024);
    const auto panel = stored.rescaled (c.panelSize, c.panelSize);
    const juce::Colour windowColour (0xff323e44);
    int mismatches = 0;

    // Samples a grid instead of the whole picture: from 1 in steps of 13 there are 40 positions
    // across 512 pixels, so 1600 samples.
    for (int y = 1; y < c.size; y += 13)
    {
        for (int x = 1; x < c.size; x += 13)
        {
            // Where the panel picture is partly transparent the window colour shows through, so
            // the expected colour is the blend of the two.
            const auto expected = windowColour.overlaidWith (panel.getPixelAt (x, y));
            const auto actual = painted.getPixelAt (x, y);

            // Two levels per channel leave room for rounding in scaling and blending; alpha has to
            // match exactly.
            if (std::abs (expected.getRed() - actual.getRed()) > 2
                || std::abs (expected.getGreen() - actual.getGreen()) > 2
                || std::abs (expected.getBlue() - actual.getBlue()) > 2
                || actual.getAlpha() != 255)
                ++mismatches;
        }
    }

    EXPECT_EQ (mismatches, 0);
}

TEST_P (EditorLayout, ThePanelPreparedAtBuildTimeIsTheStoredOneScaledNow)
{
    const auto& c = GetParam();
    // The theme picks the array and the scale the entry in it, with the compact picture at 0 and
    // the large one at 1.
    const auto& prepared = (c.theme == 0 ? PreparedPictures::darkPanel : PreparedPictures::lightPanel)[c.scale];
    const auto scaledNow = scalePictureForInterface (panelPicture (c.theme), panelDivisors, c.scale);

    // Checked first because differingRows counts every row when the sizes differ, which would hide
    // the cause. The comparison that follows allows no tolerance and needs the same pixel format
    // as well.
    ASSERT_EQ (scaledNow.getWidth(), c.panelSize);
    EXPECT_EQ (differingRows (loadPreparedPicture (prepared), scaledNow), 0);
}

// The strip holds 127 cells, 0 to 126, and a knob shows its place in its range times 126, rounded.
// Pitch 0 in -24 to 24 is halfway, cell 63; decay 1.0 in 0.01 to 2 is 0.497 of the way, 62.7, so
// also 63; release 0.5 of 8 gives 7.9, so 8.
TEST_P (EditorLayout, KnobsShowTheStripCellsOfTheirInitialValues)
{
    const auto& c = GetParam();
    const ScopedInterfaceSettings settings (c.scale, c.theme);
    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);
    // Made while the settings are in force, as the loop below takes the strip's cells to be as
    // wide as this case's knobs.
    const juce::MyLookAndFeel lookAndFeel;
    const auto& strip = lookAndFeel.getKnobStrip();

    const auto painted = editor.createComponentSnapshot (editor.getLocalBounds());
    const auto panel = panelPicture (c.theme).rescaled (c.panelSize, c.panelSize);
    const juce::Colour windowColour (0xff323e44);

    // pitch, gain, attack, decay, sustain, release at 0, 0, 0, 1.0, 0.5 and 0.5.
    const int expectedCells[numKnobs] { 63, 63, 0, 63, 63, 8 };
    const auto side = c.knobSize;
    // In the compact layout the knobs start at 344 and the keys end at 297 + 64 = 361, covering 17
    // knob rows; the loop starts at row 64 / 3 = 21. In the large layout 32 rows are covered and
    // it starts at 42.
    const auto top = c.size - c.knobOffsetFromBottom;

    for (int i = 0; i < numKnobs; ++i)
    {
        const auto left = c.firstKnobX + c.knobPitch * i;
        int mismatches = 0;

        // Below the keys' squares, which cover the knobs' upper rows.
        for (int y = side / 3; y < side - 1; y += 2)
        {
            for (int x = 1; x < side - 1; x += 2)
            {
                // Same order as on screen: window colour, panel, then the knob's cell. Cell n
                // starts at column n times side of the strip.
                const auto expected = windowColour.overlaidWith (panel.getPixelAt (left + x, top + y))
                                                  .overlaidWith (strip.getPixelAt (expectedCells[i] * side + x, y));
                const auto actual = painted.getPixelAt (left + x, top + y);

                // One level wider than the panel test's tolerance, with one more blend to round.
                if (std::abs (expected.getRed() - actual.getRed()) > 3
                    || std::abs (expected.getGreen() - actual.getGreen()) > 3
                    || std::abs (expected.getBlue() - actual.getBlue()) > 3)
                    ++mismatches;
            }
        }

        EXPECT_EQ (mismatches, 0) << "knob " << i << " against cell " << expectedCells[i];
    }
}

// Both themes share their geometry. The large numbers are not simply doubled: the first knob goes
// from 44 to 89 and the button offset from 215 to 432, so a change to one layout does not follow
// from the other.
INSTANTIATE_TEST_SUITE_P (ScalesAndThemes, EditorLayout, testing::Values (
    LayoutCase { 0, 0, 512, 44, 72, 64, 168, { 44, 117, 189, 261 }, 215, 64, { 44, 58, 424, 248 }, "dark", 512 },
    LayoutCase { 0, 1, 512, 44, 72, 64, 168, { 44, 117, 189, 261 }, 215, 64, { 44, 58, 424, 248 }, "light", 512 },
    LayoutCase { 1, 0, 1024, 89, 144, 128, 336, { 89, 233, 378, 522 }, 432, 128, { 88, 116, 848, 496 }, "dark", 1024 },
    LayoutCase { 1, 1, 1024, 89, 144, 128, 336, { 89, 233, 378, 522 }, 432, 128, { 88, 116, 848, 496 }, "light", 1024 }),
    [] (const testing::TestParamInfo<LayoutCase>& layout)
    {
        // Gives names such as compact_dark. GoogleTest needs them unique and made of letters,
        // digits and underscores.
        return std::string (layout.param.scale == 0 ? "compact_" : "large_") + layout.param.panel;
    });

TEST (Editor, KnobsHaveTheirRangesValuesAndBubbleTexts)
{
    struct KnobCase { double minimum, maximum, interval, initial, doubleClick, bubbleValue; const char* bubble; };

    // In the order of the knobs, as the loop pairs them by index. The interval sets the decimals
    // of the text: 0.1 shows -12.0 and 0.01 shows 0.25.
    const KnobCase cases[numKnobs] {
        { -24.0, 24.0, 0.1,  0.0, 0.0, -12.0, "-12.0 pitch " },
        { -18.0, 18.0, 0.1,  0.0, 0.0, -12.0, "-12.0 gain " },
        {   0.0,  1.0, 0.01, 0.0, 0.0,  0.25, "0.25 attack" },
        {  0.01,  2.0, 0.01, 1.0, 1.0,   1.0, "1.00 decay " },
        {   0.0,  1.0, 0.01, 0.5, 0.5,   0.5, "0.50 sustain " },
        {   0.0,  8.0, 0.01, 0.5, 0.5,   0.5, "0.50 release " },
    };

    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);
    const auto children = childrenOf (editor);
    ASSERT_EQ (children.knobs.size(), (size_t) numKnobs);

    for (int i = 0; i < numKnobs; ++i)
    {
        SCOPED_TRACE (knobSuffixes[i]);
        const auto& c = cases[i];
        auto& knob = *children.knobs[(size_t) i];

        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_DOUBLE_EQ (knob.getMinimum(), c.minimum);
        EXPECT_DOUBLE_EQ (knob.getMaximum(), c.maximum);
        EXPECT_DOUBLE_EQ (knob.getInterval(), c.interval);
        // Read before any message has run, so the initial value must be in place when the
        // constructor returns.
        EXPECT_DOUBLE_EQ (knob.getValue(), c.initial);
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), c.doubleClick);
        EXPECT_EQ (knob.getTextFromValue (c.bubbleValue), juce::String (c.bubble));
    }
}

TEST (Editor, OpeningItWritesTheKnobsInitialValuesIntoTheParameters)
{
    struct Start { float attack, decay, sustain, release; };

    // The defaults, then values far from the knobs' own.
    for (const auto& start : { Start { 0.0f, 2.0f, 1.0f, 0.0f }, Start { 0.7f, 2.9f, 0.1f, 4.0f } })
    {
        VellotriaAudioProcessor processor;
        // Set before the listener is added, so these changes are not counted as the editor's.
        setParameter (processor, "ATTACK", start.attack);
        setParameter (processor, "DECAY", start.decay);
        setParameter (processor, "SUSTAIN", start.sustain);
        setParameter (processor, "RELEASE", start.release);

        HostNotifications host;
        processor.addListener (&host);

        {
            VelloriaAudioProcessorEditor editor (processor);

            // Polls while messages run, since the parameters may follow the knobs a little later.
            // Only attack is compared exactly; the others allow for rounding on the way through
            // the 0 to 1 range.
            EXPECT_TRUE (MessagePump::runUntil ([&]
            {
                return parameterValue (processor, "ATTACK") == 0.0f
                    && std::abs (parameterValue (processor, "DECAY") - 1.0f) < 1.0e-6f
                    && std::abs (parameterValue (processor, "SUSTAIN") - 0.5f) < 1.0e-6f
                    && std::abs (parameterValue (processor, "RELEASE") - 0.5f) < 1.0e-6f;
            }, 2000)) << "from attack " << start.attack;
        }

        // The listener is declared after the processor and destroyed before it, so it has to be
        // taken off first.
        processor.removeListener (&host);

        // In the first start ATTACK already stands at its knob's 0.0, so there is no change to
        // tell. DECAY, SUSTAIN and RELEASE differ from their knobs' values in both starts.
        for (const auto index : { 1, 2, 3 })
            EXPECT_GE (host.changes[index], 1) << "the host was not told of parameter " << index;
    }
}

TEST (Editor, BoundKnobsReachTheirParametersWithinTheParametersRange)
{
    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);
    const auto children = childrenOf (editor);
    ASSERT_EQ (children.knobs.size(), (size_t) numKnobs);

    auto& decay = *children.knobs[3];
    auto& release = *children.knobs[5];

    // The knob goes to 8 but the parameter stops at 5, which is the value awaited below. setValue
    // notifies asynchronously by default, so the parameters move once messages run.
    release.setValue (8.0);
    decay.setValue (3.0);
    EXPECT_DOUBLE_EQ (decay.getValue(), 2.0) << "the decay knob stops at 2.0";

    EXPECT_TRUE (MessagePump::runUntil ([&] { return parameterValue (processor, "RELEASE") == 5.0f; }, 2000))
        << "RELEASE is " << parameterValue (processor, "RELEASE");
    EXPECT_FLOAT_EQ (parameterValue (processor, "DECAY"), 2.0f);
}

TEST (Editor, DoubleClickOrAltClickReturnsAKnobToItsValue)
{
    struct Case { int knob; double awayValue, returnValue; const char* parameter; };

    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);
    const auto children = childrenOf (editor);
    ASSERT_EQ (children.knobs.size(), (size_t) numKnobs);
    // The condition is never met, so this runs messages for the whole time and lets what opening
    // the editor queued settle before the knobs are moved.
    MessagePump::runUntil ([] { return false; }, 50);

    for (const auto clicks : { 2, 1 })
    {
        // Pitch and gain carry no parameter name, so for them the knob's value alone is checked.
        for (const auto& c : { Case { 0, 7.0, 0.0, nullptr },
                               Case { 1, -5.0, 0.0, nullptr },
                               Case { 2, 0.6, 0.0, "ATTACK" },
                               Case { 3, 1.7, 1.0, "DECAY" },
                               Case { 4, 0.9, 0.5, "SUSTAIN" },
                               Case { 5, 3.0, 0.5, "RELEASE" } })
        {
            SCOPED_TRACE (testing::Message() << knobSuffixes[c.knob] << (clicks == 2 ? "double-click" : "alt-click"));
            auto& knob = *children.knobs[(size_t) c.knob];
            // Synchronous, so a bound parameter is already at the away value when the click comes,
            // and the check after it cannot pass on an old value.
            knob.setValue (c.awayValue, juce::sendNotificationSync);

            if (clicks == 2)
                knob.mouseDoubleClick (mouseEventOn (knob, juce::ModifierKeys::leftButtonModifier, 2));
            else
                knob.mouseDown (mouseEventOn (knob, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                                        | juce::ModifierKeys::altModifier), 1));

            EXPECT_DOUBLE_EQ (knob.getValue(), c.returnValue);

            if (c.parameter != nullptr)
            {
                // Read without running messages: the knob's return has to reach the parameter
                // within the mouse call itself.
                EXPECT_NEAR (parameterValue (processor, c.parameter), c.returnValue, 1.0e-6);
            }
        }
    }
}

TEST (Editor, InstallsItsLookAndFeelAndRepaintsEvery30MillisecondsOnceASampleIsLoaded)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 440.0 }, 4410, 44100.0, 0.5f), 44100.0));

    for (const auto loadedFirst : { false, true })
    {
        SCOPED_TRACE (loadedFirst ? "a sample loaded before the editor opens" : "nothing loaded");
        VellotriaAudioProcessor processor;

        if (loadedFirst)
        {
            ASSERT_TRUE (processor.loadFile (file.getFullPathName()));
        }

        {
            // createEditor hands over ownership. The inner block destroys the editor while the
            // processor still lives.
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            auto* velloriaEditor = dynamic_cast<VelloriaAudioProcessorEditor*> (editor.get());
            ASSERT_NE (velloriaEditor, nullptr);

            EXPECT_NE (dynamic_cast<juce::MyLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
            // With nothing loaded nothing on the panel moves by itself.
            EXPECT_EQ (velloriaEditor->isTimerRunning(), loadedFirst);
            // A stopped timer reports an interval of 0.
            EXPECT_EQ (velloriaEditor->getTimerInterval(), loadedFirst ? 30 : 0);
            EXPECT_FALSE (velloriaEditor->isResizable());
        }

        // The editor is gone by now, so the default must have stopped being its look-and-feel.
        EXPECT_EQ (dynamic_cast<juce::MyLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }
}

TEST (Editor, ASampleArrivingAnyWayStartsTheTimerAndAMissingOneIsShownWithoutIt)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 440.0 }, 4410, 44100.0, 0.5f), 44100.0));
    const auto text = folder.getChildFile ("notes.wav");
    // The name says WAV but the content is text, so a refusal has to come from reading the file.
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    // Loads the sample into a temporary processor and returns the state it saves, so the file must
    // still exist when this is called.
    const auto stateNaming = [] (const juce::File& sample)
    {
        VellotriaAudioProcessor saved;
        saved.loadFile (sample.getFullPathName());
        juce::MemoryBlock state;
        saved.getStateInformation (state);
        return state;
    };

    const auto fileState = stateNaming (file);
    const auto missing = folder.getChildFile ("gone.wav");
    // The order matters: the copy has to be there while its state is saved, and is deleted only
    // afterwards, so that the state then names a file that is gone.
    ASSERT_TRUE (file.copyFileTo (missing));
    const auto missingKeptState = stateNaming (missing);
    const auto missingState = StateBlocks::withoutKeptSound (missingKeptState);
    ASSERT_TRUE (missing.deleteFile());

    // The other thread is joined before returning, so the restore is complete but what it queued
    // for the message thread is not yet delivered. A restore that waited for the message thread
    // would hang here, as this thread is blocked in the join.
    const auto restoreOn = [] (VellotriaAudioProcessor& processor, const juce::MemoryBlock& state, bool otherThread)
    {
        const auto restore = [&] { processor.setStateInformation (state.getData(), (int) state.getSize()); };

        if (otherThread)
            std::thread (restore).join();
        else
            restore();
    };

    struct Case
    {
        const char* what;
        std::function<void (VellotriaAudioProcessor&, WaveThumbnail&)> act;
        // Kept apart because a missing file changes what the view shows without giving the timer
        // anything to animate.
        bool showsSomethingNew, animates;
    };

    for (const auto& c : { Case { "dropped on the view", [&] (auto&, auto& view) { view.filesDropped ({ file.getFullPathName() }, 0, 0); }, true, true },
                           Case { "loaded by the processor", [&] (auto& p, auto&) { p.loadFile (file.getFullPathName()); }, true, true },
                           Case { "restored on the message thread", [&] (auto& p, auto&) { restoreOn (p, fileState, false); }, true, true },
                           Case { "restored on another thread", [&] (auto& p, auto&) { restoreOn (p, fileState, true); }, true, true },
                           Case { "a state restored on another thread names a missing file", [&] (auto& p, auto&) { restoreOn (p, missingState, true); }, true, false },
                           Case { "a state restored on another thread plays the copy of a missing file", [&] (auto& p, auto&) { restoreOn (p, missingKeptState, true); }, true, true },
                           Case { "a refused file dropped", [&] (auto&, auto& view) { view.filesDropped ({ text.getFullPathName() }, 0, 0); }, false, false } })
    {
        SCOPED_TRACE (c.what);
        VellotriaAudioProcessor processor;
        VelloriaAudioProcessorEditor editor (processor);
        editor.setVisible (true);
        const auto children = childrenOf (editor);
        ASSERT_NE (children.waveThumbnail, nullptr);
        auto& view = *children.waveThumbnail;
        auto& recorder = RepaintRecorder::installOn (view);
        editor.createComponentSnapshot (editor.getLocalBounds());
        // With nothing loaded the timer stands still, so if it runs later, the act started it.
        ASSERT_FALSE (editor.isTimerRunning());

        c.act (processor, view);

        // What the processor has to tell arrives on the message thread's next turns, and the view
        // shows it then, not at some later timer tick.
        if (c.showsSomethingNew)
        {
            // Waits for a repaint covering the whole view, not the narrow one that a moving play
            // line asks for.
            EXPECT_TRUE (MessagePump::runUntil ([&] { return recorder.takeAreas().containsRectangle (view.getLocalBounds()); }, 5000));
        }

        // Delivers what is still pending before the timer is read. The refused file has had no
        // wait at all until here.
        processor.dispatchPendingMessages();

        EXPECT_EQ (editor.isTimerRunning(), c.animates);
        EXPECT_EQ (editor.getTimerInterval(), c.animates ? 30 : 0);
        // The timer and the sound go together: the missing file leaves the waveform empty, while
        // the kept copy fills it.
        EXPECT_EQ (processor.waveForm.getNumSamples() > 0, c.animates);
    }
}

TEST (Editor, ItsTimerRepaintsThePlayLineWhileANoteIsHeldAndNothingWhileIdle)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("second.wav");
    ASSERT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 4.0 }, 44100, 44100.0, 0.7f), 44100.0));

    VellotriaAudioProcessor processor;
    ASSERT_TRUE (processor.loadFile (file.getFullPathName()));
    VelloriaAudioProcessorEditor editor (processor);
    editor.setVisible (true);
    const auto children = childrenOf (editor);
    ASSERT_NE (children.waveThumbnail, nullptr);
    const auto view = children.waveThumbnail->getBounds();

    auto& recorder = RepaintRecorder::installOn (editor);
    editor.createComponentSnapshot (editor.getLocalBounds());

    // The timer's ticks, one after another; a held note moves the counter between them. With
    // 44100 samples across 424 columns, 22050 samples put the line at column 212 of the view.
    struct Tick { const char* what; int sampleCount; bool repaints; };

    // The release tick matters most: the counter is back at 0, yet a repaint is due because the
    // old line must be wiped. At 23000 samples the line is at 23000 x 424 / 44100, about column
    // 221.
    for (const auto& tick : { Tick { "idle", 0, false },
                              Tick { "idle, next tick", 0, false },
                              Tick { "note held", 22050, true },
                              Tick { "note held, the counter stands", 22050, false },
                              Tick { "note held, the counter moves on", 23000, true },
                              Tick { "note released", 0, true },
                              Tick { "idle again", 0, false } })
    {
        SCOPED_TRACE (tick.what);
        processor.sampleCount = tick.sampleCount;
        // Called by hand, with no messages run in between, so the real timer adds no ticks and the
        // counter stands where the table puts it.
        editor.timerCallback();
        const auto areas = recorder.takeAreas();

        EXPECT_EQ (! areas.isEmpty(), tick.repaints) << "asked for " << areas.getBounds().toString();

        if (tick.repaints)
        {
            // Both rectangles are in the editor's coordinates: the recorder sits on the editor,
            // and the view's bounds are relative to its parent.
            EXPECT_TRUE (view.contains (areas.getBounds())) << areas.getBounds().toString() << " reaches outside the view";
            // Moving from column 212 to 221 touches a few columns out of 424, so even the bounds
            // around both lines stay far narrower than the view.
            EXPECT_LT (areas.getBounds().getWidth(), view.getWidth()) << "the whole view was repainted";
        }

        // Paints between ticks as a window would, so the next tick starts from a line already
        // drawn.
        editor.createComponentSnapshot (editor.getLocalBounds());
    }
}

namespace
{
    // Pixels of the knob's square that differ from the strip cell, away from the one-pixel seams
    // that scaling blends with the neighbouring cells.
    int differencesFromCell (const juce::Image& painted, const juce::Image& strip, int side, int cell)
    {
        int count = 0;

        // Leaves out one pixel on each side: of a 64-pixel square, 62 x 62 are compared.
        for (int y = 1; y < side - 1; ++y)
        {
            for (int x = 1; x < side - 1; ++x)
            {
                // Cell 63 at a side of 64 starts at strip column 4032. Alpha is compared as well,
                // because the knob is painted alone, with no panel behind it.
                const auto a = painted.getPixelAt (x, y), b = strip.getPixelAt (cell * side + x, y);

                if (std::abs (a.getRed() - b.getRed()) > 2 || std::abs (a.getGreen() - b.getGreen()) > 2
                    || std::abs (a.getBlue() - b.getBlue()) > 2 || std::abs (a.getAlpha() - b.getAlpha()) > 2)
                    ++count;
            }
        }

        return count;
    }
}

// Editors of several instances opened and closed in various orders: every open editor keeps
// drawing its knobs from the picture strip, and the process-wide default (the host window's look)
// is an open editor's look-and-feel while any is open, the framework's once none is.
TEST (Editor, EveryOpenEditorKeepsItsPictureKnobsWhateverCloses)
{
    // The compact layout, which fixes the knob side at the 64 pixels passed to differencesFromCell
    // below.
    const ScopedInterfaceSettings settings (0, 0);
    const juce::MyLookAndFeel reference;
    const auto& strip = reference.getKnobStrip();

    const struct
    {
        const char* name;
        std::vector<int> steps; // +n opens editor n, -n closes it
    } cases[] {
        { "newest closes first", { +1, +2, -2, +3, -3, -1 } },
        { "oldest closes first", { +1, +2, -1, +3, -2, -3 } },
        { "middle one closes, then reopens", { +1, +2, +3, -2, +2, -3, -1, -2 } },
        { "one alone, closed and reopened", { +1, -1, +1, -1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared before the editors, so that the editors are destroyed first even when an ASSERT
        // leaves the test midway.
        VellotriaAudioProcessor processors[3];
        std::unique_ptr<juce::AudioProcessorEditor> editors[3];

        for (const auto step : c.steps)
        {
            SCOPED_TRACE ("after " + std::to_string (step));
            // The sign gives the action and the size the editor: both +2 and -2 mean editors[1].
            auto& editor = editors[std::abs (step) - 1];

            if (step > 0)
                editor.reset (processors[step - 1].createEditor());
            else
                editor.reset();

            bool defaultIsAnOpenEditors = false;

            // Goes through all open editors after each step, not just the one that changed, since
            // closing one could take the look-and-feel from another.
            for (auto& open : editors)
            {
                if (open == nullptr)
                    continue;

                defaultIsAnOpenEditors |= &open->getLookAndFeel() == &juce::LookAndFeel::getDefaultLookAndFeel();
                const auto knobs = childrenOf (*open).knobs;
                ASSERT_EQ (knobs.size(), (size_t) numKnobs);

                // Pitch at 0 of −24 … 24 shows the middle cell.
                const auto painted = knobs.front()->createComponentSnapshot (knobs.front()->getLocalBounds());
                EXPECT_EQ (differencesFromCell (painted, strip, 64, 63), 0);
                EXPECT_NE (dynamic_cast<juce::MyLookAndFeel*> (&open->getLookAndFeel()), nullptr);
            }

            const auto anyOpen = std::any_of (std::begin (editors), std::end (editors), [] (auto& e) { return e != nullptr; });
            // Checked both ways: with an editor open the default must belong to one of them, and
            // with none open the flag stays false.
            EXPECT_EQ (defaultIsAnOpenEditors, anyOpen);

            // The steps of each case close all they opened, so this is reached at the end of each
            // one, and twice when a lone editor is closed and reopened.
            if (! anyOpen)
            {
                EXPECT_EQ (dynamic_cast<juce::MyLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
            }
        }
    }
}
