// What keeping the sound in the saved state costs: the state's size and the time of
// getStateInformation and setStateInformation, for a 10 s mono 48 kHz 24-bit sound that is a clean
// tone, a plucked tone over a -60 dBFS noise floor, or pink noise, and for an instrument with no
// sound. A restore whose file is missing, which plays the kept copy, is timed beside a dropped
// WAV and FLAC file of the same length, from the call until the sound is installed; so is the
// background encode each installed sound gets.

#include "engine/VellotriaAudioProcessor.h"
#include "engine/state/KeptSound.h"

#include "support/MessagePump.h"
#include "support/StateBlocks.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <random>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int frames = 10 * (int) rate;

    enum Sound { none, cleanTone, pluckedOverNoise, pinkNoise };

    const char* nameOf (Sound sound)
    {
        switch (sound)
        {
            case none:             return "no sound";
            case cleanTone:        return "clean tone";
            case pluckedOverNoise: return "plucked tone over -60 dBFS noise";
            case pinkNoise:        return "pink noise";
        }

        return "";
    }

    juce::AudioBuffer<float> makeSound (Sound sound)
    {
        juce::AudioBuffer<float> audio (1, frames);
        auto* out = audio.getWritePointer (0);
        std::mt19937 random (11);
        std::uniform_real_distribution<float> white (-1.0f, 1.0f);

        // Pink noise by Paul Kellet's filter of white noise.
        float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;

        for (int i = 0; i < frames; ++i)
        {
            const auto t = (float) i / (float) rate;

            if (sound == cleanTone)
            {
                out[i] = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * t);
            }
            else if (sound == pluckedOverNoise)
            {
                // A string plucked every two seconds: harmonics dying away at their own rates.
                const auto sincePluck = std::fmod (t, 2.0f);
                float string = 0.0f;

                for (int harmonic = 1; harmonic <= 8; ++harmonic)
                    string += std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) harmonic * t)
                              * std::exp (-sincePluck * 1.5f * (float) harmonic) / (float) harmonic;

                out[i] = 0.4f * string + 0.001f * white (random);
            }
            else
            {
                const auto w = white (random);
                b0 = 0.99886f * b0 + w * 0.0555179f;
                b1 = 0.99332f * b1 + w * 0.0750759f;
                b2 = 0.96900f * b2 + w * 0.1538520f;
                b3 = 0.86650f * b3 + w * 0.3104856f;
                b4 = 0.55000f * b4 + w * 0.5329522f;
                b5 = -0.7616f * b5 - w * 0.0168980f;
                out[i] = 0.1f * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f);
                b6 = w * 0.115926f;
            }
        }

        return audio;
    }

    // The sound as a 24-bit file of the extension's format (".wav" or ".flac"); made once for each.
    juce::File soundFile (Sound sound, const juce::String& extension = ".wav")
    {
        static TemporaryFolder folder;
        static std::map<juce::String, juce::File> made;
        const auto name = juce::String (nameOf (sound)) + extension;

        if (auto found = made.find (name); found != made.end())
            return found->second;

        const auto file = folder.getChildFile (name);
        const auto audio = makeSound (sound);
        std::unique_ptr<juce::AudioFormat> format;

        if (extension == ".flac")
            format = std::make_unique<juce::FlacAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();

        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (file.createOutputStream().release(), rate, 1, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer.reset();
        return made[name] = file;
    }

    // A processor playing the sound (whose encode is done), with its saved state.
    std::unique_ptr<VellotriaAudioProcessor> processorPlaying (Sound sound)
    {
        auto processor = std::make_unique<VellotriaAudioProcessor>();
        processor->prepareToPlay (rate, 512);

        if (sound != none)
            processor->loadFile (soundFile (sound).getFullPathName());

        StateBlocks::savedBy (*processor);
        return processor;
    }

    void waitUntilLoaded (const VellotriaAudioProcessor& processor)
    {
        MessagePump::runUntil ([&processor] { return ! processor.isLoading(); }, 60000);
    }

    void stateSave (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto sound = (Sound) state.range (0);
        state.SetLabel (nameOf (sound));
        const auto processor = processorPlaying (sound);
        juce::MemoryBlock block;

        for (auto _ : state)
        {
            block.reset();
            processor->getStateInformation (block);
        }

        state.counters["state_bytes"] = (double) block.getSize();
    }

    // A session opened where the file is not: from setStateInformation until the kept copy plays.
    void stateRestoreWithTheFileMissing (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto sound = (Sound) state.range (0);
        state.SetLabel (nameOf (sound));

        juce::MemoryBlock saved;
        {
            TemporaryFolder elsewhere;
            VellotriaAudioProcessor processor;

            if (sound != none)
            {
                const auto copy = elsewhere.getChildFile ("gone.wav");
                soundFile (sound).copyFileTo (copy);
                processor.loadFile (copy.getFullPathName());
            }

            saved = StateBlocks::savedBy (processor);
        }

        for (auto _ : state)
        {
            state.PauseTiming();
            auto processor = std::make_unique<VellotriaAudioProcessor>();
            processor->prepareToPlay (rate, 512);
            state.ResumeTiming();

            processor->setStateInformation (saved.getData(), (int) saved.getSize());
            waitUntilLoaded (*processor);

            state.PauseTiming();
            if (sound != none && ! processor->isPlayingKeptCopy())
                state.SkipWithError ("the kept copy does not play");
            processor.reset();
            state.ResumeTiming();
        }
    }

    // The same sound dropped as a 24-bit WAV (1) or FLAC (2) file: from loadInBackground until it plays.
    void droppedFileLoad (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto sound = (Sound) state.range (0);
        const auto extension = state.range (1) == 2 ? ".flac" : ".wav";
        state.SetLabel ((juce::String (nameOf (sound)) + ", " + extension).toStdString());
        const auto path = soundFile (sound, extension).getFullPathName();

        for (auto _ : state)
        {
            state.PauseTiming();
            auto processor = std::make_unique<VellotriaAudioProcessor>();
            processor->prepareToPlay (rate, 512);
            state.ResumeTiming();

            processor->loadInBackground ({ path });
            waitUntilLoaded (*processor);

            state.PauseTiming();
            processor.reset();
            state.ResumeTiming();
        }
    }

    // What the encoder's thread spends on each installed sound.
    void keptSoundEncode (benchmark::State& state)
    {
        const auto sound = (Sound) state.range (0);
        state.SetLabel (nameOf (sound));
        const auto audio = makeSound (sound);
        std::shared_ptr<const KeptSound> kept;

        for (auto _ : state)
            kept = KeptSound::encode (audio, rate, "sound.wav");

        state.counters["flac_bytes"] = kept != nullptr ? (double) kept->flac.getSize() : 0.0;
        state.counters["ratio_to_24_bit"] = kept != nullptr ? (double) kept->flac.getSize() / (3.0 * frames) : 0.0;
    }
}

BENCHMARK (stateSave)->DenseRange (none, pinkNoise)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (stateRestoreWithTheFileMissing)->DenseRange (none, pinkNoise)->Iterations (10)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (droppedFileLoad)->ArgsProduct ({ { cleanTone, pluckedOverNoise, pinkNoise }, { 1, 2 } })->Iterations (10)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (keptSoundEncode)->DenseRange (cleanTone, pinkNoise)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
