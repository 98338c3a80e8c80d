// What an instance of the built VST3 and LV2 plug-ins holds in the framework's hosting, as a big
// session's process holds many: after it has loaded a sample, had it replaced and been saved, it
// holds its sound and the sound's kept copy, and less than a mebibyte beside them. What the load,
// the replaced sample and the encode used goes back to the system.

#include "HostedPluginTest.h"
#include "PluginHost.h"
#include "PluginState.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/ProcessMemory.h"
#include "support/SignalMeasure.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    using Format = PluginHost::Format;

    constexpr double sampleRate = 48000.0;
    constexpr int sampleFrames = 10 * (int) sampleRate;
    constexpr double mebibyte = 1024.0 * 1024.0;

    // Anonymous memory the process holds in RAM: everything the instances hold but their code.
    double residentAnonymousBytes()
    {
        return (double) ProcessMemory::statusBytes ("RssAnon");
    }

    class HostedMemory : public PluginHostTest,
                         public testing::WithParamInterface<Format>
    {
    protected:
        // Ten seconds of stereo, each channel a tone of its own; note 60 plays the left one.
        juce::File writeSample (const juce::String& name, double leftFrequency)
        {
            const auto file = folder.getChildFile (name);
            EXPECT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ leftFrequency, leftFrequency * 1.5 }, sampleFrames,
                                                                                 sampleRate, 0.5f),
                                                sampleRate));
            return file;
        }

        // Loads each sample in turn, each heard at its pitch before the next, and saves; the size of
        // the saved state.
        size_t loadInTurnAndSave (juce::AudioPluginInstance& instance, const std::vector<std::pair<juce::File, double>>& samples)
        {
            for (const auto& [file, frequency] : samples)
            {
                const auto wrapped = PluginHost::wrapPluginState (GetParam(), PluginState::make ({ 0.0f, 2.0f, 1.0f, 0.0f }, file.getFullPathName()));
                instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
                EXPECT_TRUE (MessagePump::runUntil ([&, f = frequency]
                                                    { return std::abs (PluginHost::pitchOfNote (instance, 60) - f) < f * 0.01; },
                                                    HostedPlugins::waitMs))
                    << file.getFileName() << " never played";
            }

            juce::MemoryBlock saved;
            instance.getStateInformation (saved);
            return saved.getSize();
        }

        PluginHost host;
        TemporaryFolder folder;
    };
}

TEST_P (HostedMemory, AfterALoadAReplacementAndASaveAnInstanceHoldsItsSoundItsKeptCopyAndUnderAMebibyteBeside)
{
    // A first instance brings the plug-in's library, its framework and its threads into the process,
    // and the work of loading and keeping sounds into their threads.
    const auto first = HostedPlugins::makeInstance (host, GetParam());
    ASSERT_NE (first, nullptr);
    loadInTurnAndSave (*first, { { writeSample ("first-a.wav", 220.0), 220.0 }, { writeSample ("first-b.wav", 247.0), 247.0 } });

    const auto played = writeSample ("replaced.wav", 262.0);
    const auto kept = writeSample ("kept.wav", 294.0);
    const auto before = residentAnonymousBytes();

    const auto instance = HostedPlugins::makeInstance (host, GetParam());
    ASSERT_NE (instance, nullptr);
    const auto stateBytes = loadInTurnAndSave (*instance, { { played, 262.0 }, { kept, 294.0 } });

    // Both channels of the sound (the waveform shows the first from the same memory) and the state,
    // which is the kept copy and a few hundred bytes more.
    const auto held = 2.0 * sampleFrames * sizeof (float) + (double) stateBytes;
    double grown = 0.0;
    const auto settled = MessagePump::runUntil ([&]
    {
        grown = residentAnonymousBytes() - before;
        return grown < held + mebibyte;
    }, HostedPlugins::waitMs);

    EXPECT_TRUE (settled) << "the instance holds " << (grown - held) / mebibyte << " MiB beside its "
                          << held / mebibyte << " MiB of sound and kept copy";
    std::cout << "beside its sound and kept copy the instance holds " << juce::String ((grown - held) / mebibyte, 2) << " MiB\n";
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedMemory, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& formatInfo)
                          { return PluginHost::nameOf (formatInfo.param).toStdString(); });
