// With all ten voices busy, a new note takes a voice over: a voice already on that note first,
// then the oldest released one, then the oldest still held; the lowest and the highest held notes
// keep sounding.

#include "SamplerRig.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    std::multiset<int> soundingNotes (VellotriaAudioProcessor& processor)
    {
        std::multiset<int> notes;
        auto& sampler = processor.getSampler();

        for (int i = 0; i < sampler.getNumVoices(); ++i)
            if (sampler.getVoice (i)->isVoiceActive())
                notes.insert (sampler.getVoice (i)->getCurrentlyPlayingNote());

        return notes;
    }

    struct StealCase
    {
        const char* name;
        std::vector<int> releasedNotes; // of the ten notes 50 ... 59 (started in that order), before the new one
        int newNote;
        int expectedVictim;
    };

    const StealCase stealCases[] {
        { "oldest held note that is neither lowest nor highest", {}, 70, 51 },
        { "a voice already on the new note", {}, 55, 55 },
        { "oldest released voice before any held one", { 57, 53 }, 70, 53 },
        { "released lowest note is not protected", { 50 }, 70, 50 },
    };
}

class VoiceStealing : public testing::TestWithParam<StealCase> {};

TEST_P (VoiceStealing, TheEleventhNoteTakesTheExpectedVoice)
{
    const auto& testCase = GetParam();

    SamplerRig rig;
    ASSERT_TRUE (rig.setParameter ("RELEASE", 2.0f)); // released voices keep sounding meanwhile
    const auto file = rig.makeSineFile ("long.wav", { 220.0 }, 4.0);
    ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

    std::vector<SamplerRig::TimedMessage> events;
    int position = 0;

    for (int note = 50; note < 60; ++note)
        events.push_back ({ position += 64, juce::MidiMessage::noteOn (1, note, 0.8f) });

    for (auto note : testCase.releasedNotes)
        events.push_back ({ position += 64, juce::MidiMessage::noteOff (1, note) });

    rig.render (position + 64, events);

    auto before = soundingNotes (rig.processor);
    ASSERT_EQ (before.size(), 10u);

    rig.render (64, { { 0, juce::MidiMessage::noteOn (1, testCase.newNote, 0.8f) } });

    auto expected = before;
    expected.erase (expected.find (testCase.expectedVictim));
    expected.insert (testCase.newNote);

    EXPECT_EQ (soundingNotes (rig.processor), expected) << testCase.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, VoiceStealing, testing::ValuesIn (stealCases));

namespace
{
    int activeVoices (VellotriaAudioProcessor& processor)
    {
        auto& sampler = processor.getSampler();
        int active = 0;

        for (int i = 0; i < sampler.getNumVoices(); ++i)
            active += sampler.getVoice (i)->isVoiceActive() ? 1 : 0;

        return active;
    }
}

// The sample is far longer than any release here, so only the envelope's end can free the voice.
TEST (VoiceRelease, AVoiceIsFreeOnceItsReleaseHasEnded)
{
    for (const auto release : { 0.0f, 0.05f, 0.5f })
    {
        SCOPED_TRACE ("release " + std::to_string (release));
        SamplerRig rig;
        ASSERT_TRUE (rig.setParameter ("RELEASE", release));
        const auto file = rig.makeSineFile ("long.wav", { 220.0 }, 4.0);
        ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

        rig.render (SamplerRig::blockSize, { { 0, juce::MidiMessage::noteOn (1, 60, 0.8f) } });
        ASSERT_EQ (activeVoices (rig.processor), 1);

        // Released at the start of a block, the voice sounds until the release's last sample.
        const auto releaseSamples = SamplerRig::secondsToSamples (release);
        const auto output = rig.render (releaseSamples + 1, { { 0, juce::MidiMessage::noteOff (1, 60) } });

        if (releaseSamples > 1)
        {
            EXPECT_GT (output.getMagnitude (0, releaseSamples - 200, 100), 0.0f);
        }

        EXPECT_EQ (activeVoices (rig.processor), 0);
    }
}

// One note with a long release is the oldest voice; nine quick notes come and go after it. Nine
// more quick notes then find free voices and leave the long tail alone.
TEST (VoiceRelease, QuickNotesAfterReleasedOnesStealNoSoundingVoice)
{
    SamplerRig rig;
    const auto file = rig.makeSineFile ("long.wav", { 220.0 }, 4.0);
    ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

    ASSERT_TRUE (rig.setParameter ("RELEASE", 3.0f));
    rig.render (SamplerRig::blockSize, { { 0, juce::MidiMessage::noteOn (1, 40, 0.8f) },
                                         { 256, juce::MidiMessage::noteOff (1, 40) } });

    ASSERT_TRUE (rig.setParameter ("RELEASE", 0.02f));

    const auto playQuickNotes = [&rig] (int firstNote)
    {
        std::vector<SamplerRig::TimedMessage> events;

        for (int i = 0; i < 9; ++i)
        {
            events.push_back ({ i * 128, juce::MidiMessage::noteOn (1, firstNote + i, 0.8f) });
            events.push_back ({ i * 128 + 64, juce::MidiMessage::noteOff (1, firstNote + i) });
        }

        // Long enough for the last release to end.
        rig.render (9 * 128 + SamplerRig::secondsToSamples (0.1), events);
    };

    playQuickNotes (60);
    ASSERT_EQ (soundingNotes (rig.processor), std::multiset<int> { 40 });

    std::vector<SamplerRig::TimedMessage> heldNotes;

    for (int i = 0; i < 9; ++i)
        heldNotes.push_back ({ i * 16, juce::MidiMessage::noteOn (1, 70 + i, 0.8f) });

    rig.render (SamplerRig::blockSize, heldNotes);

    EXPECT_EQ (soundingNotes (rig.processor), (std::multiset<int> { 40, 70, 71, 72, 73, 74, 75, 76, 77, 78 }));
}
