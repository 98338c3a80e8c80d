/*
 * Times processBlock at block sizes of 64 and 512 samples while notes 48 to 57 sound together. A
 * sine is written to a temporary WAV and loaded, and one untimed block starts the ten notes. The
 * timed loop then reuses the same processor and buffers, so loading and set-up stay out of the
 * result.
 */
#include "engine/VellotriaAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    // A 10-second stereo sine at 44.1 kHz, written once to a temporary WAV file.
    juce::File makeSampleFile()
    {
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("velloria-bench-sine.wav");
        constexpr double rate = 44100.0;
        constexpr int length = 441000;

        juce::AudioBuffer<float> sine (2, length);
        for (int i = 0; i < length; ++i)
        {
            const auto value = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float) i / (float) rate);
            sine.setSample (0, i, value);
            sine.setSample (1, i, value);
        }

        // A FileOutputStream on an existing file starts at its end, so a leftover from an earlier
        // run would be appended to.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer owns the stream; both are destroyed on return, which completes the WAV header
        // before the caller loads the file.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file),
                                                                              rate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (sine, 0, length);
        return file;
    }

    // Ten held notes rendered block after block: the audio thread's whole steady-state cost.
    void processBlockTenVoices (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto blockSize = (int) state.range (0);
        const auto file = makeSampleFile();

        VellotriaAudioProcessor processor;
        processor.prepareToPlay (44100.0, blockSize);
        processor.loadFile (file.getFullPathName());

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int note = 48; note < 58; ++note)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        processor.processBlock (buffer, midi);

        // Each block restarts one of the ten notes, so all ten keep sounding however long it runs.
        int block = 0;
        for (auto _ : state)
        {
            const auto note = 48 + block++ % 10;
            midi.clear();
            // Events at the same position keep their insertion order, so the note-off ends the old
            // note and not the new one.
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // Items are sample frames: items per second divided by 44100 gives the speed relative to
        // real time.
        state.SetItemsProcessed (state.iterations() * blockSize);
        file.deleteFile();
    }
}

BENCHMARK (processBlockTenVoices)->Arg (64)->Arg (512);
