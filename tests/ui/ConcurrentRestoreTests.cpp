// Hosts restore and save a state on threads of their own, and two of them (or a host and its own
// loader) may do so at once. Two threads restore sessions one after another (a sample that is there,
// one that is gone but kept in the state, one whose kept audio is damaged) while a third saves, with
// the editor open from the start, opened meanwhile, opened after them, or never: every save is one
// session whole, the last restore leaves its session whole once its sample has settled, and nothing
// asserts. The suite runs under TSan and ASan too, where a race or a freed tree stops it.

#include "ui/VelloriaAudioProcessorEditor.h"

#include "engine/state/SavedState.h"
#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/StateBlocks.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    constexpr const char* parameterIDs[] { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };
    using Values = std::array<float, 4>;
    constexpr int restoresPerThread = 24;
    constexpr int waitMs = 20000;
    // Parameters hold their values through a normalised float.
    constexpr double tolerance = 1.0e-5;

    void setValues (VellotriaAudioProcessor& processor, const Values& values)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            auto* parameter = processor.apvts.getParameter (parameterIDs[i]);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
        }
    }

    Values valuesOf (VellotriaAudioProcessor& processor)
    {
        Values values {};

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = processor.apvts.getRawParameterValue (parameterIDs[i])->load();

        return values;
    }

    // A session as a host keeps it, and what restoring it must lead to.
    struct Session
    {
        enum Outcome { fileLoads, keptCopyPlays, namedMissing };

        juce::String path;
        Values values;
        Outcome outcome;
        juce::MemoryBlock state;
        juce::uint32 keptChecksum = 0;
    };

    // Two tones in two channels, so a kept copy that lost one would not pass for the file.
    juce::File writeStereoTone (const juce::File& file)
    {
        EXPECT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 441.0, 662.0 }, 8820, 44100.0, 0.5f), 44100.0));
        return file;
    }

    Session sessionOf (const juce::File& file, const Values& values, Session::Outcome outcome)
    {
        VellotriaAudioProcessor saver;
        setValues (saver, values);
        EXPECT_TRUE (saver.loadFile (file.getFullPathName()));

        Session session { file.getFullPathName(), values, outcome, StateBlocks::savedBy (saver) };
        const auto saved = SavedState::read (session.state.getData(), session.state.getSize(), "PARAMETERS");

        if (saved.has_value() && saved->keptSound != nullptr)
            session.keptChecksum = saved->keptSound->checksum;
        else
            ADD_FAILURE() << "the session of " << file.getFullPathName() << " keeps no sound";

        return session;
    }

    // What one save holds that breaks the sessions' wholeness; empty when it is one of them.
    juce::String brokenIn (const juce::MemoryBlock& save, const std::vector<Session>& sessions, bool valuesAreTheSessions)
    {
        const auto saved = SavedState::read (save.getData(), save.getSize(), "PARAMETERS");

        if (! saved.has_value())
            return "a save that does not read";

        for (const auto& session : sessions)
        {
            if (saved->samplePath != session.path)
                continue;

            // The kept copy of that sample, or none when a newer sound replaced it meanwhile.
            if (saved->keptSound != nullptr && saved->keptSound->checksum != session.keptChecksum)
                return "the path of " + session.path + " with another kept copy";

            if (! valuesAreTheSessions)
                return {};

            for (const auto& parameter : saved->parameters)
                for (size_t i = 0; i < std::size (parameterIDs); ++i)
                    if (parameter.id == parameterIDs[i] && std::abs (parameter.value - session.values[i]) > tolerance)
                        return "the path of " + session.path + " with " + parameter.id + " " + juce::String (parameter.value);

            return {};
        }

        return "a path of no session: " + saved->samplePath;
    }

    enum class EditorOpens { never, before, during, after };

    std::string nameOf (const testing::TestParamInfo<EditorOpens>& info)
    {
        const char* const names[] { "Never", "OpenBefore", "OpenedDuring", "OpenedAfter" };
        return names[(int) info.param];
    }

    class ConcurrentRestore : public testing::TestWithParam<EditorOpens>
    {
    protected:
        void SetUp() override
        {
            const auto present = writeStereoTone (folder.getChildFile ("present.wav"));
            const auto gone = writeStereoTone (folder.getChildFile ("gone.wav"));
            const auto damaged = writeStereoTone (folder.getChildFile ("damaged.wav"));

            sessions.push_back (sessionOf (present, { 0.1f, 0.5f, 0.25f, 1.0f }, Session::fileLoads));
            sessions.push_back (sessionOf (gone, { 0.2f, 1.5f, 0.75f, 2.0f }, Session::keptCopyPlays));
            sessions.push_back (sessionOf (damaged, { 0.3f, 2.5f, 0.5f, 3.0f }, Session::namedMissing));

            // A byte of the damaged session's kept audio changed, far into its frames: it reads,
            // and its checksum refuses it once decoded.
            auto& block = sessions.back().state;
            auto* bytes = static_cast<char*> (block.getData());
            bytes[block.getSize() - 200] = (char) (bytes[block.getSize() - 200] ^ 0x04);

            ASSERT_TRUE (gone.deleteFile() && damaged.deleteFile());
        }

        void openEditor()
        {
            editor = std::make_unique<VelloriaAudioProcessorEditor> (processor);
            editor->setVisible (true);
            paintEditor();
        }

        void paintEditor()
        {
            if (editor != nullptr)
                editor->createComponentSnapshot (editor->getLocalBounds());
        }

        void restoreOnAnotherThread (const Session& session)
        {
            std::thread ([&] { processor.setStateInformation (session.state.getData(), (int) session.state.getSize()); }).join();
        }

        // Once the sample the last restore named has settled: the processor holds the session whole.
        void expectHolds (const Session& session, bool valuesAreTheSessions)
        {
            ASSERT_TRUE (MessagePump::runUntil ([this] { return ! processor.isLoading(); }, waitMs));
            MessagePump::runPending();
            paintEditor();

            EXPECT_EQ (brokenIn (StateBlocks::savedBy (processor), sessions, valuesAreTheSessions), juce::String());

            for (size_t i = 0; valuesAreTheSessions && i < std::size (parameterIDs); ++i)
                EXPECT_NEAR (valuesOf (processor)[i], session.values[i], tolerance) << parameterIDs[i];

            switch (session.outcome)
            {
                case Session::fileLoads:
                    EXPECT_EQ (processor.getSamplePath(), session.path);
                    EXPECT_FALSE (processor.isPlayingKeptCopy());
                    EXPECT_TRUE (processor.getMissingSamplePath().isEmpty());
                    break;
                case Session::keptCopyPlays:
                    EXPECT_EQ (processor.getSamplePath(), session.path);
                    EXPECT_TRUE (processor.isPlayingKeptCopy());
                    EXPECT_TRUE (processor.getMissingSamplePath().isEmpty());
                    break;
                case Session::namedMissing:
                    EXPECT_EQ (processor.getMissingSamplePath(), session.path);
                    break;
            }
        }

        TemporaryFolder folder;
        std::vector<Session> sessions;
        VellotriaAudioProcessor processor;
        std::unique_ptr<VelloriaAudioProcessorEditor> editor;
    };
}

TEST_P (ConcurrentRestore, TwoThreadsRestoringAndOneSavingSeeEverySessionWholeAndTheLastWins)
{
    const auto opens = GetParam();

    if (opens == EditorOpens::before)
    {
        openEditor();
        // The editor writes its knobs' first values into the parameters as it opens.
        MessagePump::runPending();
    }

    // Every save is one of the sessions from the first.
    restoreOnAnotherThread (sessions.front());
    ASSERT_TRUE (MessagePump::runUntil ([this] { return ! processor.isLoading(); }, waitMs));

    std::atomic<int> restorersRunning { 2 }, restorersHalfway { 0 }, saves { 0 };
    std::atomic<bool> editorOpening { false };
    juce::StringArray broken;
    std::vector<std::thread> threads;

    const auto lastOf = [this] (int thread) -> const Session& { return sessions[(size_t) (thread + restoresPerThread - 1) % sessions.size()]; };

    for (int thread = 0; thread < 2; ++thread)
        threads.emplace_back ([&, thread]
        {
            // From the saver's first save on, so it saves beside them.
            while (saves.load() == 0)
                std::this_thread::yield();

            for (int i = 0; i < restoresPerThread; ++i)
            {
                // Halfway, the editor is opened meanwhile: the second half runs as it is made.
                if (i == restoresPerThread / 2 && opens == EditorOpens::during)
                {
                    ++restorersHalfway;

                    while (! editorOpening.load())
                        std::this_thread::yield();
                }

                const auto& state = sessions[(size_t) (thread + i) % sessions.size()].state;
                processor.setStateInformation (state.getData(), (int) state.getSize());
            }

            --restorersRunning;
        });

    // Saves are read whole only where no editor writes its knobs' values meanwhile.
    const auto savesHoldTheirValues = opens != EditorOpens::during;

    threads.emplace_back ([&]
    {
        while (restorersRunning.load() > 0)
        {
            juce::MemoryBlock save;
            processor.getStateInformation (save);
            ++saves;

            if (const auto fault = brokenIn (save, sessions, savesHoldTheirValues); fault.isNotEmpty() && broken.size() < 5)
                broken.add (fault);
        }
    });

    // The message thread installs what the restores load meanwhile, and paints.
    EXPECT_TRUE (MessagePump::runUntil ([&]
    {
        if (opens == EditorOpens::during && editor == nullptr && restorersHalfway.load() == 2)
        {
            editorOpening = true;
            openEditor();
        }

        paintEditor();
        return restorersRunning.load() == 0;
    }, waitMs * 5));

    for (auto& thread : threads)
        thread.join();

    EXPECT_TRUE (broken.isEmpty()) << broken.joinIntoString ("\n");

    // Which of the two last restores came last is the threads' race; the processor holds one of
    // them whole.
    ASSERT_TRUE (MessagePump::runUntil ([this] { return ! processor.isLoading(); }, waitMs));
    const auto finalSave = StateBlocks::savedBy (processor);
    const auto finalState = SavedState::read (finalSave.getData(), finalSave.getSize(), "PARAMETERS");
    ASSERT_TRUE (finalState.has_value());
    const auto finalPath = finalState->samplePath;
    const auto& last = finalPath == lastOf (0).path ? lastOf (0) : lastOf (1);
    EXPECT_TRUE (finalPath == lastOf (0).path || finalPath == lastOf (1).path) << finalPath;
    expectHolds (last, opens != EditorOpens::during);

    if (opens == EditorOpens::after)
        openEditor();

    // One more restore on another thread, with whatever the editor wrote before it: it wins whole.
    for (const auto& session : sessions)
    {
        SCOPED_TRACE (session.path);
        MessagePump::runPending();
        restoreOnAnotherThread (session);
        expectHolds (session, true);
    }
}

INSTANTIATE_TEST_SUITE_P (Editor, ConcurrentRestore,
                          testing::Values (EditorOpens::never, EditorOpens::before, EditorOpens::during, EditorOpens::after),
                          nameOf);
