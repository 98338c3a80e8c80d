// The state carries the sound it plays beside the sample's path: a session opened where the file is
// not plays the kept copy, exactly (or within a 24-bit step for a float source), and the file takes
// over again once it is back. Kept audio that is damaged in any way is treated like a missing file.
// Hosts are told of every sample the user chooses, and of no restore.

#include "SamplerRig.h"

#include "engine/state/KeptSound.h"
#include "engine/state/SavedState.h"
#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/SignalMeasure.h"
#include "support/StateBlocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>

namespace
{
    constexpr int longestLoadMs = 10000;

    // Loading may go on after setStateInformation returns, so the message loop is run until the
    // processor has finished. Checks made earlier could still see the previous sample.
    void restore (VellotriaAudioProcessor& processor, const juce::MemoryBlock& state)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (MessagePump::runUntil ([&processor] { return ! processor.isLoading(); }, longestLoadMs));
    }

    void setPlainValue (VellotriaAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // The setter takes a value from 0 to 1, so the plain one, such as an attack in seconds, is
        // converted through the parameter's own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float plainValue (VellotriaAudioProcessor& processor, const char* id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    // Note 60 held for heldSeconds, then note 72 for half a second, one after the other: each
    // voice's whole course, at two pitches (the second resampled).
    juce::AudioBuffer<float> playTwoNotes (SamplerRig& rig, double heldSeconds)
    {
        const auto held = SamplerRig::secondsToSamples (heldSeconds);
        // The gap leaves room for the first note's release before the second begins. With the
        // first note held for 0.9 s the passage lasts 0.9 + 0.1 + 0.5 + 0.1 = 1.6 s, and a release
        // of 0.05 s ends halfway through each gap.
        const auto gap = SamplerRig::secondsToSamples (0.1);
        const auto second = SamplerRig::secondsToSamples (0.5);

        return rig.render (held + gap + second + gap,
                           { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) },
                             { held, juce::MidiMessage::noteOff (1, 60) },
                             { held + gap, juce::MidiMessage::noteOn (1, 72, 1.0f) },
                             { held + gap + second, juce::MidiMessage::noteOff (1, 72) } });
    }

    // Gives the largest distance between two samples at the same place, over the channels both
    // buffers have, so 0 means equal values. numSamples has to fit in both buffers, and a
    // difference in their lengths does not show in the result.
    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numSamples)
    {
        float largest = 0.0f;

        for (int channel = 0; channel < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++channel)
            for (int i = 0; i < numSamples; ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

        return largest;
    }

    // A recording-like sound: noise under a swell, scaled to peak.
    juce::AudioBuffer<float> denseSound (double seconds, float peak)
    {
        auto audio = AudioTestFiles::makeDense (1, SamplerRig::secondsToSamples (seconds), SamplerRig::sampleRate);
        // The gain moves the loudest sample to peak. A peak of 5.0 gives a sound beyond full
        // scale, for the case of a float file that needs headroom.
        audio.applyGain (peak / audio.getMagnitude (0, audio.getNumSamples()));
        return audio;
    }

    // One step of a 24-bit value, for a sound kept with the given headroom.
    float stepWithHeadroom (int bits) { return (float) std::ldexp (1.0, bits - 23); }

    // The block's parts: its XML, and the kept sound's chunk (header and bytes) after it.
    struct StateParts
    {
        // Null when the block does not hold valid XML, so a test has to check it before calling
        // block(), which dereferences it.
        std::unique_ptr<juce::XmlElement> xml;
        juce::MemoryBlock chunk;

        explicit StateParts (const juce::MemoryBlock& block)
            : xml (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        {
            // The XML part is a four-byte marker, a four-byte little-endian text length, the text,
            // and a zero byte that the length leaves out. A text of 500 bytes thus puts the chunk
            // at 8 + 500 + 1 = 509.
            const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
            const auto chunkStart = 8 + textLength + 1;

            if (block.getSize() > chunkStart)
                chunk = juce::MemoryBlock (static_cast<const char*> (block.getData()) + chunkStart, block.getSize() - chunkStart);
        }

        // Writing the XML anew also writes its new length, so the chunk is still found after an
        // attribute has grown or shrunk the text.
        juce::MemoryBlock block() const
        {
            juce::MemoryBlock result;
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
            result.append (chunk.getData(), chunk.getSize());
            return result;
        }

        // The chunk's header, then bytes.
        void setChunk (const juce::MemoryBlock& flac, size_t declaredBytes)
        {
            // declaredBytes is written as given and not compared with the real size, which lets a
            // case declare more bytes than follow. writeInt stores it in little-endian order.
            juce::MemoryOutputStream out;
            out.write (SavedState::keptSoundChunkMagic, 4);
            out.writeInt ((int) declaredBytes);
            out << flac;
            chunk = out.getMemoryBlock();
        }

        // Returns a copy, so changed bytes have to go back into the chunk through setChunk.
        juce::MemoryBlock flac() const
        {
            return juce::MemoryBlock (static_cast<const char*> (chunk.getData()) + SavedState::keptSoundChunkHeaderBytes,
                                      chunk.getSize() - SavedState::keptSoundChunkHeaderBytes);
        }
    };

    // Counts the notices that flag a change of state outside the parameters. Parameter callbacks
    // are ignored, so the values a restore sets do not add to the count through them.
    struct StateChangeCounter : juce::AudioProcessorListener
    {
        int nonParameterChanges = 0;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++nonParameterChanges;
        }
    };
}

// The codec alone: what it keeps comes back as stored, within the bounds a state reader allows,
// and what it cannot keep it refuses.
TEST (KeptSound, KeepsEverySampleItsSourceHeldAndRefusesWhatAStateCannotCarry)
{
    std::mt19937 random (7);
    const auto values = [&random] (int numFrames, std::function<float (std::mt19937&)> value)
    {
        std::vector<float> samples ((size_t) numFrames);
        for (auto& s : samples)
            s = value (random);
        return samples;
    };

    // Both ranges reach the full scale of their width. Divided by 32768 or 8388608, such integers
    // are exact in a float, whose 24-bit significand holds them, which is why their rows allow no
    // error.
    std::uniform_int_distribution<int> int16 (-32768, 32767), int24 (-(1 << 23), (1 << 23) - 1);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f), loud (-600.0f, 600.0f);

    // A largestError of 0 asks for equal values. 1.0f needs a whole step because the highest
    // 24-bit value is 8388607 / 8388608, while rounding other floats costs at most half a step.
    // Samples up to 600 fit under 2^10 = 1024, so with ten bits of headroom the step is 2^-13,
    // about 0.00012, and half of it is allowed.
    const struct
    {
        const char* name;
        std::vector<float> samples;
        double sampleRate;
        float largestError; // negative: refused
    } cases[] {
        { "16-bit values", values (44100, [&] (auto& r) { return (float) int16 (r) / 32768.0f; }), 44100.0, 0.0f },
        { "24-bit values", values (48000, [&] (auto& r) { return (float) int24 (r) / 8388608.0f; }), 48000.0, 0.0f },
        { "full scale at both ends", { -1.0f, 1.0f, 0.0f, 1.0f, -1.0f }, 8000.0, stepWithHeadroom (0) },
        { "floats", values (22050, [&] (auto& r) { return unit (r); }), 22050.0, stepWithHeadroom (0) / 2 },
        { "floats far beyond full scale", values (22050, [&] (auto& r) { return loud (r); }), 22050.0, stepWithHeadroom (10) / 2 },
        { "the longest sound at the highest rate, incompressible", values (KeptSound::maxFrames, [&] (auto& r) { return (float) int24 (r) / 8388608.0f; }),
          KeptSound::highestSampleRate, 0.0f },
        { "longer than a sampler sound", values (KeptSound::maxFrames + 1, [] (auto&) { return 0.25f; }), KeptSound::highestSampleRate, -1.0f },
        { "a rate above what a state keeps", values (1000, [] (auto&) { return 0.25f; }), 2 * KeptSound::highestSampleRate, -1.0f },
        { "a rate below any recording", values (1000, [] (auto&) { return 0.25f; }), 3000.0, -1.0f },
        { "no samples", {}, 44100.0, -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto kept = KeptSound::encode (c.samples.data(), (int) c.samples.size(), c.sampleRate, "source.wav");

        if (c.largestError < 0.0f)
        {
            EXPECT_EQ (kept, nullptr);
            continue;
        }

        ASSERT_NE (kept, nullptr);
        EXPECT_LE (kept->flac.getSize(), KeptSound::maxFlacBytes);
        EXPECT_TRUE (kept->isPlausible());

        const auto decoded = kept->decode (SampleLoader::maxSampleLengthSeconds);
        ASSERT_TRUE (decoded.has_value());
        ASSERT_EQ (decoded->numFrames, (int) c.samples.size());
        EXPECT_EQ (decoded->sampleRate, c.sampleRate);

        float largest = 0.0f;
        for (size_t i = 0; i < c.samples.size(); ++i)
            largest = juce::jmax (largest, std::abs (decoded->firstChannel->getReadPointer()[i] - c.samples[i]));

        EXPECT_LE (largest, c.largestError);
    }
}

// Save with a sample, lose the file, restore into a fresh instance: the notes sound as they did, the
// view has the kept waveform under the file's name, and a save names the path and the copy again.
// With the file back, it is used.
TEST (KeptSound, ASessionWhoseFileIsGonePlaysTheKeptCopyAndTheFileOnceItIsBack)
{
    // largestError is the limit for the rendered notes; the waveform is held to half of it. A peak
    // of 5.0 lies above 2^2 = 4 and below 2^3 = 8, so it takes three bits of headroom and a step
    // of 2^-20. The 10.3 s recording runs past the ten seconds a sound keeps.
    const struct
    {
        const char* name;
        const char* fileName;
        juce::AudioBuffer<float> audio;
        int bitsPerSample;
        float largestError;
    } cases[] {
        { "a 16-bit WAV", "kick.wav", denseSound (0.8, 0.9f), 16, 0.0f },
        { "a 24-bit FLAC", "pad.flac", denseSound (0.8, 0.9f), 24, 0.0f },
        { "a float WAV", "swell.wav", denseSound (0.8, 0.9f), 32, stepWithHeadroom (0) },
        { "a float WAV louder than full scale", "hot.wav", denseSound (0.8, 5.0f), 32, stepWithHeadroom (3) },
        { "a 16-bit WAV longer than the sound", "long take.wav", denseSound (10.3, 0.9f), 16, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SamplerRig saved;
        const auto file = saved.folder.getChildFile (c.fileName);
        ASSERT_TRUE (AudioTestFiles::write (file, c.audio, SamplerRig::sampleRate, c.bitsPerSample));
        ASSERT_TRUE (saved.processor.loadFile (file.getFullPathName()));

        // With no attack or decay and full sustain, the envelope leaves the sample's level alone
        // while a note is held, and the release ends within the gap of playTwoNotes. RELEASE is
        // read back after the restore to show that parameters came with the state.
        for (const auto& [id, value] : { std::pair { "ATTACK", 0.0f }, { "DECAY", 0.0f }, { "SUSTAIN", 1.0f }, { "RELEASE", 0.05f } })
            ASSERT_TRUE (saved.setParameter (id, value));

        // The first note is held past the end of the sound: 0.8 s of audio gives 0.9 s, and 10.3 s
        // gives 10.4, cut to 10.2, which still passes the ten seconds the sound keeps. The way a
        // voice runs out of audio is thus compared too.
        const auto heldSeconds = juce::jmin (10.2, c.audio.getNumSamples() / SamplerRig::sampleRate + 0.1);
        const auto original = playTwoNotes (saved, heldSeconds);
        const auto state = StateBlocks::savedBy (saved.processor);

        const auto aside = file.getSiblingFile ("aside");
        ASSERT_TRUE (file.moveFileTo (aside));

        SamplerRig restored;
        restore (restored.processor, state);

        EXPECT_TRUE (restored.processor.isPlayingKeptCopy());
        EXPECT_EQ (restored.processor.getSampleName(), file.getFileNameWithoutExtension());
        EXPECT_EQ (restored.processor.getSamplePath(), file.getFullPathName());
        EXPECT_TRUE (restored.processor.getMissingSamplePath().isEmpty());
        EXPECT_FLOAT_EQ (plainValue (restored.processor, "RELEASE"), 0.05f);

        // The view's waveform: the sound's ten seconds at most, and the frames its voices read after them.
        const auto keptFrames = juce::jmin (saved.processor.waveForm.getNumSamples(), SamplerRig::secondsToSamples (10.0))
                                + KeptSound::samplerGuardFrames;
        ASSERT_EQ (restored.processor.waveForm.getNumSamples(), keptFrames);
        // A short file's waveform lacks the guard frames that the kept copy has after its end, so
        // they are left out. For the 10.3 s file they fall inside the recording and are compared
        // with it.
        const auto comparedFrames = juce::jmin (keptFrames, saved.processor.waveForm.getNumSamples());
        EXPECT_LE (largestDifference (restored.processor.waveForm, saved.processor.waveForm, comparedFrames), c.largestError / 2);

        const auto replayed = playTwoNotes (restored, heldSeconds);
        ASSERT_EQ (replayed.getNumSamples(), original.getNumSamples());
        // Two silent renders would agree perfectly, so the original has to be audible.
        EXPECT_GT (original.getMagnitude (0, original.getNumSamples()), 0.1f);
        EXPECT_LE (largestDifference (replayed, original, original.getNumSamples()), c.largestError);

        // Saved again, the session is what it was: the path and the same copy.
        EXPECT_EQ (StateBlocks::savedBy (restored.processor), state);

        ASSERT_TRUE (aside.moveFileTo (file));
        SamplerRig reopened;
        restore (reopened.processor, state);

        EXPECT_FALSE (reopened.processor.isPlayingKeptCopy());
        EXPECT_TRUE (SignalMeasure::sameSamples (reopened.processor.waveForm, saved.processor.waveForm));
    }
}

// Each case damages the kept sound of a state whose file is gone, restored into an instance that
// plays another sample: the parameters restore, the sample stays, and the file is named missing.
TEST (KeptSound, DamagedKeptAudioIsTreatedLikeAMissingFile)
{
    SamplerRig source;
    const auto file = source.makeSineFile ("tone.wav", { 441.0 }, 0.5);
    ASSERT_TRUE (source.processor.loadFile (file.getFullPathName()));
    setPlainValue (source.processor, "ATTACK", 0.3f);
    const StateParts good (StateBlocks::savedBy (source.processor));
    ASSERT_NE (good.xml, nullptr);
    // flac() subtracts the header's size from the chunk's, so the chunk must be longer than its
    // header before the cases are built.
    ASSERT_GT (good.chunk.getSize(), SavedState::keptSoundChunkHeaderBytes);
    ASSERT_TRUE (file.deleteFile());

    const auto damaged = [&good] (const std::function<void (StateParts&)>& damage)
    {
        // StateParts owns its XML through a unique_ptr and cannot be copied, so each case parses a
        // fresh block and leaves good as it was.
        StateParts parts (good.block());
        damage (parts);
        return parts.block();
    };

    const auto withAttribute = [&damaged] (const char* name, const juce::String& value)
    {
        // Changes the XML alone: the audio bytes stay intact but no longer match their
        // description.
        return damaged ([=] (StateParts& parts) { parts.xml->setAttribute (name, value); });
    };

    juce::MemoryBlock wav;
    {
        juce::WavAudioFormat format;
        // The writer owns the stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (wav, false),
                                                                                 SamplerRig::sampleRate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto audio = AudioTestFiles::makeSines ({ 441.0 }, SamplerRig::secondsToSamples (0.5), SamplerRig::sampleRate, 0.5f);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        // Destroying the writer completes the WAV header and flushes the stream, so wav must not
        // be read before this.
        writer.reset();
    }

    // Read so that the wrong checksum is sure to differ: if the real one happens to be 0badc0de,
    // the case uses 0badc0df.
    const auto checksum = good.xml->getStringAttribute ("keptSoundChecksum");
    const auto frames = good.xml->getIntAttribute ("keptSoundFrames");

    // Halving the chunk keeps its header, which then declares more bytes than remain. The cases
    // that replace the audio leave the checksum, frames, rate and headroom in the XML as saved.
    const struct
    {
        const char* name;
        juce::MemoryBlock state;
    } cases[] {
        { "cut short", damaged ([] (StateParts& parts) { parts.chunk.setSize (parts.chunk.getSize() / 2); }) },
        { "without its chunk", damaged ([] (StateParts& parts) { parts.chunk.reset(); }) },
        { "a wrong checksum", withAttribute ("keptSoundChecksum", checksum == "0badc0de" ? "0badc0df" : "0badc0de") },
        { "a checksum that is no number", withAttribute ("keptSoundChecksum", "kick") },
        { "a byte changed in its audio", damaged ([] (StateParts& parts)
          {
              auto flac = parts.flac();
              // XOR with 0x10 flips one bit, so the byte is sure to differ while the size stays
              // the same.
              flac[flac.getSize() / 2] = (char) (flac[flac.getSize() / 2] ^ 0x10);
              parts.setChunk (flac, flac.getSize());
          }) },
        { "not FLAC but a WAV", damaged ([&wav] (StateParts& parts) { parts.setChunk (wav, wav.getSize()); }) },
        { "not FLAC but noise", damaged ([] (StateParts& parts)
          {
              juce::MemoryBlock noise (parts.flac().getSize());
              juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());
              parts.setChunk (noise, noise.getSize());
          }) },
        { "a length one frame short", withAttribute ("keptSoundFrames", juce::String (frames - 1)) },
        { "an absurd length", withAttribute ("keptSoundFrames", "2000000000") },
        { "another rate", withAttribute ("keptSoundRate", "22050") },
        { "an absurd rate", withAttribute ("keptSoundRate", "1e12") },
        { "more headroom than any sound needs", withAttribute ("keptSoundHeadroom", "11") },
        { "a chunk larger than any sound's", damaged ([] (StateParts& parts)
          {
              juce::MemoryBlock oversized (KeptSound::maxFlacBytes + 1);
              oversized.copyFrom ("fLaC", 0, 4);
              parts.setChunk (oversized, oversized.getSize());
          }) },
        { "a chunk declaring more than the block holds", damaged ([] (StateParts& parts) { parts.setChunk (parts.flac(), parts.flac().getSize() + 1); }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SamplerRig rig;
        const auto playing = rig.makeSineFile ("playing.wav", { 882.0 }, 0.5);
        ASSERT_TRUE (rig.processor.loadFile (playing.getFullPathName()));
        // The reference keeps this sound alive, so an equal pointer after the restore means the
        // same object.
        const auto sound = rig.processor.getSampler().getSound (0);
        const auto waveForm = SignalMeasure::ownCopy (rig.processor.waveForm);

        restore (rig.processor, c.state);

        EXPECT_FLOAT_EQ (plainValue (rig.processor, "ATTACK"), 0.3f);
        EXPECT_EQ (rig.processor.getSampler().getSound (0), sound);
        EXPECT_TRUE (SignalMeasure::sameSamples (rig.processor.waveForm, waveForm));
        EXPECT_FALSE (rig.processor.isPlayingKeptCopy());
        EXPECT_EQ (rig.processor.getSamplePath(), playing.getFullPathName());
        EXPECT_EQ (rig.processor.getMissingSamplePath(), file.getFullPathName());
    }
}

// A host that tracks unsaved changes hears of every sample the user installs, in whatever way, and
// of nothing when a session is opened, whether the file or its kept copy comes back.
TEST (KeptSound, HostsHearOfEveryChosenSampleAndOfNoRestore)
{
    SamplerRig rig;
    StateChangeCounter counter;
    // The counter is declared after the rig and so destroyed before it, which is why the listener
    // has to be removed at the end of the test.
    rig.processor.addListener (&counter);

    const auto kick = rig.makeSineFile ("kick.wav", { 441.0 }, 0.3);
    const auto snare = rig.makeSineFile ("snare.wav", { 882.0 }, 0.3);
    const auto noAudio = rig.folder.getChildFile ("notes.wav");
    ASSERT_TRUE (noAudio.replaceWithText ("not audio"));

    const auto loadInBackground = [&rig] (const juce::File& file)
    {
        rig.processor.loadInBackground ({ file.getFullPathName() });
        ASSERT_TRUE (MessagePump::runUntil ([&rig] { return ! rig.processor.isLoading(); }, longestLoadMs));
    };

    ASSERT_TRUE (rig.processor.loadFile (kick.getFullPathName()));
    // The count is not reset between steps: it goes to 1 here and to 2 with the background load,
    // and has to stay at 2 from then to the end.
    EXPECT_EQ (counter.nonParameterChanges, 1) << "loadFile";

    EXPECT_FALSE (rig.processor.loadFile (noAudio.getFullPathName()));
    EXPECT_EQ (counter.nonParameterChanges, 1) << "a refused loadFile";

    loadInBackground (snare);
    EXPECT_EQ (counter.nonParameterChanges, 2) << "a drop or a chosen file";

    loadInBackground (noAudio);
    EXPECT_EQ (counter.nonParameterChanges, 2) << "a refused drop";

    const auto state = StateBlocks::savedBy (rig.processor);
    restore (rig.processor, state);
    EXPECT_EQ (rig.processor.getSampleName(), "snare");
    EXPECT_EQ (counter.nonParameterChanges, 2) << "a restore of a file";

    // Deleting the file sends the same state down the other route, and isPlayingKeptCopy confirms
    // that it was taken before the count is compared.
    ASSERT_TRUE (snare.deleteFile());
    restore (rig.processor, state);
    EXPECT_TRUE (rig.processor.isPlayingKeptCopy());
    EXPECT_EQ (counter.nonParameterChanges, 2) << "a restore of the kept copy";

    rig.processor.removeListener (&counter);
}
