// How long the message thread (a host's interface thread, while the editor is open) is kept busy
// by the load of a 30-minute stereo WAV (345 MB), replacing a sample of the same size: loadFile
// decoding on the message thread, as every load did before, beside the load in the background,
// where the longest stretch is the longest single message handled while the file decodes. Also
// how long a host waits to delete the processor in the middle of such a load.

#include "engine/VellotriaAudioProcessor.h"

#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace juce
{
    // The framework's per-platform dispatch of one message (juce_linux_Messaging.cpp); not in its
    // public headers.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr double rate = 48000.0;
    constexpr int minutes = 30;

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    // A 30-minute stereo 16-bit WAV of a slow sweep, written a minute at a time; made once.
    const juce::File& longRecording()
    {
        static TemporaryFolder folder;
        static const juce::File file = [] 
        {
            auto made = folder.getChildFile ("thirty minutes.wav");
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (made.createOutputStream().release(),
                                                                                  rate, 2, 16, {}, 0));
            const auto minute = (int) rate * 60;
            juce::AudioBuffer<float> audio (2, minute);

            for (int m = 0; m < minutes; ++m)
            {
                for (int i = 0; i < minute; ++i)
                {
                    const auto value = 0.5f * std::sin ((float) (i % 4800) * 0.01f * (float) (m + 1));
                    audio.setSample (0, i, value);
                    audio.setSample (1, i, -value);
                }

                writer->writeFromAudioSampleBuffer (audio, 0, minute);
            }

            return made;
        }();

        return file;
    }

    // Dispatches messages until done holds; returns the longest time one of them took.
    double longestDispatchUntil (const std::function<bool()>& done)
    {
        double longest = 0.0;

        while (! done())
        {
            const auto start = Clock::now();

            if (juce::dispatchNextMessageOnSystemQueue (true))
                longest = std::max (longest, millisecondsSince (start));
            else
                juce::Thread::sleep (1);
        }

        return longest;
    }

    // A processor already playing a sample as long as the one to load, so its storage is replaced.
    std::unique_ptr<VellotriaAudioProcessor> processorPlayingALongSample()
    {
        auto processor = std::make_unique<VellotriaAudioProcessor>();
        processor->prepareToPlay (rate, 512);
        processor->loadFile (longRecording().getFullPathName());
        return processor;
    }

    void messageThreadStallDuringALongLoad (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto inBackground = state.range (0) != 0;
        double longest = 0.0;

        for (auto _ : state)
        {
            state.PauseTiming();
            auto processor = processorPlayingALongSample();
            while (juce::dispatchNextMessageOnSystemQueue (true)) {}
            state.ResumeTiming();

            const auto start = Clock::now();

            if (inBackground)
            {
                processor->loadInBackground ({ longRecording().getFullPathName() });
                const auto call = millisecondsSince (start);
                const auto& p = *processor;
                longest = std::max ({ longest, call, longestDispatchUntil ([&p] { return ! p.isLoading(); }) });
            }
            else
            {
                processor->loadFile (longRecording().getFullPathName());
                longest = std::max (longest, millisecondsSince (start));
            }

            state.PauseTiming();
            processor.reset();
            state.ResumeTiming();
        }

        state.counters["longest_busy_ms"] = longest;
    }

    void deleteProcessorMidLoad (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        double longest = 0.0;

        for (auto _ : state)
        {
            state.PauseTiming();
            auto processor = std::make_unique<VellotriaAudioProcessor>();
            processor->loadInBackground ({ longRecording().getFullPathName() });
            const auto& p = *processor;
            longestDispatchUntil ([&p]
            {
                const auto progress = p.getLoadProgress();
                return progress.has_value() && progress->fraction > 0.3;
            });
            state.ResumeTiming();

            const auto start = Clock::now();
            processor.reset();
            longest = std::max (longest, millisecondsSince (start));
        }

        state.counters["longest_delete_ms"] = longest;
    }
}

// 0: loadFile on the message thread (how every load ran before); 1: in the background.
BENCHMARK (messageThreadStallDuringALongLoad)->ArgName ("background")->Arg (0)->Arg (1)
    ->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (deleteProcessorMidLoad)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
