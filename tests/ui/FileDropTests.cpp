/*
 * Tests which dragged paths the waveform view takes and what a drop does to the sample and the
 * name shown. Some tests only ask the view about lists of paths. Others write files into a
 * temporary folder, hand them to the view and pump messages until the processor has finished
 * loading, since the sample and the name are settled only then. The last test goes through the
 * peer of an editor on the desktop, so that the framework's own choice of drag target takes part.
 */
#include "ui/VelloriaAudioProcessorEditor.h"
#include "ui/WaveThumbnail.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    // One dragged list of paths and whether the view should take it; a single suitable path is
    // enough for the whole list.
    struct InterestCase
    {
        juce::StringArray paths;
        bool accepted;
    };

    // Found by googletest through argument-dependent lookup, so it must stay in the namespace of
    // InterestCase; without it a failure would print the raw bytes of the struct.
    void PrintTo (const InterestCase& c, std::ostream* os)
    {
        *os << "[" << c.paths.joinIntoString (", ") << "]";
    }

    class DragInterest : public testing::TestWithParam<InterestCase> {};

    // A real WAV file of numSamples samples at path, folders made as needed.
    juce::File writeWav (const juce::File& file, int numSamples)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 440.0 }, numSamples, 44100.0, 0.5f), 44100.0));
        return file;
    }

    // The content is the same whatever the name, so a file called "fake.wav" passes the test of
    // its extension but cannot be decoded.
    juce::File writeText (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText ("not audio"));
        return file;
    }

    // The view is used without a window and its drag methods are called directly. It is declared
    // after the processor it refers to, so it is destroyed first.
    class FileDrop : public testing::Test
    {
    protected:
        void drop (const juce::Array<juce::File>& files)
        {
            juce::StringArray paths;

            for (const auto& file : files)
                paths.add (file.getFullPathName());

            // Asks first, as a real drag does. If the view declines, only this helper returns:
            // nothing is dropped, and the calling test goes on with a failure recorded.
            ASSERT_TRUE (view.isInterestedInFileDrag (paths));
            view.filesDropped (paths, 10, 10);
            waitForLoads();
        }

        // The processor loads dropped files in the background.
        void waitForLoads()
        {
            // Returns at once when no load is under way, so it must come after the call that
            // starts one.
            ASSERT_TRUE (MessagePump::runUntil ([this] { return ! processor.isLoading(); }, 10000));
        }

        TemporaryFolder folder;
        VellotriaAudioProcessor processor;
        WaveThumbnail view { processor };
    };
}

TEST_P (DragInterest, LooksAtEachPathsOwnExtensionIgnoringCase)
{
    VellotriaAudioProcessor processor;
    WaveThumbnail view (processor);
    EXPECT_EQ (view.isInterestedInFileDrag (GetParam().paths), GetParam().accepted)
        << GetParam().paths.joinIntoString (" | ");
}

// The drag test and the decoders agree: every extension a registered format reads is taken, in
// any case, and the decoders claim the extensions the table below expects.
TEST (DragInterestExtensions, AreThoseTheRegisteredFormatsRead)
{
    VellotriaAudioProcessor processor;
    WaveThumbnail view (processor);
    const auto extensions = processor.getReadableExtensions();

    // The least that must be readable. Further formats may add extensions, and the loop below
    // covers whatever the processor reports.
    for (const auto& extension : { ".wav", ".bwf", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga", ".mp3",
                                   ".w64", ".rf64", ".caf" })
        EXPECT_TRUE (extensions.contains (extension)) << extension;

    for (const auto& extension : extensions)
    {
        EXPECT_TRUE (view.isInterestedInFileDrag ({ "/samples/kick" + extension })) << extension;
        EXPECT_TRUE (view.isInterestedInFileDrag ({ "/samples/KICK" + extension.toUpperCase() })) << extension;
    }
}

// The near misses matter most: an extension on a folder ("x.wav/notes.txt") does not count, "wav"
// without a dot is no extension, and "wave" must not match by its beginning. Relative paths and
// remote URIs are refused, yet do not spoil a list that also holds a good absolute path. An empty
// list is refused.
INSTANTIATE_TEST_SUITE_P (Paths, DragInterest, testing::Values (
    InterestCase { { "/samples/kick.wav" }, true },
    InterestCase { { "/samples/KICK.WAV" }, true },
    InterestCase { { "/samples/kick.Wav" }, true },
    InterestCase { { "/samples/kick.aif" }, true },
    InterestCase { { "/samples/kick.aiff" }, true },
    InterestCase { { "/samples/kick.AIFF" }, true },
    InterestCase { { "/samples/kick.bwf" }, true },
    InterestCase { { "/samples/kick.flac" }, true },
    InterestCase { { "/samples/kick.ogg" }, true },
    InterestCase { { "/samples/kick.mp3" }, true },
    InterestCase { { "/samples/kick.aifc" }, true },
    InterestCase { { "/samples/kick.OGA" }, true },
    InterestCase { { "/samples/kick.w64" }, true },
    InterestCase { { "/samples/kick.rf64" }, true },
    InterestCase { { "/samples/kick.Caf" }, true },
    InterestCase { { "/samples/kick.take2.wav" }, true },
    InterestCase { { "/samples/.wav" }, true },
    InterestCase { { "/samples/notes.txt" }, false },
    InterestCase { { "/samples/x.wav/notes.txt" }, false },
    InterestCase { { "/samples/kick.wav.txt" }, false },
    InterestCase { { "/samples/kick" }, false },
    InterestCase { { "/samples/wav" }, false },
    InterestCase { { "/samples/kick.wave" }, false },
    InterestCase { { "/samples/kick.wma" }, false },
    InterestCase { { "/samples/kick.m4a" }, false },
    InterestCase { { "/samples/notes.txt", "/samples/kick.wav" }, true },
    InterestCase { { "/samples/kick.wav", "/samples/notes.txt" }, true },
    InterestCase { { "/samples/notes.txt", "/samples/x.wav/readme" }, false },
    InterestCase { { "http://example.invalid/kick.wav" }, false },
    InterestCase { { "kick.wav" }, false },
    InterestCase { { "http://example.invalid/kick.wav", "/samples/kick.wav" }, true },
    InterestCase { {}, false }));

TEST_F (FileDrop, ShowsTheNameOfTheFileWithoutItsExtension)
{
    // Only the last extension goes, so "kick.take2.wav" shows "kick.take2", while ".wav" is all
    // name and stays whole. Neighbouring cases expect different names, so a drop that changed
    // nothing would be noticed.
    struct Case { const char* relativePath; const char* shownName; };

    for (const auto& c : { Case { "samples/kick.wav", "kick" },
                           Case { "samples/kick.take2.wav", "kick.take2" },
                           Case { "samples/.wav", ".wav" },
                           Case { "samples/a.b/kick.wav", "kick" },
                           Case { "samples/KICK.WAV", "KICK" } })
    {
        SCOPED_TRACE (c.relativePath);
        drop ({ writeWav (folder.getChildFile (c.relativePath), 1000) });
        EXPECT_EQ (view.getFileName(), juce::String (c.shownName));
    }
}

TEST_F (FileDrop, SeveralFilesAreLoadedInOrderAndTheLastGoodOneIsShown)
{
    const auto first = writeWav (folder.getChildFile ("first.wav"), 1000);
    const auto second = writeWav (folder.getChildFile ("second.wav"), 2000);
    const auto notes = writeText (folder.getChildFile ("notes.txt"));
    const auto textNamedWav = writeText (folder.getChildFile ("fake.wav"));

    // Files the processor refuses change neither the sample nor the name, wherever they stand.
    const struct
    {
        // The rows share one view and one processor, so each starts from what the row before it
        // left. The last two load nothing and expect "first" with 1000 samples because the fourth
        // row loaded it. The lengths 1000 and 2000 tell which file's audio is held, apart from the
        // name shown.
        juce::Array<juce::File> dropped;
        const char* shownName;
        int numSamples;
    } drops[] {
        { { first, second }, "second", 2000 },
        { { second, first }, "first", 1000 },
        { { notes, second }, "second", 2000 },
        { { first, notes }, "first", 1000 },
        { { textNamedWav }, "first", 1000 },
        { { folder.getChildFile ("missing.wav") }, "first", 1000 },
    };

    for (const auto& d : drops)
    {
        SCOPED_TRACE (d.dropped.getLast().getFileName());
        drop (d.dropped);
        EXPECT_EQ (view.getFileName(), d.shownName);
        EXPECT_EQ (processor.waveForm.getNumSamples(), d.numSamples);
    }
}

TEST_F (FileDrop, AnAudioFileWithoutAnExtensionIsRefusedAndLeavesThePreviousName)
{
    const auto kick = writeWav (folder.getChildFile ("samples/kick.wav"), 1000);
    // The dot is in the folder's name, so looking for an extension in the whole path would wrongly
    // find one.
    const auto bare = folder.getChildFile ("samples/a.b/kick");
    bare.getParentDirectory().createDirectory();
    // The copy holds a complete WAV of 3000 samples; it is refused for its name and not for its
    // content.
    ASSERT_TRUE (writeWav (folder.getChildFile ("other.wav"), 3000).copyFileTo (bare));

    drop ({ kick });
    // Called directly because drop() asserts the view's interest, which a path without an
    // extension does not get.
    view.filesDropped ({ bare.getFullPathName() }, 0, 0);
    waitForLoads();

    EXPECT_EQ (view.getFileName(), "kick");
    EXPECT_EQ (processor.waveForm.getNumSamples(), 1000);
}

// The framework hands on a URI of no local file as it came; it is passed over, and the rest of the
// list still loads.
TEST_F (FileDrop, AURIOfNoLocalFileIsPassedOver)
{
    const auto kick = writeWav (folder.getChildFile ("kick.wav"), 1000);
    const juce::String remote ("http://example.invalid/snare.wav");

    view.filesDropped ({ remote }, 0, 0);
    // Checked without pumping any messages: the remote URI must not even start a load.
    EXPECT_FALSE (processor.isLoading());
    EXPECT_EQ (processor.waveForm.getNumSamples(), 0);

    // The remote URI stands first, so this fails if the view gives up at the first path it cannot
    // use.
    view.filesDropped ({ remote, kick.getFullPathName() }, 0, 0);
    waitForLoads();
    EXPECT_EQ (view.getFileName(), "kick");
}

// The window's peer asks a drag target for its interest only when the component under the drag
// changes, and a refused drop leaves it remembering the view: without the view's mend the second
// drag below is never tested and its drop never arrives.
TEST (FileDropOnTheWindow, AGoodFileDroppedAfterARefusedOneIsLoaded)
{
    TemporaryFolder folder;
    const auto notes = writeText (folder.getChildFile ("notes.txt"));
    const auto kick = writeWav (folder.getChildFile ("kick.wav"), 1234);

    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);
    // Gives the editor a window of its own, and with it the peer that the drags below are sent
    // through.
    editor.addToDesktop (0);
    editor.setVisible (true);

    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    WaveThumbnail* view = nullptr;

    for (auto* child : editor.getChildren())
        if (auto* thumbnail = dynamic_cast<WaveThumbnail*> (child))
            view = thumbnail;

    ASSERT_NE (view, nullptr);
    const auto overTheView = view->getBounds().getCentre();

    // Sends one whole drag of a single file, a move and then the drop at the same point over the
    // view. It pumps no messages, so two calls in a row follow each other directly.
    const auto dragAndDrop = [&] (const juce::File& file)
    {
        juce::ComponentPeer::DragInfo info;
        info.files = { file.getFullPathName() };
        info.position = overTheView;
        peer->handleDragMove (info);
        peer->handleDragDrop (info);
    };

    // Straight on to the next drag: the view lets go of a refused one at once, before anything else
    // the message queue holds could come first.
    dragAndDrop (notes);
    EXPECT_EQ (processor.waveForm.getNumSamples(), 0);

    dragAndDrop (kick);
    // Waits for the sample itself and not for isLoading(), which may still be false here: the peer
    // passes the drop on through the message queue, so loading need not have begun.
    EXPECT_TRUE (MessagePump::runUntil ([&] { return processor.waveForm.getNumSamples() == 1234; }, 2000));
    EXPECT_EQ (view->getFileName(), "kick");

    editor.removeFromDesktop();
}
