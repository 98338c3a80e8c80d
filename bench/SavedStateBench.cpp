// What keeping the sound in the saved state costs: the state's size and the time of
// getStateInformation and setStateInformation, for a 10 s 48 kHz 24-bit sound that is, in mono, a
// clean tone, a plucked tone over a -60 dBFS noise floor or pink noise, and in stereo, two different
// tones, a plucked tone over a -60 dBFS noise floor in each channel or pink noise in each, and for
// an instrument with no sound. A restore whose file is missing, which plays the kept copy, is
// timed beside a dropped WAV and FLAC file of the same length, from the call until the sound is
// installed; so is the background encode each installed sound gets. Restores are measured with the
// most memory they take beside what the sound they install holds, and so are the hostile states of
// the regression table, whose kept copies are refused.

#include "engine/VellotriaAudioProcessor.h"
#include "engine/playing/SampleSound.h"
#include "engine/state/KeptSound.h"

#include "support/MessagePump.h"
#include "support/StateBlocks.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int frames = 10 * (int) rate;

    enum Sound { none, cleanTone, pluckedOverNoise, pinkNoise, twoTones, stereoPluckedOverNoise, stereoPinkNoise };

    const char* nameOf (Sound sound)
    {
        switch (sound)
        {
            case none:                   return "no sound";
            case cleanTone:              return "clean tone";
            case pluckedOverNoise:       return "plucked tone over -60 dBFS noise";
            case pinkNoise:              return "pink noise";
            case twoTones:               return "stereo, two tones";
            case stereoPluckedOverNoise: return "stereo, plucked tone over -60 dBFS noise";
            case stereoPinkNoise:        return "stereo, pink noise";
        }

        return "";
    }

    int channelsOf (Sound sound) { return sound >= twoTones ? 2 : 1; }

    // One channel of the sound. In stereo the pluck reaches the right channel a little later and
    // quieter (a spaced pair of microphones), and each channel has noise of its own.
    void makeChannel (Sound sound, int channel, float* out)
    {
        std::mt19937 random (11 + (unsigned) channel);
        std::uniform_real_distribution<float> white (-1.0f, 1.0f);
        constexpr auto twoPi = 2.0f * juce::MathConstants<float>::pi;

        // Pink noise by Paul Kellet's filter of white noise.
        float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;

        for (int i = 0; i < frames; ++i)
        {
            const auto t = (float) i / (float) rate;

            if (sound == cleanTone || sound == twoTones)
            {
                const auto frequency = sound == cleanTone ? 440.0f : channel == 0 ? 261.63f : 392.0f;
                out[i] = 0.5f * std::sin (twoPi * frequency * t);
            }
            else if (sound == pluckedOverNoise || sound == stereoPluckedOverNoise)
            {
                // A string plucked every two seconds: harmonics dying away at their own rates.
                const auto late = channel == 0 ? 0.0f : 0.0003f;
                const auto sincePluck = std::fmod (juce::jmax (0.0f, t - late), 2.0f);
                float string = 0.0f;

                for (int harmonic = 1; harmonic <= 8; ++harmonic)
                    string += std::sin (twoPi * 220.0f * (float) harmonic * (t - late))
                              * std::exp (-sincePluck * 1.5f * (float) harmonic) / (float) harmonic;

                out[i] = (channel == 0 ? 0.4f : 0.3f) * string + 0.001f * white (random);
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
    }

    juce::AudioBuffer<float> makeSound (Sound sound)
    {
        juce::AudioBuffer<float> audio (channelsOf (sound), frames);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            makeChannel (sound, channel, audio.getWritePointer (channel));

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

        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (file.createOutputStream().release(), rate,
                                                                                  (unsigned int) audio.getNumChannels(), 24, {}, 0));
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

    // A line of /proc/self/status, in megabytes.
    double statusMegabytes (const std::string& key)
    {
        std::ifstream status ("/proc/self/status");

        for (std::string line; std::getline (status, line);)
            if (line.rfind (key + ":", 0) == 0)
                return std::stod (line.substr (key.size() + 1)) / 1024.0;

        return 0.0;
    }

    // The process's peak resident memory is taken from now on (writing 5 there sets it to the memory
    // now resident), which is returned, in megabytes. Memory the C library kept of what was freed
    // before goes back first, so what is measured next is not served from it.
    double residentPeakFromNow()
    {
        malloc_trim (0);
        std::ofstream ("/proc/self/clear_refs") << "5";
        return statusMegabytes ("VmRSS");
    }

    // What an instrument holds of its sound: the sound's channels and the waveform the view shows,
    // counted once where the waveform is the sound's own first channel.
    double installedMegabytes (VellotriaAudioProcessor& processor)
    {
        double bytes = 0.0;
        const float* soundsFirstChannel = nullptr;

        if (auto* sound = dynamic_cast<SampleSound*> (processor.getSampler().getSound (0).get()))
        {
            bytes += (double) sound->getAudio().getNumChannels() * sound->getAudio().getNumSamples() * sizeof (float);
            soundsFirstChannel = sound->getAudio().getReadPointer (0);
        }

        if (processor.waveForm.getNumChannels() > 0 && processor.waveForm.getReadPointer (0) != soundsFirstChannel)
            bytes += (double) processor.waveForm.getNumSamples() * sizeof (float);

        return bytes / (1024.0 * 1024.0);
    }

    // Fresh instances, each timed from load (a restore or a drop) until what it loads has settled,
    // with the most resident memory one took beyond what the process held before it, until the
    // sound's copy is kept too (as a restore holds the copy it played), and what the sound it
    // installed holds. An instance that plays the kept copy where it should not, or not where it
    // should, stops the run.
    void timeLoads (benchmark::State& state, const std::function<void (VellotriaAudioProcessor&)>& load,
                    std::optional<bool> keptCopyPlays)
    {
        double largestGrowth = 0.0, installed = 0.0;

        for (auto _ : state)
        {
            state.PauseTiming();
            auto processor = std::make_unique<VellotriaAudioProcessor>();
            processor->prepareToPlay (rate, 512);
            const auto before = residentPeakFromNow();
            state.ResumeTiming();

            load (*processor);
            waitUntilLoaded (*processor);

            state.PauseTiming();
            StateBlocks::savedBy (*processor);
            largestGrowth = juce::jmax (largestGrowth, statusMegabytes ("VmHWM") - before);
            installed = installedMegabytes (*processor);

            if (keptCopyPlays.has_value() && processor->isPlayingKeptCopy() != *keptCopyPlays)
                state.SkipWithError (*keptCopyPlays ? "the kept copy does not play" : "the kept copy plays");

            processor.reset();
            state.ResumeTiming();
        }

        state.counters["peak_rss_growth_mb"] = largestGrowth;
        state.counters["installed_mb"] = installed;
    }

    void timeRestores (benchmark::State& state, const juce::MemoryBlock& block, bool keptCopyPlays)
    {
        timeLoads (state, [&block] (auto& processor) { processor.setStateInformation (block.getData(), (int) block.getSize()); },
                   keptCopyPlays);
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

        timeRestores (state, saved, sound != none);
    }

    // The same sound dropped as a 24-bit WAV (1) or FLAC (2) file: from loadInBackground until it plays.
    void droppedFileLoad (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto sound = (Sound) state.range (0);
        const auto extension = state.range (1) == 2 ? ".flac" : ".wav";
        state.SetLabel ((juce::String (nameOf (sound)) + ", " + extension).toStdString());
        const auto path = soundFile (sound, extension).getFullPathName();
        timeLoads (state, [&path] (auto& processor) { processor.loadInBackground ({ path }); }, std::nullopt);
    }

    // What the encoder's thread spends on each installed sound.
    void keptSoundEncode (benchmark::State& state)
    {
        const auto sound = (Sound) state.range (0);
        state.SetLabel (nameOf (sound));
        const auto audio = makeSound (sound);
        std::shared_ptr<const KeptSound> kept;
        double largestGrowth = 0.0;

        for (auto _ : state)
        {
            state.PauseTiming();
            kept = nullptr;
            const auto before = residentPeakFromNow();
            state.ResumeTiming();

            kept = KeptSound::encode (audio, rate, "sound.wav");

            state.PauseTiming();
            largestGrowth = juce::jmax (largestGrowth, statusMegabytes ("VmHWM") - before);
            state.ResumeTiming();
        }

        // The kept copy itself is part of it.
        state.counters["peak_rss_growth_mb"] = largestGrowth;
        state.counters["flac_bytes"] = kept != nullptr ? (double) kept->flac.getSize() : 0.0;
        state.counters["ratio_to_24_bit"] = kept != nullptr ? (double) kept->flac.getSize() / (3.0 * frames * audio.getNumChannels()) : 0.0;
    }

    // The hostile states of the regression table, each a kept copy refused.
    const char* const hostileStates[] {
        "kept-copy-holding-far-more-than-it-claims.state",
        "kept-copy-longer-than-ten-seconds.state",
        "kept-copy-beyond-the-loaders-bound.state",
    };

    void hostileStateRestore (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto* name = hostileStates[state.range (0)];
        state.SetLabel (name);
        juce::MemoryBlock block;

        if (! juce::File (VELLORIA_STATE_REGRESSIONS).getChildFile (name).loadFileAsData (block))
            state.SkipWithError ("the state is not there");
        else
            timeRestores (state, block, false);
    }
}

BENCHMARK (stateSave)->DenseRange (none, stereoPinkNoise)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (stateRestoreWithTheFileMissing)->DenseRange (none, stereoPinkNoise)->Iterations (10)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (droppedFileLoad)->ArgsProduct ({ benchmark::CreateDenseRange (cleanTone, stereoPinkNoise, 1), { 1, 2 } })->Iterations (10)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (keptSoundEncode)->DenseRange (cleanTone, stereoPinkNoise)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (hostileStateRestore)->DenseRange (0, (int) std::size (hostileStates) - 1)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
