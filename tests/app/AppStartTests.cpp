/*
 * Takes the app through one whole run against a live JACK server: start, wait for its ports, idle,
 * close, then read what it left on disk. Ports are judged by comparing the server's list with a
 * snapshot from before the start, and the settings file must stay absent until the exit. What the
 * later checks need from the window is collected while the app still runs.
 */
#include "AppSettingsFile.h"
#include "RunningApp.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    // Ports that have gone since the snapshot are ignored, so an empty result means that nothing
    // new is left.
    juce::StringArray portsAddedSince (const juce::StringArray& before)
    {
        juce::StringArray added;

        for (const auto& port : TestEnvironment::jackPorts())
            if (! before.contains (port))
                added.add (port);

        return added;
    }
}

// A first start as a user makes it: no settings yet, the JACK server as the only audio device on
// the machine, and the window closed with its close button.
TEST (AppAsAUserStartsIt, OpensJackOutputsAndWritesItsSettingsWhenClosed)
{
    // Taken before the start: a later snapshot could hold the app's own ports and hide them from
    // the comparison.
    const auto portsBefore = TestEnvironment::jackPorts();

    RunningApp app;
    const auto problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;
    std::cout << "window shown " << app.getSecondsToWindow() << " s after start" << std::endl;

    ASSERT_FALSE (app.getProcess().getSettingsFile().exists()) << "a fresh home has no settings before the first exit";

    juce::StringArray appPorts;
    const auto bothOutputs = TestEnvironment::waitFor ([&]
    {
        appPorts = portsAddedSince (portsBefore);
        // At least two, not exactly two: a third port still ends the wait and then fails the count
        // below, which prints the names.
        return appPorts.size() >= 2;
    }, 10000, 100);

    ASSERT_TRUE (bothOutputs) << "the app's JACK ports: " << appPorts.joinIntoString (", ")
                              << "\napp output:\n" << app.getProcess().getLog();
    // Puts out_1 before out_2 whatever order the server lists them in, as the checks below go by
    // index.
    appPorts.sort (false);
    ASSERT_EQ (appPorts.size(), 2) << appPorts.joinIntoString (", ");
    EXPECT_TRUE (appPorts[0].startsWith ("Velloria") && appPorts[0].endsWith (":out_1")) << appPorts[0];
    EXPECT_TRUE (appPorts[1].startsWith ("Velloria") && appPorts[1].endsWith (":out_2")) << appPorts[1];

    // Settings are written about a second after a change; a start alone is none (not even the
    // values the editor gives its knobs as it opens), so it writes nothing.
    juce::Thread::sleep (2000);
    ASSERT_FALSE (app.getProcess().getSettingsFile().exists()) << "the start alone wrote settings";

    // Read before the click, since the window is gone by the time windowX and windowY are compared
    // with it.
    const auto windowPosition = app.getWindow().getScreenBounds().getPosition();

    ASSERT_TRUE (app.getWindow().clickCloseButton()) << "xdotool could not click";
    ASSERT_TRUE (app.getProcess().waitForExit (15000)) << "the app did not quit after its close button was clicked:\n" << app.getProcess().getLog();
    EXPECT_EQ (app.getProcess().getExitStatus(), 0) << app.getProcess().getLog();
    EXPECT_TRUE (portsAddedSince (portsBefore).isEmpty()) << "the app's JACK ports outlive it";

    const auto settingsFile = app.getProcess().getSettingsFile();
    ASSERT_TRUE (settingsFile.existsAsFile()) << settingsFile.getFullPathName();
    ASSERT_NE (juce::XmlDocument::parse (settingsFile), nullptr) << settingsFile.loadFileAsString();

    const auto settings = AppSettingsFile::read (settingsFile);

    for (const auto* key : { "audioSetup", "shouldMuteInput", "filterState", "windowX", "windowY" })
        EXPECT_TRUE (settings->containsKey (key)) << key << " is missing from\n" << settingsFile.loadFileAsString();

    // Only shows that the text decodes; what the state holds is not checked.
    juce::MemoryBlock state;
    EXPECT_TRUE (state.fromBase64Encoding (settings->getValue ("filterState"))) << settings->getValue ("filterState");

    EXPECT_EQ (settings->getValue ("shouldMuteInput"), "1");
    EXPECT_EQ (settings->getValue ("windowX"), juce::String (windowPosition.x));
    EXPECT_EQ (settings->getValue ("windowY"), juce::String (windowPosition.y));
}
