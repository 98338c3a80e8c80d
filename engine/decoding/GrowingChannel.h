#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>

// One channel of decoded samples that grows at an address that never changes, so a view can read
// what is in while the decoder goes on writing after it. Room for the most frames the file can hold
// is reserved as address space alone; memory is committed as decoded audio arrives, and what was
// never needed is handed back when the decode ends. Its pages come from the system, not from the C
// library's heap, so they go back to the system the moment the channel goes.
//
// Once complete, the channel reads as silence for a few frames after its end, as a voice that
// interpolates towards the frame after its last one reads there.
//
// Threads: one thread (the decoder's) writes and calls everything but the getters; it publishes how
// many frames are in, and any thread may then read that many.
class GrowingChannel
{
public:
    static constexpr int silentFramesAfterEnd = 4;

    // Throws std::bad_alloc when the address space cannot be reserved.
    explicit GrowingChannel (juce::int64 maxFrames);
    ~GrowingChannel();

    float* getWritePointer() noexcept { return samples; }
    const float* getReadPointer() const noexcept { return samples; }

    // Writer. Makes frames [0, numFrames) writable (numFrames at most the reserved count); throws
    // std::bad_alloc when the memory cannot be committed.
    void makeRoomFor (juce::int64 numFrames);

    // Writer. Frames [0, numFrames) are final: readers may read them from now on.
    void publish (int numFrames) noexcept;

    // Writer. The decode has ended at numFrames (at least what was published): the frames after it
    // are made silent, and what lies beyond them is handed back. Throws std::bad_alloc only for a
    // channel that no room was made in.
    void finish (int numFrames);

    // Writer. How many frames the file is expected to hold, for a view to scale to while it grows.
    void setExpectedLength (juce::int64 numFrames) noexcept { expectedLength.store (numFrames, std::memory_order_relaxed); }

    // Any thread. The frames that can be read, whether the decode has ended, and the length
    // expected (the real one once it has ended).
    int getNumReady() const noexcept { return numReady.load (std::memory_order_acquire); }
    bool isComplete() const noexcept { return complete.load (std::memory_order_acquire); }
    juce::int64 getExpectedLength() const noexcept { return expectedLength.load (std::memory_order_relaxed); }

private:
    float* samples = nullptr;
    std::size_t reservedBytes = 0, committedBytes = 0;
    std::atomic<int> numReady { 0 };
    std::atomic<bool> complete { false };
    std::atomic<juce::int64> expectedLength { 0 };

    JUCE_DECLARE_NON_COPYABLE (GrowingChannel)
};
