// The LV2 plug-in in Debian's jalv, a real LV2 host, on the test run's JACK server: our JACK client
// plays notes into jalv's MIDI input and records its two outputs. The state jalv starts from is
// written by the processor itself, with a sample loaded, as LV2 hosts save it on disk; jalv's GTK
// window (on the test run's X display, driven with xdotool) saves it again as jalv's own.

#include "engine/StateRegressionTable.h"
#include "engine/VellotriaAudioProcessor.h"
#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

#include "EditorClicks.h"
#include "EditorShrinks.h"
#include "Jalv.h"
#include "JackNoteClient.h"
#include "PanelPicture.h"
#include "TestEnvironment.h"
#include "ToolkitDragSource.h"
#include "WindowManager.h"
#include "X11Session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
    using JalvHost::waitMs;
    using JalvHost::uniqueName;
    using JalvHost::writeStateFolder;
    using JalvHost::samplePathSavedIn;
    using JalvHost::peakOf;

    constexpr double toneFrequency = 441.0;

    // A state folder written by the processor with the tone loaded.
    void writeToneState (const juce::File& tone, const juce::File& stateFolder)
    {
        ASSERT_TRUE (AudioTestFiles::write (tone, AudioTestFiles::makeSines ({ toneFrequency }, 88200, 44100.0, 0.5f), 44100.0));

        juce::MemoryBlock state;
        {
            VellotriaAudioProcessor processor;
            ASSERT_TRUE (processor.loadFile (tone.getFullPathName()));
            processor.getStateInformation (state);
        }
        writeStateFolder (stateFolder, state);
    }

    // Runs xdotool on the test run's X display, given at most waitMs (its --sync searches would
    // otherwise wait for ever); true when it succeeded.
    bool xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "timeout", juce::String (waitMs / 1000), "xdotool" };
        command.addArray (arguments);
        juce::ChildProcess process;
        return process.start (command, 0) && process.waitForProcessToFinish (waitMs * 2) && process.getExitCode() == 0;
    }

    // Waits for the shown window of that title, gives it the keyboard and presses keys. The keys go
    // in a second run of xdotool, one that names no window: a key that closes the window (ctrl+q)
    // would otherwise end xdotool with an X error before it releases the modifier, which would then
    // stay held down for every later test on the display. The pointer goes to the screen's corner
    // first: X gives the keys to the window under the pointer when that is inside the focused one,
    // and over the plug-in's embedded editor (where an earlier drag may have left it) they would
    // never reach jalv's menu. It steps beside the corner first, as "mousemove --sync" waits for ever
    // for a pointer already there (an earlier test's keys left it there).
    bool pressKeysIn (const juce::String& title, const juce::StringArray& keys)
    {
        juce::StringArray keyPresses { "key" };
        keyPresses.addArray (keys);
        return xdotool ({ "mousemove", "1278", "1022", "mousemove", "--sync", "1279", "1023" })
            && xdotool ({ "search", "--sync", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "--sync" })
            && xdotool (keyPresses);
    }

    bool isShown (const juce::String& title)
    {
        return xdotool ({ "search", "--onlyvisible", "--name", "^" + title + "$" });
    }
}

TEST (Jalv, PlaysTheSampleOfItsStateAtThePitchOfEachNote)
{
    TemporaryFolder folder;
    writeToneState (folder.getChildFile ("tone.wav"), folder.getChildFile ("state"));
    ASSERT_FALSE (HasFatalFailure());

    Jalv jalv (folder.getChildFile ("state"));
    ASSERT_TRUE (jalv.started);
    jalv.expectPlaysTheToneAtThePitchOfEachNote (toneFrequency);
}

// jalv's own save (File > Save: ctrl+s, a new folder's name typed in the file chooser, Return) of a
// state holding a sample names that sample, and a fresh jalv loading it plays it; moved to another
// folder with the sample gone, it still plays the sound it kept.
// The name is a plain one, in the folder the chooser opens in (jalv's working folder), and starts
// like no file there: a path, or a name the chooser can complete, opens a completion list that
// takes the keys meant for the dialog.
TEST (Jalv, StateSavedByJalvBringsTheSampleBack)
{
    ASSERT_TRUE (getenv ("DISPLAY") != nullptr) << "no X display (DISPLAY) for jalv's window";
    // GTK without a desktop session: settings kept in memory, no accessibility bus to look for.
    setenv ("GSETTINGS_BACKEND", "memory", 1);
    setenv ("NO_AT_BRIDGE", "1", 1);

    TemporaryFolder folder;
    const auto tone = folder.getChildFile ("tone.wav");
    writeToneState (tone, folder.getChildFile ("state"));
    ASSERT_FALSE (HasFatalFailure());
    const auto saved = folder.getChildFile ("jalv-saved");

    {
        Jalv gtkJalv (folder.getChildFile ("state"), Jalv::Kind::gtk);
        ASSERT_TRUE (gtkJalv.started);

        // Saved once it plays the sample, so that its state has been restored.
        JackNoteClient client (uniqueName ("velloria-notes").toStdString());
        gtkJalv.connectAndWaitUntilSounding (client);
        ASSERT_FALSE (HasFatalFailure());

        // Keys GTK does not act on (a window shown but not yet taking them, a Return its file
        // chooser lets pass) are pressed again until jalv has saved: alt+n puts the keyboard in the
        // chooser's name field, where Return stands for its Save button (alt+s is no use: in that
        // field it opens the chooser's search). jalv writes the whole folder before it closes the
        // dialog.
        const auto hasSaved = [&] { return ! isShown ("Save State") && saved.getChildFile ("state.ttl").existsAsFile(); };
        // Each round may wait out a search for a window that never came.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) (3 * waitMs);

        while (! hasSaved() && juce::Time::getMillisecondCounter() < deadline)
        {
            if (! isShown ("Save State"))
                pressKeysIn ("Velloria", { "ctrl+s" });

            if (pressKeysIn ("Save State", { "alt+n", "ctrl+a", "BackSpace" })
                && xdotool ({ "type", "--delay", "5", saved.getFileName() }))
                pressKeysIn ("Save State", { "Return" });

            MessagePump::runUntil ([] { return ! isShown ("Save State"); }, 5000);
        }

        ASSERT_TRUE (hasSaved()) << "jalv saved nothing in " << saved.getFullPathName();

        // Quit (ctrl+q) rather than killed, so the JACK server is not left waiting on a client that
        // is gone.
        EXPECT_TRUE (pressKeysIn ("Velloria", { "ctrl+q" }));
        EXPECT_TRUE (gtkJalv.waitForExit (waitMs)) << "jalv did not quit";
    }

    ASSERT_EQ (samplePathSavedIn (saved), tone.getFullPathName()) << "jalv's state in " << saved.getFullPathName();

    {
        Jalv jalv (saved);
        ASSERT_TRUE (jalv.started);
        jalv.expectPlaysTheToneAtThePitchOfEachNote (toneFrequency);
    }

    // The session travels without its sample: the state folder moved elsewhere, the file gone. The
    // sound the state kept plays.
    const auto moved = JalvHost::moveElsewhere (saved);
    ASSERT_NE (moved, juce::File());
    ASSERT_TRUE (tone.deleteFile());

    Jalv jalv (moved);
    ASSERT_TRUE (jalv.started);
    jalv.expectPlaysTheToneAtThePitchOfEachNote (toneFrequency);
}

// A damaged session: each block of the state regression table as the plug-in's state in a state
// folder. jalv starts, its plug-in runs without a sample (no block names one that loads), and it
// quits when asked with no framework assertion printed (which the Jalv helper checks as it goes).
TEST (Jalv, DamagedStatesLoadNothingAndAssertNothing)
{
    const juce::File blocks (VELLORIA_STATE_REGRESSIONS);

    for (const auto& row : StateRegressionTable::rows)
    {
        SCOPED_TRACE (row.file);
        juce::MemoryBlock block;
        ASSERT_TRUE (blocks.getChildFile (row.file).loadFileAsData (block));

        TemporaryFolder folder;
        writeStateFolder (folder.getChildFile ("state"), block);
        Jalv jalv (folder.getChildFile ("state"));
        ASSERT_TRUE (jalv.started);

        JackNoteClient client (uniqueName ("velloria-notes").toStdString());
        ASSERT_TRUE (client.isOpen()) << "no JACK server (JACK_DEFAULT_SERVER) to connect to";
        ASSERT_TRUE (client.connect (jalv.port ("in"), { jalv.port ("audio_out_1"), jalv.port ("audio_out_2") }, waitMs))
            << "jalv's ports never appeared or would not connect";
        client.playAndRecord ({ 60 }, 4096);
        ASSERT_TRUE (client.waitUntilRecorded (waitMs));
        EXPECT_EQ (peakOf (client.getRecording (0)), 0.0f);
    }
}

// jalv.gtk3 showing the plug-in's own editor, which the framework runs on jalv's thread while it is
// open: the editor is shown and painted beside a sample restored by the plug-in's own message
// thread, and quitting from jalv's menu with the editor open (jalv then frees the editor and the
// plug-in) prints no framework assertion.
TEST (Jalv, ShowsTheEditorAndQuitsWithItOpen)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen()) << "no X display (DISPLAY) for jalv's window";
    setenv ("GSETTINGS_BACKEND", "memory", 1);
    setenv ("NO_AT_BRIDGE", "1", 1);

    TemporaryFolder folder;
    writeToneState (folder.getChildFile ("tone.wav"), folder.getChildFile ("state"));
    ASSERT_FALSE (HasFatalFailure());

    Jalv jalv (folder.getChildFile ("state"), Jalv::Kind::gtkWithEditor);
    ASSERT_TRUE (jalv.started);

    JackNoteClient client (uniqueName ("velloria-notes").toStdString());
    jalv.connectAndWaitUntilSounding (client);
    ASSERT_FALSE (HasFatalFailure());

    const auto window = x11.waitForTopLevelWindow (jalv.getPid(), "Velloria", waitMs);
    ASSERT_NE (window, 0u) << "jalv showed no window";

    EXPECT_TRUE (MessagePump::runUntil ([&] { return showsThePanel (x11.captureScreen (x11.getScreenBounds (window))); },
                                        waitMs))
        << "the editor was not shown";

    EXPECT_TRUE (pressKeysIn ("Velloria", { "ctrl+q" }));
    EXPECT_TRUE (jalv.waitForExit (waitMs)) << "jalv did not quit";
}

namespace
{
    // Near-white pixels in the waveform view of the editor window: a few hundred for the empty
    // view's prompt, thousands once a tone's dense waveform is drawn.
    int whitePixelsInTheView (X11Session& x11, XWindowId editorWindow)
    {
        const auto view = juce::Rectangle<int> (44, 58, 424, 248) + x11.getScreenBounds (editorWindow).getPosition();
        const auto picture = x11.captureScreen (view);
        int white = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (const auto c = picture.getPixelAt (x, y); c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200)
                    ++white;

        return white;
    }

    class JalvToolkitDrop : public testing::TestWithParam<ToolkitDragSource::Toolkit> {};
}

// A file dragged by a toolkit's own drag code onto the view of the editor jalv.gtk3 embeds (suil's
// GTK 3 wrapper, which sets no proxy of its own) loads: the view shows it and a note played through
// JACK sounds at the sample's pitch.
TEST_P (JalvToolkitDrop, AFileDraggedOntoTheViewLoadsAndPlays)
{
    ASSERT_TRUE (getenv ("DISPLAY") != nullptr) << "no X display (DISPLAY) for jalv's window";
    setenv ("GSETTINGS_BACKEND", "memory", 1);
    setenv ("NO_AT_BRIDGE", "1", 1);

    const WindowManager windowManager;
    ASSERT_TRUE (windowManager.getProblem().isEmpty()) << windowManager.getProblem();

    TemporaryFolder folder;
    const auto tone = folder.getChildFile (juce::CharPointer_UTF8 ("t\xc3\xb6ne sample.wav"));
    ASSERT_TRUE (AudioTestFiles::write (tone, AudioTestFiles::makeSines ({ toneFrequency }, 88200, 44100.0, 0.5f), 44100.0));

    juce::MemoryBlock emptyState;
    VellotriaAudioProcessor().getStateInformation (emptyState);
    writeStateFolder (folder.getChildFile ("state"), emptyState);

    Jalv jalv (folder.getChildFile ("state"), Jalv::Kind::gtkWithEditor);
    ASSERT_TRUE (jalv.started);

    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    XWindowId editorWindow = 0;
    ASSERT_TRUE (TestEnvironment::waitFor ([&]
    {
        const auto jalvWindow = x11.findWindowByTitle ("Velloria");
        editorWindow = jalvWindow != 0 ? x11.findDescendantOfSize (jalvWindow, 512, 512) : 0;
        return editorWindow != 0 && whitePixelsInTheView (x11, editorWindow) > 50;
    }, waitMs, 100)) << "jalv.gtk3 shows no editor";

    const auto before = whitePixelsInTheView (x11, editorWindow);

    ToolkitDragSource source (GetParam(), { juce::URL (tone).toString (false) },
                              [] (const std::function<bool()>& condition, int timeoutMs) { return TestEnvironment::waitFor (condition, timeoutMs, 20); });
    const auto problem = source.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    const auto overTheView = x11.getScreenBounds (editorWindow).getPosition() + juce::Point<int> (256, 182);
    ASSERT_TRUE (source.pressAndMoveTo (overTheView));
    ASSERT_TRUE (source.waitForAction ("copy", waitMs)) << "the view did not take the drag:\n" << source.getLog();
    ASSERT_TRUE (source.releaseAndWaitForEnd (waitMs)) << source.getLog();

    EXPECT_TRUE (TestEnvironment::waitFor ([&] { return whitePixelsInTheView (x11, editorWindow) > 4 * before + 2000; }, waitMs, 100))
        << "the view does not show the sample";
    jalv.expectPlaysTheToneAtThePitchOfEachNote (toneFrequency);
}

namespace
{
    // jalv.gtk3 with the plug-in's editor open over an empty state.
    struct JalvShowingTheEditor
    {
        // Waits for jalv's window and the editor's inside it, its view painted; empty, or what
        // went wrong.
        juce::String waitForTheEditor (X11Session& x11)
        {
            if (! jalv.started)
                return "jalv.gtk3 did not start";

            if (! TestEnvironment::waitFor ([&]
                {
                    jalvWindow = x11.findWindowByTitle ("Velloria");
                    editorWindow = jalvWindow != 0 ? x11.findDescendantOfSize (jalvWindow, 512, 512) : 0;
                    return editorWindow != 0 && whitePixelsInTheView (x11, editorWindow) > 50;
                }, waitMs, 100))
                return "jalv.gtk3 shows no editor";

            return {};
        }

        static juce::File writeEmptyState (const TemporaryFolder& in)
        {
            juce::MemoryBlock emptyState;
            VellotriaAudioProcessor().getStateInformation (emptyState);
            writeStateFolder (in.getChildFile ("state"), emptyState);
            return in.getChildFile ("state");
        }

        TemporaryFolder folder;
        Jalv jalv { writeEmptyState (folder), Jalv::Kind::gtkWithEditor };
        XWindowId jalvWindow = 0, editorWindow = 0;
    };
}

// The editor's window shrunk inside jalv.gtk3's window, as a host's embedding may shrink it, comes
// back whole: jalv follows the size the plug-in asks for again.
TEST (Jalv, AnEditorWindowShrunkInsideJalvComesBackToItsSize)
{
    ASSERT_TRUE (getenv ("DISPLAY") != nullptr) << "no X display (DISPLAY) for jalv's window";
    setenv ("GSETTINGS_BACKEND", "memory", 1);
    setenv ("NO_AT_BRIDGE", "1", 1);

    X11Session x11;
    ASSERT_TRUE (x11.isOpen());

    JalvShowingTheEditor shown;
    const auto problem = shown.waitForTheEditor (x11);
    ASSERT_TRUE (problem.isEmpty()) << problem;

    const auto wait = [] (const std::function<bool()>& condition, int timeoutMs) { return TestEnvironment::waitFor (condition, timeoutMs, 20); };
    expectTheEditorComesBackFromShrinks (x11, shown.editorWindow, wait, waitMs, [&] { return x11.describeTree (shown.jalvWindow); });
}

// Clicks on the editor jalv.gtk3 embeds, under a window manager (the panel, a knob dragged, a key,
// the view whose file chooser then takes the keyboard and is closed), leave the X input focus with
// jalv's window, and jalv's menu accelerator typed next (ctrl+s, File > Save) opens its dialog,
// with the pointer left where it clicked or moved away. The key toggles on the screen.
TEST (Jalv, ClicksOnTheEditorLeaveJalvItsKeyboard)
{
    ASSERT_TRUE (getenv ("DISPLAY") != nullptr) << "no X display (DISPLAY) for jalv's window";
    setenv ("GSETTINGS_BACKEND", "memory", 1);
    setenv ("NO_AT_BRIDGE", "1", 1);

    const WindowManager windowManager;
    ASSERT_TRUE (windowManager.getProblem().isEmpty()) << windowManager.getProblem();
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    ASSERT_TRUE (x11.movePointerTo (EditorClicks::away));

    JalvShowingTheEditor shown;
    const auto started = shown.waitForTheEditor (x11);
    ASSERT_TRUE (started.isEmpty()) << started;
    const auto jalvWindow = shown.jalvWindow, editorWindow = shown.editorWindow;

    // The window manager gives jalv's new window the keyboard.
    const auto wait = [] (const std::function<bool()>& condition, int timeoutMs) { return TestEnvironment::waitFor (condition, timeoutMs, 20); };
    EditorClicks clicks (x11, editorWindow, wait, waitMs);
    ASSERT_TRUE (wait ([&] { return clicks.hostHasTheKeyboard (jalvWindow); }, waitMs)) << "jalv's window never had the keyboard";
    const auto captureKey = [&] { return x11.captureScreen (EditorClicks::keySquare + x11.getScreenBounds (editorWindow).getPosition()); };

    for (const auto target : EditorClicks::targets)
    {
        SCOPED_TRACE (EditorClicks::nameOf (target));
        const auto keyBefore = captureKey();

        const auto problem = clicks.click (target, jalvWindow);
        EXPECT_TRUE (problem.isEmpty()) << problem;

        for (const auto pointer : EditorClicks::pointerPlaces)
        {
            SCOPED_TRACE (EditorClicks::nameOf (pointer));

            if (pointer == EditorClicks::PointerPlace::away)
            {
                ASSERT_TRUE (x11.movePointerTo (EditorClicks::away));
            }

            ASSERT_TRUE (x11.pressKeys ({ "ctrl+s" }));
            EXPECT_TRUE (wait ([] { return isShown ("Save State"); }, waitMs)) << "jalv's menu accelerator typed after the click did nothing";

            // Closed again, handing the keyboard back to jalv's window.
            if (isShown ("Save State"))
            {
                EXPECT_TRUE (pressKeysIn ("Save State", { "Escape" })
                             && wait ([&] { return ! isShown ("Save State") && clicks.hostHasTheKeyboard (jalvWindow); }, waitMs))
                    << (isShown ("Save State") ? "the Save State dialog stays open" : "the dialog closed")
                    << "; the keyboard is on 0x" << juce::String::toHexString ((juce::int64) x11.getInputFocus())
                    << ", jalv's window is 0x" << juce::String::toHexString ((juce::int64) jalvWindow) << ":\n"
                    << x11.describeTree (x11.getRootWindow());
            }
        }

        if (target == EditorClicks::Target::key)
        {
            EXPECT_TRUE (wait ([&] { return ! picturesMatch (keyBefore, captureKey()); }, waitMs)) << "the key did not toggle";
        }
    }

    EXPECT_TRUE (pressKeysIn ("Velloria", { "ctrl+q" }));
    EXPECT_TRUE (shown.jalv.waitForExit (waitMs)) << "jalv did not quit";
}

INSTANTIATE_TEST_SUITE_P (Toolkits, JalvToolkitDrop,
                          testing::Values (ToolkitDragSource::Toolkit::gtk3, ToolkitDragSource::Toolkit::qt5),
                          [] (const testing::TestParamInfo<ToolkitDragSource::Toolkit>& toolkit)
                          { return ToolkitDragSource::nameOf (toolkit.param).toStdString(); });
