#include "AppSettingsFile.h"
#include "EditorPicture.h"
#include "RunningApp.h"
#include "TestEnvironment.h"
#include "XdndDragSource.h"

#include "support/AudioTestFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    using namespace EditorPicture;

    constexpr int settingsTimeoutMs = 20000;

    // The framework's JACK device counts as active only the ports the server shows connected, and a
    // loaded server may not show them yet right after the device connected them: the device then
    // starts with no output, and the framework's player asks the instrument for a layout without
    // one, which it refuses (setPlayConfigDetails asserts), until the server's connection callback
    // restarts it with both. About one start in thirty beside two busy loops, with or without the
    // settings kept; the framework's, not this app's.
    const juce::StringArray jackDeviceStartAssertions { "juce_AudioProcessor.cpp:355", "juce_AudioProcessor.cpp:359",
                                                        "juce_AudioProcessor.cpp:362" };

    // The framework's assertions the app logged, with its whole output when there are any.
    juce::String assertionsIn (AppProcess& process)
    {
        juce::StringArray failures;

        for (const auto& line : juce::StringArray::fromLines (process.getLog()))
            if (line.contains ("JUCE Assertion failure") && ! jackDeviceStartAssertions.contains (line.fromLastOccurrenceOf (" ", false, false)))
                failures.add (line);

        return failures.isEmpty() ? juce::String() : failures.joinIntoString ("\n") + "\nthe app's output:\n" + process.getLog();
    }

    // A first start of the app with a file of the sample dropped on it, once the sample shows.
    void startAndDrop (RunningApp& app, const juce::File& file, const juce::AudioBuffer<float>& sample)
    {
        ASSERT_TRUE (AudioTestFiles::write (file, sample, waveformSampleRate));
        const auto problem = app.start();
        ASSERT_TRUE (problem.isEmpty()) << problem;

        XdndDragSource dragSource (app.getSession());
        const auto dropSpot = app.getWindow().editorToScreen (waveformView.getCentre());
        ASSERT_TRUE (dragSource.dropFiles (app.getWindow().getHandle(), dropSpot, { file }).finished);

        ASSERT_TRUE (TestEnvironment::waitFor ([&]
        {
            const auto editor = app.getWindow().captureEditor();
            return editor.isValid() && showsLoadedSample (editor, sample);
        }, 10000, 100)) << "the dropped sample does not show; the app's output:\n" << app.getProcess().getLog();
    }

    void expectTheNextStartShows (RunningApp& app, const juce::AudioBuffer<float>& sample)
    {
        const auto problem = app.start();
        ASSERT_TRUE (problem.isEmpty()) << problem;

        EXPECT_TRUE (TestEnvironment::waitFor ([&]
        {
            const auto editor = app.getWindow().captureEditor();
            return editor.isValid() && showsLoadedSample (editor, sample);
        }, 15000, 200)) << "the next start does not show the sample; the app's output:\n" << app.getProcess().getLog();

        EXPECT_TRUE (app.getWindow().clickCloseButton()) << "xdotool could not click";
        EXPECT_TRUE (app.getProcess().waitForExit (15000)) << "the app did not quit:\n" << app.getProcess().getLog();
        EXPECT_EQ (assertionsIn (app.getProcess()), "");
    }

    // Names in the settings folder besides the settings file itself: what a write left behind.
    juce::StringArray leftBesideTheSettings (const juce::File& settingsFile)
    {
        juce::StringArray names;

        for (const auto& entry : settingsFile.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false))
            if (entry != settingsFile)
                names.add (entry.getFileName());

        return names;
    }

    struct EndingSignal
    {
        const char* name;
        int number;
    };

    const EndingSignal endingSignals[] {
        { "Sigterm", SIGTERM }, // a desktop ending its session
        { "Sigint", SIGINT },   // Ctrl+C in the terminal it was started from
        { "Sighup", SIGHUP },   // that terminal closed
    };

    void PrintTo (const EndingSignal& signal, std::ostream* out)
    {
        *out << signal.name;
    }

    class AppEndedBySignal : public testing::TestWithParam<EndingSignal> {};
}

// A run ended by a signal quits as its close button makes it quit: the sample dropped just before
// is stored, the window's position with it (which only a quit stores), and the next start shows it.
TEST_P (AppEndedBySignal, QuitsAsItsCloseButtonDoesAndTheNextStartShowsTheSample)
{
    TemporaryFolder files;
    const auto sample = waveformSample();
    const auto file = files.getChildFile ("slow sine.wav");
    RunningApp app;
    startAndDrop (app, file, sample);
    ASSERT_FALSE (HasFatalFailure());
    const auto position = app.getWindow().getScreenBounds().getPosition();

    ASSERT_EQ (::kill (app.getProcess().getPid(), GetParam().number), 0);
    ASSERT_TRUE (app.getProcess().waitForExit (15000)) << "the app did not quit:\n" << app.getProcess().getLog();
    EXPECT_EQ (app.getProcess().getExitStatus(), 0) << app.getProcess().getLog();
    EXPECT_EQ (assertionsIn (app.getProcess()), "");

    const auto settingsFile = app.getProcess().getSettingsFile();
    const auto settings = AppSettingsFile::read (settingsFile);
    ASSERT_NE (settings, nullptr) << "no settings were written";
    EXPECT_EQ (settings->getValue ("windowX"), juce::String (position.x)) << settingsFile.loadFileAsString();
    EXPECT_EQ (settings->getValue ("windowY"), juce::String (position.y));
    EXPECT_EQ (settings->getValue ("shouldMuteInput"), "1");
    EXPECT_EQ (AppSettingsFile::samplePathInState (settingsFile), file.getFullPathName());
    EXPECT_TRUE (leftBesideTheSettings (settingsFile).isEmpty()) << leftBesideTheSettings (settingsFile).joinIntoString (", ");

    expectTheNextStartShows (app, sample);
}

INSTANTIATE_TEST_SUITE_P (Signals, AppEndedBySignal, testing::ValuesIn (endingSignals),
                          [] (const testing::TestParamInfo<EndingSignal>& param) { return std::string (param.param.name); });

// The settings are written while the app runs, soon after the drop: a run killed outright (by the
// system, out of memory, or by a crash elsewhere) has kept the sample.
TEST (AppKilled, TheSampleDroppedBeforeTheSettingsWereWrittenComesBack)
{
    TemporaryFolder files;
    const auto sample = waveformSample();
    const auto file = files.getChildFile (juce::CharPointer_UTF8 ("slow sine \xc3\xbcn\xc3\xaf.wav"));
    RunningApp app;
    startAndDrop (app, file, sample);
    ASSERT_FALSE (HasFatalFailure());

    const auto settingsFile = app.getProcess().getSettingsFile();
    ASSERT_TRUE (TestEnvironment::waitFor ([&] { return AppSettingsFile::samplePathInState (settingsFile) == file.getFullPathName(); },
                                           settingsTimeoutMs, 100))
        << "the settings do not name the dropped file:\n" << settingsFile.loadFileAsString().substring (0, 2000);

    ASSERT_EQ (::kill (app.getProcess().getPid(), SIGKILL), 0);
    ASSERT_TRUE (app.getProcess().waitForExit (15000));
    EXPECT_EQ (app.getProcess().getExitStatus(), 128 + SIGKILL);
    EXPECT_EQ (assertionsIn (app.getProcess()), "");

    expectTheNextStartShows (app, sample);
}

namespace
{
    // The app's output ports by their own names (its client may be "Velloria-01" while the server
    // has not yet seen an earlier run go), each with what it is connected to, from one listing.
    juce::StringArray appOutputs()
    {
        juce::StringArray outputs;

        for (const auto& [port, others] : TestEnvironment::jackConnections())
            if (port.startsWith ("Velloria") && port.contains (":out_"))
                outputs.add (port.fromFirstOccurrenceOf (":", false, false) + " > " + others.joinIntoString (", "));

        outputs.sort (false);
        return outputs;
    }

    juce::String describeJackServer()
    {
        juce::StringArray lines;

        for (const auto& [port, others] : TestEnvironment::jackConnections())
            lines.add (port + (others.isEmpty() ? juce::String() : " > " + others.joinIntoString (", ")));

        return lines.isEmpty() ? "jack_lsp lists nothing" : lines.joinIntoString ("\n");
    }

    // In the framework's Audio/MIDI dialog, laid out for this instrument (a JACK output, two
    // channels as one pair): the tick box of the output channel pair, and whether it shows its tick.
    const juce::Rectangle<int> outputPairTickBox { 184, 90, 14, 14 };

    bool showsTick (const juce::Image& dialog)
    {
        int white = 0;

        for (int y = outputPairTickBox.getY(); y < outputPairTickBox.getBottom(); ++y)
            for (int x = outputPairTickBox.getX(); x < outputPairTickBox.getRight(); ++x)
                white += isWhite (dialog.getPixelAt (x, y)) ? 1 : 0;

        return white >= 10;
    }
}

// The audio/MIDI set-up the user chooses in the Options menu's dialog is written while the app
// runs, so a run killed afterwards still opens it at its next start: here both output channels
// switched off, which the framework opens by connecting the app's JACK outputs nowhere.
TEST (AppAudioSetup, AChangedSetupIsWrittenAtOnceAndTheNextStartOpensIt)
{
    RunningApp app;
    auto problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    const auto bothOutputsConnected = juce::StringArray { "out_1 > system:playback_1", "out_2 > system:playback_2" };
    ASSERT_TRUE (TestEnvironment::waitFor ([&] { return appOutputs() == bothOutputsConnected; }, 20000, 100))
        << "the app's outputs are not connected at the start; the server's ports:\n" << describeJackServer()
        << "\nthe app's output:\n" << app.getProcess().getLog();

    const auto pid = app.getProcess().getPid();
    const auto title = "Audio/MIDI Settings";
    ASSERT_TRUE (app.getWindow().chooseFromOptionsMenu (AppWindow::OptionsItem::audioSettings, pid, title));
    const auto dialog = app.getSession().waitForTopLevelWindow (pid, title, 5000);
    ASSERT_NE (dialog, 0u);
    auto& session = app.getSession();
    ASSERT_TRUE (TestEnvironment::waitFor ([&] { return showsTick (session.capture (dialog)); }, 10000, 100))
        << "the dialog shows no ticked output channels";

    // A click that comes before the dialog takes the pointer is lost: it is made again while the
    // tick still shows.
    const auto untick = [&]
    {
        return session.clickAt (session.getScreenBounds (dialog).getPosition() + outputPairTickBox.getCentre())
            && TestEnvironment::waitFor ([&] { return ! showsTick (session.capture (dialog)); }, 2000, 100);
    };

    ASSERT_TRUE (TestEnvironment::waitFor (untick, 15000, 0)) << "the tick box did not take the click";

    const auto settingsFile = app.getProcess().getSettingsFile();
    ASSERT_TRUE (TestEnvironment::waitFor ([&]
    {
        const auto settings = AppSettingsFile::read (settingsFile);
        return settings != nullptr && settings->getXmlValue ("audioSetup") != nullptr;
    }, settingsTimeoutMs, 100)) << "no audio set-up was written:\n" << settingsFile.loadFileAsString();

    ASSERT_EQ (::kill (pid, SIGKILL), 0);
    ASSERT_TRUE (app.getProcess().waitForExit (15000));
    EXPECT_EQ (assertionsIn (app.getProcess()), "");

    // The device is made, its ports registered and connected as the set-up says, before the window shows.
    problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;
    juce::StringArray outputs;
    ASSERT_TRUE (TestEnvironment::waitFor ([&] { outputs = appOutputs(); return outputs.size() == 2; }, 20000, 100))
        << "the server lists no outputs of the app:\n" << describeJackServer();
    EXPECT_EQ (outputs.joinIntoString (", "), "out_1 > , out_2 > ") << "the next start did not open the set-up chosen";

    EXPECT_TRUE (app.getWindow().clickCloseButton());
    EXPECT_TRUE (app.getProcess().waitForExit (15000)) << app.getProcess().getLog();
    EXPECT_EQ (assertionsIn (app.getProcess()), "");
}

namespace
{
    // Reads the settings file again and again, as another copy of the app or a backup might while
    // it is written, until stopped. Each file it meets is held open, so that its inode stays its own
    // (a freed one could be taken by the next file) and a second read of it shows whether it was
    // written over in place.
    class SettingsFileReader
    {
    public:
        explicit SettingsFileReader (const juce::File& f) : file (f), thread ([this] { run(); }) {}

        ~SettingsFileReader()
        {
            stop();

            for (const auto& [inode, met] : files)
                ::close (met.fd);
        }

        // After a read that began after this call, so the file as it is now has been met.
        void stop()
        {
            if (! thread.joinable())
                return;

            const auto readsBefore = reads.load();
            TestEnvironment::waitFor ([&] { return reads >= readsBefore + 2; }, 10000, 10);
            keepReading = false;
            thread.join();
        }

        std::atomic<int> reads { 0 };
        // Read once stopped.
        juce::StringArray damaged;    // what each read that was no whole settings file held
        juce::StringArray samples;    // the sample each file's state names, in the order met
        int writtenOver = 0;          // reads of a file met before whose content had changed

    private:
        struct MetFile
        {
            int fd;
            juce::String content;
        };

        static juce::String readWhole (int fd)
        {
            juce::MemoryOutputStream bytes;
            char buffer[65536];

            for (;;)
            {
                const auto got = ::read (fd, buffer, sizeof (buffer));

                if (got <= 0)
                    return bytes.toString();

                bytes.write (buffer, (size_t) got);
            }
        }

        static std::optional<SavedState> stateIn (const juce::String& text)
        {
            const auto xml = juce::parseXML (text);

            if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
                return std::nullopt;

            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == "filterState")
                    return AppSettingsFile::readState (value->getStringAttribute ("val"));

            return std::nullopt;
        }

        void run()
        {
            while (keepReading)
            {
                const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

                if (fd < 0)
                    continue; // not written yet

                struct stat status {};
                const auto text = ::fstat (fd, &status) == 0 ? readWhole (fd) : juce::String();
                ++reads;

                const auto state = stateIn (text);

                if (! state.has_value())
                    damaged.add (juce::String (text.getNumBytesAsUTF8()) + " bytes: " + text.substring (0, 60) + " ... " + text.getLastCharacters (60));

                if (const auto met = files.find (status.st_ino); met != files.end())
                {
                    writtenOver += met->second.content != text ? 1 : 0;
                    ::close (fd);
                }
                else
                {
                    files[status.st_ino] = { fd, text };

                    if (state.has_value())
                        samples.add (state->samplePath);
                }
            }
        }

        const juce::File file;
        std::map<ino_t, MetFile> files;
        std::atomic<bool> keepReading { true };
        std::thread thread;
    };
}

// Every settings file a reader meets while the app writes it again and again (each drop of a long,
// dense sample brings a write of a few MB) is whole, and each new content is a new file renamed
// over the old one, never the old file written over.
TEST (AppSettingsFile, IsNeverHalfWritten)
{
    TemporaryFolder files;
    const auto dense = AudioTestFiles::makeDense (2, (int) (10 * waveformSampleRate), waveformSampleRate);
    juce::StringArray drops;

    for (int i = 0; i < 4; ++i)
    {
        const auto file = files.getChildFile ("dense " + juce::String (i) + ".wav");
        ASSERT_TRUE (AudioTestFiles::write (file, dense, waveformSampleRate));
        drops.add (file.getFullPathName());
    }

    RunningApp app;
    const auto problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    const auto settingsFile = app.getProcess().getSettingsFile();
    SettingsFileReader reader (settingsFile);
    XdndDragSource dragSource (app.getSession());
    const auto dropSpot = app.getWindow().editorToScreen (waveformView.getCentre());

    for (const auto& path : drops)
    {
        ASSERT_TRUE (dragSource.dropFiles (app.getWindow().getHandle(), dropSpot, { juce::File (path) }).finished);
        ASSERT_TRUE (TestEnvironment::waitFor ([&] { return AppSettingsFile::samplePathInState (settingsFile) == path; },
                                               settingsTimeoutMs, 50))
            << path << " is not in the settings; the app's output:\n" << app.getProcess().getLog();
    }

    ASSERT_TRUE (app.getWindow().clickCloseButton());
    ASSERT_TRUE (app.getProcess().waitForExit (15000)) << app.getProcess().getLog();
    reader.stop();

    EXPECT_GT (settingsFile.getSize(), 1000000) << "the dense sample's state is not in the file";
    EXPECT_TRUE (reader.damaged.isEmpty()) << reader.damaged.size() << " of " << reader.reads << " reads found no whole file:\n"
                                           << reader.damaged.joinIntoString ("\n");
    EXPECT_EQ (reader.writtenOver, 0) << "a file was written over in place";

    // Each drop's state came in a file of its own, which the reader met while it was there.
    auto samples = reader.samples;
    samples.removeDuplicates (false);
    EXPECT_EQ (samples.joinIntoString ("\n"), drops.joinIntoString ("\n")) << "in " << reader.reads << " reads";

    EXPECT_TRUE (leftBesideTheSettings (settingsFile).isEmpty()) << leftBesideTheSettings (settingsFile).joinIntoString (", ");
    EXPECT_EQ (assertionsIn (app.getProcess()), "");
}

// Two copies of the app started by one user write one settings file, without a lock: the copy that
// writes last decides what it holds (as when they wrote only when they quit), and a reader never
// meets a torn file between them.
TEST (AppSettingsFile, OfTwoCopiesTheOneThatWritesLastDecides)
{
    TemporaryFolder files;
    const auto dense = AudioTestFiles::makeDense (2, (int) (10 * waveformSampleRate), waveformSampleRate);
    const auto forFirst = files.getChildFile ("first.wav"), forSecond = files.getChildFile ("second.wav");
    ASSERT_TRUE (AudioTestFiles::write (forFirst, dense, waveformSampleRate));
    ASSERT_TRUE (AudioTestFiles::write (forSecond, dense, waveformSampleRate));

    RunningApp first;
    auto problem = first.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    RunningApp second (first.getProcess());
    problem = second.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    const auto settingsFile = first.getProcess().getSettingsFile();
    SettingsFileReader reader (settingsFile);

    const auto settingsName = [&] (const juce::File& sample)
    {
        return TestEnvironment::waitFor ([&] { return AppSettingsFile::samplePathInState (settingsFile) == sample.getFullPathName(); },
                                         settingsTimeoutMs, 50);
    };

    const struct
    {
        RunningApp& app;
        const juce::File& sample;
    } copies[] { { first, forFirst }, { second, forSecond } };

    // The windows lie over each other; each drop goes to its own window.
    for (const auto& copy : copies)
    {
        XdndDragSource dragSource (copy.app.getSession());
        const auto dropSpot = copy.app.getWindow().editorToScreen (waveformView.getCentre());
        ASSERT_TRUE (dragSource.dropFiles (copy.app.getWindow().getHandle(), dropSpot, { copy.sample }).finished);
        ASSERT_TRUE (settingsName (copy.sample)) << "the drop's write did not come";
    }

    for (const auto& copy : copies)
    {
        auto& process = copy.app.getProcess();
        ASSERT_EQ (::kill (process.getPid(), SIGTERM), 0);
        ASSERT_TRUE (process.waitForExit (15000)) << process.getLog();
        EXPECT_EQ (process.getExitStatus(), 0);
        EXPECT_TRUE (settingsName (copy.sample)) << "the quit's write did not come";
        EXPECT_EQ (assertionsIn (process), "");
    }

    reader.stop();
    EXPECT_TRUE (reader.damaged.isEmpty()) << reader.damaged.size() << " of " << reader.reads << " reads found no whole file:\n"
                                           << reader.damaged.joinIntoString ("\n");
    EXPECT_EQ (reader.writtenOver, 0) << "a file was written over in place";

    juce::StringArray met;

    for (const auto& sample : reader.samples)
        if (met.isEmpty() || met.strings.getLast() != sample)
            met.add (sample);

    const auto expected = juce::StringArray { forFirst.getFullPathName(), forSecond.getFullPathName(),
                                              forFirst.getFullPathName(), forSecond.getFullPathName() };
    EXPECT_EQ (met.joinIntoString ("\n"), expected.joinIntoString ("\n")) << "in " << reader.reads << " reads";
    EXPECT_TRUE (leftBesideTheSettings (settingsFile).isEmpty()) << leftBesideTheSettings (settingsFile).joinIntoString (", ");
}
