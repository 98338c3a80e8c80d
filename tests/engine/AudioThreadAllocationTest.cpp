// Counts heap calls made on the rendering thread, and tells on which thread one watched block is
// freed. Both the C++ allocation functions and the C allocator are replaced for the whole test
// program, because the framework takes its audio and MIDI storage from malloc directly. Counting is
// on only where a test turns it on, on its own thread.

#include "SamplerRig.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <numeric>
#include <thread>

extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* block, std::size_t size);
    void __libc_free (void* block);
}

namespace
{
    std::atomic<int> heapCalls { 0 };
    thread_local bool countOnThisThread = false;

    std::atomic<void*> watchedBlock { nullptr };
    std::atomic<juce::Thread::ThreadID> watchedBlockFreedOn { nullptr };

    void noteHeapCall() noexcept
    {
        if (countOnThisThread)
            ++heapCalls;
    }

    void* allocateOrThrow (std::size_t size)
    {
        noteHeapCall();

        if (auto* block = __libc_malloc (size == 0 ? 1 : size))
            return block;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
    {
        noteHeapCall();
        void* block = nullptr;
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
        if (block != nullptr)
            noteHeapCall();

        if (block != nullptr && block == watchedBlock.load())
            watchedBlockFreedOn = juce::Thread::getCurrentThreadId();

        __libc_free (block);
    }

    // Counts the heap calls made on this thread while it lives.
    class CountHeapCalls
    {
    public:
        CountHeapCalls()  { heapCalls = 0; countOnThisThread = true; }
        ~CountHeapCalls() { countOnThisThread = false; }

        int count() const noexcept { return heapCalls.load(); }
    };
}

extern "C"
{
    void* malloc (std::size_t size) noexcept                         { noteHeapCall(); return __libc_malloc (size); }
    void* calloc (std::size_t count, std::size_t size) noexcept      { noteHeapCall(); return __libc_calloc (count, size); }
    void* realloc (void* block, std::size_t size) noexcept           { noteHeapCall(); return __libc_realloc (block, size); }
    void free (void* block) noexcept                                 { release (block); }
}

void* operator new (std::size_t size)                                               { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                             { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment)                   { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment)                 { return allocateAlignedOrThrow (size, alignment); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept               { noteHeapCall(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept             { noteHeapCall(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept   { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }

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

namespace
{
    struct PreparedBlock
    {
        juce::AudioBuffer<float> audio { 2, SamplerRig::blockSize };
        juce::MidiBuffer midi;
    };

    juce::MidiMessage on (int note)  { return juce::MidiMessage::noteOn (1, note, 0.5f); }
    juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }
}

TEST (AudioThread, TenVoicesAndStolenVoicesRenderWithoutTouchingTheHeap)
{
    SamplerRig rig;
    const auto file = rig.makeSineFile ("tone.wav", { 441.0 }, 2.0);
    ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

    // A changed parameter makes the first block run updateADSR on the render path.
    ASSERT_TRUE (rig.setParameter ("RELEASE", 0.05f));

    std::vector<PreparedBlock> blocks (40);

    for (int note = 0; note < 10; ++note)
        blocks[0].midi.addEvent (on (48 + note), note * 20);

    // A system exclusive message too long to fit inside a juce::MidiMessage, and channel messages
    // that the synthesiser handles besides notes.
    std::vector<juce::uint8> longSysEx (64);
    std::iota (longSysEx.begin(), longSysEx.end(), juce::uint8 { 0 });
    blocks[1].midi.addEvent (juce::MidiMessage::createSysExMessage (longSysEx.data(), (int) longSysEx.size()), 100);
    blocks[1].midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 200);
    blocks[1].midi.addEvent (juce::MidiMessage::pitchWheel (1, 10000), 300);

    // Two notes more than there are voices: each takes a sounding voice over.
    blocks[2].midi.addEvent (on (70), 0);
    blocks[2].midi.addEvent (on (71), 50);

    for (int note = 0; note < 10; ++note)
        blocks[10].midi.addEvent (off (48 + note), note * 10);
    blocks[10].midi.addEvent (off (70), 200);
    blocks[10].midi.addEvent (off (71), 210);

    int heapCallsWhileRendering = 0, voicesStarted = 0;
    {
        const CountHeapCalls counter;

        for (auto& block : blocks)
        {
            rig.processor.processBlock (block.audio, block.midi);

            if (&block == &blocks.front())
                for (int i = 0; i < rig.processor.getSampler().getNumVoices(); ++i)
                    voicesStarted += rig.processor.getSampler().getVoice (i)->isVoiceActive() ? 1 : 0;
        }

        heapCallsWhileRendering = counter.count();
    }

    EXPECT_EQ (heapCallsWhileRendering, 0);
    EXPECT_EQ (voicesStarted, 10);
    EXPECT_FLOAT_EQ (rig.processor.getADSRParams().release, 0.05f);
    EXPECT_GT (blocks[0].audio.getRMSLevel (0, 0, SamplerRig::blockSize), 0.5f);
    EXPECT_EQ (blocks[39].audio.getMagnitude (0, SamplerRig::blockSize), 0.0f);
}

// A load replaces a sound while a voice plays it. The voice lets go of the old sound on the audio
// thread when its sample has played out; the sample data must be freed later, on the message thread.
TEST (AudioThread, AReplacedSoundIsFreedOnTheMessageThreadAfterItsLastNoteEnds)
{
    SamplerRig rig;
    const auto first = rig.makeSineFile ("first.wav", { 441.0 }, 0.05);
    const auto second = rig.makeSineFile ("second.wav", { 882.0 }, 2.0);

    ASSERT_TRUE (rig.processor.loadFile (first.getFullPathName()));

    {
        auto* sound = dynamic_cast<juce::SamplerSound*> (rig.processor.getSampler().getSound (0).get());
        ASSERT_NE (sound, nullptr);
        watchedBlock = sound->getAudioData();
        watchedBlockFreedOn = nullptr;
    }

    std::vector<PreparedBlock> blocks (8);
    blocks[0].midi.addEvent (on (60), 0);
    blocks[1].midi.addEvent (off (60), 0);

    rig.processor.processBlock (blocks[0].audio, blocks[0].midi);
    ASSERT_TRUE (rig.processor.loadFile (second.getFullPathName()));

    int heapCallsWhileRendering = -1;
    juce::Thread::ThreadID audioThread = nullptr;

    std::thread renderer ([&]
    {
        audioThread = juce::Thread::getCurrentThreadId();
        const CountHeapCalls counter;

        for (size_t i = 1; i < blocks.size(); ++i)
            rig.processor.processBlock (blocks[i].audio, blocks[i].midi);

        heapCallsWhileRendering = counter.count();
    });
    renderer.join();

    EXPECT_EQ (heapCallsWhileRendering, 0);
    EXPECT_GT (blocks[0].audio.getRMSLevel (0, 0, SamplerRig::blockSize), 0.1f);

    for (int i = 0; i < rig.processor.getSampler().getNumVoices(); ++i)
        EXPECT_FALSE (rig.processor.getSampler().getVoice (i)->isVoiceActive()) << "voice " << i;

    EXPECT_TRUE (MessagePump::runUntil ([] { return watchedBlockFreedOn.load() != nullptr; }, 3000));
    EXPECT_EQ (watchedBlockFreedOn.load(), juce::Thread::getCurrentThreadId());
    EXPECT_NE (watchedBlockFreedOn.load(), audioThread);
    watchedBlock = nullptr;
}
