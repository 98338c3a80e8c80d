#include "engine/decoding/GrowingChannel.h"

#include <algorithm>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
    std::size_t pageSize()
    {
        static const auto size = (std::size_t) ::sysconf (_SC_PAGESIZE);
        return size;
    }

    std::size_t bytesInPages (juce::int64 numFrames)
    {
        const auto bytes = (std::size_t) juce::jmax<juce::int64> (1, numFrames) * sizeof (float);
        return (bytes + pageSize() - 1) / pageSize() * pageSize();
    }
}

GrowingChannel::GrowingChannel (juce::int64 maxFrames)
    : reservedBytes (bytesInPages (maxFrames + silentFramesAfterEnd))
{
    // Address space only: inaccessible pages are neither memory nor counted against it.
    auto* base = ::mmap (nullptr, reservedBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (base == MAP_FAILED)
        throw std::bad_alloc();

    samples = static_cast<float*> (base);
}

GrowingChannel::~GrowingChannel()
{
    ::munmap (samples, reservedBytes);
}

void GrowingChannel::makeRoomFor (juce::int64 numFrames)
{
    // With the silent frames after them, so that finishing needs no more memory.
    const auto needed = bytesInPages (numFrames + silentFramesAfterEnd);

    if (needed <= committedBytes)
        return;

    jassert (needed <= reservedBytes);

    // Committed in doublings, as a growing buffer would be, so a long file takes few calls.
    const auto grown = juce::jmin (reservedBytes, juce::jmax (needed, 2 * committedBytes));

    if (::mprotect (reinterpret_cast<char*> (samples) + committedBytes, grown - committedBytes, PROT_READ | PROT_WRITE) != 0)
        throw std::bad_alloc();

    committedBytes = grown;
}

void GrowingChannel::publish (int numFrames) noexcept
{
    numReady.store (numFrames, std::memory_order_release);
}

void GrowingChannel::finish (int numFrames)
{
    jassert (numFrames >= getNumReady());

    // Room was made with every block decoded; a channel that never had a frame has none yet.
    makeRoomFor (numFrames);
    const auto end = (std::size_t) numFrames + silentFramesAfterEnd;

    // A read that failed may have left something after the end.
    std::fill (samples + numFrames, samples + end, 0.0f);

    // Readers read only published frames, so the pages after them can go while they read.
    if (const auto kept = bytesInPages (numFrames + silentFramesAfterEnd); kept < reservedBytes)
    {
        ::munmap (reinterpret_cast<char*> (samples) + kept, reservedBytes - kept);
        reservedBytes = kept;
        committedBytes = juce::jmin (committedBytes, kept);
    }

    expectedLength.store (numFrames, std::memory_order_relaxed);
    numReady.store (numFrames, std::memory_order_release);
    complete.store (true, std::memory_order_release);
}
