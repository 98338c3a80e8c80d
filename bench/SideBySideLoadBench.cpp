// How long two instances (as in one session) take to load a long recording each, three minutes of
// stereo: one after the other, and side by side, where both loader threads decode at once and
// only libsndfile's opens wait for each other. Side by side should take no longer.

#include "engine/VellotriaAudioProcessor.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace
{
    constexpr double rate = 44100.0;
    constexpr double seconds = 180.0;
    constexpr int waitMs = 120000;

    const char* const extensions[] { ".wav", ".flac", ".ogg", ".mp3" };

    // Recording number which (0 or 1) in the format extension names; each made once.
    const juce::File& longRecording (const juce::String& extension, int which)
    {
        static TemporaryFolder folder;
        static std::map<juce::String, juce::File> made;
        const auto name = "recording " + juce::String (which) + extension;

        if (made.count (name) == 0)
        {
            const auto file = folder.getChildFile (name);
            const auto audio = AudioTestFiles::makeDense (2, juce::roundToInt (seconds * rate), rate);
            made[name] = AudioTestFiles::write (file, audio, rate) ? file : juce::File();
        }

        return made[name];
    }

    void twoInstancesLoadingLongRecordings (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const juce::String extension = extensions[state.range (0)];
        const auto sideBySide = state.range (1) != 0;
        const juce::File files[] { longRecording (extension, 0), longRecording (extension, 1) };

        if (! files[0].existsAsFile() || ! files[1].existsAsFile())
        {
            state.SkipWithError ("the recordings could not be made");
            return;
        }

        for (auto _ : state)
        {
            state.PauseTiming();
            std::unique_ptr<VellotriaAudioProcessor> instances[2];

            for (auto& instance : instances)
            {
                instance = std::make_unique<VellotriaAudioProcessor>();
                instance->prepareToPlay (rate, 512);
            }

            const auto bothLoaded = [&instances] { return ! instances[0]->isLoading() && ! instances[1]->isLoading(); };
            state.ResumeTiming();

            for (int i = 0; i < 2; ++i)
            {
                instances[i]->loadInBackground ({ files[i].getFullPathName() });

                if (! sideBySide && ! MessagePump::runUntil ([&instances, i] { return ! instances[i]->isLoading(); }, waitMs))
                    state.SkipWithError ("a load never ended");
            }

            if (! MessagePump::runUntil (bothLoaded, waitMs))
                state.SkipWithError ("a load never ended");

            state.PauseTiming();

            for (int i = 0; i < 2; ++i)
                if (instances[i]->getSamplePath() != files[i].getFullPathName())
                    state.SkipWithError ("a recording was not loaded");

            for (auto& instance : instances)
                instance.reset();

            state.ResumeTiming();
        }
    }
}

// Arguments: the format (0 WAV, 1 FLAC, 2 Ogg Vorbis, 3 MP3); 0 one after the other, 1 side by side.
BENCHMARK (twoInstancesLoadingLongRecordings)->ArgNames ({ "format", "side_by_side" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
