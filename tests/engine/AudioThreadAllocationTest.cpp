// The render path must not touch the heap, and a sample buffer a voice let go of on the audio
// thread must be freed on the message thread.

#include "SamplerRig.h"

#include "engine/playing/SampleSound.h"

#include "support/HeapCallCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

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
        const HeapCallCounter counter;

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

    auto* sound = dynamic_cast<SampleSound*> (rig.processor.getSampler().getSound (0).get());
    ASSERT_NE (sound, nullptr);
    // The sound lets go of its storage as it goes.
    const HeapCallCounter::FreeWatch firstSample (sound);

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
        const HeapCallCounter counter;

        for (size_t i = 1; i < blocks.size(); ++i)
            rig.processor.processBlock (blocks[i].audio, blocks[i].midi);

        heapCallsWhileRendering = counter.count();
    });
    renderer.join();

    EXPECT_EQ (heapCallsWhileRendering, 0);
    EXPECT_GT (blocks[0].audio.getRMSLevel (0, 0, SamplerRig::blockSize), 0.1f);

    for (int i = 0; i < rig.processor.getSampler().getNumVoices(); ++i)
        EXPECT_FALSE (rig.processor.getSampler().getVoice (i)->isVoiceActive()) << "voice " << i;

    EXPECT_TRUE (MessagePump::runUntil ([&] { return firstSample.freedOn() != nullptr; }, 3000));
    EXPECT_EQ (firstSample.freedOn(), juce::Thread::getCurrentThreadId());
    EXPECT_NE (firstSample.freedOn(), audioThread);
}
