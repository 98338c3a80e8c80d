// The Debian packages as a fresh Debian 12 has them installed (fresh_debian.sh installs them with
// apt-get in a system of their own, runs these as a user of it, and purges them again): the hosts
// find the plug-ins where the packages put them, in the system's folders, and play them, the VST3
// plug-in reports its package's version, and the app starts from /usr/bin and draws its text.
// Run alone, without the packages installed, every test fails.

#include "Jalv.h"
#include "PluginHost.h"
#include "PluginState.h"
#include "RunningApp.h"
#include "TestEnvironment.h"

#include "support/AudioTestFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    constexpr double toneFrequency = 441.0;
    constexpr int waitMs = 20000;

    // The version dpkg has installed of the package.
    juce::String installedVersion (const juce::String& package)
    {
        juce::ChildProcess dpkgQuery;

        if (! dpkgQuery.start (juce::StringArray { "dpkg-query", "--show", "--showformat=${Version}", package })
            || ! dpkgQuery.waitForProcessToFinish (waitMs) || dpkgQuery.getExitCode() != 0)
            return {};

        return dpkgQuery.readAllProcessOutput().trim();
    }

    juce::File writeTone (const TemporaryFolder& folder)
    {
        const auto tone = folder.getChildFile ("tone.wav");
        EXPECT_TRUE (AudioTestFiles::write (tone, AudioTestFiles::makeSines ({ toneFrequency }, 88200, 44100.0, 0.5f), 44100.0));
        return tone;
    }

    // The plug-in's state with the tone as its sample.
    juce::MemoryBlock toneState (const juce::File& tone)
    {
        return PluginState::make ({ 0.0f, 2.0f, 1.0f, 0.0f }, tone.getFullPathName());
    }

    struct TextArea
    {
        const char* what;
        juce::Rectangle<int> area;
    };

    // Where the app's window shows text in white, in window coordinates: the title and the Options
    // button in the framework's title bar (a one-pixel border, then 26 pixels), and the prompt
    // across the middle of the empty waveform view (editor x 44-468, centre y 182).
    std::vector<TextArea> textAreasOf (const AppWindow& window)
    {
        const auto editor = window.getEditorArea().getPosition();
        return {
            { "the title, \"Velloria\"", { 200, 3, 114, 22 } },
            { "the Options button", { 9, 7, 60, 18 } },
            { "the prompt, \"Drop an Audio File to Load\"", juce::Rectangle<int> (60, 170, 394, 24) + editor },
        };
    }

    // The pixels nearly white, as text drawn in white is at its strokes' centres: none where no
    // font was found.
    int textPixelsIn (const juce::Image& window, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = window.getPixelAt (x, y);
                count += c.getRed() >= 200 && c.getGreen() >= 200 && c.getBlue() >= 200 ? 1 : 0;
            }
        }

        return count;
    }
}

TEST (InstalledPackage, JalvPlaysASampleThroughTheLV2PlugInInUsrLibLv2)
{
    ASSERT_TRUE (juce::File (VELLORIA_LV2_BUNDLE).isDirectory()) << "the package is not installed";

    TemporaryFolder folder;
    JalvHost::writeStateFolder (folder.getChildFile ("state"), toneState (writeTone (folder)));

    Jalv jalv (folder.getChildFile ("state"));
    ASSERT_TRUE (jalv.started);
    jalv.expectPlaysTheToneAtThePitchOfEachNote (toneFrequency);
}

// A scan of the folders the framework's VST3 hosting searches by default finds the package's
// plug-in in /usr/lib/vst3, which loads, reports the package's version and plays a restored sample.
TEST (InstalledPackage, TheFrameworksVST3HostingFindsThePlugInInUsrLibVst3AndPlaysIt)
{
    juce::VST3PluginFormat vst3;
    const auto found = vst3.searchPathsForPlugins (vst3.getDefaultLocationsToSearch(), true, false);
    ASSERT_TRUE (found.contains ("/usr/lib/vst3/Velloria.vst3")) << "found: " << found.joinIntoString (", ");

    PluginHost host;
    const auto descriptions = host.describe (PluginHost::Format::vst3);
    ASSERT_EQ (descriptions.size(), 1);
    EXPECT_EQ (descriptions[0]->name, "Velloria");
    const auto version = installedVersion ("velloria-vst3");
    EXPECT_FALSE (version.isEmpty()) << "dpkg has no version of velloria-vst3 installed";
    EXPECT_EQ (descriptions[0]->version, version) << "the VST3 plug-in's version is not the package's";

    juce::String error;
    const auto instance = host.createInstance (PluginHost::Format::vst3, error);
    ASSERT_NE (instance, nullptr) << error;

    TemporaryFolder folder;
    const auto state = PluginHost::wrapPluginState (PluginHost::Format::vst3, toneState (writeTone (folder)));
    instance->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (PluginHost::waitUntilSounding (*instance, waitMs)) << "the restored sample never sounded";
    EXPECT_NEAR (PluginHost::pitchOfNote (*instance, 60), toneFrequency, toneFrequency * 0.002);
}

// The framework finds fonts through fontconfig's configuration alone: without it the window
// shows, but its text is blank and the framework asserts where it looks for a font.
TEST (InstalledPackage, TheAppStartsFromUsrBinDrawsItsTextAndQuits)
{
    RunningApp app;
    const auto problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    // The first frames may come before the window has painted.
    const auto textAreas = textAreasOf (app.getWindow());
    juce::Image window;
    const auto allDrawn = [&]
    {
        window = app.getWindow().captureWindow();
        return window.isValid()
            && std::all_of (textAreas.begin(), textAreas.end(),
                            [&] (const TextArea& text) { return textPixelsIn (window, text.area) > 20; });
    };
    TestEnvironment::waitFor (allDrawn, 10000, 200);

    ASSERT_TRUE (window.isValid());
    for (const auto& text : textAreas)
        EXPECT_GT (textPixelsIn (window, text.area), 20) << "no text where the window shows " << text.what;

    ASSERT_TRUE (app.getWindow().clickCloseButton()) << "xdotool could not click";
    ASSERT_TRUE (app.getProcess().waitForExit (15000)) << "the app did not quit:\n" << app.getProcess().getLog();
    EXPECT_EQ (app.getProcess().getExitStatus(), 0) << app.getProcess().getLog();
    EXPECT_FALSE (app.getProcess().getLog().contains ("JUCE Assertion failure")) << app.getProcess().getLog();
}
