// The LV2 bundle installed in more than one folder a host searches (the package's in /usr/lib/lv2,
// an older copy left in ~/.lv2), and a host that takes the instrument from one copy and its editor
// from another, as some hosts do: each copy's library is mapped, each with a framework of its own.
// The editor shown must be the instrument's own editor, made by the instrument's copy, or else a
// notice drawn by the editor's copy: never one copy's editor run by the other copy's framework. The
// instrument plays and saves all the while, and neither framework asserts, while the editor is
// open, as it closes or as the host unloads the copies and quits.
//
// The host is the tests' own split_lv2_host, in a process of its own, so whatever the copies print
// up to its exit is read.

#include "PanelPicture.h"
#include "PluginState.h"

#include "app/X11Session.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/SignalMeasure.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <vector>

extern char** environ;

namespace
{
    constexpr double toneFrequency = 441.0;
    constexpr double sampleRate = 44100.0;
    constexpr int waitMs = 20000;

    // A copy of the build's bundle in a folder of its own. A copy "built before copies answered" is
    // the same library with the name of the function that answers changed wherever it is written,
    // so that the loader finds none in it, as in such a build (a library without the name is one).
    juce::File installCopy (const juce::File& folder, bool answers)
    {
        const auto bundle = folder.getChildFile ("Velloria.lv2");

        if (! juce::File (VELLORIA_LV2_BUNDLE).copyDirectoryTo (bundle))
            return {};

        if (answers)
            return bundle;

        const auto library = bundle.getChildFile ("libVelloria.so");
        juce::MemoryBlock data;

        if (! library.loadFileAsData (data))
            return {};

        const std::string name = "velloria_lv2_made_instance";
        std::string bytes (static_cast<const char*> (data.getData()), data.getSize());

        for (auto at = bytes.find (name); at != std::string::npos; at = bytes.find (name, at + 1))
            bytes[at + name.size() - 1] = 'X';

        if (! library.replaceWithData (bytes.data(), bytes.size()))
            return {};

        return bundle;
    }

    // The notice: mostly its own background, with lines of light text on it.
    bool showsTheNotice (const juce::Image& picture)
    {
        const juce::Colour background (0xff26282c);
        int plain = 0, light = 0, all = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
        {
            for (int x = 0; x < picture.getWidth(); ++x, ++all)
            {
                const auto c = picture.getPixelAt (x, y);

                if (std::abs (c.getRed() - background.getRed()) <= 2 && std::abs (c.getGreen() - background.getGreen()) <= 2
                    && std::abs (c.getBlue() - background.getBlue()) <= 2)
                    ++plain;
                else if (c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200)
                    ++light;
            }
        }

        return all > 0 && plain > all * 6 / 10 && light > 500;
    }

    // split_lv2_host, its output in a log; killed if it is still running when this goes.
    class SplitHostRun
    {
    public:
        SplitHostRun (const juce::StringArray& arguments, const juce::File& logFile) : log (logFile)
        {
            std::vector<char*> argv { const_cast<char*> (VELLORIA_SPLIT_LV2_HOST) };

            for (auto& argument : arguments)
                argv.push_back (const_cast<char*> (argument.toRawUTF8()));

            argv.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(),
                                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
            started = posix_spawn (&pid, VELLORIA_SPLIT_LV2_HOST, &actions, nullptr, argv.data(), environ) == 0;
            posix_spawn_file_actions_destroy (&actions);
        }

        ~SplitHostRun()
        {
            if (started && ! hasExited())
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }

        pid_t getPid() const noexcept { return pid; }

        // Asks the host to finish and quit (SIGTERM); true once it exited with 0 within timeoutMs.
        bool quit (int timeoutMs)
        {
            if (! started)
                return false;

            if (! hasExited())
                ::kill (pid, SIGTERM);

            MessagePump::runUntil ([this] { return hasExited(); }, timeoutMs);
            return exited && WIFEXITED (status) && WEXITSTATUS (status) == 0;
        }

        juce::String getLog() const { return log.loadFileAsString(); }

    private:
        bool hasExited()
        {
            if (! exited)
                exited = ::waitpid (pid, &status, WNOHANG) == pid;

            return exited;
        }

        juce::File log;
        pid_t pid = -1;
        bool started = false, exited = false;
        int status = 0;
    };

    enum class Shows { instrumentsEditor, notice };

    // Where the host takes each part from: the folders named are copies of the bundle, "old" ones
    // built before copies answered; alsoLoaded are copies whose instrument the host has loaded too,
    // as for another track.
    struct Case
    {
        const char* name;
        const char* instrumentFrom;
        const char* editorFrom;
        std::vector<const char*> alsoLoaded;
        Shows shows;
    };

    const Case cases[] {
        { "EditorFromAnotherCopy", "system", "home", {}, Shows::instrumentsEditor },
        { "EditorFromAThirdCopyBesideAnInstrumentOfIts", "system", "home", { "local" }, Shows::instrumentsEditor },
        { "InstrumentFromAnOldCopy", "old", "home", {}, Shows::instrumentsEditor },
        { "InstrumentFromOneOfTwoOldCopies", "old", "home", { "older" }, Shows::notice },
        { "EditorFromTheInstrumentsCopyBesideAnother", "system", "system", { "home" }, Shows::instrumentsEditor },
    };

    void PrintTo (const Case& which, std::ostream* stream)
    {
        *stream << which.name;
    }

    class TwoInstalledCopies : public testing::TestWithParam<Case> {};
}

TEST_P (TwoInstalledCopies, TheEditorIsDrawnByOneCopyAndTheInstrumentPlaysAndSaves)
{
    const auto& which = GetParam();
    X11Session x11;
    ASSERT_TRUE (x11.isOpen()) << "no X display (DISPLAY)";

    TemporaryFolder folder;
    std::map<juce::String, juce::File> copies;

    for (const juce::String name : { "system", "home", "local", "old", "older" })
    {
        copies[name] = installCopy (folder.getChildFile (name), ! name.startsWith ("old"));
        ASSERT_TRUE (copies[name].isDirectory()) << "no copy of the bundle in " << name;
    }

    const auto tone = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (AudioTestFiles::write (tone, AudioTestFiles::makeSines ({ toneFrequency }, (int) sampleRate * 10, sampleRate, 0.5f),
                                        sampleRate));
    const auto state = folder.getChildFile ("state.txt");
    ASSERT_TRUE (state.replaceWithText (PluginState::make ({ 0.0f, 2.0f, 1.0f, 0.0f }, tone.getFullPathName()).toBase64Encoding()));

    juce::StringArray arguments { VELLORIA_LV2_URI, state.getFullPathName(), folder.getFolder().getFullPathName(),
                                  copies[which.instrumentFrom].getFullPathName(), copies[which.editorFrom].getFullPathName() };

    for (const auto* name : which.alsoLoaded)
        arguments.add (copies[name].getFullPathName());

    SplitHostRun host (arguments, folder.getChildFile ("host.log"));
    const auto window = x11.waitForTopLevelWindow (host.getPid(), "Split LV2 host", waitMs);
    ASSERT_NE (window, 0u) << "the host showed no window:\n" << host.getLog();

    const auto capture = [&] { return x11.captureScreen (x11.getScreenBounds (window)); };

    if (which.shows == Shows::instrumentsEditor)
    {
        // Painted, then painted again as the held note moves the view's play line.
        juce::Image first;
        EXPECT_TRUE (MessagePump::runUntil ([&]
        {
            const auto picture = capture();

            if (! showsThePanel (picture))
                return false;

            if (first.isNull() || first.getBounds() != picture.getBounds())
            {
                first = picture;
                return false;
            }

            return differingPixels (picture, first, 8) > 20;
        }, waitMs)) << (first.isNull() ? "the editor's panel was not shown" : "the editor did not follow the note") << "\n" << host.getLog();
    }
    else
    {
        EXPECT_TRUE (MessagePump::runUntil ([&] { return showsTheNotice (capture()); }, waitMs))
            << "the notice was not shown\n" << host.getLog();
    }

    EXPECT_TRUE (host.quit (waitMs)) << "the host did not finish:\n" << host.getLog();

    // What it played and saved with the editor open.
    juce::MemoryBlock played;
    ASSERT_TRUE (folder.getChildFile ("played.raw").loadFileAsData (played)) << host.getLog();
    const auto* samples = static_cast<const float*> (played.getData());
    const auto numSamples = (int) (played.getSize() / sizeof (float));
    ASSERT_GE (numSamples, (int) sampleRate / 2);
    EXPECT_GT (juce::FloatVectorOperations::findMaximum (samples, numSamples), 0.2f);
    EXPECT_NEAR (SignalMeasure::frequency (samples + numSamples / 2, numSamples / 2, sampleRate), toneFrequency,
                 toneFrequency * 0.002);

    juce::MemoryBlock saved;
    ASSERT_TRUE (saved.fromBase64Encoding (folder.getChildFile ("saved.txt").loadFileAsString()));
    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedXml, nullptr);
    EXPECT_EQ (savedXml->getStringAttribute ("samplePath"), tone.getFullPathName());

    juce::StringArray lines;
    lines.addLines (host.getLog());

    for (const auto& line : lines)
        if (line.contains ("JUCE Assertion failure"))
            ADD_FAILURE() << "a copy of the plug-in printed: " << line;
}

INSTANTIATE_TEST_SUITE_P (Hosts, TwoInstalledCopies, testing::ValuesIn (cases),
                          [] (const testing::TestParamInfo<Case>& caseInfo) { return std::string (caseInfo.param.name); });
