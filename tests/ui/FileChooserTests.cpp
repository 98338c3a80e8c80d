/*
 * Tests the file chooser that a click on the waveform view opens, from mouse events to the loaded
 * sample. The fixture puts an editor on the desktop, finds its view and feeds presses and releases
 * to the window's peer. The dialog is then picked up as the currently modal component and worked
 * through its own child components. Results are read back from the processor and the view, after
 * pumping messages wherever the dialog or a load needs them to make progress.
 */
#include "ui/VelloriaAudioProcessorEditor.h"
#include "ui/WaveThumbnail.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int waitMs = 5000;

    // Searches depth first: each child is tested before its own descendants, and parent itself is
    // not tested. The first match wins, and nullptr means there was none.
    template <typename ComponentType>
    ComponentType* findChild (juce::Component& parent, const std::function<bool (ComponentType&)>& matches = {})
    {
        for (auto* child : parent.getChildren())
        {
            // An empty predicate accepts the first component of the type; it has to be tested
            // first because calling an empty std::function throws.
            if (auto* found = dynamic_cast<ComponentType*> (child); found != nullptr && (! matches || matches (*found)))
                return found;

            if (auto* found = findChild<ComponentType> (*child, matches))
                return found;
        }

        return nullptr;
    }

    // The editor on the desktop, clicked on its waveform view by the window's own mouse handling,
    // and the framework's file chooser dialog that the click opens, driven as a user drives it.
    class FileChooserFromTheView : public testing::Test
    {
    protected:
        // A failed assertion here skips the test's body, so the tests can use view and the peer
        // unchecked. The peer exists only once the editor is on the desktop.
        void SetUp() override
        {
            editor.addToDesktop (0);
            editor.setVisible (true);
            view = findChild<WaveThumbnail> (editor);
            ASSERT_NE (view, nullptr);
            ASSERT_NE (editor.getPeer(), nullptr);
        }

        void TearDown() override
        {
            // A test may end with its dialog still up, as the one that opens a second chooser
            // does; left modal, it would outlive the test that opened it.
            if (auto* dialog = openDialog())
                dialog->exitModalState (0);

            // The end of a modal state is reported through the message queue, so it is delivered
            // here while the editor and the processor still exist.
            MessagePump::runFor (50);
            editor.removeFromDesktop();
        }

        juce::File writeWav (const juce::String& relativePath, int numSamples)
        {
            const auto file = folder.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 440.0 }, numSamples, 44100.0, 0.5f), 44100.0));
            return file;
        }

        // A press and, 20 ms later, a release at the same point. The release is told from the
        // press only by its empty modifiers.
        void clickOn (juce::Point<int> positionInEditor)
        {
            auto* peer = editor.getPeer();
            const auto position = positionInEditor.toFloat();
            const auto time = juce::Time::currentTimeMillis();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                    juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 20);
        }

        void clickOnTheView() { clickOn (view->getBounds().getCentre()); }

        // Gives nullptr both when nothing is modal and when the modal component is of another
        // type.
        static juce::FileChooserDialogBox* openDialog()
        {
            return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
        }

        // The dialog the click opened, once it is up; nullptr when none came.
        static juce::FileChooserDialogBox* waitForDialog()
        {
            // The result of the wait can be ignored: after a timeout the lookup below returns
            // nullptr, which the callers assert on.
            MessagePump::runUntil ([] { return openDialog() != nullptr; }, waitMs);
            return openDialog();
        }

        // Matches the text shown on the button exactly, including its case.
        static juce::TextButton* button (juce::FileChooserDialogBox& dialog, const juce::String& text)
        {
            return findChild<juce::TextButton> (dialog, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
        }

        // Types the name into the dialog's file name box and presses its Open button.
        static void choose (juce::FileChooserDialogBox& dialog, const juce::String& fileName)
        {
            auto* browser = findChild<juce::FileBrowserComponent> (dialog);
            ASSERT_NE (browser, nullptr);
            browser->setFileName (fileName);
            auto* open = button (dialog, "Open");
            ASSERT_NE (open, nullptr);
            // triggerClick only posts the click, so the caller must pump messages before anything
            // comes of it. The assertions above return from this helper alone, not from the test
            // that called it.
            open->triggerClick();
        }

        // The order matters: the editor refers to the processor, so it is declared after it and
        // destroyed before it. view points to a child of the editor and is set in SetUp.
        TemporaryFolder folder;
        VellotriaAudioProcessor processor;
        VelloriaAudioProcessorEditor editor { processor };
        WaveThumbnail* view = nullptr;
    };
}

TEST_F (FileChooserFromTheView, OpensInTheHomeFolderShowingTheReadableFilesOnly)
{
    clickOnTheView();
    auto* dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr) << "a click on the view opened no file chooser";

    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));

    // None of these files is created, so the filter is judged by names alone: for ".wav" it must
    // take both "kick.wav" and "KICK.WAV".
    for (const auto& extension : processor.getReadableExtensions())
    {
        EXPECT_TRUE (browser->isFileSuitable (folder.getChildFile ("kick" + extension))) << extension;
        EXPECT_TRUE (browser->isFileSuitable (folder.getChildFile ("KICK" + extension.toUpperCase()))) << extension;
    }

    // Only the last extension counts, so "kick.wav.txt" is a text file, and a name without an
    // extension is refused.
    for (const auto* name : { "notes.txt", "kick.wav.txt", "kick" })
        EXPECT_FALSE (browser->isFileSuitable (folder.getChildFile (name))) << name;

    // The empty view's prompt is unchanged while the dialog is up.
    EXPECT_EQ (processor.waveForm.getNumSamples(), 0);
}

TEST_F (FileChooserFromTheView, AChosenFileLoadsAndTheNextChooserOpensInItsFolder)
{
    // The folder's name holds a space and a two-byte UTF-8 character, so the path must survive
    // both on its way through the chooser.
    const auto kick = writeWav (juce::CharPointer_UTF8 ("Samples \xc3\xa4/kick.wav"), 1234);
    const auto snare = writeWav (juce::CharPointer_UTF8 ("Samples \xc3\xa4/snare take.wav"), 2345);

    ASSERT_TRUE (processor.loadFile (kick.getFullPathName()));

    clickOnTheView();
    auto* dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (findChild<juce::FileBrowserComponent> (*dialog)->getRoot(), kick.getParentDirectory());

    // Only the bare name is typed; it leads to the right file because the browser's root is
    // already the folder of both samples.
    choose (*dialog, snare.getFileName());
    ASSERT_TRUE (MessagePump::runUntil ([&] { return processor.waveForm.getNumSamples() == 2345; }, waitMs))
        << "the chosen file did not load";
    EXPECT_EQ (view->getFileName(), "snare take");
    EXPECT_EQ (openDialog(), nullptr);

    // Again, with a sample loaded: the view opens one again.
    clickOnTheView();
    ASSERT_NE (waitForDialog(), nullptr);
}

TEST_F (FileChooserFromTheView, CancelOrARefusedFileChangesNothing)
{
    const auto kick = writeWav ("kick.wav", 1234);
    const auto fake = folder.getChildFile ("fake.wav");
    // The name passes the chooser's filter, so the refusal has to come from the content.
    ASSERT_TRUE (fake.replaceWithText ("not audio"));
    ASSERT_TRUE (processor.loadFile (kick.getFullPathName()));
    const auto generation = processor.getSampleGeneration();

    clickOnTheView();
    auto* dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);
    auto* cancel = button (*dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    // The first dialog must be gone before the next click, or waitForDialog could return the old
    // one.
    ASSERT_TRUE (MessagePump::runUntil ([] { return openDialog() == nullptr; }, waitMs));

    clickOnTheView();
    dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);
    choose (*dialog, fake.getFileName());
    ASSERT_TRUE (MessagePump::runUntil ([] { return openDialog() == nullptr; }, waitMs));
    // A refused file gives no change to wait for, so a wrongly started load gets some time to show
    // itself.
    MessagePump::runFor (100);

    EXPECT_EQ (processor.getSampleGeneration(), generation);
    EXPECT_EQ (processor.waveForm.getNumSamples(), 1234);
    EXPECT_EQ (view->getFileName(), "kick");
}

TEST_F (FileChooserFromTheView, OnlyAClickOnTheViewOpensIt)
{
    // A key above the view, and a press that leaves the view before it is let go.
    // The chooser opens inside the click's handling, so there is nothing to wait for.
    clickOn ({ 60, 320 });
    EXPECT_EQ (openDialog(), nullptr);

    auto* peer = editor.getPeer();
    const auto inside = view->getBounds().getCentre().toFloat();
    const auto time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inside, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    // The button is still held here, which makes this a drag out of the view; the release follows
    // at the same outside point.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 20);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 5.0f, 5.0f }, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 40);
    EXPECT_EQ (openDialog(), nullptr);
}
