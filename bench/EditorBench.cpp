#include "engine/VellotriaAudioProcessor.h"
#include "ui/VelloriaAudioProcessorEditor.h"
#include "ui/WaveThumbnail.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr double sampleRate = 44100.0;

    // One waveform view paint as the editor's timer makes it, with a sample of the given length in
    // seconds: the cost must stay flat from one second to ten minutes. Every length holds the same
    // five cycles, so the drawn line, and with it the cost of stroking it, is the same.
    void paintWaveThumbnail (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto numSamples = (int) (state.range (0) * (int) sampleRate);

        VellotriaAudioProcessor processor;
        processor.waveForm.setSize (1, numSamples);
        auto* samples = processor.waveForm.getWritePointer (0);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * 5.0 * i / numSamples);

        processor.sampleCount = numSamples / 3;

        WaveThumbnail view (processor);
        view.setSize (424, 248);
        juce::Image image (juce::Image::ARGB, 424, 248, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            view.paintEntireComponent (g, false);
            benchmark::ClobberMemory();
        }
    }

    // Constructing and deleting the editor. The first one decodes the pictures; later ones find
    // them in the framework's image cache but still scale them.
    void constructEditor (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        VellotriaAudioProcessor processor;

        for (auto _ : state)
        {
            VelloriaAudioProcessorEditor editor (processor);
            benchmark::DoNotOptimize (&editor);
        }
    }
}

BENCHMARK (paintWaveThumbnail)->ArgName ("seconds")->Arg (1)->Arg (600)->Unit (benchmark::kMicrosecond);
BENCHMARK (constructEditor)->Unit (benchmark::kMillisecond)->MinTime (3.0);
