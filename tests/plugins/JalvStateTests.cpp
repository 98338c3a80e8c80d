// The saved state in Debian's jalv, on the test run's JACK server: a session whose stereo sample is
// gone, its state folder moved elsewhere, plays both outputs of each note as jalv played them with
// the file there, sample for sample.

#include "engine/VellotriaAudioProcessor.h"
#include "support/AudioTestFiles.h"
#include "support/TemporaryFolder.h"

#include "Jalv.h"
#include "JackNoteClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    using JalvHost::waitMs;

    // Both outputs of a note, as recorded from the cycle its note-on went out in.
    struct NoteRecording
    {
        std::vector<float> outputs[2];
    };

    // Notes 60 and 72, each recorded on its own; a recording during which the server reported a
    // missed cycle (a note or some audio may be lost) is taken again.
    std::vector<NoteRecording> recordTwoNotes (const Jalv& jalv)
    {
        JackNoteClient client (JalvHost::uniqueName ("velloria-notes").toStdString());
        jalv.connectAndWaitUntilSounding (client);
        std::vector<NoteRecording> recordings;

        if (testing::Test::HasFatalFailure())
            return recordings;

        for (const auto note : { 60, 72 })
        {
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;

            do
            {
                client.playAndRecord ({ note }, (int) client.getSampleRate() / 2);
                EXPECT_TRUE (client.waitUntilRecorded (waitMs));
            } while (client.xrunSinceRecordingStarted() && juce::Time::getMillisecondCounter() < deadline);

            recordings.push_back ({ { client.getRecording (0), client.getRecording (1) } });
        }

        return recordings;
    }

    // Where the note first sounds on either output. Its output reaches the client a whole number of
    // cycles after its note-on, a number the order JACK runs the two clients in decides.
    size_t firstSound (const NoteRecording& recording)
    {
        const auto& [left, right] = recording.outputs;

        for (size_t i = 0; i < std::min (left.size(), right.size()); ++i)
            if (left[i] != 0.0f || right[i] != 0.0f)
                return i;

        return left.size();
    }
}

TEST (JalvState, AStereoSampleGoneWithTheStateFolderMovedPlaysBothOutputsAsTheFileDid)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("duo.wav");
    ASSERT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 330.0, 495.0 }, 88200, 44100.0, 0.5f), 44100.0, 16));

    juce::MemoryBlock state;
    {
        VellotriaAudioProcessor processor;
        ASSERT_TRUE (processor.loadFile (file.getFullPathName()));
        processor.getStateInformation (state);
    }

    const auto stateFolder = folder.getChildFile ("session");
    JalvHost::writeStateFolder (stateFolder, state);

    std::vector<NoteRecording> withTheFile;
    {
        Jalv jalv (stateFolder);
        ASSERT_TRUE (jalv.started);
        withTheFile = recordTwoNotes (jalv);
        ASSERT_FALSE (HasFatalFailure());
    }

    const auto moved = JalvHost::moveElsewhere (stateFolder);
    ASSERT_NE (moved, juce::File());
    ASSERT_TRUE (file.deleteFile());

    Jalv jalv (moved);
    ASSERT_TRUE (jalv.started);
    const auto kept = recordTwoNotes (jalv);
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_EQ (kept.size(), withTheFile.size());

    for (size_t note = 0; note < kept.size(); ++note)
    {
        SCOPED_TRACE ("note " + std::to_string (note == 0 ? 60 : 72));
        const auto& before = withTheFile[note];
        const auto& after = kept[note];
        const auto startBefore = firstSound (before), startAfter = firstSound (after);
        const auto length = std::min (before.outputs[0].size() - std::min (startBefore, before.outputs[0].size()),
                                      after.outputs[0].size() - std::min (startAfter, after.outputs[0].size()));
        ASSERT_GT (length, before.outputs[0].size() / 2) << "the note sounded late in a recording";

        EXPECT_FALSE (std::equal (before.outputs[0].begin() + (long) startBefore, before.outputs[0].begin() + (long) (startBefore + length),
                                  before.outputs[1].begin() + (long) startBefore))
            << "the file's two outputs sound alike";

        for (int output = 0; output < 2; ++output)
            EXPECT_TRUE (std::equal (before.outputs[output].begin() + (long) startBefore, before.outputs[output].begin() + (long) (startBefore + length),
                                     after.outputs[output].begin() + (long) startAfter))
                << "output " << output + 1 << " differs";
    }
}
