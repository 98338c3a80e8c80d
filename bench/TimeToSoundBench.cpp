// How long a musician waits to hear a long recording: from asking the processor to load it in the
// background to its sound (the first ten seconds) being installed, for 1-, 30- and 60-minute
// stereo files of each common format, beside sox decoding the same file's first ten seconds in the
// same run. Playing needs only those seconds, so the wait should be close to sox's and not grow
// with the file's length: the counters give the ratio to sox at 30 minutes, the goal (1.5 x sox +
// 20 ms) and the 1- and 60-minute waits over the 30-minute one.
//
// The files (noise under a swell, which costs each codec real work) are made once per run, a
// piece at a time; the seconds that took are the setup_s counter (minutes for MP3 and Ogg, most of
// it lame's and libvorbis's encodes).

#include "engine/VellotriaAudioProcessor.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr double rate = 48000.0;
    constexpr int waitMs = 600000;

    const char* const extensions[] { ".wav", ".flac", ".mp3", ".ogg" };
    constexpr int minuteCounts[] { 1, 30, 60 };

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    // A stereo recording of the given length in the format extension names; each made once.
    const juce::File& longRecording (const juce::String& extension, int minutes)
    {
        static TemporaryFolder folder;
        static std::map<juce::String, juce::File> made;
        const auto name = juce::String (minutes) + " minutes" + extension;

        if (made.count (name) == 0)
        {
            const auto file = folder.getChildFile (name);
            juce::Random random (minutes);

            const auto noiseUnderASwell = [&random] (juce::AudioBuffer<float>& piece, juce::int64 start)
            {
                for (int i = 0; i < piece.getNumSamples(); ++i)
                {
                    const auto swell = 0.45 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * (double) (start + i) / (3.0 * rate));

                    for (int channel = 0; channel < piece.getNumChannels(); ++channel)
                        piece.setSample (channel, i, (float) swell * (random.nextFloat() * 2.0f - 1.0f));
                }
            };

            made[name] = AudioTestFiles::writeInPieces (file, 2, (juce::int64) (minutes * 60 * rate), rate, noiseUnderASwell)
                             ? file : juce::File();
        }

        return made[name];
    }

    // Milliseconds from the request to the installed sound, or a negative value when it never came.
    // The rest of the load is waited for outside the measure, so it slows nothing that follows.
    double timeToSound (const juce::File& file)
    {
        VellotriaAudioProcessor processor;
        processor.prepareToPlay (rate, 512);
        const auto generation = processor.getSampleGeneration();

        const auto start = Clock::now();
        processor.loadInBackground ({ file.getFullPathName() });
        const auto installed = MessagePump::runUntil ([&] { return processor.getSampleGeneration() != generation; }, waitMs);
        const auto elapsed = millisecondsSince (start);

        const auto ended = MessagePump::runUntil ([&] { return ! processor.isLoading(); }, waitMs);
        return installed && ended && processor.getSamplePath() == file.getFullPathName() ? elapsed : -1.0;
    }

    // Milliseconds sox takes, as a process of its own, to decode the file's first ten seconds.
    double soxTime (const juce::File& file)
    {
        juce::ChildProcess sox;
        const auto start = Clock::now();

        if (! sox.start (juce::StringArray { "sox", file.getFullPathName(), "-n", "trim", "0", "10" })
            || ! sox.waitForProcessToFinish (waitMs)
            || sox.getExitCode() != 0)
            return -1.0;

        return millisecondsSince (start);
    }

    void timeToSoundBesideSox (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const juce::String extension = extensions[state.range (0)];
        std::map<int, juce::File> files;
        const auto setupStart = Clock::now();

        for (const auto minutes : minuteCounts)
        {
            files[minutes] = longRecording (extension, minutes);

            if (! files[minutes].existsAsFile())
            {
                state.SkipWithError ("a recording could not be made");
                return;
            }
        }

        state.counters["setup_s"] = millisecondsSince (setupStart) / 1000.0;
        std::map<int, double> sound, sox;

        for (auto _ : state)
        {
            for (const auto minutes : minuteCounts)
            {
                const auto ours = timeToSound (files[minutes]);
                const auto theirs = soxTime (files[minutes]);

                if (ours < 0.0 || theirs < 0.0)
                {
                    state.SkipWithError ("a load or sox's decode failed");
                    return;
                }

                sound[minutes] += ours;
                sox[minutes] += theirs;

                if (minutes == 30)
                    state.SetIterationTime (ours / 1000.0);
            }
        }

        const auto iterations = (double) state.iterations();

        for (const auto minutes : minuteCounts)
        {
            const juce::String suffix = "_" + juce::String (minutes) + "min";
            state.counters[("sound_ms" + suffix).toStdString()] = sound[minutes] / iterations;
            state.counters[("sox_ms" + suffix).toStdString()] = sox[minutes] / iterations;
        }

        state.counters["ratio_to_sox_30min"] = sound[30] / sox[30];
        state.counters["goal_ms_30min"] = 1.5 * sox[30] / iterations + 20.0;
        state.counters["1min_over_30min"] = sound[1] / sound[30];
        state.counters["60min_over_30min"] = sound[60] / sound[30];
    }
}

// Argument: the format (0 WAV 16-bit, 1 FLAC, 2 MP3 192 kb/s, 3 Ogg Vorbis).
BENCHMARK (timeToSoundBesideSox)->ArgName ("format")->DenseRange (0, 3)
    ->Iterations (3)->Unit (benchmark::kMillisecond)->UseManualTime();
