#include "engine/VellotriaAudioProcessor.h"
#include "ui/VelloriaAudioProcessorEditor.h"
#include "ui/WaveThumbnail.h"

#include "support/AudioTestFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int viewWidth = 424;
    constexpr int viewHeight = 248;

    enum Signal { sine, dense };

    // A view showing a sample of the benchmark's length (seconds, first argument) and kind
    // (second): five smooth sine cycles whatever the length, or dense music-like noise, the
    // costly case for the line. The cost must not grow with the length.
    struct LoadedView
    {
        explicit LoadedView (const benchmark::State& state)
        {
            const auto numSamples = (int) (state.range (0) * (int) sampleRate);

            if (state.range (1) == dense)
            {
                processor.waveForm = AudioTestFiles::makeDense (1, numSamples, sampleRate);
            }
            else
            {
                processor.waveForm.setSize (1, numSamples);
                auto* samples = processor.waveForm.getWritePointer (0);

                for (int i = 0; i < numSamples; ++i)
                    samples[i] = 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * 5.0 * i / numSamples);
            }

            processor.sampleCount = numSamples / 3;
            view.setSize (viewWidth, viewHeight);
        }

        const juce::ScopedJuceInitialiser_GUI juce;
        VellotriaAudioProcessor processor;
        WaveThumbnail view { processor };
        juce::Image image { juce::Image::ARGB, viewWidth, viewHeight, true };
    };

    // A whole paint of the view, as after a drop or when the window is uncovered: the line comes
    // from the picture drawn when the sample arrived.
    void paintWaveThumbnail (benchmark::State& state)
    {
        LoadedView loaded (state);

        for (auto _ : state)
        {
            juce::Graphics g (loaded.image);
            loaded.view.paintEntireComponent (g, false);
            benchmark::ClobberMemory();
        }
    }

    // What a new sample or a new size costs once: the line is drawn again. Alternating heights
    // make every iteration redraw it.
    void redrawWaveform (benchmark::State& state)
    {
        LoadedView loaded (state);
        int height = viewHeight;

        for (auto _ : state)
        {
            height = height == viewHeight ? viewHeight - 1 : viewHeight;
            loaded.view.setSize (viewWidth, height);
            juce::Graphics g (loaded.image);
            loaded.view.paintEntireComponent (g, false);
            benchmark::ClobberMemory();
        }
    }

    // One 30 ms step of a held note: only the columns the play line moved across are painted.
    void paintPlayLineStep (benchmark::State& state)
    {
        LoadedView loaded (state);
        const auto step = (int) (0.03 * sampleRate);

        for (auto _ : state)
        {
            const auto before = loaded.processor.sampleCount.load();
            loaded.processor.sampleCount = (before + step) % loaded.processor.waveForm.getNumSamples();
            const auto x = (int) ((juce::int64) before * viewWidth / loaded.processor.waveForm.getNumSamples());

            juce::Graphics g (loaded.image);
            g.reduceClipRegion (x - 2, 0, 6, viewHeight);
            loaded.view.paintEntireComponent (g, false);
            benchmark::ClobberMemory();
        }
    }

    // Constructing and deleting the editor, as the first one of a process (argument 1: the image
    // cache emptied each time, so the knob strip and the panel are inflated and the keys decoded
    // again) or a later one (0: they come from the cache; the keys are still scaled).
    void constructEditor (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        VellotriaAudioProcessor processor;

        for (auto _ : state)
        {
            {
                VelloriaAudioProcessorEditor editor (processor);
                benchmark::DoNotOptimize (&editor);
            }

            if (state.range (0) == 1)
                juce::ImageCache::releaseUnusedImages();
        }
    }

    void lengthsAndSignals (benchmark::internal::Benchmark* benchmark)
    {
        benchmark->ArgNames ({ "seconds", "dense" })->ArgsProduct ({ { 1, 600 }, { sine, dense } })
                 ->Unit (benchmark::kMicrosecond);
    }
}

BENCHMARK (paintWaveThumbnail)->Apply (lengthsAndSignals);
BENCHMARK (redrawWaveform)->Apply (lengthsAndSignals);
BENCHMARK (paintPlayLineStep)->Apply (lengthsAndSignals);
BENCHMARK (constructEditor)->ArgName ("first")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->MinTime (3.0);
