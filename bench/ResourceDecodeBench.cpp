/*
 * Measures the cost of decoding three PNG pictures embedded in the program, each benchmark handing
 * its picture's bytes and size to one shared loop.
 */
#include <BinaryData.h>

#include <juce_graphics/juce_graphics.h>

#include <benchmark/benchmark.h>

namespace
{
    // Decodes a picture the way the image cache does on first use, without the cache, so every
    // iteration pays the full decode.
    void decode (benchmark::State& state, const char* data, int size)
    {
        juce::PNGImageFormat png;
        for (auto _ : state)
        {
            // A new stream starts at the first byte each time; false makes it read the embedded
            // bytes in place, so no copy is timed.
            juce::MemoryInputStream stream (data, size_t (size), false);
            auto image = png.decodeImage (stream);
            benchmark::DoNotOptimize (image);
            // A failed decode could end early and pass for a fast one, so it is reported as an
            // error.
            if (! image.isValid())
                state.SkipWithError ("the picture did not decode");
        }
        state.counters["file bytes"] = size;
    }

    void knobStrip (benchmark::State& state)
    {
        decode (state, BinaryData::newPotSheet_png, BinaryData::newPotSheet_pngSize);
    }

    void darkPanel (benchmark::State& state)
    {
        decode (state, BinaryData::velloria_nopots_dark_png, BinaryData::velloria_nopots_dark_pngSize);
    }

    void key (benchmark::State& state)
    {
        decode (state, BinaryData::buttonDownOnFX_png, BinaryData::buttonDownOnFX_pngSize);
    }
}

BENCHMARK (knobStrip)->Unit (benchmark::kMillisecond);
BENCHMARK (darkPanel)->Unit (benchmark::kMillisecond);
BENCHMARK (key)->Unit (benchmark::kMicrosecond);
