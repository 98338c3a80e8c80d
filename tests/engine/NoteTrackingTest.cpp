/*
 * Drives the processor with hand-written MIDI and checks two public values after every block: the
 * flag for a sounding note and the count of samples played. A table of named sequences gives the
 * events and expected values; each sequence gets a new processor and runs its blocks in order,
 * since each count builds on the one before. A block whose last note event is a note-on, or that
 * has no note event while the flag is set, adds its whole length; otherwise the count goes back to
 * 0.
 */
#include "engine/VellotriaAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    struct Event
    {
        int position;
        juce::MidiMessage message;
    };

    // The flag and count expected once this block is processed. The count is the running total,
    // not this block's share, so it depends on the earlier blocks of the sequence.
    struct Block
    {
        int numSamples;
        std::vector<Event> events;
        bool flagAfter;
        int countAfter;
    };

    struct Sequence
    {
        const char* name;
        std::vector<Block> blocks;
    };

    // The cast picks JUCE's overload that takes a velocity from 0 to 127; the other takes a float
    // from 0 to 1.
    juce::MidiMessage on (int note, int channel = 1)  { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
    juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note, (juce::uint8) 64); }
    // JUCE follows the MIDI convention for velocity 0: isNoteOn() is false for this message and
    // isNoteOff() is true.
    juce::MidiMessage zeroVelocityOn (int note)       { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 0); }

    // All-notes-off is a controller message, not a note-off, so it too must leave the flag as it
    // was: after a held block of 512, the block with these events still brings the count to 1024.
    std::vector<Event> otherMessages()
    {
        const juce::uint8 sysex[] { 0x7e, 0x7f, 0x06, 0x01 };

        return { { 0, juce::MidiMessage::controllerEvent (1, 64, 127) },
                 { 10, juce::MidiMessage::pitchWheel (1, 12000) },
                 { 20, juce::MidiMessage::aftertouchChange (1, 60, 90) },
                 { 30, juce::MidiMessage::channelPressureChange (1, 80) },
                 { 40, juce::MidiMessage::programChange (1, 5) },
                 { 50, juce::MidiMessage::allNotesOff (1) },
                 { 60, juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)) },
                 { 70, juce::MidiMessage::midiClock() } };
    }

    const std::vector<Sequence>& sequences()
    {
        static const std::vector<Sequence> table {
            { "a note-on anywhere in a block counts the whole block",
              { { 512, { { 300, on (60) } }, true, 512 },
                { 512, {}, true, 1024 },
                { 128, {}, true, 1152 } } },
            { "a velocity-0 note-on is a note-off",
              { { 512, { { 0, on (60) } }, true, 512 },
                { 512, { { 10, zeroVelocityOn (60) } }, false, 0 },
                { 512, {}, false, 0 } } },
            { "a velocity-0 note-on followed by a note-on leaves the note held",
              { { 256, { { 0, on (60) }, { 10, zeroVelocityOn (60) }, { 100, on (64) } }, true, 256 } } },
            { "note-on then note-off in one block: the off decides",
              { { 512, { { 10, on (60) }, { 400, off (60) } }, false, 0 } } },
            { "note-off then note-on in one block: the on decides",
              { { 512, { { 0, on (60) } }, true, 512 },
                { 512, { { 10, off (60) }, { 400, on (62) } }, true, 1024 } } },
            { "two notes held, one released: the flag clears though a note still sounds",
              { { 512, { { 0, on (60) }, { 0, on (64) } }, true, 512 },
                { 512, { { 100, off (64) } }, false, 0 },
                { 512, {}, false, 0 } } },
            { "one flag for every note and channel",
              { { 512, { { 0, on (30, 16) } }, true, 512 },
                { 512, { { 5, off (90, 3) } }, false, 0 } } },
            { "non-note messages never change the flag",
              { { 512, { { 0, on (60) } }, true, 512 },
                { 512, otherMessages(), true, 1024 },
                { 512, { { 0, off (60) } }, false, 0 },
                { 512, otherMessages(), false, 0 } } },
            { "blocks of any length add their own length",
              { { 64, { { 63, on (60) } }, true, 64 },
                { 1, {}, true, 65 },
                { 480, {}, true, 545 } } },
        };

        return table;
    }
}

// Nothing is loaded here: every block must come out silent while the flag and the counter follow
// the notes all the same.
TEST (NoteTracking, FlagAndPlayCounterFollowTheLastNoteEventOfEachBlock)
{
    juce::Random random (7);

    for (const auto& sequence : sequences())
    {
        SCOPED_TRACE (sequence.name);

        VellotriaAudioProcessor processor;
        processor.prepareToPlay (44100.0, 512);

        for (size_t b = 0; b < sequence.blocks.size(); ++b)
        {
            SCOPED_TRACE ("block " + std::to_string (b));
            const auto& block = sequence.blocks[b];

            juce::AudioBuffer<float> audio (2, block.numSamples);
            juce::MidiBuffer midi;

            // Noise from -1 up to 1 gives the silence check below its meaning: a processor that
            // left the buffer untouched would fail it.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < block.numSamples; ++i)
                    audio.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

            // JUCE puts an event after those already at the same position, so table order is kept
            // for the two notes at sample 0.
            for (const auto& event : block.events)
                midi.addEvent (event.message, event.position);

            // Taken before the call because processBlock gets the buffer by reference and could
            // change it.
            const auto numEventsBefore = midi.getNumEvents();

            processor.processBlock (audio, midi);

            EXPECT_EQ (processor.isNotePlayed.load(), block.flagAfter);
            EXPECT_EQ (processor.sampleCount.load(), block.countAfter);
            EXPECT_EQ (audio.getMagnitude (0, block.numSamples), 0.0f);
            EXPECT_EQ (midi.getNumEvents(), numEventsBefore);
        }
    }
}

// The ten voices are there before any sound is loaded, so the polyphony does not depend on a load.
TEST (NoteTracking, AFreshProcessorHasNothingLoadedAndNothingPlaying)
{
    VellotriaAudioProcessor processor;

    EXPECT_FALSE (processor.isNotePlayed);
    EXPECT_EQ (processor.sampleCount, 0);
    EXPECT_EQ (processor.waveForm.getNumSamples(), 0);
    EXPECT_EQ (processor.getSampler().getNumSounds(), 0);
    EXPECT_EQ (processor.getSampler().getNumVoices(), 10);
}
