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
