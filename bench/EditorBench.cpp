#include "engine/VellotriaAudioProcessor.h"
#include "ui/VelloriaAudioProcessorEditor.h"
#include "ui/WaveThumbnail.h"

#include "support/AudioTestFiles.h"
#include "support/HeapInUse.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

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
    // cache emptied each time, so the knob strip, the panel and the keys are inflated again) or a
    // later one (0: they come from the cache).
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

    // What the editor benchmarks load: ten seconds of dense sound.
    juce::AudioBuffer<float> tenDenseSeconds()
    {
        return AudioTestFiles::makeDense (1, (int) (10 * sampleRate), sampleRate);
    }

    // The picture of a window showing the 512 × 512 editor at a display scale.
    juce::Image windowPicture (float scale)
    {
        const auto side = juce::roundToInt (512.0f * scale);
        return { juce::Image::RGB, side, side, false };
    }

    // The whole component with its children, as the framework paints a window that was uncovered,
    // through the display's scale.
    void paintWindow (juce::Component& component, juce::Image& window, float scale)
    {
        juce::Graphics g (window);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, false);
    }

    // A full paint of the editor with a sample loaded, at a display scale (argument: percent), once
    // its pictures and the waveform's line are in place.
    void paintEditor (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto scale = (float) state.range (0) / 100.0f;
        VellotriaAudioProcessor processor;
        processor.waveForm = tenDenseSeconds();
        VelloriaAudioProcessorEditor editor (processor);
        auto window = windowPicture (scale);
        paintWindow (editor, window, scale);

        for (auto _ : state)
        {
            paintWindow (editor, window, scale);
            benchmark::ClobberMemory();
        }
    }

    // The first paint of a newly opened editor at a display scale (percent), with a sample loaded:
    // what the pictures it needs cost the first time.
    void firstEditorPaint (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto scale = (float) state.range (0) / 100.0f;
        VellotriaAudioProcessor processor;
        processor.waveForm = tenDenseSeconds();
        auto window = windowPicture (scale);

        for (auto _ : state)
        {
            state.PauseTiming();
            auto editor = std::make_unique<VelloriaAudioProcessorEditor> (processor);
            state.ResumeTiming();

            paintWindow (*editor, window, scale);
            benchmark::ClobberMemory();

            state.PauseTiming();
            editor.reset();
            state.ResumeTiming();
        }
    }

    // The heap an editor takes from opening to its first paint at a display scale (percent), as the
    // first one of a process (the image cache emptied) with a sample loaded: its pictures, its
    // children and the waveform's line.
    void editorMemory (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto scale = (float) state.range (0) / 100.0f;
        VellotriaAudioProcessor processor;
        processor.waveForm = tenDenseSeconds();
        double bytes = 0.0;

        for (auto _ : state)
        {
            // The window's picture is not the editor's.
            auto window = windowPicture (scale);
            juce::ImageCache::releaseUnusedImages();
            const auto before = heapBytesInUse();

            {
                VelloriaAudioProcessorEditor editor (processor);
                paintWindow (editor, window, scale);
                bytes = (double) (heapBytesInUse() - before);
            }
        }

        state.counters["MB"] = bytes / 1.0e6;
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
BENCHMARK (paintEditor)->ArgName ("percent")->Arg (100)->Arg (150)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (firstEditorPaint)->ArgName ("percent")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (editorMemory)->ArgName ("percent")->Arg (100)->Arg (200)->Iterations (3);
BENCHMARK (constructEditor)->ArgName ("first")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->MinTime (3.0);
