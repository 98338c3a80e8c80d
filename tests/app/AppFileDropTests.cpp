#include "EditorPicture.h"
#include "RunningApp.h"
#include "TestEnvironment.h"
#include "ToolkitDragSource.h"
#include "WindowManager.h"
#include "XdndDragSource.h"

#include "support/AudioTestFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using namespace EditorPicture;

    constexpr double sampleRate = waveformSampleRate;
    constexpr int sampleLength = waveformSampleLength;

    void saveScreenshotIfAsked (const juce::Image& window)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("VELLORIA_SCREENSHOT_DIR", {});

        if (folder.isEmpty())
            return;

        const auto file = juce::File (folder).getChildFile ("screenshot.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (window, out))
            << "cannot write " << file.getFullPathName();
    }

    struct DropCase
    {
        const char* name;
        std::vector<const char*> dropsInTurn; // each one its own drag and drop, on the same spot
        bool loads;
    };

    const DropCase dropCases[] = {
        { "WavFile", { "slow-sine.wav" }, true },
        { "UpperCaseExtension", { "SLOW-SINE.WAV" }, true },
        { "WavAfterARefusedTextFile", { "notes.txt", "slow-sine.wav" }, true },
        { "TextFileOnly", { "notes.txt" }, false },
    };

    void PrintTo (const DropCase& dropCase, std::ostream* out)
    {
        *out << dropCase.name;
    }

    class AppFileDrop : public testing::TestWithParam<DropCase> {};
}

// Files dragged from outside through the X11 drag-and-drop protocol and dropped on the waveform
// view: an audio file shows its waveform and its name at the view's top right; a refused file
// leaves the empty view, and does not stop the next drop on the same spot.
TEST_P (AppFileDrop, ShowsTheDroppedSample)
{
    const auto& dropCase = GetParam();

    TemporaryFolder files;
    const auto sample = waveformSample();

    RunningApp app;
    const auto problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    const auto dropSpot = app.getWindow().editorToScreen (EditorPicture::waveformView.getCentre());

    juce::Image before;
    TestEnvironment::waitFor ([&]
    {
        before = app.getWindow().captureEditor();
        return before.isValid() && fractionOfColumnsOnTheWaveform (before, sample) < 0.5;
    }, 10000, 200);

    ASSERT_TRUE (before.isValid()) << "no 512 x 512 editor in the window";
    ASSERT_LT (fractionOfColumnsOnTheWaveform (before, sample), 0.5) << "a waveform shows before any drop";
    ASSERT_LT (nameInk (before).pixels, 5) << "a name shows before any drop";

    XdndDragSource dragSource (app.getSession());

    for (const auto* name : dropCase.dropsInTurn)
    {
        const auto file = files.getChildFile (name);

        if (file.hasFileExtension ("txt"))
            ASSERT_TRUE (file.replaceWithText ("not a sound\n"));
        else
            ASSERT_TRUE (AudioTestFiles::write (file, sample, sampleRate));

        const auto outcome = dragSource.dropFiles (app.getWindow().getHandle(), dropSpot, { file });

        ASSERT_EQ (outcome.version, 3) << "the app's window does not take XDND version 3 drops";
        EXPECT_TRUE (outcome.statusReceived) << name << ": no XdndStatus";
        EXPECT_TRUE (outcome.dataDelivered) << name << ": the app never asked for the file list";
        ASSERT_TRUE (outcome.finished) << name << ": no XdndFinished";
    }

    juce::Image after;

    if (dropCase.loads)
    {
        TestEnvironment::waitFor ([&]
        {
            after = app.getWindow().captureEditor();
            return after.isValid() && showsLoadedSample (after, sample);
        }, 10000, 200);
    }
    else
    {
        // Nothing is meant to change: give a load the time it would take, then look.
        juce::Thread::sleep (2000);
        after = app.getWindow().captureEditor();
    }

    ASSERT_TRUE (after.isValid());
    const auto waveform = fractionOfColumnsOnTheWaveform (after, sample);
    const auto ink = nameInk (after);

    if (dropCase.loads)
    {
        EXPECT_GT (waveform, 0.9) << "share of the view's columns on the sample's line";
        EXPECT_GE (ink.pixels, 20) << "no name at the view's top right";
        EXPECT_GE (ink.rightmostColumn, EditorPicture::waveformView.getWidth() - 16)
            << "the name does not end at the view's right margin";

        if (dropCase.name == std::string ("WavFile"))
            saveScreenshotIfAsked (app.getWindow().captureWindow());
    }
    else
    {
        EXPECT_LT (waveform, 0.5) << "a waveform shows after a refused drop";
        EXPECT_LT (ink.pixels, 5) << "a name shows after a refused drop";
    }
}

INSTANTIATE_TEST_SUITE_P (Drops, AppFileDrop, testing::ValuesIn (dropCases),
                          [] (const testing::TestParamInfo<DropCase>& param) { return std::string (param.param.name); });

// The app keeps its plug-in state in its settings when it quits and restores it at the next
// start: the sample dropped in the first run is back, waveform and name, in the second.
TEST (AppRestart, TheSampleDroppedBeforeComesBackAtLaterStartsEvenWithItsFileGone)
{
    TemporaryFolder files;
    const auto sample = waveformSample();
    const auto file = files.getChildFile (juce::CharPointer_UTF8 ("slow sine \xc3\xbcn\xc3\xaf.wav"));
    ASSERT_TRUE (AudioTestFiles::write (file, sample, sampleRate));

    RunningApp app;
    auto problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    // A first start on a fresh home is as it always was: an empty view.
    juce::Image firstRun;
    const auto emptyViewShown = TestEnvironment::waitFor ([&]
    {
        firstRun = app.getWindow().captureEditor();
        return firstRun.isValid() && fractionOfColumnsOnTheWaveform (firstRun, sample) < 0.5 && nameInk (firstRun).pixels < 5;
    }, 10000, 200);
    ASSERT_TRUE (emptyViewShown) << "the first start does not show the empty view";

    XdndDragSource dragSource (app.getSession());
    const auto dropSpot = app.getWindow().editorToScreen (EditorPicture::waveformView.getCentre());
    ASSERT_TRUE (dragSource.dropFiles (app.getWindow().getHandle(), dropSpot, { file }).finished);

    ASSERT_TRUE (TestEnvironment::waitFor ([&]
    {
        firstRun = app.getWindow().captureEditor();
        return firstRun.isValid() && showsLoadedSample (firstRun, sample);
    }, 10000, 200)) << "the dropped sample does not show";

    ASSERT_TRUE (app.getWindow().clickCloseButton()) << "xdotool could not click";
    ASSERT_TRUE (app.getProcess().waitForExit (15000)) << "the app did not quit:\n" << app.getProcess().getLog();
    ASSERT_EQ (app.getProcess().getExitStatus(), 0) << app.getProcess().getLog();

    problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    juce::Image secondRun;
    const auto sampleBack = TestEnvironment::waitFor ([&]
    {
        secondRun = app.getWindow().captureEditor();
        return secondRun.isValid() && showsLoadedSample (secondRun, sample);
    }, 15000, 200);

    ASSERT_TRUE (sampleBack) << "the second start does not show the sample; the app's output:\n" << app.getProcess().getLog();
    EXPECT_GT (fractionOfColumnsOnTheWaveform (secondRun, sample), 0.9);

    // The same name, drawn in the same place.
    const auto firstInk = nameInk (firstRun), secondInk = nameInk (secondRun);
    EXPECT_EQ (secondInk.pixels, firstInk.pixels);
    EXPECT_EQ (secondInk.rightmostColumn, firstInk.rightmostColumn);

    // The file is gone by the third start: the sound the state kept comes back, its name marked.
    ASSERT_TRUE (app.getWindow().clickCloseButton()) << "xdotool could not click";
    ASSERT_TRUE (app.getProcess().waitForExit (15000)) << "the app did not quit:\n" << app.getProcess().getLog();
    ASSERT_TRUE (file.deleteFile());

    problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    juce::Image thirdRun;
    const auto keptCopyShown = TestEnvironment::waitFor ([&]
    {
        thirdRun = app.getWindow().captureEditor();
        return thirdRun.isValid() && showsLoadedSample (thirdRun, sample) && nameInk (thirdRun).pixels > secondInk.pixels;
    }, 15000, 200);

    ASSERT_TRUE (keptCopyShown) << "the third start does not show the kept sound; the app's output:\n" << app.getProcess().getLog();
    EXPECT_GT (fractionOfColumnsOnTheWaveform (thirdRun, sample), 0.9);
    EXPECT_NEAR (nameInk (thirdRun).rightmostColumn, secondInk.rightmostColumn, 1) << "the marked name ends where the name did";
}

// Options > Save current state... writes the state to a file; on another computer (a fresh home)
// where the sample is not, Options > Load a saved state... brings back the kept sound, its name
// marked; with the file back, the same state file loads the file again.
TEST (AppStateFile, AStateFileSavedThroughTheOptionsMenuBringsTheSoundBackWhereTheFileIsNot)
{
    TemporaryFolder files;
    const auto sample = waveformSample();
    const auto file = files.getChildFile ("slow sine.wav");
    ASSERT_TRUE (AudioTestFiles::write (file, sample, sampleRate));
    const auto stateFile = files.getChildFile ("session.state");
    using Item = AppWindow::OptionsItem;

    NameInk plainName;
    {
        RunningApp app;
        const auto problem = app.start();
        ASSERT_TRUE (problem.isEmpty()) << problem;

        XdndDragSource dragSource (app.getSession());
        const auto dropSpot = app.getWindow().editorToScreen (EditorPicture::waveformView.getCentre());
        ASSERT_TRUE (dragSource.dropFiles (app.getWindow().getHandle(), dropSpot, { file }).finished);

        juce::Image shown;
        ASSERT_TRUE (TestEnvironment::waitFor ([&]
        {
            shown = app.getWindow().captureEditor();
            return shown.isValid() && showsLoadedSample (shown, sample);
        }, 10000, 200)) << "the dropped sample does not show";
        plainName = nameInk (shown);

        const auto pid = app.getProcess().getPid();
        ASSERT_TRUE (app.getWindow().chooseFromOptionsMenu (Item::saveState, pid, "Save current state"));
        ASSERT_TRUE (app.getWindow().answerFileChooser (pid, "Save current state", stateFile));
        ASSERT_TRUE (TestEnvironment::waitFor ([&] { return stateFile.getSize() > 1000; }, 10000))
            << "no state with a sound was saved in " << stateFile.getFullPathName();

        ASSERT_TRUE (app.getWindow().clickCloseButton()) << "xdotool could not click";
        ASSERT_TRUE (app.getProcess().waitForExit (15000)) << "the app did not quit:\n" << app.getProcess().getLog();
    }

    const auto aside = files.getChildFile ("aside");
    ASSERT_TRUE (file.moveFileTo (aside));

    RunningApp elsewhere;
    const auto problem = elsewhere.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;
    const auto pid = elsewhere.getProcess().getPid();
    auto& window = elsewhere.getWindow();

    const auto loadStateFile = [&]
    {
        ASSERT_TRUE (window.chooseFromOptionsMenu (Item::loadState, pid, "Load a saved state"));
        ASSERT_TRUE (window.answerFileChooser (pid, "Load a saved state", stateFile));
    };

    loadStateFile();
    ASSERT_FALSE (HasFatalFailure());
    juce::Image shown;
    EXPECT_TRUE (TestEnvironment::waitFor ([&]
    {
        shown = window.captureEditor();
        return shown.isValid() && showsLoadedSample (shown, sample) && nameInk (shown).pixels > plainName.pixels;
    }, 10000, 200)) << "the kept sound does not show with its name marked; the app's output:\n" << elsewhere.getProcess().getLog();
    EXPECT_NEAR (nameInk (shown).rightmostColumn, plainName.rightmostColumn, 1) << "the marked name ends where the name did";

    ASSERT_TRUE (aside.moveFileTo (file));
    loadStateFile();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (TestEnvironment::waitFor ([&]
    {
        shown = window.captureEditor();
        return shown.isValid() && showsLoadedSample (shown, sample) && nameInk (shown).pixels == plainName.pixels;
    }, 10000, 200)) << "the file back in its place does not show under its plain name";
}

namespace
{
    class AppToolkitDrop : public testing::TestWithParam<ToolkitDragSource::Toolkit> {};
}

// Drags made by a toolkit's own drag code, the pointer moved by xdotool under a window manager:
// what is no local audio file (a URI of another machine, a folder) loads nothing, and a list of
// several files loads them in order, the last one that loads (its name with spaces and
// non-ASCII letters) shown.
TEST_P (AppToolkitDrop, LoadsTheFilesItCanInListOrder)
{
    const WindowManager windowManager;
    ASSERT_TRUE (windowManager.getProblem().isEmpty()) << windowManager.getProblem();

    TemporaryFolder files;
    const auto sample = waveformSample();
    const auto shown = files.getChildFile (juce::CharPointer_UTF8 ("slow sine \xc3\xa4 \xc3\xb6.wav"));
    const auto before = files.getChildFile ("before.wav");
    const auto notes = files.getChildFile ("notes.txt");
    const auto folder = files.getChildFile ("loops");
    ASSERT_TRUE (AudioTestFiles::write (shown, sample, sampleRate));
    ASSERT_TRUE (AudioTestFiles::write (before, AudioTestFiles::makeDense (1, sampleLength, sampleRate), sampleRate));
    ASSERT_TRUE (notes.replaceWithText ("not a sound\n"));
    ASSERT_TRUE (folder.createDirectory());

    RunningApp app;
    const auto problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    const auto showsEmptyView = [&]
    {
        const auto editor = app.getWindow().captureEditor();
        return editor.isValid() && fractionOfColumnsOnTheWaveform (editor, sample) < 0.5 && nameInk (editor).pixels < 5;
    };

    ASSERT_TRUE (TestEnvironment::waitFor (showsEmptyView, 10000, 200)) << "no empty view before the drops";

    const auto uriOf = [] (const juce::File& file) { return juce::URL (file).toString (false); };
    const struct
    {
        const char* what;
        juce::StringArray uris;
        bool loads;
    } drops[] {
        { "a URI of no local file", { "http://example.invalid/slow-sine.wav" }, false },
        { "a folder", { uriOf (folder) }, false },
        { "several files", { uriOf (notes), uriOf (before), uriOf (shown) }, true },
    };

    const auto wait = [] (const std::function<bool()>& condition, int timeoutMs) { return TestEnvironment::waitFor (condition, timeoutMs, 20); };

    for (const auto& drop : drops)
    {
        SCOPED_TRACE (drop.what);
        ToolkitDragSource source (GetParam(), drop.uris, wait);
        const auto sourceProblem = source.start();
        ASSERT_TRUE (sourceProblem.isEmpty()) << sourceProblem;

        ASSERT_TRUE (source.pressAndMoveTo (app.getWindow().editorToScreen (EditorPicture::waveformView.getCentre())));
        ASSERT_TRUE (source.waitForAction ("copy", 10000)) << source.getLog();
        ASSERT_TRUE (source.releaseAndWaitForEnd (10000)) << source.getLog();

        if (drop.loads)
        {
            juce::Image after;
            EXPECT_TRUE (TestEnvironment::waitFor ([&]
            {
                after = app.getWindow().captureEditor();
                return after.isValid() && showsLoadedSample (after, sample);
            }, 10000, 200)) << "the last file of the list is not shown";
        }
        else
        {
            EXPECT_TRUE (showsEmptyView());
        }
    }

    EXPECT_TRUE (app.getProcess().isRunning()) << app.getProcess().getLog();
}

INSTANTIATE_TEST_SUITE_P (Toolkits, AppToolkitDrop,
                          testing::Values (ToolkitDragSource::Toolkit::gtk3, ToolkitDragSource::Toolkit::qt5),
                          [] (const testing::TestParamInfo<ToolkitDragSource::Toolkit>& toolkit)
                          { return ToolkitDragSource::nameOf (toolkit.param).toStdString(); });

namespace
{
    // The strip along the bottom of the view, right of the play line at its left edge; white there
    // is the strip's text or bar, which nothing else draws so low.
    int stripInk (const juce::Image& editor)
    {
        const auto strip = EditorPicture::waveformView.withTrimmedTop (EditorPicture::waveformView.getHeight() - 26).withTrimmedLeft (4);
        int ink = 0;

        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            for (int x = strip.getX(); x < strip.getRight(); ++x)
                ink += EditorPicture::isWhite (editor.getPixelAt (x, y)) ? 1 : 0;

        return ink;
    }

    // Whether the waveform has reached the view's right end: a sweep's points, spread over the line's
    // rows, show in each of its last columns.
    bool waveformReachesTheEnd (const juce::Image& editor)
    {
        const auto view = EditorPicture::waveformView;

        for (int x = view.getRight() - 12; x < view.getRight() - 4; ++x)
        {
            bool found = false;

            for (int y = view.getY() + 50; y < view.getY() + 200 && ! found; ++y)
                found = EditorPicture::isWhite (editor.getPixelAt (x, y));

            if (! found)
                return false;
        }

        return true;
    }
}

// A 30-minute recording dropped on the app's view plays at once and fills its waveform in; the
// strip along the bottom says how far meanwhile (FLAC, which decodes slowly enough for it to show a
// second or so). Once the waveform is whole the strip is gone from the window, although the app
// only ever repaints the areas that changed.
TEST (AppLongFileDrop, TheLoadingStripLeavesTheWindowOnceTheFileIsWhole)
{
    TemporaryFolder files;
    const auto file = files.getChildFile ("long.flac");
    ASSERT_TRUE (AudioTestFiles::writeLongSweep (file, (juce::int64) (30 * 60 * sampleRate), sampleRate));

    RunningApp app;
    const auto problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    ASSERT_TRUE (TestEnvironment::waitFor ([&] { return app.getWindow().captureEditor().isValid(); }, 10000, 200))
        << "no 512 x 512 editor in the window";

    XdndDragSource dragSource (app.getSession());
    const auto dropSpot = app.getWindow().editorToScreen (EditorPicture::waveformView.getCentre());
    ASSERT_TRUE (dragSource.dropFiles (app.getWindow().getHandle(), dropSpot, { file }).finished);

    juce::Image editor;
    int mostStripInk = 0;
    const auto whole = TestEnvironment::waitFor ([&]
    {
        editor = app.getWindow().captureEditor();

        if (! editor.isValid())
            return false;

        mostStripInk = juce::jmax (mostStripInk, stripInk (editor));
        return waveformReachesTheEnd (editor);
    }, 120000, 50);

    ASSERT_TRUE (whole) << "the waveform never reached the view's end; the app's output:\n" << app.getProcess().getLog();
    EXPECT_GT (mostStripInk, 60) << "the strip never said the file was loading";

    // The strip checks its news five times a second.
    EXPECT_TRUE (TestEnvironment::waitFor ([&]
    {
        editor = app.getWindow().captureEditor();
        return editor.isValid() && stripInk (editor) == 0;
    }, 5000, 100)) << "the strip still shows " << stripInk (editor) << " white pixels once the file is whole";
}
