// How long the message thread (a host's interface thread, while the editor is open) is kept busy
// by the load of a 30-minute stereo WAV (345 MB), replacing a sample of the same size: loadFile
// decoding on the message thread, as every load did before, beside the load in the background,
// where the longest stretch is the longest single message handled while the file decodes. Also
// how long a host waits to delete the processor in the middle of such a load.

#include "engine/VellotriaAudioProcessor.h"

#include "support/AudioTestFiles.h"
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

    // A 30-minute stereo 16-bit WAV of a slow sweep; made once.
    const juce::File& longRecording()
    {
        static TemporaryFolder folder;
        static const juce::File file = []
        {
            const auto made = folder.getChildFile ("thirty minutes.wav");
            return AudioTestFiles::writeLongSweep (made, (juce::int64) minutes * 60 * (juce::int64) rate, rate) ? made : juce::File();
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
