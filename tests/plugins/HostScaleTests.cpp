// The plug-in's editor in hosts that scale it, as a DAW with its interface at 150 or 200 % does:
// through the framework's VST3 hosting (IPlugViewContentScaleSupport::setContentScaleFactor) and
// LV2 hosting (the ui:scaleFactor option), which the framework's plug-in wrappers turn into
// AudioProcessorEditor::setScaleFactor; on a 3840 x 2160 screen of the program's own, under a
// window manager.

#include "EditorClicks.h"
#include "EditorShrinks.h"
#include "HostEditorWindow.h"
#include "HostX11Settling.h"
#include "PanelPicture.h"
#include "PluginHost.h"
#include "HostedPluginTest.h"
#include "PluginState.h"

#include "app/AppWindow.h"
#include "app/DesktopSettings.h"
#include "app/PrivateXServer.h"
#include "app/RunningApp.h"
#include "app/TestEnvironment.h"
#include "app/ToolkitDragSource.h"
#include "app/WindowManager.h"
#include "app/X11Session.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
    using Format = PluginHost::Format;

    constexpr int waitMs = 20000;

    // The screen of this program: the host's window at 2 (over 1024 pixels high with its frame)
    // does not fit the test run's display. Every connection to X in the process, the host's and
    // each plug-in's copy of the framework alike, is made after this has set DISPLAY.
    class LargeScreen : public testing::Environment
    {
    public:
        void SetUp() override
        {
            server = std::make_unique<PrivateXServer> (3840, 2160);
            ASSERT_TRUE (server->getProblem().isEmpty()) << server->getProblem();
        }

        void TearDown() override { server.reset(); }

    private:
        std::unique_ptr<PrivateXServer> server;
    };

    [[maybe_unused]] auto* const largeScreen = testing::AddGlobalTestEnvironment (new LargeScreen);

    // Out of every window: no hover tints a key.
    constexpr juce::Point<int> pointerAway { 3800, 2100 };

    juce::Point<int> editorSizeAt (float scale)
    {
        const auto side = juce::roundToInt (512.0f * scale);
        return { side, side };
    }

    // A DAW's interface scale, handed to the plug-in through the format's own way.
    void setHostScale (juce::DocumentWindow& window, float scale)
    {
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (window.getContentComponent()))
            editor->setScaleFactor (scale);
    }

    juce::Image captureOnScreen (X11Session& x11, XWindowId window)
    {
        return x11.captureScreen (x11.getScreenBounds (window));
    }

    // Whether a picture of the editor's window shows the panel painted at that scale, not a
    // picture of another scale left in a window of the new size: features of the panel at their
    // places (the window colour around the panel, its body and its dark bottom band).
    bool showsThePanelAt (const juce::Image& picture, float scale)
    {
        struct Feature { juce::Point<int> at; juce::Colour colour; };
        const Feature features[] {
            { { 256, 500 }, juce::Colour (0x32, 0x3e, 0x44) },
            { { 500, 256 }, juce::Colour (0x32, 0x3e, 0x44) },
            { { 12, 256 }, juce::Colour (0x32, 0x3e, 0x44) },
            { { 420, 330 }, juce::Colour (94, 98, 112) },
            { { 256, 440 }, juce::Colour (10, 10, 12) },
        };

        if (picture.getWidth() != editorSizeAt (scale).x || ! showsThePanel (picture))
            return false;

        return std::all_of (std::begin (features), std::end (features), [&] (const Feature& feature)
        {
            const auto at = (feature.at.toFloat() * scale).roundToInt();
            const auto seen = picture.getPixelAt (at.x, at.y);
            return std::abs (seen.getRed() - feature.colour.getRed()) <= 30 && std::abs (seen.getGreen() - feature.colour.getGreen()) <= 30
                && std::abs (seen.getBlue() - feature.colour.getBlue()) <= 30;
        });
    }

    class HostScale : public PluginHostTest,
                      public testing::WithParamInterface<Format>
    {
    protected:
        void SetUp() override
        {
            PluginHostTest::SetUp();
            ASSERT_TRUE (x11.isOpen()) << "no X display";
            ASSERT_TRUE (windowManager.getProblem().isEmpty()) << windowManager.getProblem();
            ASSERT_TRUE (x11.movePointerTo (pointerAway));
        }

        std::unique_ptr<juce::AudioPluginInstance> makeInstance()
        {
            juce::String error;
            auto instance = host.createInstance (GetParam(), error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        // The editor's window inside the host's once the host's scale has reached it; 0 when
        // none of that size is there within waitMs.
        XWindowId waitForEditorAt (const juce::DocumentWindow& window, float scale)
        {
            return waitForEmbeddedEditorWindow (x11, window, editorSizeAt (scale), waitMs);
        }

        // The same, once the editor has painted its panel at that scale in it.
        XWindowId waitForPanelAt (const juce::DocumentWindow& window, float scale)
        {
            const auto editorWindow = waitForEditorAt (window, scale);

            if (editorWindow == 0 || ! MessagePump::runUntil ([&] { return showsThePanelAt (captureOnScreen (x11, editorWindow), scale); }, waitMs))
                return 0;

            return editorWindow;
        }

        X11Session x11;
        WindowManager windowManager;
        PluginHost host;
    };

    // The stand-alone app's editor on this screen, at 2 (GDK_SCALE), from this build: how the
    // hosted editor should look at 2.
    juce::Image standAloneEditorAtTwo (X11Session& x11)
    {
        RunningApp app;
        app.getProcess().setEnvironmentVariable ("GDK_SCALE", "2");

        if (const auto problem = app.start(); problem.isNotEmpty())
        {
            ADD_FAILURE() << problem;
            return {};
        }

        // The whole panel painted at 2, and still.
        const AppWindow window (x11, app.getWindow().getHandle(), 2.0);
        juce::Image editor;
        TestEnvironment::waitFor ([&]
        {
            const auto before = editor;
            editor = window.captureEditor();
            return showsThePanelAt (editor, 2.0f) && picturesMatch (before, editor);
        }, waitMs, 100);

        return editor;
    }
}

// A host that opens the editor at 2 and then takes its interface to 1.5, 1 and back to 2: each
// time the plug-in's window is the scaled size inside the host's window, and it shows the whole
// panel as the stand-alone app does at that scale (within the few pixels the framework's
// resampling changes from 2 to 1.5, and the knobs the VST3 host sets to its own values).
TEST_P (HostScale, TheEditorsWindowFollowsEachScaleTheHostGivesAndShowsTheWholePanel)
{
    const auto reference = standAloneEditorAtTwo (x11);
    ASSERT_TRUE (showsThePanelAt (reference, 2.0f)) << "the stand-alone app at 2 showed no whole editor";

    const auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    const auto window = openEditorWindow (*instance, { 0, 0 }, 2.0f);
    ASSERT_NE (window, nullptr);
    const auto hostWindow = (XWindowId) window->getPeer()->getNativeHandle();

    for (const auto scale : { 2.0f, 1.5f, 1.0f, 2.0f })
    {
        SCOPED_TRACE ("host scale " + juce::String (scale));
        setHostScale (*window, scale);

        const auto editorWindow = waitForEditorAt (*window, scale);
        ASSERT_NE (editorWindow, 0u) << "no editor window of " << editorSizeAt (scale).toString() << ":\n" << describeScreen (x11, *window);

        // The host's window follows the plug-in's request a moment later.
        EXPECT_TRUE (MessagePump::runUntil ([&] { return x11.getScreenBounds (hostWindow).contains (x11.getScreenBounds (editorWindow)); }, waitMs))
            << "the host's window " << x11.getScreenBounds (hostWindow).toString() << " cuts the editor's "
            << x11.getScreenBounds (editorWindow).toString();

        const auto size = editorSizeAt (scale);
        const auto expected = scale == 2.0f ? reference
                                            : reference.rescaled (size.x, size.y, juce::Graphics::highResamplingQuality);
        const auto numPixels = size.x * size.y;
        const auto tolerance = scale == 2.0f ? 12 : 40;
        juce::Image shown;

        // Painted after the resize, a frame or two later.
        const auto alike = MessagePump::runUntil ([&]
        {
            shown = captureOnScreen (x11, editorWindow);
            return differingPixels (shown, expected, tolerance) < numPixels / 100;
        }, waitMs);

        EXPECT_TRUE (alike) << differingPixels (shown, expected, tolerance) << " of " << numPixels
                            << " pixels differ from the stand-alone app's editor";
    }
}

// At 2 the host cuts the editor's window to its size at 1 and smaller, as a host that sized it
// before the scale came may: it comes back whole each time.
TEST_P (HostScale, AnEditorWindowCutByTheHostAtTwoComesBackToItsScaledSize)
{
    const auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    const auto window = openEditorWindow (*instance, { 0, 0 });
    ASSERT_NE (window, nullptr);
    ASSERT_NE (waitForEditorAt (*window, 1.0f), 0u) << describeScreen (x11, *window);

    setHostScale (*window, 2.0f);
    const auto editorWindow = waitForPanelAt (*window, 2.0f);
    ASSERT_NE (editorWindow, 0u) << "no editor window showing its panel at 2:\n" << describeScreen (x11, *window);

    const auto wait = [] (const std::function<bool()>& condition, int timeoutMs) { return MessagePump::runUntil (condition, timeoutMs); };
    expectTheEditorComesBackFromShrinks (x11, editorWindow, wait, waitMs, [&] { return describeScreen (x11, *window); },
                                         { { 512, 512 }, { 1, 1 }, { 1024, 512 } });

    HostX11Settling::settle();
}

// At the host's scale a user's hands land where the pointer is: a knob dragged turns, a key
// toggles, a click on the view opens the file chooser, a file dragged by GTK's own drag code onto
// the view loads and one moved on over a knob is refused. Then the host changes its scale, and the
// same holds at the new one.
TEST_P (HostScale, ClicksKnobsAndDropsLandWhereThePointerIsAtEachScale)
{
    const auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    auto* attack = HostedPlugins::findParameter (*instance, "Attack");
    ASSERT_NE (attack, nullptr);

    const auto window = openEditorWindow (*instance, { 0, 0 });
    ASSERT_NE (window, nullptr);
    ASSERT_NE (waitForEditorAt (*window, 1.0f), 0u) << describeScreen (x11, *window);
    const auto hostWindow = (XWindowId) window->getPeer()->getNativeHandle();

    const auto wait = [] (const std::function<bool()>& condition, int timeoutMs) { return MessagePump::runUntil (condition, timeoutMs); };
    TemporaryFolder folder;
    double frequency = 300.0;

    for (const auto scale : { 2.0f, 1.5f })
    {
        SCOPED_TRACE ("host scale " + juce::String (scale));
        setHostScale (*window, scale);
        const auto editorWindow = waitForPanelAt (*window, scale);
        ASSERT_NE (editorWindow, 0u) << "no editor window showing its panel at the scale:\n" << describeScreen (x11, *window);

        const auto onScreen = [&] (juce::Point<int> inEditor)
        {
            return x11.getScreenBounds (editorWindow).getPosition() + (inEditor.toFloat() * scale).roundToInt();
        };

        EditorClicks clicks (x11, editorWindow, wait, waitMs, scale);
        const auto keySquare = (EditorClicks::keySquare.toFloat() * scale).getSmallestIntegerContainer()
                             + x11.getScreenBounds (editorWindow).getPosition();

        for (const auto target : EditorClicks::targets)
        {
            SCOPED_TRACE (EditorClicks::nameOf (target));
            const auto attackBefore = attack->getValue();
            const auto keyBefore = x11.captureScreen (keySquare);

            const auto problem = clicks.click (target, hostWindow);
            EXPECT_TRUE (problem.isEmpty()) << problem;

            if (target == EditorClicks::Target::knob)
            {
                EXPECT_TRUE (MessagePump::runUntil ([&]
                {
                    PluginHost::render (*instance, -1, PluginHost::blockSize);
                    return attack->getValue() > attackBefore;
                }, waitMs)) << "the knob did not turn";
            }

            if (target == EditorClicks::Target::key)
            {
                EXPECT_TRUE (MessagePump::runUntil ([&] { return ! picturesMatch (keyBefore, x11.captureScreen (keySquare)); }, waitMs))
                    << "the key did not toggle";
            }
        }

        frequency += 110.0;
        const auto file = folder.getChildFile ("tone " + juce::String ((int) frequency) + ".wav");
        ASSERT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ frequency }, (int) PluginHost::sampleRate * 2,
                                                                             PluginHost::sampleRate, 0.5f), PluginHost::sampleRate));

        ToolkitDragSource source (ToolkitDragSource::Toolkit::gtk3, { juce::URL (file).toString (false) }, wait);
        const auto problem = source.start();
        ASSERT_TRUE (problem.isEmpty()) << problem;

        // The middle of the view, then on over the attack knob, where the answer is no; back over
        // the view, where the drop is taken.
        ASSERT_TRUE (source.pressAndMoveTo (onScreen (EditorClicks::positionOf (EditorClicks::Target::view))));
        ASSERT_TRUE (source.waitForAction ("copy", waitMs)) << "the view did not take the drag:\n" << source.getLog();
        ASSERT_TRUE (source.moveTo (onScreen (EditorClicks::positionOf (EditorClicks::Target::knob))));
        EXPECT_TRUE (source.waitForAction ("none", waitMs)) << "the drag over a knob was not refused:\n" << source.getLog();
        ASSERT_TRUE (source.moveTo (onScreen ({ 120, 100 })));
        ASSERT_TRUE (source.waitForAction ("copy", waitMs)) << "the view did not take the drag again:\n" << source.getLog();
        ASSERT_TRUE (source.releaseAndWaitForEnd (waitMs)) << source.getLog();

        EXPECT_TRUE (MessagePump::runUntil ([&] { return std::abs (PluginHost::pitchOfNote (*instance, 60) - frequency) < frequency * 0.002; }, waitMs))
            << "the dropped tone of " << frequency << " Hz does not play; the drag source saw:\n" << source.getLog();

        ASSERT_TRUE (x11.movePointerTo (pointerAway));
    }

    HostX11Settling::settle();
}

// A desktop that announces 2 in every way there is (XSETTINGS, Xft.dpi, GDK_SCALE) around a host
// that hands the plug-in no scale: the editor stays at its size. Inside a host only the host's
// scale counts.
TEST_P (HostScale, APlugInTakesNoScaleFromTheDesktop)
{
    DesktopSettings desktop;
    const auto served = desktop.serveXSettings ({ "Gdk/WindowScalingFactor 2" });
    ASSERT_TRUE (served.isEmpty()) << served;
    const auto merged = desktop.mergeResources ({ "Xft.dpi: 192" });
    ASSERT_TRUE (merged.isEmpty()) << merged;
    setenv ("GDK_SCALE", "2", 1);

    const auto instance = makeInstance();
    const auto window = instance != nullptr ? openEditorWindow (*instance, { 0, 0 }) : nullptr;
    unsetenv ("GDK_SCALE");
    ASSERT_NE (window, nullptr);

    // Shown and painted: an editor that took a scale would have taken it as it was made.
    const auto editorWindow = waitForPanelAt (*window, 1.0f);
    ASSERT_NE (editorWindow, 0u) << "no editor window showing its panel at 1:\n" << describeScreen (x11, *window);

    HostX11Settling::settle();
    EXPECT_EQ (x11.getScreenBounds (editorWindow).getWidth(), 512) << describeScreen (x11, *window);
    EXPECT_EQ (editorWindowIn (x11, *window, editorSizeAt (2.0f)), 0u) << describeScreen (x11, *window);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostScale, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& formatInfo)
                          { return PluginHost::nameOf (formatInfo.param).toStdString(); });
