// The Debian package as this machine has it installed (CheckDebianPackage.cmake installs it with
// apt-get, runs these, and removes it again): the hosts find the plug-ins where the package put
// them, in the system's folders, and play them, both report the package's version, and the app
// starts from /usr/bin. Run alone, without the package installed, every test fails.

#include "Jalv.h"
#include "PluginHost.h"
#include "PluginState.h"
#include "RunningApp.h"

#include "support/AudioTestFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double toneFrequency = 441.0;
    constexpr int waitMs = 20000;

    // The version dpkg has installed of the package.
    juce::String installedVersion()
    {
        juce::ChildProcess dpkgQuery;

        if (! dpkgQuery.start (juce::StringArray { "dpkg-query", "--show", "--showformat=${Version}", "velloria" })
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
    const auto version = installedVersion();
    EXPECT_FALSE (version.isEmpty()) << "dpkg has no version of velloria installed";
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

TEST (InstalledPackage, TheAppStartsFromUsrBinAndQuits)
{
    RunningApp app;
    const auto problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    ASSERT_TRUE (app.getWindow().clickCloseButton()) << "xdotool could not click";
    ASSERT_TRUE (app.getProcess().waitForExit (15000)) << "the app did not quit:\n" << app.getProcess().getLog();
    EXPECT_EQ (app.getProcess().getExitStatus(), 0) << app.getProcess().getLog();
}
