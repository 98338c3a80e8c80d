// The stand-alone app on a 3840 x 2160 screen whose desktop announces a scale in each of the ways
// desktops do, and the choice of its windows' scale from what is announced.

#include "DesktopSettings.h"
#include "PrivateXServer.h"
#include "RunningApp.h"
#include "TestEnvironment.h"
#include "ToolkitDragSource.h"
#include "WindowManager.h"

#include "plugins/PanelPicture.h"

#include "app/StandaloneWindowScale.h"
#include "engine/VellotriaAudioProcessor.h"
#include "ui/VelloriaAudioProcessorEditor.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace
{
    struct ChoiceCase
    {
        const char* what;
        StandaloneWindowScale::Announcements announced;
        float scale;
    };

    using Announced = StandaloneWindowScale::Announcements;

    const ChoiceCase choiceCases[] = {
        { "nothing announced", Announced {}, 1.0f },
        { "the framework scales, Xft.dpi 192 too", Announced { true, {}, 2, "192" }, 1.0f },
        { "the framework scales, GDK_SCALE 2 too", Announced { true, "2", 0, {} }, 1.0f },
        { "GDK_SCALE 2", Announced { false, "2", 0, {} }, 2.0f },
        { "GDK_SCALE 3, spaced", Announced { false, " 3 ", 0, {} }, 3.0f },
        { "GDK_SCALE 1 over Xft.dpi 192: the user's own choice", Announced { false, "1", 0, "192" }, 1.0f },
        { "GDK_SCALE 0, then Xft.dpi 192", Announced { false, "0", 0, "192" }, 2.0f },
        { "GDK_SCALE 1.5, no whole number, then Xft.dpi 144", Announced { false, "1.5", 0, "144" }, 1.5f },
        { "GDK_SCALE no number", Announced { false, "two", 0, {} }, 1.0f },
        { "XSETTINGS 2 the framework left unread", Announced { false, {}, 2, {} }, 2.0f },
        { "XSETTINGS 2 the framework left unread, over Xft.dpi 288", Announced { false, {}, 2, "288" }, 2.0f },
        { "XSETTINGS 1 and Xft.dpi 144, as KDE Plasma at 150 %", Announced { false, {}, 1, "144" }, 1.5f },
        { "Xft.dpi 192", Announced { false, {}, 0, "192" }, 2.0f },
        { "Xft.dpi 192.0", Announced { false, {}, 0, "192.0" }, 2.0f },
        { "Xft.dpi 144", Announced { false, {}, 0, "144" }, 1.5f },
        { "Xft.dpi 168", Announced { false, {}, 0, "168" }, 1.75f },
        { "Xft.dpi 143, larger text rather than a scaled screen", Announced { false, {}, 0, "143" }, 1.0f },
        { "Xft.dpi 120, GNOME's larger text", Announced { false, {}, 0, "120" }, 1.0f },
        { "Xft.dpi 96", Announced { false, {}, 0, "96" }, 1.0f },
        { "Xft.dpi negative", Announced { false, {}, 0, "-192" }, 1.0f },
        { "Xft.dpi no number", Announced { false, {}, 0, "high" }, 1.0f },
        { "Xft.dpi 9600, mistyped", Announced { false, {}, 0, "9600" }, StandaloneWindowScale::maximumScale },
        { "GDK_SCALE 8", Announced { false, "8", 0, {} }, StandaloneWindowScale::maximumScale },
    };
}

TEST (StandaloneWindowScaleChoice, TakesTheDesktopsScaleOnlyWhereTheFrameworkGivesNone)
{
    for (const auto& c : choiceCases)
        EXPECT_FLOAT_EQ (StandaloneWindowScale::choose (c.announced), c.scale) << c.what;
}

namespace
{
    constexpr int waitMs = 20000;

    // The window as the framework's stand-alone host lays it out, at scale 1: the editor with a
    // one-pixel border and the host's own title bar.
    constexpr int windowWidth = 514, windowHeight = 540;

    // What the desktop announces, how, and the scale the app's window should take.
    struct DesktopCase
    {
        const char* name;
        const char* what;
        juce::StringArray xsettings;  // served by xsettingsd
        juce::StringArray resources;  // merged by xrdb
        const char* gdkScale;         // the app's environment
        bool windowManager;
        double scale;
    };

    const DesktopCase desktopCases[] = {
        { "Nothing", "nothing", {}, {}, "", true, 1.0 },
        { "XSettings2", "XSETTINGS Gdk/WindowScalingFactor 2, the framework's own", { "Gdk/WindowScalingFactor 2" }, {}, "", true, 2.0 },
        { "XftDpi192", "the X resource Xft.dpi 192", {}, { "Xft.dpi: 192" }, "", true, 2.0 },
        { "GdkScale2", "GDK_SCALE 2", {}, {}, "2", true, 2.0 },
        { "XSettings2AndXftDpi192", "XSETTINGS 2 and Xft.dpi 192, as GNOME announces both",
          { "Gdk/WindowScalingFactor 2" }, { "Xft.dpi: 192" }, "", true, 2.0 },
        { "XSettings2WithoutWindowManager", "XSETTINGS 2 without a window manager, where the framework does not read them",
          { "Gdk/WindowScalingFactor 2" }, {}, "", false, 2.0 },
        { "XftDpi144", "the X resource Xft.dpi 144", {}, { "Xft.dpi: 144" }, "", true, 1.5 },
    };

    void PrintTo (const DesktopCase& desktop, std::ostream* stream) { *stream << desktop.what; }

    // The desktop of a case on a screen of the test's own, and the app started on it.
    class ScaledDesktop
    {
    public:
        explicit ScaledDesktop (const DesktopCase& c)
        {
            if ((problem = server.getProblem()).isNotEmpty())
                return;

            // Out of the way of the window, which the window manager places in the middle of the
            // screen: no hover over a key or a knob.
            if (! x11.isOpen() || ! x11.movePointerTo (pointerAway))
            {
                problem = "cannot move the pointer on " + server.getDisplayName();
                return;
            }

            if (c.windowManager && (problem = windowManager.emplace().getProblem()).isNotEmpty())
                return;

            if (! c.xsettings.isEmpty() && (problem = desktop.serveXSettings (c.xsettings)).isNotEmpty())
                return;

            if (! c.resources.isEmpty() && (problem = desktop.mergeResources (c.resources)).isNotEmpty())
                return;

            app.getProcess().setEnvironmentVariable ("GDK_SCALE", c.gdkScale);

            if ((problem = app.start()).isEmpty())
                window.emplace (x11, app.getWindow().getHandle(), c.scale);
        }

        static constexpr juce::Point<int> pointerAway { 3800, 2100 };

        // Empty once the app shows its window, otherwise what went wrong.
        juce::String problem;

        PrivateXServer server { 3840, 2160 };
        X11Session x11;
        std::optional<WindowManager> windowManager;
        DesktopSettings desktop;
        RunningApp app;
        std::optional<AppWindow> window;
    };

    class AppOnAScaledDesktop : public testing::TestWithParam<DesktopCase>
    {
    protected:
        void SetUp() override
        {
            desktop = std::make_unique<ScaledDesktop> (GetParam());
            ASSERT_TRUE (desktop->problem.isEmpty()) << desktop->problem;
        }

        const AppWindow& window() const { return *desktop->window; }

        // Waits for the editor on the screen to show what it paints itself; how many of its
        // pixels still differ from that (all of them when no editor of its size is there).
        int waitForTheEditorToShow (const juce::Image& painted) const
        {
            int differing = -1;

            TestEnvironment::waitFor ([&]
            {
                differing = differingPixels (window().captureEditor(), painted, 4);
                return differing == 0;
            }, waitMs, 100);

            return differing;
        }

        std::unique_ptr<ScaledDesktop> desktop;
    };

    // The cases at 2 under a window manager, which the drag sources need.
    using AppOnADesktopAtTwo = AppOnAScaledDesktop;

    std::vector<DesktopCase> desktopsAtTwo()
    {
        std::vector<DesktopCase> atTwo;
        std::copy_if (std::begin (desktopCases), std::end (desktopCases), std::back_inserter (atTwo),
                      [] (const DesktopCase& c) { return c.scale == 2.0 && c.windowManager; });
        return atTwo;
    }
}

// The window's size on the screen, in the screen's pixels, is the scale's multiple of the window at
// scale 1, and at a whole scale the editor shows on the screen what it paints itself at that scale
// (a fresh one: nothing loaded, the knobs at their first values, no key pressed).
TEST_P (AppOnAScaledDesktop, WindowTakesTheDesktopsScaleOnce)
{
    const auto scale = GetParam().scale;
    const juce::Point<int> expected (juce::roundToInt (windowWidth * scale), juce::roundToInt (windowHeight * scale));
    const auto size = [&] { return window().getScreenBounds().getBottomRight() - window().getScreenBounds().getPosition(); };
    ASSERT_TRUE (TestEnvironment::waitFor ([&] { return size() == expected; }, waitMs))
        << "the window is " << size().toString() << " on the screen, not " << expected.toString()
        << "; the app's output:\n" << desktop->app.getProcess().getLog();

    // At a fraction of a pixel the border puts the editor between the screen's pixels.
    if (scale != std::floor (scale))
        return;

    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);
    const auto painted = editor.createComponentSnapshot (editor.getLocalBounds(), true, (float) scale);
    EXPECT_LE (waitForTheEditorToShow (painted), painted.getWidth() * painted.getHeight() / 1000)
        << "the editor on the screen is not what it paints itself at scale " << scale;
}

// At 2, whether the framework scales the app or the app takes the scale it announces, a file
// dragged by GTK's own drag code onto the view loads: the editor then shows what it paints itself
// with that file loaded.
TEST_P (AppOnADesktopAtTwo, AFileDroppedOnTheViewLoads)
{
    const TemporaryFolder folder;
    const auto file = folder.getFolder().getChildFile ("rising tone.wav");
    ASSERT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 3.0 }, 44100, 44100.0, 0.7f), 44100.0));

    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);
    processor.loadInBackground ({ file.getFullPathName() });
    ASSERT_TRUE (MessagePump::runUntil ([&] { return processor.waveForm.getNumSamples() == 44100 && ! processor.isLoading(); }, waitMs));
    MessagePump::runPending();
    const auto painted = editor.createComponentSnapshot (editor.getLocalBounds(), true, 2.0f);

    const auto wait = [] (const std::function<bool()>& condition, int timeoutMs) { return TestEnvironment::waitFor (condition, timeoutMs, 20); };
    ToolkitDragSource source (ToolkitDragSource::Toolkit::gtk3, { juce::URL (file).toString (false) }, wait);
    const auto problem = source.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;
    ASSERT_TRUE (source.pressAndMoveTo (window().editorToScreen ({ 256, 182 })));
    ASSERT_TRUE (source.waitForAction ("copy", waitMs)) << source.getLog();
    ASSERT_TRUE (source.releaseAndWaitForEnd (waitMs)) << source.getLog();

    // With the pointer away from the keys.
    ASSERT_TRUE (desktop->x11.movePointerTo (ScaledDesktop::pointerAway));
    EXPECT_LE (waitForTheEditorToShow (painted), painted.getWidth() * painted.getHeight() / 1000)
        << "the editor on the screen does not show the dropped file as it paints it";
}

INSTANTIATE_TEST_SUITE_P (Desktops, AppOnAScaledDesktop, testing::ValuesIn (desktopCases),
                          [] (const testing::TestParamInfo<DesktopCase>& desktop) { return std::string (desktop.param.name); });

INSTANTIATE_TEST_SUITE_P (Desktops, AppOnADesktopAtTwo, testing::ValuesIn (desktopsAtTwo()),
                          [] (const testing::TestParamInfo<DesktopCase>& desktop) { return std::string (desktop.param.name); });
