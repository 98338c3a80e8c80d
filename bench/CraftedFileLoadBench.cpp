#include "engine/decoding/DecodedSample.h"
#include "engine/VellotriaAudioProcessor.h"

#include "support/AudioTestFiles.h"
#include "support/CraftedAudioFiles.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using namespace CraftedAudioFiles;

    constexpr double rate = 44100.0;

    juce::MemoryBlock realFile (const TemporaryFolder& folder, const juce::String& name, double seconds)
    {
        const auto file = folder.getChildFile (name);
        AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 441.0 }, juce::roundToInt (seconds * rate), rate, 0.5f), rate);
        juce::MemoryBlock content;
        file.loadFileAsData (content);
        return content;
    }

    std::vector<float> tone (int numSamples)
    {
        const auto audio = AudioTestFiles::makeSines ({ 441.0 }, numSamples, rate, 0.5f);
        return { audio.getReadPointer (0), audio.getReadPointer (0) + numSamples };
    }

    struct CraftedFile
    {
        const char* label;
        const char* fileName;
        std::function<juce::MemoryBlock (const TemporaryFolder&)> make;
    };

    const CraftedFile craftedFiles[] {
        { "WAV claiming 2^31 bytes, 1000 frames present", "claims.wav", [] (const TemporaryFolder&)
          { return wav (WavEncoding::pcm, 1, 44100, 16, 0x7ffffff0u, pcm16 (tone (1000))); } },
        { "8-bit WAV claiming 2^32 bytes, 4096 present", "huge.wav", [] (const TemporaryFolder&)
          { return wav (WavEncoding::pcm, 1, 44100, 8, 0xfffffff0u, juce::MemoryBlock (4096, true)); } },
        { "AIFF header alone claiming 1e9 frames", "header.aif", [] (const TemporaryFolder&)
          { return aiff (1, 44100.0, 1000000000u, {}); } },
        { "FLAC claiming 2^36 samples, 0.1 s present", "claims.flac", [] (const TemporaryFolder& folder)
          { return withFlacTotalSamples (realFile (folder, "real.flac", 0.1), (juce::uint64 (1) << 36) - 1); } },
        { "MP3 whose Xing header claims 2^32 frames", "claims.mp3", [] (const TemporaryFolder& folder)
          { return withXingFrameCount (realFile (folder, "real.mp3", 0.1), 0xfffffff0u); } },
        { "4 KB of noise named .mp3", "noise.mp3", [] (const TemporaryFolder&)
          { return noise (4096, 7); } },
        { "float WAV of NaN", "nan.wav", [] (const TemporaryFolder&)
          { return wav (WavEncoding::floatingPoint, 1, 44100, 32, 4000, float32 (std::vector<float> (1000, std::nanf ("")))); } },
        { "WAV at 5.4 GHz", "fast.aif", [] (const TemporaryFolder&)
          { return aiff (1, 5.4e9, 1000, pcm16 (tone (1000), true)); } },
        { "AIFF whose comment chunk claims 65535 comments", "comments.aif", [] (const TemporaryFolder&)
          { return withAiffCommentCount (aiff (1, 44100.0, 1000, pcm16 (tone (1000), true)), 0xffff); } },
        { "real 10-second WAV, for scale", "ten.wav", [] (const TemporaryFolder& folder)
          { return realFile (folder, "ten-source.wav", 10.0); } },
    };

    // The process's resident memory, current or peak, in bytes, from /proc/self/status.
    juce::int64 residentBytes (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;

        while (std::getline (status, line))
            if (line.rfind (field, 0) == 0)
                return std::stoll (line.substr (std::strlen (field))) * 1024;

        return -1;
    }

    // The resident memory that decoding file adds at its peak, measured in a child process so that
    // neither this process's heap nor its malloc settings change: there every block from 64 KB up
    // gets pages of its own, given back when freed, so the peak sees each large buffer the decode
    // asks for. -1 when it could not be measured.
    juce::int64 decodePeakResidentGrowth (const juce::File& file)
    {
        int channel[2];

        if (pipe (channel) != 0)
            return -1;

        const auto child = fork();

        if (child == 0)
        {
            mallopt (M_MMAP_THRESHOLD, 64 * 1024);
            std::ofstream ("/proc/self/clear_refs") << "5"; // the peak starts again from here
            const auto before = residentBytes ("VmRSS:");
            {
                juce::AudioFormatManager formats;
                DecodedSample::registerFormats (formats);
                benchmark::DoNotOptimize (DecodedSample::fromFile (formats, file, 10.0));
            }
            const auto growth = residentBytes ("VmHWM:") - before;
            const auto written = write (channel[1], &growth, sizeof (growth));
            _exit (written == sizeof (growth) ? 0 : 1);
        }

        close (channel[1]);
        juce::int64 growth = -1;

        if (child < 0 || read (channel[0], &growth, sizeof (growth)) != sizeof (growth))
            growth = -1;

        close (channel[0]);

        if (child > 0)
            waitpid (child, nullptr, 0);

        return growth;
    }

    // One crafted file loaded (or refused) again and again: the time a drop of it costs, the
    // samples it yields and the resident memory its decoding adds at its peak. A file of a few hundred
    // bytes must cost microseconds to milliseconds and at most a few MB whatever its header says.
    void loadCraftedFile (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto& crafted = craftedFiles[state.range (0)];
        state.SetLabel (crafted.label);

        TemporaryFolder folder;
        const auto file = folder.getChildFile (crafted.fileName);
        const auto content = crafted.make (folder);
        file.replaceWithData (content.getData(), content.getSize());

        const auto decodePeak = decodePeakResidentGrowth (file);

        VellotriaAudioProcessor processor;
        processor.prepareToPlay (rate, 512);
        const auto loaded = processor.loadFile (file.getFullPathName());

        for (auto _ : state)
            benchmark::DoNotOptimize (processor.loadFile (file.getFullPathName()));

        state.counters["file_bytes"] = (double) content.getSize();
        state.counters["loaded"] = loaded ? 1.0 : 0.0;
        state.counters["samples"] = processor.waveForm.getNumSamples();
        state.counters["decode_peak_resident_bytes"] = (double) decodePeak;
    }
}

BENCHMARK (loadCraftedFile)->DenseRange (0, (int) std::size (craftedFiles) - 1)->Unit (benchmark::kMillisecond);
