#include "engine/playing/SoundReleasePool.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    struct TestSound : public juce::SynthesiserSound
    {
        explicit TestSound (bool& destroyedFlag) : destroyed (destroyedFlag) {}
        ~TestSound() override { destroyed = true; }

        bool appliesToNote (int) override    { return true; }
        bool appliesToChannel (int) override { return true; }

        bool& destroyed;
    };
}

TEST (SoundRelease, ThePoolLetsGoOfASoundOnlyOnceNothingElseHoldsIt)
{
    bool unusedDestroyed = false, playingDestroyed = false;
    SoundReleasePool pool;
    juce::SynthesiserSound::Ptr voiceReference (new TestSound (playingDestroyed));

    pool.retire (nullptr);
    pool.retire (new TestSound (unusedDestroyed));
    pool.retire (voiceReference);

    // The unused sound goes at once; the one a voice holds stays.
    EXPECT_TRUE (unusedDestroyed);
    EXPECT_EQ (pool.size(), 1);

    MessagePump::runFor (600);
    EXPECT_FALSE (playingDestroyed);
    EXPECT_EQ (pool.size(), 1);

    voiceReference = nullptr;
    EXPECT_FALSE (playingDestroyed);

    // Nobody calls the pool now: its own timer, on the message thread, must release the sound.
    EXPECT_TRUE (MessagePump::runUntil ([&] { return playingDestroyed; }, 3000));
    EXPECT_EQ (pool.size(), 0);
}
