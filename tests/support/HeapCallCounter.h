#pragma once

#include <juce_core/juce_core.h>

// Counts the heap calls (allocations and frees, whether they come from our code, the framework,
// the C++ or C library, or a shared object loaded into the process) made on the constructing thread
// while the counter lives. The counter is only built into programs that use it.
//
// Normal builds replace the C allocator and the C++ allocation functions of the whole program;
// sanitizer builds, whose runtime owns the allocator, use the runtime's malloc and free hooks.
class HeapCallCounter
{
public:
    HeapCallCounter();
    ~HeapCallCounter();

    HeapCallCounter (const HeapCallCounter&) = delete;
    HeapCallCounter& operator= (const HeapCallCounter&) = delete;

    int count() const noexcept { return calls.load(); }

    // Records which thread frees one block, freed on any thread while the watch lives. One watch at
    // a time in a program.
    class FreeWatch
    {
    public:
        explicit FreeWatch (const void* block);
        ~FreeWatch();

        FreeWatch (const FreeWatch&) = delete;
        FreeWatch& operator= (const FreeWatch&) = delete;

        // The thread that freed the block, or nullptr while it has not been freed.
        juce::Thread::ThreadID freedOn() const noexcept;
    };

private:
    std::atomic<int> calls { 0 };
    HeapCallCounter* outer;

    friend struct HeapCallNotice;
};
