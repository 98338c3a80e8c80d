// Files decode on the loader's thread: the message thread goes on meanwhile, the previous sound
// plays until the new one is installed, the newest load wins, a refused file changes nothing, the
// processor's end ends the thread, and an offline render right after a restore waits for its
// sound. A long file's sound is installed before the rest of it has decoded, and the rest then
// fills the waveform. Decodes are held at a frame of the test's choosing, so every order here is
// certain.

#include "SamplerRig.h"

#include "engine/SharedWorkers.h"

#include "support/AudioTestFiles.h"
#include "support/CraftedAudioFiles.h"
#include "support/HeldAudioFormat.h"
#include "support/MessagePump.h"
#include "support/ProcessThreads.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    constexpr int waitMs = 30000;

    // The rig's processor with a held decoder for *.held files, stopping at holdAtFrame, that gives up
    // when the processor's loader goes.
    std::shared_ptr<HeldAudioFormat::Gate> holdDecodes (VellotriaAudioProcessor& processor, juce::int64 holdAtFrame)
    {
        auto gate = std::make_shared<HeldAudioFormat::Gate> (holdAtFrame);
        gate->givenUp = SharedWorkers::currentWorkIsGivenUp;
        processor.getFormatManager().registerFormat (new HeldAudioFormat (gate), false);
        return gate;
    }

    // Ten seconds of a tone (what the sound plays) and then noise, to seconds in all, as a WAV
    // file named name (the held decoder reads *.held).
    juce::File writeToneThenNoise (const juce::File& file, double frequency, double seconds)
    {
        const auto sampleRate = SamplerRig::sampleRate;
        const auto toneSamples = SamplerRig::secondsToSamples (10.0);
        auto audio = AudioTestFiles::makeSines ({ frequency }, SamplerRig::secondsToSamples (seconds), sampleRate, 0.5f);
        juce::Random random (42);

        for (int i = toneSamples; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, random.nextFloat() * 0.5f - 0.25f);

        const auto wav = file.withFileExtension (".wav");
        EXPECT_TRUE (AudioTestFiles::write (wav, audio, sampleRate));
        EXPECT_TRUE (wav == file || wav.moveFileTo (file));
        return file;
    }

    // A processor of its own loading 30 seconds of tone and noise in the background, its decode held
    // at holdAtSeconds; whether the decode got there.
    std::pair<std::unique_ptr<VellotriaAudioProcessor>, bool> processorHeldInALoad (const TemporaryFolder& folder, double holdAtSeconds)
    {
        const auto file = writeToneThenNoise (folder.getChildFile ("long.held"), 441.0, 30.0);
        auto processor = std::make_unique<VellotriaAudioProcessor>();
        const auto gate = holdDecodes (*processor, SamplerRig::secondsToSamples (holdAtSeconds));
        processor->loadInBackground ({ file.getFullPathName() });
        const auto reached = gate->reached.wait (waitMs);
        return { std::move (processor), reached };
    }

    double playedFrequency (SamplerRig& rig)
    {
        const auto numSamples = SamplerRig::secondsToSamples (0.3);
        const auto output = rig.render (numSamples, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } });
        rig.render (SamplerRig::blockSize, { { 0, juce::MidiMessage::noteOff (1, 60) } });
        return SignalMeasure::frequency (output.getReadPointer (0), numSamples, SamplerRig::sampleRate);
    }

    bool waitUntilSettled (VellotriaAudioProcessor& processor)
    {
        return MessagePump::runUntil ([&processor] { return ! processor.isLoading(); }, waitMs);
    }

    bool waitForGeneration (VellotriaAudioProcessor& processor, int generation)
    {
        return MessagePump::runUntil ([&processor, generation] { return processor.getSampleGeneration() == generation; }, waitMs);
    }

    // The file's whole first channel as a load on the message thread decodes it.
    juce::AudioBuffer<float> wholeFirstChannel (const juce::File& file, std::shared_ptr<HeldAudioFormat::Gate> openGate)
    {
        VellotriaAudioProcessor processor;
        processor.getFormatManager().registerFormat (new HeldAudioFormat (std::move (openGate)), false);
        EXPECT_TRUE (processor.loadFile (file.getFullPathName()));
        return SignalMeasure::ownCopy (processor.waveForm);
    }
}

TEST (BackgroundLoading, TheMessageThreadAndThePreviousSoundGoOnWhileALongFileDecodes)
{
    SamplerRig rig;
    const auto minutes = 2.0;
    const auto numFrames = SamplerRig::secondsToSamples (minutes * 60.0);
    // Held before the sound's end, so nothing of the file is in place yet.
    const auto holdAt = SamplerRig::secondsToSamples (5.0);
    const auto gate = holdDecodes (rig.processor, holdAt);
    const auto previous = rig.makeSineFile ("previous.wav", { 441.0 }, 0.5);
    ASSERT_TRUE (rig.processor.loadFile (previous.getFullPathName()));
    const auto generation = rig.processor.getSampleGeneration();

    const auto file = writeToneThenNoise (rig.folder.getChildFile ("field recording.held"), 630.0, minutes * 60.0);
    rig.processor.loadInBackground ({ file.getFullPathName() });
    ASSERT_TRUE (gate->reached.wait (waitMs));

    // A message posted now is handled before the decode ends.
    std::atomic<bool> messageHandled { false };
    juce::MessageManager::callAsync ([&messageHandled] { messageHandled = true; });
    EXPECT_TRUE (MessagePump::runUntil ([&messageHandled] { return messageHandled.load(); }, waitMs));
    EXPECT_TRUE (rig.processor.isLoading());

    const auto progress = rig.processor.getLoadProgress();
    ASSERT_TRUE (progress.has_value());
    EXPECT_EQ (progress->file, file);
    EXPECT_NEAR (progress->fraction, (double) holdAt / numFrames, 0.01);

    EXPECT_EQ (rig.processor.getSamplePath(), previous.getFullPathName());
    EXPECT_EQ (rig.processor.getSampleGeneration(), generation);
    EXPECT_NEAR (playedFrequency (rig), 441.0, 1.0);

    gate->released.signal();
    ASSERT_TRUE (waitUntilSettled (rig.processor));

    EXPECT_FALSE (rig.processor.getLoadProgress().has_value());
    EXPECT_EQ (rig.processor.getSamplePath(), file.getFullPathName());
    EXPECT_EQ (rig.processor.getSampleGeneration(), generation + 1);
    EXPECT_EQ (rig.processor.waveForm.getNumSamples(), numFrames);
    EXPECT_EQ (rig.processor.getSampler().getNumSounds(), 1);
    EXPECT_NEAR (playedFrequency (rig), 630.0, 1.0);
}

// The held file is the older load; the newer one, in the background or by loadFile, is installed
// and the older never is, whether it is given up mid-decode or finishes after the newer one won.
TEST (BackgroundLoading, ANewerLoadWinsOverAnOlderOneStillDecoding)
{
    struct Case
    {
        const char* what;
        bool newerInBackground;
    };

    for (const auto& c : { Case { "the newer one in the background", true }, Case { "the newer one by loadFile", false } })
    {
        SCOPED_TRACE (c.what);
        SamplerRig rig;
        const auto older = writeToneThenNoise (rig.folder.getChildFile ("older.held"), 441.0, 20.0);
        const auto newer = rig.makeSineFile ("newer.wav", { 882.0 }, 0.5);
        const auto gate = holdDecodes (rig.processor, SamplerRig::secondsToSamples (10.0));

        rig.processor.loadInBackground ({ older.getFullPathName() });
        ASSERT_TRUE (gate->reached.wait (waitMs));

        if (c.newerInBackground)
            rig.processor.loadInBackground ({ newer.getFullPathName() });
        else
            ASSERT_TRUE (rig.processor.loadFile (newer.getFullPathName()));

        gate->released.signal();
        ASSERT_TRUE (waitUntilSettled (rig.processor));

        EXPECT_EQ (rig.processor.getSamplePath(), newer.getFullPathName());
        EXPECT_EQ (rig.processor.getSampleGeneration(), 1) << "the older file was installed too";
        EXPECT_EQ (rig.processor.waveForm.getNumSamples(), SamplerRig::secondsToSamples (0.5));
        EXPECT_NEAR (playedFrequency (rig), 882.0, 1.0);
    }
}

// A refused file changes nothing, even when it was the newest: an older request still counts, and
// the last file that loads is the sound, as when several files are dropped together.
TEST (BackgroundLoading, ARefusedNewerFileLeavesTheOlderRequestToWin)
{
    SamplerRig rig;
    const auto older = writeToneThenNoise (rig.folder.getChildFile ("older.held"), 441.0, 20.0);
    const auto notes = rig.folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notes.replaceWithText ("not audio"));
    const auto gate = holdDecodes (rig.processor, SamplerRig::secondsToSamples (10.0));

    rig.processor.loadInBackground ({ older.getFullPathName() });
    ASSERT_TRUE (gate->reached.wait (waitMs));
    rig.processor.loadInBackground ({ notes.getFullPathName() });
    gate->released.signal();
    ASSERT_TRUE (waitUntilSettled (rig.processor));

    EXPECT_EQ (rig.processor.getSamplePath(), older.getFullPathName());
    EXPECT_EQ (rig.processor.getLastRefusal().file, notes);
    EXPECT_EQ (rig.processor.getLastRefusal().count, 1);
    EXPECT_NEAR (playedFrequency (rig), 441.0, 1.0);
}

TEST (BackgroundLoading, ARefusedLongFileChangesNothingAndIsNoted)
{
    using namespace CraftedAudioFiles;

    TemporaryFolder folder;
    const auto flacFile = folder.getChildFile ("long.flac");
    ASSERT_TRUE (AudioTestFiles::write (flacFile, AudioTestFiles::makeSines ({ 440.0 }, 44100, 44100.0, 0.5f), 44100.0));
    juce::MemoryBlock flac;
    ASSERT_TRUE (flacFile.loadFileAsData (flac));
    auto flacHeaderThenNoise = headerAlone (flac, ".flac");
    ASSERT_GT (flacHeaderThenNoise.getSize(), 0u);
    flacHeaderThenNoise.append (noise (8 << 20, 7).getData(), 8 << 20);

    const struct
    {
        const char* name;
        juce::MemoryBlock content;
    } cases[] {
        { "garbage.flac", withFlacTotalSamples (flacHeaderThenNoise, 44100ull * 60 * 30) },
        { "cut off.wav", wav (WavEncoding::pcm, 2, 48000, 16, 48000u * 4 * 60 * 30, {}) },
        { "notes.wav", juce::MemoryBlock ("not audio\n", 10) },
    };

    SamplerRig rig;
    const auto kept = rig.makeSineFile ("kept.wav", { 441.0 }, 0.5);
    ASSERT_TRUE (rig.processor.loadFile (kept.getFullPathName()));
    const auto sound = rig.processor.getSampler().getSound (0);
    const auto waveForm = SignalMeasure::ownCopy (rig.processor.waveForm);
    const auto* storage = rig.processor.waveForm.getReadPointer (0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.content.getData(), c.content.getSize()));
        const auto refusals = rig.processor.getLastRefusal().count;

        rig.processor.loadInBackground ({ file.getFullPathName() });
        ASSERT_TRUE (waitUntilSettled (rig.processor));

        EXPECT_EQ (rig.processor.getLastRefusal().count, refusals + 1);
        EXPECT_EQ (rig.processor.getLastRefusal().file, file);
        EXPECT_EQ (rig.processor.getSampler().getNumSounds(), 1);
        EXPECT_EQ (rig.processor.getSampler().getSound (0), sound);
        EXPECT_EQ (rig.processor.waveForm.getReadPointer (0), storage);
        EXPECT_TRUE (SignalMeasure::sameSamples (rig.processor.waveForm, waveForm));
        EXPECT_EQ (rig.processor.getSamplePath(), kept.getFullPathName());
        EXPECT_EQ (rig.processor.getSampleGeneration(), 1);
    }
}

// A host unloading the plug-in mid-load: the decode is given up and the thread gone by the time
// the processor is (and under the address sanitizer, nothing of the load leaks).
TEST (BackgroundLoading, AProcessorDeletedDuringALoadTakesItsThreadWithIt)
{
    TemporaryFolder folder;
    auto [processor, reached] = processorHeldInALoad (folder, 15.0);
    ASSERT_TRUE (reached);
    // Counted by name: a sanitizer's runtime starts threads of its own beside the first one we start.
    EXPECT_EQ (ProcessThreads::countNamed ("Velloria loader"), 2);

    processor.reset();

    // The framework's threads are detached: the one the destructor saw finish leaves the process's
    // list of threads a moment after, later still on a loaded machine under a sanitizer.
    EXPECT_TRUE (MessagePump::runUntil ([] { return ProcessThreads::countNamed ("Velloria loader") == 0; }, waitMs));
    // Whatever the load had posted finds nothing to touch.
    std::atomic<bool> markerRan { false };
    juce::MessageManager::callAsync ([&markerRan] { markerRan = true; });
    EXPECT_TRUE (MessagePump::runUntil ([&markerRan] { return markerRan.load(); }, waitMs));
}

// Every instance in the process loads on the same two threads: while one instance's load is held,
// another's goes on on the other thread, and unloading the first mid-load leaves the second's sample
// whole and its own. A third instance adds no thread.
TEST (BackgroundLoading, InstancesShareTwoLoaderThreadsAndOneUnloadedMidLoadLeavesTheOthersAlone)
{
    TemporaryFolder folder;
    auto [first, reached] = processorHeldInALoad (folder, 5.0);
    ASSERT_TRUE (reached);

    SamplerRig second;
    const auto own = second.makeSineFile ("own.wav", { 882.0, 882.0 }, 2.0);
    second.processor.loadInBackground ({ own.getFullPathName() });
    ASSERT_TRUE (waitForGeneration (second.processor, 1)) << "the second instance waited behind the first one's load";

    first.reset();

    EXPECT_TRUE (waitUntilSettled (second.processor));
    EXPECT_EQ (second.processor.getSamplePath(), own.getFullPathName());
    EXPECT_EQ (second.processor.waveForm.getNumSamples(), SamplerRig::secondsToSamples (2.0));
    EXPECT_NEAR (playedFrequency (second), 882.0, 1.0);

    SamplerRig third;
    third.processor.loadInBackground ({ third.makeSineFile ("third.wav", { 630.0 }, 1.0).getFullPathName() });
    ASSERT_TRUE (waitForGeneration (third.processor, 1));
    EXPECT_EQ (ProcessThreads::countNamed ("Velloria loader"), 2);
}

// A host that renders offline at once after opening a session: the first block waits for the
// restored sample, so the first note sounds, whether the render runs on the message thread or on
// a thread of the host's while the message thread runs. A real-time block never waits.
TEST (BackgroundLoading, AnOfflineRenderRightAfterARestoreWaitsForTheSample)
{
    TemporaryFolder folder;
    const auto file = writeToneThenNoise (folder.getChildFile ("session.wav"), 630.0, 60.0);

    juce::MemoryBlock state;
    {
        SamplerRig saved;
        ASSERT_TRUE (saved.processor.loadFile (file.getFullPathName()));
        saved.processor.getStateInformation (state);
    }

    const auto firstNote = [] (SamplerRig& rig)
    {
        const auto numSamples = SamplerRig::secondsToSamples (0.3);
        return rig.render (numSamples, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } });
    };

    for (const auto onMessageThread : { true, false })
    {
        SCOPED_TRACE (onMessageThread ? "rendered on the message thread" : "rendered on the host's thread");
        SamplerRig rig;
        rig.processor.setNonRealtime (true);
        rig.processor.setStateInformation (state.getData(), (int) state.getSize());

        juce::AudioBuffer<float> output;

        if (onMessageThread)
        {
            output = firstNote (rig);
        }
        else
        {
            std::atomic<bool> rendered { false };
            std::thread host ([&] { output = firstNote (rig); rendered = true; });
            EXPECT_TRUE (MessagePump::runUntil ([&rendered] { return rendered.load(); }, waitMs));
            host.join();
        }

        const auto numSamples = output.getNumSamples();
        EXPECT_GT (SignalMeasure::rms (output.getReadPointer (0), SamplerRig::blockSize), 0.1f) << "the first block is silent";
        EXPECT_NEAR (SignalMeasure::frequency (output.getReadPointer (0), numSamples, SamplerRig::sampleRate), 630.0, 1.0);
        EXPECT_EQ (rig.processor.getSamplePath(), file.getFullPathName());
    }

    // In real time the block goes on without the sample, held before its sound has decoded, and is
    // silent.
    SamplerRig live;
    const auto gate = holdDecodes (live.processor, SamplerRig::secondsToSamples (5.0));
    const auto held = folder.getChildFile ("session.held");
    ASSERT_TRUE (file.copyFileTo (held));
    juce::XmlElement namingHeld ("PARAMETERS");
    namingHeld.setAttribute ("samplePath", held.getFullPathName());
    juce::AudioProcessor::copyXmlToBinary (namingHeld, state);

    live.processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (gate->reached.wait (waitMs));
    const auto silent = firstNote (live);
    EXPECT_EQ (silent.getMagnitude (0, silent.getNumSamples()), 0.0f);
    gate->released.signal();
    ASSERT_TRUE (waitUntilSettled (live.processor));
    EXPECT_NEAR (playedFrequency (live), 630.0, 1.0);
}

// Offline, the render waits for the sound alone: the rest of a long file may still be decoding.
TEST (BackgroundLoading, AnOfflineRenderWaitsForTheSoundNotForTheWholeFile)
{
    SamplerRig rig;
    const auto gate = holdDecodes (rig.processor, SamplerRig::secondsToSamples (30.0));
    const auto file = writeToneThenNoise (rig.folder.getChildFile ("session.held"), 630.0, 60.0);
    juce::MemoryBlock state;
    juce::XmlElement namingHeld ("PARAMETERS");
    namingHeld.setAttribute ("samplePath", file.getFullPathName());
    juce::AudioProcessor::copyXmlToBinary (namingHeld, state);

    rig.processor.setNonRealtime (true);
    rig.processor.setStateInformation (state.getData(), (int) state.getSize());
    const auto numSamples = SamplerRig::secondsToSamples (0.3);
    const auto output = rig.render (numSamples, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } });

    EXPECT_NEAR (SignalMeasure::frequency (output.getReadPointer (0), numSamples, SamplerRig::sampleRate), 630.0, 1.0);
    EXPECT_TRUE (gate->reached.wait (waitMs));
    EXPECT_TRUE (rig.processor.isLoading()) << "the rest of the file is still held";

    gate->released.signal();
    ASSERT_TRUE (waitUntilSettled (rig.processor));
    EXPECT_EQ (rig.processor.waveForm.getNumSamples(), SamplerRig::secondsToSamples (60.0));
}

// The sound is installed and plays while the decode is held well past its end; the waveForm holds
// what has decoded meanwhile, the view is told the length to come, and the rest then arrives.
TEST (BackgroundLoading, ALongFilesSoundPlaysBeforeTheRestHasDecoded)
{
    SamplerRig rig;
    const auto numFrames = SamplerRig::secondsToSamples (60.0);
    const auto gate = holdDecodes (rig.processor, SamplerRig::secondsToSamples (30.0));
    const auto file = writeToneThenNoise (rig.folder.getChildFile ("long take.held"), 630.0, 60.0);
    const auto whole = wholeFirstChannel (file, std::make_shared<HeldAudioFormat::Gate> (numFrames + 1));
    ASSERT_EQ (whole.getNumSamples(), numFrames);

    rig.processor.loadInBackground ({ file.getFullPathName() });
    ASSERT_TRUE (waitForGeneration (rig.processor, 1));
    ASSERT_TRUE (gate->reached.wait (waitMs));

    EXPECT_TRUE (rig.processor.isLoading());
    EXPECT_EQ (rig.processor.getSamplePath(), file.getFullPathName());
    EXPECT_NEAR (playedFrequency (rig), 630.0, 1.0);

    const auto shown = rig.processor.waveForm.getNumSamples();
    EXPECT_GE (shown, SamplerRig::secondsToSamples (10.0));
    EXPECT_LE (shown, SamplerRig::secondsToSamples (30.0));
    EXPECT_EQ (rig.processor.getFullWaveFormLength(), numFrames);
    EXPECT_TRUE (SignalMeasure::sameSamples (rig.processor.waveForm, SignalMeasure::ownCopy (whole, shown)));

    const auto progress = rig.processor.getLoadProgress();
    ASSERT_TRUE (progress.has_value());
    EXPECT_EQ (progress->file, file);
    EXPECT_NEAR (progress->fraction, 0.5, 0.05);

    gate->released.signal();
    ASSERT_TRUE (waitUntilSettled (rig.processor));

    EXPECT_EQ (rig.processor.getSampleGeneration(), 1);
    EXPECT_EQ (rig.processor.getFullWaveFormLength(), numFrames);
    EXPECT_TRUE (SignalMeasure::sameSamples (rig.processor.waveForm, whole));
    EXPECT_FALSE (rig.processor.getLoadProgress().has_value());
}

// What comes while a long file's waveform is still decoding (held past its sound): a newer load
// wins whole, sound and waveform; a refused one changes nothing, and the waveform goes on to its
// end; a file damaged after its opening keeps its sound, and shows what decoded.
TEST (BackgroundLoading, WhileTheRestDecodesANewerLoadWinsWholeAndADamagedRestKeepsTheSound)
{
    enum class Then { newerDrop, newerLoadFile, refusedDrop, restDamaged };

    struct Case
    {
        const char* what;
        Then then;
        double expectedFrequency;
        int expectedGeneration;
    };

    for (const auto& c : { Case { "a newer file dropped", Then::newerDrop, 882.0, 2 },
                           Case { "a newer file loaded by loadFile", Then::newerLoadFile, 882.0, 2 },
                           Case { "a file dropped and refused", Then::refusedDrop, 630.0, 1 },
                           Case { "the rest of the file damaged", Then::restDamaged, 630.0, 1 } })
    {
        SCOPED_TRACE (c.what);
        SamplerRig rig;
        const auto numFrames = SamplerRig::secondsToSamples (60.0);
        const auto holdAt = SamplerRig::secondsToSamples (30.0);
        const auto gate = std::make_shared<HeldAudioFormat::Gate> (holdAt, c.then == Then::restDamaged);
        gate->givenUp = SharedWorkers::currentWorkIsGivenUp;
        rig.processor.getFormatManager().registerFormat (new HeldAudioFormat (gate), false);
        const auto older = writeToneThenNoise (rig.folder.getChildFile ("older.held"), 630.0, 60.0);
        const auto newer = rig.makeSineFile ("newer.wav", { 882.0 }, 0.5);
        const auto notes = rig.folder.getChildFile ("notes.wav");
        ASSERT_TRUE (notes.replaceWithText ("not audio"));

        rig.processor.loadInBackground ({ older.getFullPathName() });
        ASSERT_TRUE (waitForGeneration (rig.processor, 1));
        ASSERT_TRUE (gate->reached.wait (waitMs));

        if (c.then == Then::newerDrop)
            rig.processor.loadInBackground ({ newer.getFullPathName() });
        else if (c.then == Then::newerLoadFile)
            ASSERT_TRUE (rig.processor.loadFile (newer.getFullPathName()));
        else if (c.then == Then::refusedDrop)
            rig.processor.loadInBackground ({ notes.getFullPathName() });

        gate->released.signal();
        ASSERT_TRUE (waitUntilSettled (rig.processor));

        EXPECT_EQ (rig.processor.getSampleGeneration(), c.expectedGeneration);
        EXPECT_EQ (rig.processor.getSampler().getNumSounds(), 1);
        EXPECT_NEAR (playedFrequency (rig), c.expectedFrequency, 1.0);
        const auto length = rig.processor.waveForm.getNumSamples();
        EXPECT_EQ (rig.processor.getFullWaveFormLength(), length);

        switch (c.then)
        {
            case Then::newerDrop:
            case Then::newerLoadFile:
                EXPECT_EQ (rig.processor.getSamplePath(), newer.getFullPathName());
                EXPECT_EQ (length, SamplerRig::secondsToSamples (0.5));
                break;

            case Then::refusedDrop:
                EXPECT_EQ (rig.processor.getLastRefusal().file, notes);
                EXPECT_EQ (rig.processor.getSamplePath(), older.getFullPathName());
                EXPECT_EQ (length, numFrames);
                break;

            case Then::restDamaged:
            {
                EXPECT_EQ (rig.processor.getSamplePath(), older.getFullPathName());
                EXPECT_EQ (rig.processor.getLastRefusal().count, 0);
                EXPECT_GE (length, SamplerRig::secondsToSamples (10.0));
                EXPECT_LE (length, holdAt);
                const auto whole = wholeFirstChannel (older, std::make_shared<HeldAudioFormat::Gate> (numFrames + 1));
                EXPECT_TRUE (SignalMeasure::sameSamples (rig.processor.waveForm, SignalMeasure::ownCopy (whole, length)));
                break;
            }
        }
    }
}
