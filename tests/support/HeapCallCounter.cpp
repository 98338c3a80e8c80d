/*
 * Routes the program's heap calls through HeapCallNotice, which adds them to the counter that a
 * thread-local pointer names for the calling thread. Where a sanitizer owns the heap the notices
 * come from its hooks; otherwise the C and C++ allocation functions are defined here and forward
 * to the C library's __libc_ entry points. Counters on one thread nest by saving the previous
 * pointer, so they must be destroyed on the thread that made them, in reverse order. FreeWatch
 * uses process-wide atomics instead, because the free it waits for may come from another thread.
 */
#include "HeapCallCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  // Clang announces sanitizers through __has_feature, GCC through the __SANITIZE_ macros below.
  #define VELLORIA_SANITIZER_OWNS_THE_HEAP 1
 #endif
#endif

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define VELLORIA_SANITIZER_OWNS_THE_HEAP 1
#endif

namespace
{
    // Plain thread-locals with constant initialisers: safe to touch from inside any allocator call.
    thread_local HeapCallCounter* counterOnThisThread = nullptr;

    std::atomic<const void*> watchedBlock { nullptr };
    // Set by noteFree and kept after the block is gone, so freedOn() can be asked later.
    std::atomic<juce::Thread::ThreadID> watchedBlockFreedOn { nullptr };

    void noteFree (const void* block) noexcept
    {
        // watchedBlock is null while no watch lives, so then nothing matches.
        if (block != nullptr && block == watchedBlock.load())
            watchedBlockFreedOn = juce::Thread::getCurrentThreadId();
    }
}

// Called by the allocation functions below (or the sanitizer's hooks) for every heap call.
struct HeapCallNotice
{
    static void allocation() noexcept
    {
        // Just the innermost counter goes up: an outer one misses the calls made while an inner
        // one lives. Threads without a counter pass straight through.
        if (auto* counter = counterOnThisThread)
            ++counter->calls;
    }

    static void release (const void* block) noexcept
    {
        // Freeing null does nothing to the heap, so it is not counted.
        if (block == nullptr)
            return;

        allocation();
        noteFree (block);
    }
};

#if VELLORIA_SANITIZER_OWNS_THE_HEAP

#include <sanitizer/allocator_interface.h>

namespace
{
    void onMalloc (const volatile void*, std::size_t) { HeapCallNotice::allocation(); }
    void onFree (const volatile void* block)          { HeapCallNotice::release (const_cast<const void*> (block)); }

    // The runtime calls the hooks for every allocation in the process, shared objects included.
    void installHooks()
    {
        // A static local is initialised once, even with several threads arriving together, so
        // repeated counters and watches do not install the hooks again.
        [[maybe_unused]] static const auto installed = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
    }
}

#else

// The C library's own names for its allocator. Calling malloc or free from the replacements would
// lead back into them and recurse without end.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* block, std::size_t size);
    void __libc_free (void* block);
}

namespace
{
    // Definitions in the executable take the place of the C library's for every shared object too.
    void installHooks() {}

    void* allocateOrThrow (std::size_t size)
    {
        HeapCallNotice::allocation();

        // operator new must return a non-null pointer even for size 0, hence the 1. Going to
        // __libc_malloc directly, not through malloc, keeps one new from counting twice.
        if (auto* block = __libc_malloc (size == 0 ? 1 : size))
            return block;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
    {
        HeapCallNotice::allocation();
        void* block = nullptr;
        // posix_memalign refuses alignments smaller than a pointer: with 8-byte pointers, a
        // request for 4 is raised to 8.
        const auto boundary = std::max (sizeof (void*), static_cast<std::size_t> (alignment));
        return posix_memalign (&block, boundary, size == 0 ? 1 : size) == 0 ? block : nullptr;
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        if (auto* block = allocateAligned (size, alignment))
            return block;

        throw std::bad_alloc();
    }

    void release (void* block) noexcept
    {
        // The notice comes first, while the block is still held, so its address cannot yet have
        // been handed out to another thread.
        HeapCallNotice::release (block);
        __libc_free (block);
    }
}

extern "C"
{
    void* malloc (std::size_t size) noexcept                         { HeapCallNotice::allocation(); return __libc_malloc (size); }
    void* calloc (std::size_t count, std::size_t size) noexcept      { HeapCallNotice::allocation(); return __libc_calloc (count, size); }
    // Counts as one call, even when the block has to move.
    void* realloc (void* block, std::size_t size) noexcept           { HeapCallNotice::allocation(); return __libc_realloc (block, size); }
    void free (void* block) noexcept                                 { release (block); }
}

void* operator new (std::size_t size)                                               { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                             { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment)                   { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment)                 { return allocateAlignedOrThrow (size, alignment); }
// The nothrow forms hand a null result to the caller instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept               { HeapCallNotice::allocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept             { HeapCallNotice::allocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept   { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }

// The size and alignment arguments of the forms below go unused: __libc_free needs just the
// pointer, for posix_memalign's blocks too.
void operator delete (void* block) noexcept                                         { release (block); }
void operator delete[] (void* block) noexcept                                       { release (block); }
void operator delete (void* block, std::size_t) noexcept                            { release (block); }
void operator delete[] (void* block, std::size_t) noexcept                          { release (block); }
void operator delete (void* block, std::align_val_t) noexcept                       { release (block); }
void operator delete[] (void* block, std::align_val_t) noexcept                     { release (block); }
void operator delete (void* block, std::size_t, std::align_val_t) noexcept          { release (block); }
void operator delete[] (void* block, std::size_t, std::align_val_t) noexcept        { release (block); }
void operator delete (void* block, const std::nothrow_t&) noexcept                  { release (block); }
void operator delete[] (void* block, const std::nothrow_t&) noexcept                { release (block); }
void operator delete (void* block, std::align_val_t, const std::nothrow_t&) noexcept   { release (block); }
void operator delete[] (void* block, std::align_val_t, const std::nothrow_t&) noexcept { release (block); }

#endif

HeapCallCounter::HeapCallCounter()
    : outer (counterOnThisThread)
{
    // Hooks go in before the pointer is set, so heap calls made by installing them do not reach
    // this counter.
    installHooks();
    counterOnThisThread = this;
}

HeapCallCounter::~HeapCallCounter()
{
    counterOnThisThread = outer;
}

HeapCallCounter::FreeWatch::FreeWatch (const void* block)
{
    installHooks();
    // The old answer is cleared before the block is published. The other way round, a free on
    // another thread could be recorded and then wiped.
    watchedBlockFreedOn = nullptr;
    watchedBlock = block;
}

HeapCallCounter::FreeWatch::~FreeWatch()
{
    watchedBlock = nullptr;
}

juce::Thread::ThreadID HeapCallCounter::FreeWatch::freedOn() const noexcept
{
    return watchedBlockFreedOn.load();
}
