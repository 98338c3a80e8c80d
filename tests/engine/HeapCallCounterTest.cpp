// The heap-call counter that the allocation tests rely on: it must see calls made from shared
// objects (a codec library's, a hosted plug-in's), only those of its own thread, and tell which
// thread freed a watched block.

#include "support/HeapCallCounter.h"

#include <gtest/gtest.h>

#include <FLAC/stream_decoder.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    // Blocks pass through here so the compiler cannot leave out an allocation it sees freed unused.
    std::atomic<void*> escaped { nullptr };

    template <typename Block>
    Block* escape (Block* block) { escaped = block; return static_cast<Block*> (escaped.load()); }
}

TEST (HeapCallCounter, CountsTheCallsOfItsThreadFromOurCodeAndFromSharedObjects)
{
    struct Case
    {
        const char* name;
        void (*work)();
        int atLeast, atMost;
    };

    const Case cases[] = {
        { "nothing", [] {}, 0, 0 },
        { "new and delete", [] { delete escape (new int (1)); }, 2, 2 },
        { "a growing vector", [] { std::vector<int> v; for (int i = 0; i < 100; ++i) { v.push_back (i); escape (v.data()); } }, 4, 40 },
        { "malloc inside the C library", [] { std::free (escape (strdup ("text"))); }, 2, 2 },
        { "a codec library", [] { FLAC__stream_decoder_delete (FLAC__stream_decoder_new()); }, 2, 1000 },
    };

    for (const auto& c : cases)
    {
        const HeapCallCounter counter;
        c.work();
        const auto calls = counter.count();
        EXPECT_GE (calls, c.atLeast) << c.name;
        EXPECT_LE (calls, c.atMost) << c.name;
    }
}

TEST (HeapCallCounter, LeavesOutOtherThreadsAndTellsWhichThreadFreedAWatchedBlock)
{
    std::atomic<int> step { 0 };
    std::atomic<int*> block { nullptr };
    juce::Thread::ThreadID otherThread = nullptr;

    // Each side waits for the other's step, so the other thread's calls fall inside the count.
    auto waitForStep = [&] (int wanted) { while (step.load() < wanted) std::this_thread::yield(); };

    std::thread other ([&]
    {
        otherThread = juce::Thread::getCurrentThreadId();
        waitForStep (1);
        block = escape (new int (1));
        step = 2;
        waitForStep (3);
        delete block.load();
        step = 4;
    });

    int callsHere = -1;
    {
        const HeapCallCounter counter;
        step = 1;
        waitForStep (2);
        callsHere = counter.count();
    }

    {
        const HeapCallCounter::FreeWatch watch (block.load());
        EXPECT_EQ (watch.freedOn(), nullptr);
        step = 3;
        waitForStep (4);
        EXPECT_EQ (watch.freedOn(), otherThread);
    }

    other.join();
    EXPECT_EQ (callsHere, 0);
}
