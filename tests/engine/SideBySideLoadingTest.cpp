// Two instances of the plug-in in one host process, each rendering on an audio thread of its own,
// load good and bad files of every format at the same time: in the background on each one's loader
// thread and through loadFile on the message thread. Bad files fail to open on the three threads
// together again and again, so under the thread sanitizer any libsndfile state they share without
// our lock shows; and every load ends as it would alone.

#include "SamplerRig.h"

#include "support/AudioTestFiles.h"
#include "support/CraftedAudioFiles.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    constexpr int waitMs = 60000;

    // Every format wins this many rounds; each round offers each loader every bad file passes
    // times. Enough failing opens on the three threads at once that, without the lock, the thread
    // sanitizer meets the race in most runs of this test alone, even on two busy cores.
    constexpr int roundsPerFormat = 4;
    constexpr int passes = 4;

    // A path sharing no storage with path: a string's reference count, touched by two threads,
    // would order their opens for the thread sanitizer and hide the very race it is to find.
    // Threads of two instances, or a drop beside a restore, hold paths of their own.
    juce::String ownCopy (const juce::String& path)
    {
        return juce::String (juce::CharPointer_UTF8 (path.toRawUTF8()));
    }

    // One instance as a host runs it: a sample-rate clock calls processBlock on an audio thread,
    // a note starting and stopping as it goes, until the instance is done with.
    struct RunningInstance
    {
        RunningInstance() : audioThread ([this] { render(); }) {}

        ~RunningInstance()
        {
            stop = true;
            audioThread.join();
        }

        void render()
        {
            using Clock = std::chrono::steady_clock;
            const auto period = std::chrono::microseconds ((int) (1.0e6 * SamplerRig::blockSize / SamplerRig::sampleRate));
            juce::AudioBuffer<float> block (2, SamplerRig::blockSize);
            juce::MidiBuffer midi;
            auto due = Clock::now();

            for (int i = 0; ! stop; ++i)
            {
                midi.clear();

                if (i % 4 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
                else if (i % 4 == 2)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

                rig.processor.processBlock (block, midi);
                const auto magnitude = block.getMagnitude (0, SamplerRig::blockSize);

                if (! std::isfinite (magnitude))
                    ++nonFiniteBlocks;
                else if (magnitude > 0.0f)
                    ++soundingBlocks;

                // The device's clock: the next block is asked for when this one has played.
                due += period;
                std::this_thread::sleep_until (due);
            }
        }

        SamplerRig rig;
        std::atomic<bool> stop { false };
        std::atomic<int> soundingBlocks { 0 }, nonFiniteBlocks { 0 };
        std::thread audioThread; // last: started once everything it uses is there
    };

    const char* const extensions[] { ".wav", ".aif", ".aifc", ".flac", ".ogg", ".mp3" };

    // A quarter of a second of a tone (the AIFF-C as IMA ADPCM, a staircase of levels) named
    // good<extension>, in folder.
    juce::File writeGoodFile (const TemporaryFolder& folder, const juce::String& extension)
    {
        const auto file = folder.getChildFile ("good" + extension);
        const auto numSamples = SamplerRig::secondsToSamples (0.25);

        if (extension == ".aifc")
        {
            std::vector<juce::int16> levels;

            for (int packet = 0; packet < numSamples / 64; ++packet)
                levels.push_back ((juce::int16) (128 * (packet % 64 - 32)));

            const auto bytes = CraftedAudioFiles::aifcIma4 (SamplerRig::sampleRate, levels);
            return file.replaceWithData (bytes.getData(), bytes.getSize()) ? file : juce::File();
        }

        const auto audio = AudioTestFiles::makeSines ({ 441.0 }, numSamples, SamplerRig::sampleRate, 0.5f);
        return AudioTestFiles::write (file, audio, SamplerRig::sampleRate) ? file : juce::File();
    }

    // Files no library opens, of every format: noise, and a good file cut inside its header.
    juce::StringArray writeBadFiles (const TemporaryFolder& folder, const std::vector<juce::File>& goodFiles)
    {
        juce::StringArray paths;

        for (const auto& good : goodFiles)
        {
            juce::MemoryBlock content;
            good.loadFileAsData (content);
            const auto extension = good.getFileExtension();

            const struct
            {
                juce::String name;
                juce::MemoryBlock bytes;
            } bad[] {
                { "noise", CraftedAudioFiles::noise (4096, paths.size() + 1) },
                { "magic only", CraftedAudioFiles::firstBytes (content, 12) },
                { "cut header", CraftedAudioFiles::firstBytes (content, 40) },
            };

            for (const auto& b : bad)
            {
                const auto file = folder.getChildFile (b.name + extension);
                file.replaceWithData (b.bytes.getData(), b.bytes.getSize());
                paths.add (file.getFullPathName());
            }
        }

        return paths;
    }
}

TEST (SideBySideLoading, TwoInstancesLoadGoodAndBadFilesOfEveryFormatAtOnce)
{
    RunningInstance instances[2];
    std::vector<juce::File> goodFiles[2];
    juce::StringArray badFiles[2];

    for (int i = 0; i < 2; ++i)
    {
        for (const auto* extension : extensions)
        {
            goodFiles[i].push_back (writeGoodFile (instances[i].rig.folder, extension));
            ASSERT_TRUE (goodFiles[i].back().existsAsFile()) << extension;
        }

        badFiles[i] = writeBadFiles (instances[i].rig.folder, goodFiles[i]);
    }

    const auto numFormats = (int) std::size (extensions);
    const auto rounds = roundsPerFormat * numFormats;

    for (int round = 0; round < rounds; ++round)
    {
        const auto format = (size_t) (round % numFormats);
        SCOPED_TRACE ("round " + std::to_string (round) + ", good " + extensions[format]);
        int refusalsBefore[2];

        // Each loader tries every bad file, newest first, and then the good one.
        for (int i = 0; i < 2; ++i)
        {
            juce::StringArray paths { ownCopy (goodFiles[i][format].getFullPathName()) };

            for (int pass = 0; pass < passes; ++pass)
                for (const auto& bad : badFiles[i])
                    paths.add (ownCopy (bad));

            refusalsBefore[i] = instances[i].rig.processor.getLastRefusal().count;
            instances[i].rig.processor.loadInBackground (paths);
        }

        // Meanwhile the message thread is refused every one of them, in both instances, pass after
        // pass until both loaders are done, handing their results over between passes.
        const auto bothDone = [&instances]
        {
            return ! instances[0].rig.processor.isLoading() && ! instances[1].rig.processor.isLoading();
        };
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;

        do
        {
            for (int b = 0; b < badFiles[0].size(); ++b)
                for (int i = 0; i < 2; ++i)
                    EXPECT_FALSE (instances[i].rig.processor.loadFile (ownCopy (badFiles[i][b]))) << badFiles[i][b];

            MessagePump::runFor (1);
        }
        while (! bothDone() && juce::Time::getMillisecondCounter() < deadline);

        ASSERT_TRUE (bothDone());

        for (int i = 0; i < 2; ++i)
        {
            const auto& processor = instances[i].rig.processor;
            EXPECT_EQ (processor.getSamplePath(), goodFiles[i][format].getFullPathName()) << "instance " << i;
            EXPECT_EQ (processor.getLastRefusal().count, refusalsBefore[i] + passes * badFiles[i].size()) << "instance " << i;
            EXPECT_EQ (processor.getLastRefusal().file.getFullPathName(), badFiles[i][0]) << "instance " << i;
        }

        // And a good file of another format straight after, by loadFile in both.
        const auto next = (format + (size_t) numFormats / 2) % (size_t) numFormats;

        for (int i = 0; i < 2; ++i)
        {
            EXPECT_TRUE (instances[i].rig.processor.loadFile (goodFiles[i][next].getFullPathName()));
            EXPECT_EQ (instances[i].rig.processor.getSamplePath(), goodFiles[i][next].getFullPathName());
        }
    }

    for (int i = 0; i < 2; ++i)
    {
        auto& instance = instances[i];
        EXPECT_EQ (instance.rig.processor.getSampleGeneration(), 2 * rounds) << "instance " << i;
        EXPECT_TRUE (MessagePump::runUntil ([&instance] { return instance.soundingBlocks.load() > 0; }, waitMs))
            << "instance " << i << " never sounded";
        EXPECT_EQ (instance.nonFiniteBlocks.load(), 0) << "instance " << i;
    }
}
