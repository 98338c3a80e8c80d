// The state carries the sound it plays beside the sample's path: a session opened where the file is
// not plays the kept copy, exactly (or within a 24-bit step for a float source), and the file takes
// over again once it is back. Kept audio that is damaged in any way is treated like a missing file.
// Hosts are told of every sample the user chooses, and of no restore.

#include "SamplerRig.h"

#include "engine/playing/SampleSound.h"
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
    // An upper bound on waiting, not a delay: the waits in restore and loadInBackground end as
    // soon as isLoading() turns false, and fail the test if that takes longer than this.
    constexpr int longestLoadMs = 10000;

    // Loading can still be under way when setStateInformation returns, so this pumps messages
    // until it ends; a check made earlier could see the old sample. The ASSERT leaves only this
    // helper, so after a timeout the test is marked failed but its caller carries on.
    void restore (VellotriaAudioProcessor& processor, const juce::MemoryBlock& state)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (MessagePump::runUntil ([&processor] { return ! processor.isLoading(); }, longestLoadMs));
    }

    void setPlainValue (VellotriaAudioProcessor& processor, const char* id, float value)
    {
        // The parameter takes a value normalised to 0..1, so the plain value is converted through
        // the parameter's own range first. plainValue reads the plain value back without a
        // conversion.
        auto* parameter = processor.apvts.getParameter (id);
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
        const auto gap = SamplerRig::secondsToSamples (0.1);
        const auto second = SamplerRig::secondsToSamples (0.5);

        // With heldSeconds 0.6 the events fall at 0, 0.6, 0.7 and 1.2 seconds and the render ends
        // at 1.3. The gap after each note-off leaves room for its release, so the first note's
        // tail does not have to run into the second note.
        return rig.render (held + gap + second + gap,
                           { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) },
                             { held, juce::MidiMessage::noteOff (1, 60) },
                             { held + gap, juce::MidiMessage::noteOn (1, 72, 1.0f) },
                             { held + gap + second, juce::MidiMessage::noteOff (1, 72) } });
    }

    // Compares just the channels both buffers have, so a differing channel count goes unnoticed
    // here and is checked separately by the tests. numSamples must not exceed the length of either
    // buffer.
    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numSamples)
    {
        float largest = 0.0f;

        for (int channel = 0; channel < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++channel)
            for (int i = 0; i < numSamples; ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

        return largest;
    }

    // A recording-like sound: noise under a swell (each channel's its own), scaled to peak.
    juce::AudioBuffer<float> denseSound (double seconds, float peak, int numChannels = 1)
    {
        auto audio = AudioTestFiles::makeDense (numChannels, SamplerRig::secondsToSamples (seconds), SamplerRig::sampleRate);
        // The magnitude is taken over all channels together and one gain is applied to them all,
        // so the loudest sample of the whole buffer lands on peak and the balance between channels
        // is unchanged.
        audio.applyGain (peak / audio.getMagnitude (0, audio.getNumSamples()));
        return audio;
    }

    // One step of a 24-bit value, for a sound kept with the given headroom.
    float stepWithHeadroom (int bits) { return (float) std::ldexp (1.0, bits - 23); }

    // The FLAC with the frame count its stream's description (STREAMINFO, its first metadata block)
    // gives changed: the low 36 bits of the eight bytes after the block and frame sizes.
    juce::MemoryBlock withStreamFrames (const juce::MemoryBlock& flac, juce::uint64 numFrames)
    {
        // The offset is 18: four bytes of stream marker, four of metadata block header, then ten
        // of block and frame sizes (two of 2 bytes, two of 3 bytes).
        constexpr size_t packedAt = 4 + 4 + 10;
        auto changed = flac;
        auto* bytes = static_cast<unsigned char*> (changed.getData());
        // The field is big-endian: the first byte read is shifted up seven times and ends as the
        // top byte, whatever the byte order of the machine.
        juce::uint64 packed = 0;

        for (size_t i = 0; i < 8; ++i)
            packed = (packed << 8) | bytes[packedAt + i];

        // The upper 28 bits hold the sample rate, channel count and bit depth and must survive.
        // Masking numFrames to 36 bits keeps an oversized count from spilling into them. The
        // encoded audio is not touched, so the stream still holds as many frames as before.
        packed = (packed & ~0xfffffffffULL) | (numFrames & 0xfffffffffULL);

        // The inverse of the loop above: i = 0 shifts by 56 and writes the top byte, i = 7 shifts
        // by 0 and writes the lowest.
        for (size_t i = 0; i < 8; ++i)
            bytes[packedAt + i] = (unsigned char) (packed >> (8 * (7 - i)));

        return changed;
    }

    // The block's parts: its XML, and the kept sound's chunk (header and bytes) after it.
    struct StateParts
    {
        // Null when the block does not begin with readable state XML. block() dereferences it, so
        // the tests check it before they rebuild a block.
        std::unique_ptr<juce::XmlElement> xml;
        juce::MemoryBlock chunk;

        explicit StateParts (const juce::MemoryBlock& block)
            : xml (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        {
            // JUCE's binary XML is a four-byte magic number, a four-byte little-endian text
            // length, the text and a terminating zero that the length leaves out. With 500 bytes
            // of text the text fills offsets 8 to 507, the zero is at 508 and the chunk starts at
            // 509.
            const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
            const auto chunkStart = 8 + textLength + 1;

            // A block that ends with its XML leaves the chunk empty, and a size taken by
            // subtraction never wraps.
            if (block.getSize() > chunkStart)
                chunk = juce::MemoryBlock (static_cast<const char*> (block.getData()) + chunkStart, block.getSize() - chunkStart);
        }

        juce::MemoryBlock block() const
        {
            juce::MemoryBlock result;
            // The XML goes first because copyXmlToBinary replaces what result holds. It also
            // writes the text length anew, so a damage that lengthens or shortens an attribute
            // still leaves the chunk where a reader looks for it.
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
            result.append (chunk.getData(), chunk.getSize());
            return result;
        }

        // The chunk's header, then bytes.
        void setChunk (const juce::MemoryBlock& flac, size_t declaredBytes)
        {
            // The declared size is separate from the bytes so that a case can make the header lie
            // about them; the other cases pass the true size, so that the header agrees with the
            // contents they replace.
            juce::MemoryOutputStream out;
            out.write (SavedState::keptSoundChunkMagic, 4);
            out.writeInt ((int) declaredBytes);
            out << flac;
            chunk = out.getMemoryBlock();
        }

        // Needs a chunk at least as long as its header, or the size subtraction would wrap. The
        // damage test asserts this for both intact states before any case calls it.
        juce::MemoryBlock flac() const
        {
            return juce::MemoryBlock (static_cast<const char*> (chunk.getData()) + SavedState::keptSoundChunkHeaderBytes,
                                      chunk.getSize() - SavedState::keptSoundChunkHeaderBytes);
        }
    };

    // Stands in for a host that marks a session as changed. The parameter callback is empty but
    // has to be there, as the base class declares it pure virtual.
    struct StateChangeCounter : juce::AudioProcessorListener
    {
        int nonParameterChanges = 0;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // A change notice can also be about latency, programs or parameter info; those are not
            // counted, so the totals reflect notices about other state alone.
            if (details.nonParameterStateChanged)
                ++nonParameterChanges;
        }
    };
}

// The codec alone: what it keeps comes back as stored, every channel, within the bounds a state
// reader allows, and what it cannot keep it refuses.
TEST (KeptSound, KeepsEverySampleOfEveryChannelItsSourceHeldAndRefusesWhatAStateCannotCarry)
{
    // The seed is fixed so that a failure can be repeated. All the random cases draw from this one
    // generator in turn, so adding one in the middle of the table changes the values of those
    // after it.
    std::mt19937 random (7);
    const auto values = [&random] (int numChannels, int numFrames, std::function<float (std::mt19937&)> value)
    {
        juce::AudioBuffer<float> audio (numChannels, numFrames);
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numFrames; ++i)
                audio.setSample (channel, i, value (random));
        return audio;
    };

    const auto listed = [] (std::initializer_list<float> samples)
    {
        juce::AudioBuffer<float> audio (1, (int) samples.size());
        std::copy (samples.begin(), samples.end(), audio.getWritePointer (0));
        return audio;
    };

    std::uniform_int_distribution<int> int16 (-32768, 32767), int24 (-(1 << 23), (1 << 23) - 1);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f), loud (-600.0f, 600.0f);
    // Dividing by a power of two is exact in a float, for 16-bit integers here and for 24-bit ones
    // below, whose magnitude fits a float's 24 significant bits. That is why these cases can
    // demand an error of zero.
    const auto fromInt16 = [&] (auto& r) { return (float) int16 (r) / 32768.0f; };
    const auto fromInt24 = [&] (auto& r) { return (float) int24 (r) / 8388608.0f; };
    const auto quarter = [] (auto&) { return 0.25f; };

    // Only the right channel is raised to about 600, while the left stays within full scale. 600
    // lies between 2^9 and 2^10, so the bound for this case is the one for ten bits of headroom,
    // and it is applied to both channels.
    auto louderRight = values (2, 22050, [&] (auto& r) { return unit (r); });
    louderRight.applyGain (1, 0, louderRight.getNumSamples(), 600.0f);

    // The bound is zero for values 24 bits can hold, and half a step for floats rounded to the
    // nearest step. Full scale is allowed a whole step: the largest positive 24-bit value is
    // 8388607 / 8388608, one step below 1.0. Several refusals sit just past an accepted neighbour:
    // one frame over the longest sound at 4000 Hz, and a rate of 3000 beside 4000.
    const struct
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        double sampleRate;
        float largestError; // negative: refused
    } cases[] {
        { "16-bit values", values (1, 44100, fromInt16), 44100.0, 0.0f },
        { "16-bit values in two channels", values (2, 44100, fromInt16), 44100.0, 0.0f },
        { "24-bit values", values (1, 48000, fromInt24), 48000.0, 0.0f },
        { "24-bit values in two channels", values (2, 48000, fromInt24), 48000.0, 0.0f },
        { "full scale at both ends", listed ({ -1.0f, 1.0f, 0.0f, 1.0f, -1.0f }), 8000.0, stepWithHeadroom (0) },
        { "floats", values (1, 22050, [&] (auto& r) { return unit (r); }), 22050.0, stepWithHeadroom (0) / 2 },
        { "floats far beyond full scale", values (1, 22050, [&] (auto& r) { return loud (r); }), 22050.0, stepWithHeadroom (10) / 2 },
        { "floats with the right channel far beyond full scale", std::move (louderRight), 22050.0, stepWithHeadroom (10) / 2 },
        { "samples as large as a decoded sample's largest", values (2, 100, [] (auto&) { return -DecodedSample::largestSampleMagnitude; }),
          8000.0, stepWithHeadroom (10) / 2 },
        { "the longest sound at the highest rate, incompressible, in two channels", values (2, KeptSound::maxFrames, fromInt24),
          KeptSound::highestSampleRate, 0.0f },
        { "the longest sound at the lowest rate", values (1, KeptSound::maxFramesAt (4000.0), quarter), 4000.0, 0.0f },
        { "longer than a sampler sound at its rate", values (1, KeptSound::maxFramesAt (4000.0) + 1, quarter), 4000.0, -1.0f },
        { "three channels", values (3, 1000, quarter), 44100.0, -1.0f },
        { "a sample beyond a decoded sample's largest", values (2, 100, [] (auto&) { return 1001.0f; }), 44100.0, -1.0f },
        { "a rate above what a state keeps", values (1, 1000, quarter), 2 * KeptSound::highestSampleRate, -1.0f },
        { "a rate below any recording", values (1, 1000, quarter), 3000.0, -1.0f },
        { "a rate that is no whole number", values (1, 1000, quarter), 44100.5, -1.0f },
        { "no samples", values (1, 0, quarter), 44100.0, -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto kept = KeptSound::encode (c.audio, c.sampleRate, "source.wav");

        // A refusal is a null result, and the checks below would dereference it, so the loop moves
        // on to the next case here.
        if (c.largestError < 0.0f)
        {
            EXPECT_EQ (kept, nullptr);
            continue;
        }

        ASSERT_NE (kept, nullptr);
        // The case of incompressible 24-bit noise in two channels, at the longest length and
        // highest rate, is the one that strains this limit.
        EXPECT_LE (kept->flac.getSize(), KeptSound::maxFlacBytes);
        EXPECT_TRUE (kept->isPlausible());
        EXPECT_EQ (kept->numChannels, c.audio.getNumChannels());
        // The expected value is wrapped in an optional, so audio whose checksum cannot be computed
        // fails the comparison instead of being read through an empty optional.
        EXPECT_EQ (kept->checksumOfAudio(), std::optional<juce::uint32> (kept->checksum));

        const auto decoded = kept->decode();
        ASSERT_TRUE (decoded.has_value());
        // These sizes are asserted rather than expected, because largestDifference below reads
        // that many samples from both buffers.
        ASSERT_EQ (decoded->numFrames, c.audio.getNumSamples());
        ASSERT_EQ (decoded->numChannels, c.audio.getNumChannels());
        EXPECT_EQ (decoded->sampleRate, c.sampleRate);

        // The view's channel is the first; the sound is made of the opening, every channel whole.
        const auto opening = decoded->getOpening();
        ASSERT_EQ (opening.getNumSamples(), c.audio.getNumSamples());
        // Compares addresses, not samples: the first channel of the opening must be the same
        // memory the view draws from, not a second copy of it.
        EXPECT_EQ (opening.getReadPointer (0), decoded->firstChannel->getReadPointer());
        EXPECT_LE (largestDifference (opening, c.audio, c.audio.getNumSamples()), c.largestError);
    }
}

// Save with a sample, lose the file, restore into a fresh instance: the notes sound as they did on
// both outputs, the view has the kept waveform (the first channel) under the file's name, and a save
// names the path and the copy again. With the file back, it is used.
TEST (KeptSound, ASessionWhoseFileIsGonePlaysTheKeptCopyAndTheFileOnceItIsBack)
{
    // largestError bounds the played output. Integer files are kept exactly and must replay
    // exactly. A peak of 5.0 lies between 2^2 and 2^3, so it needs three bits of headroom, and a
    // step grows from 2^-23 to 2^-20.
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
        { "a 16-bit stereo WAV whose channels differ", "duo.wav", denseSound (0.8, 0.9f, 2), 16, 0.0f },
        { "a 24-bit stereo FLAC", "duo pad.flac", denseSound (0.8, 0.9f, 2), 24, 0.0f },
        { "a float stereo WAV louder than full scale", "hot duo.wav", denseSound (0.8, 5.0f, 2), 32, stepWithHeadroom (3) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SamplerRig saved;
        const auto file = saved.folder.getChildFile (c.fileName);
        ASSERT_TRUE (AudioTestFiles::write (file, c.audio, SamplerRig::sampleRate, c.bitsPerSample));
        ASSERT_TRUE (saved.processor.loadFile (file.getFullPathName()));

        // With no attack or decay and full sustain, the envelope leaves the held note at its full
        // level, so differences are not faded out of sight. The release value is looked for again
        // after the restore to show that parameters came back.
        for (const auto& [id, value] : { std::pair { "ATTACK", 0.0f }, { "DECAY", 0.0f }, { "SUSTAIN", 1.0f }, { "RELEASE", 0.05f } })
            ASSERT_TRUE (saved.setParameter (id, value));

        // The note is held past the end of the sound: 0.8 seconds of audio gives 0.9, while 10.3
        // seconds gives 10.2, the smaller of 10.2 and 10.4, which is still past the ten seconds a
        // sound lasts.
        const auto heldSeconds = juce::jmin (10.2, c.audio.getNumSamples() / SamplerRig::sampleRate + 0.1);
        const auto original = playTwoNotes (saved, heldSeconds);
        const auto state = StateBlocks::savedBy (saved.processor);

        // Moved rather than deleted, because the last part of the case puts the same file back.
        // The state was saved before the move, so it names the original path.
        const auto aside = file.getSiblingFile ("aside");
        ASSERT_TRUE (file.moveFileTo (aside));

        // A new instance, so nothing the first one loaded can help the restore. The first stays
        // alive, since its waveform is compared to the end of the case.
        SamplerRig restored;
        restore (restored.processor, state);

        EXPECT_TRUE (restored.processor.isPlayingKeptCopy());
        // The cast gives null if the sampler has no sound or one of another type, which the
        // assertion below catches. The raw pointer stays valid because the sampler keeps its own
        // reference to the sound.
        const auto* sound = dynamic_cast<SampleSound*> (restored.processor.getSampler().getSound (0).get());
        ASSERT_NE (sound, nullptr);
        EXPECT_EQ (sound->getAudio().getNumChannels(), c.audio.getNumChannels());
        EXPECT_EQ (restored.processor.getSampleName(), file.getFileNameWithoutExtension());
        EXPECT_EQ (restored.processor.getSamplePath(), file.getFullPathName());
        EXPECT_TRUE (restored.processor.getMissingSamplePath().isEmpty());
        EXPECT_FLOAT_EQ (plainValue (restored.processor, "RELEASE"), 0.05f);

        // The view's waveform: the sound's ten seconds at most, and the frames its voices read after them.
        const auto keptFrames = juce::jmin (saved.processor.waveForm.getNumSamples(), SamplerRig::secondsToSamples (10.0))
                                + KeptSound::samplerGuardFrames;
        ASSERT_EQ (restored.processor.waveForm.getNumSamples(), keptFrames);
        // For a file of 0.8 seconds the kept waveform is longer than the file's by the guard
        // frames, which have no counterpart in the file's waveform, so the comparison stops at the
        // shorter of the two.
        const auto comparedFrames = juce::jmin (keptFrames, saved.processor.waveForm.getNumSamples());
        // Half a step is the most that rounding to the nearest step moves a sample, and the
        // waveform is held to that. The played notes below are allowed a whole step.
        EXPECT_LE (largestDifference (restored.processor.waveForm, saved.processor.waveForm, comparedFrames), c.largestError / 2);

        const auto replayed = playTwoNotes (restored, heldSeconds);
        ASSERT_EQ (replayed.getNumSamples(), original.getNumSamples());
        // Two silent renders would match perfectly, so the original has to be audible for the
        // comparison below to mean anything.
        EXPECT_GT (original.getMagnitude (0, original.getNumSamples()), 0.1f);
        EXPECT_LE (largestDifference (replayed, original, original.getNumSamples()), c.largestError);

        if (c.audio.getNumChannels() > 1)
        {
            // largestDifference compares only the channels both buffers have. Against this
            // one-channel buffer that is channel 0 alone, so it measures the left output against
            // the right. Without this, a sound folded to one channel in both renders could still
            // pass.
            juce::AudioBuffer<float> right (1, original.getNumSamples());
            right.copyFrom (0, 0, original, 1, 0, original.getNumSamples());
            EXPECT_GT (largestDifference (original, right, original.getNumSamples()), 0.1f) << "the outputs are the same";
        }

        // Saved again, the session is what it was: the path and the same copy.
        EXPECT_EQ (StateBlocks::savedBy (restored.processor), state);

        ASSERT_TRUE (aside.moveFileTo (file));
        SamplerRig reopened;
        restore (reopened.processor, state);

        EXPECT_FALSE (reopened.processor.isPlayingKeptCopy());
        // Exact equality, for the float sources too: the samples come from the file again, not
        // from the copy rounded to 24 bits.
        EXPECT_TRUE (SignalMeasure::sameSamples (reopened.processor.waveForm, saved.processor.waveForm));
    }
}

// Each case damages the kept sound of a state whose file is gone (its sample in one channel or two),
// restored into an instance that plays another sample: the parameters restore, the sample stays,
// and the file is named missing.
TEST (KeptSound, DamagedKeptAudioIsTreatedLikeAMissingFile)
{
    SamplerRig source;
    // The stereo file has a different tone in each channel, so the two channels cannot stand in
    // for one another.
    const auto monoFile = source.makeSineFile ("tone.wav", { 441.0 }, 0.5);
    const auto stereoFile = source.makeSineFile ("duo.wav", { 441.0, 662.0 }, 0.5);
    // Set before either state is saved, so both carry it. Finding it after each restore shows that
    // refused audio does not hold back the parameters.
    setPlainValue (source.processor, "ATTACK", 0.3f);

    // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot be used in a
    // lambda that returns one.
    const auto stateOf = [&source] (const juce::File& file)
    {
        EXPECT_TRUE (source.processor.loadFile (file.getFullPathName()));
        return StateBlocks::savedBy (source.processor);
    };

    const StateParts mono (stateOf (monoFile)), stereo (stateOf (stereoFile));

    // The damages below rely on both checks: block() dereferences the XML, and flac() subtracts
    // the header's size from the chunk's.
    for (const auto* good : { &mono, &stereo })
    {
        ASSERT_NE (good->xml, nullptr);
        ASSERT_GT (good->chunk.getSize(), SavedState::keptSoundChunkHeaderBytes);
    }

    ASSERT_EQ (stereo.xml->getIntAttribute ("keptSoundChannels"), 2);
    // Deleted only after both states are saved, as saving needs the files loaded. Were a file
    // still there, a restore would use it and never reach the damaged copy.
    ASSERT_TRUE (monoFile.deleteFile() && stereoFile.deleteFile());

    // Each case starts from a fresh parse of the intact block, so damages do not add up. Going
    // through block() is also how a copy is made, since StateParts owns its XML through a
    // unique_ptr and cannot be copied.
    const auto damaged = [] (const StateParts& good, const std::function<void (StateParts&)>& damage)
    {
        StateParts parts (good.block());
        damage (parts);
        return parts.block();
    };

    const auto withAttribute = [&damaged] (const StateParts& good, const char* name, const juce::String& value)
    {
        return damaged (good, [=] (StateParts& parts) { parts.xml->setAttribute (name, value); });
    };

    // The tone encoded by one of the framework's writers, in memory.
    const auto encoded = [] (juce::AudioFormat&& format, int numChannels, int bitsPerSample)
    {
        juce::MemoryBlock bytes;
        // The writer owns the stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), SamplerRig::sampleRate,
                                                                                 (unsigned int) numChannels, bitsPerSample, {}, 0));
        EXPECT_NE (writer, nullptr);

        // The EXPECT above does not stop the lambda, so a missing writer is guarded here and an
        // empty block is returned.
        if (writer != nullptr)
        {
            const std::vector<double> frequencies ((size_t) numChannels, 441.0);
            const auto audio = AudioTestFiles::makeSines (frequencies, SamplerRig::secondsToSamples (0.5), SamplerRig::sampleRate, 0.5f);
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        return bytes;
    };

    // One has the wrong container, one the wrong bit depth and one a channel count that is not
    // kept. Each is well-formed audio in its own right, unlike the cases of noise and cut bytes.
    const auto wav = encoded (juce::WavAudioFormat(), 1, 24);
    const auto sixteenBitFlac = encoded (juce::FlacAudioFormat(), 1, 16);
    const auto threeChannelFlac = encoded (juce::FlacAudioFormat(), 3, 24);

    // Read so that the wrong checksum case can pick a value sure to differ: should the true one
    // happen to be the first choice, the second is used.
    const auto checksum = mono.xml->getStringAttribute ("keptSoundChecksum");
    const auto frames = mono.xml->getIntAttribute ("keptSoundFrames");

    const struct
    {
        const char* name;
        juce::MemoryBlock state;
        // A reference suffices, since monoFile and stereoFile outlive the table. It is the path
        // the processor must report as missing after the restore.
        const juce::File& missing;
    } cases[] {
        { "cut short", damaged (mono, [] (StateParts& parts) { parts.chunk.setSize (parts.chunk.getSize() / 2); }), monoFile },
        { "without its chunk", damaged (mono, [] (StateParts& parts) { parts.chunk.reset(); }), monoFile },
        { "a wrong checksum", withAttribute (mono, "keptSoundChecksum", checksum == "0badc0de" ? "0badc0df" : "0badc0de"), monoFile },
        { "a checksum that is no number", withAttribute (mono, "keptSoundChecksum", "kick"), monoFile },
        { "a byte changed in its audio", damaged (mono, [] (StateParts& parts)
          {
              // Flips a single bit in the middle of the stream and keeps the length, so the
              // header, the sizes and the XML still agree and only the content is wrong.
              auto flac = parts.flac();
              flac[flac.getSize() / 2] = (char) (flac[flac.getSize() / 2] ^ 0x10);
              parts.setChunk (flac, flac.getSize());
          }), monoFile },
        { "not FLAC but a WAV", damaged (mono, [&wav] (StateParts& parts) { parts.setChunk (wav, wav.getSize()); }), monoFile },
        { "not FLAC but noise", damaged (mono, [] (StateParts& parts)
          {
              // As long as the real FLAC and correctly declared, so its size gives nothing away.
              // The seed is fixed to repeat the same noise.
              juce::MemoryBlock noise (parts.flac().getSize());
              juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());
              parts.setChunk (noise, noise.getSize());
          }), monoFile },
        { "FLAC of 16 bits", damaged (mono, [&sixteenBitFlac] (StateParts& parts) { parts.setChunk (sixteenBitFlac, sixteenBitFlac.getSize()); }), monoFile },
        { "a length one frame short", withAttribute (mono, "keptSoundFrames", juce::String (frames - 1)), monoFile },
        { "a stream one frame longer than the state says", damaged (mono, [frames] (StateParts& parts)
          {
              // Only the count in the stream's description is raised. The state still says the old
              // length, so the two disagree by one frame.
              const auto flac = withStreamFrames (parts.flac(), (juce::uint64) frames + 1);
              parts.setChunk (flac, flac.getSize());
          }), monoFile },
        { "an absurd length", withAttribute (mono, "keptSoundFrames", "2000000000"), monoFile },
        { "longer than ten seconds at its rate", withAttribute (mono, "keptSoundRate", "4000"), monoFile },
        { "another rate", withAttribute (mono, "keptSoundRate", "22050"), monoFile },
        { "an absurd rate", withAttribute (mono, "keptSoundRate", "1e12"), monoFile },
        { "more headroom than any sound needs", withAttribute (mono, "keptSoundHeadroom", "11"), monoFile },
        { "a chunk larger than any sound's", damaged (mono, [] (StateParts& parts)
          {
              juce::MemoryBlock oversized (KeptSound::maxFlacBytes + 1);
              // One byte over the limit for any kept sound, but opening with FLAC's marker, so the
              // first four bytes look right.
              oversized.copyFrom ("fLaC", 0, 4);
              parts.setChunk (oversized, oversized.getSize());
          }), monoFile },
        { "a chunk larger than its sound's, however noisy", damaged (mono, [frames] (StateParts& parts)
          {
              auto flac = parts.flac();
              // The intact FLAC stays at the front and zeros are added behind it, to one byte over
              // what a mono sound of this many frames may take. That is a tighter limit than the
              // overall one used in the case before.
              flac.setSize (KeptSound::maxFlacBytesFor (1, frames) + 1, true);
              parts.setChunk (flac, flac.getSize());
          }), monoFile },
        { "a chunk declaring more than the block holds", damaged (mono, [] (StateParts& parts) { parts.setChunk (parts.flac(), parts.flac().getSize() + 1); }),
          monoFile },
        { "two channels said of one", withAttribute (mono, "keptSoundChannels", "2"), monoFile },
        { "one channel said of two", withAttribute (stereo, "keptSoundChannels", "1"), stereoFile },
        { "no channel count said of two", damaged (stereo, [] (StateParts& parts) { parts.xml->removeAttribute ("keptSoundChannels"); }), stereoFile },
        { "three channels said of two", withAttribute (stereo, "keptSoundChannels", "3"), stereoFile },
        { "a channel count that is no number", withAttribute (stereo, "keptSoundChannels", "two"), stereoFile },
        { "FLAC of three channels said to be two", damaged (stereo, [&threeChannelFlac] (StateParts& parts)
          {
              parts.setChunk (threeChannelFlac, threeChannelFlac.getSize());
          }), stereoFile },
        { "FLAC of three channels said to be three", damaged (stereo, [&threeChannelFlac] (StateParts& parts)
          {
              // Here the stream and the state agree, so a mismatch cannot be the cause of the
              // refusal: three channels are more than a kept sound may have, just as encode
              // refuses them.
              parts.setChunk (threeChannelFlac, threeChannelFlac.getSize());
              parts.xml->setAttribute ("keptSoundChannels", 3);
          }), stereoFile },
        { "the second channel's byte changed", damaged (stereo, [] (StateParts& parts)
          {
              auto flac = parts.flac();
              // Flips the lowest bit of a byte 100 from the end of the stream, again leaving every
              // declared size as it was.
              flac[flac.getSize() - 100] = (char) (flac[flac.getSize() - 100] ^ 0x01);
              parts.setChunk (flac, flac.getSize());
          }), stereoFile },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SamplerRig rig;
        const auto playing = rig.makeSineFile ("playing.wav", { 882.0 }, 0.5);
        // Another sample is playing first, so that the test can tell a sample left alone from one
        // that was replaced or cleared.
        ASSERT_TRUE (rig.processor.loadFile (playing.getFullPathName()));
        // This holds a reference to the sound, not just its address. The object cannot be freed
        // during the restore and its address reused, so equal pointers below do mean the same
        // sound.
        const auto sound = rig.processor.getSampler().getSound (0);
        // A separate copy, so that the later comparison is against the samples from before the
        // restore and not against the processor's own buffer.
        const auto waveForm = SignalMeasure::ownCopy (rig.processor.waveForm);

        restore (rig.processor, c.state);

        EXPECT_FLOAT_EQ (plainValue (rig.processor, "ATTACK"), 0.3f);
        EXPECT_EQ (rig.processor.getSampler().getSound (0), sound);
        EXPECT_TRUE (SignalMeasure::sameSamples (rig.processor.waveForm, waveForm));
        EXPECT_FALSE (rig.processor.isPlayingKeptCopy());
        EXPECT_EQ (rig.processor.getSamplePath(), playing.getFullPathName());
        EXPECT_EQ (rig.processor.getMissingSamplePath(), c.missing.getFullPathName());
    }
}

// A kept copy costs what its description claims, whatever its FLAC holds: a stream of far more frames
// than the state says is refused before a block of it is decoded, and one whose stream says no more
// than the state while holding more decodes only what both say.
TEST (KeptSound, ACopyCostsNoMoreThanItsDescriptionClaims)
{
    juce::MemoryBlock block;
    ASSERT_TRUE (juce::File (VELLORIA_STATE_REGRESSIONS).getChildFile ("kept-copy-holding-far-more-than-it-claims.state").loadFileAsData (block));
    const auto saved = SavedState::read (block.getData(), block.getSize(), "PARAMETERS");
    ASSERT_TRUE (saved.has_value());
    ASSERT_NE (saved->keptSound, nullptr) << "its description is whole, so only its audio can refuse it";

    // An empty result alone would not be enough: a decode that ran through the whole stream and
    // refused it at the end would also return nothing. The count tells the two apart.
    int blocksDecoded = 0;
    EXPECT_FALSE (saved->keptSound->decode ([&blocksDecoded] (double) { ++blocksDecoded; return true; }).has_value());
    EXPECT_EQ (blocksDecoded, 0);

    // Half a second of tone whose stream and state say it is its first ten thousand frames, and whose
    // checksum is that of those frames.
    const auto tone = AudioTestFiles::makeSines ({ 441.0, 662.0 }, SamplerRig::secondsToSamples (0.5), SamplerRig::sampleRate, 0.5f);
    const auto whole = KeptSound::encode (tone, SamplerRig::sampleRate, "tone.wav");
    ASSERT_NE (whole, nullptr);

    constexpr int claimed = 10000;
    // The FLAC still holds all of the tone, but is judged by the size allowed for 10000 frames. If
    // it were larger than that, it would be refused for its size and the check on decoded frames
    // would never be reached.
    ASSERT_LE (whole->flac.getSize(), KeptSound::maxFlacBytesFor (2, claimed)) << "too large a copy for what it says";
    KeptSound shorter (*whole);
    shorter.numFrames = claimed;
    shorter.flac = withStreamFrames (whole->flac, claimed);
    // Computed after the frame count and the stream's description are changed, so it covers the
    // first 10000 frames. With the whole tone's checksum left in place, a refusal would say
    // nothing about the length.
    const auto checksum = shorter.checksumOfAudio();
    ASSERT_TRUE (checksum.has_value());
    shorter.checksum = *checksum;

    const auto decoded = shorter.decode();
    ASSERT_TRUE (decoded.has_value());
    ASSERT_EQ (decoded->numFrames, claimed);
    ASSERT_EQ (decoded->firstChannel->getNumReady(), claimed);
    // Only the claimed frames are compared, as the tone is longer than the decoded sound. Its
    // floats were rounded without headroom, hence half of the smallest step.
    EXPECT_LE (largestDifference (decoded->getOpening(), tone, claimed), stepWithHeadroom (0) / 2);
}

// States that builds keeping only the first channel saved (tests/engine/older-states), restored
// where their files are not: each plays the channel it kept on both outputs, exactly as that build
// did, and is saved again with the same copy.
TEST (KeptSound, StatesSavedWhenOneChannelWasKeptRestoreAsTheyDid)
{
    const struct
    {
        const char* file;
        juce::AudioBuffer<float> audio; // what the build that saved it had loaded
        int bitsPerSample;
        float largestError;
    } cases[] {
        { "mono-16-bit.state", AudioTestFiles::makeSines ({ 441.0 }, 22050, 44100.0, 0.5f), 16, 0.0f },
        { "stereo-float-first-channel.state", [] { auto dense = AudioTestFiles::makeDense (2, 22050, 44100.0); dense.applyGain (3.0f); return dense; }(),
          32, stepWithHeadroom (2) / 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        juce::MemoryBlock state;
        ASSERT_TRUE (juce::File (VELLORIA_OLDER_STATES).getChildFile (c.file).loadFileAsData (state));
        const StateParts saved (state);
        ASSERT_NE (saved.xml, nullptr);
        // The missing attribute is what marks these states as older. They are read as one channel,
        // which is also why the damage test's two-channel FLAC without a channel count is refused.
        ASSERT_FALSE (saved.xml->hasAttribute ("keptSoundChannels"));
        // If the stored path happened to exist on this machine, the restore would load that file
        // and the kept copy would go untested.
        ASSERT_FALSE (juce::File (saved.xml->getStringAttribute ("samplePath")).exists());

        // The same audio as this build loads it from the file.
        SamplerRig original;
        const auto file = original.folder.getChildFile ("original.wav");
        ASSERT_TRUE (AudioTestFiles::write (file, c.audio, SamplerRig::sampleRate, c.bitsPerSample));
        ASSERT_TRUE (original.processor.loadFile (file.getFullPathName()));

        SamplerRig restored;
        restore (restored.processor, state);
        ASSERT_TRUE (restored.processor.isPlayingKeptCopy());
        const auto* sound = dynamic_cast<SampleSound*> (restored.processor.getSampler().getSound (0).get());
        ASSERT_NE (sound, nullptr);
        EXPECT_EQ (sound->getAudio().getNumChannels(), 1);

        const auto& waveForm = restored.processor.waveForm;
        // Asserted first because the comparison below reads this many frames. The kept waveform is
        // longer by the guard frames, which are left out of that comparison.
        ASSERT_EQ (waveForm.getNumSamples(), c.audio.getNumSamples() + KeptSound::samplerGuardFrames);
        EXPECT_LE (largestDifference (waveForm, original.processor.waveForm, c.audio.getNumSamples()), c.largestError);

        const auto played = playTwoNotes (restored, 0.6);
        EXPECT_GT (played.getMagnitude (0, played.getNumSamples()), 0.1f);
        // Exact equality between the outputs, without tolerance: both must be fed from the one
        // kept channel.
        EXPECT_TRUE (std::equal (played.getReadPointer (0), played.getReadPointer (0) + played.getNumSamples(), played.getReadPointer (1)))
            << "one channel kept plays on both outputs";

        // The saved block cannot be compared whole, because this save adds the channel count the
        // old state lacked. The chunk is compared byte for byte instead, and the older attributes
        // one at a time below.
        const StateParts savedAgain (StateBlocks::savedBy (restored.processor));
        EXPECT_EQ (savedAgain.chunk, saved.chunk);
        EXPECT_EQ (savedAgain.xml->getIntAttribute ("keptSoundChannels"), 1);

        for (const auto* attribute : { "samplePath", "keptSoundName", "keptSoundRate", "keptSoundFrames", "keptSoundHeadroom", "keptSoundChecksum" })
            EXPECT_EQ (savedAgain.xml->getStringAttribute (attribute), saved.xml->getStringAttribute (attribute)) << attribute;
    }
}

// A host that tracks unsaved changes hears of every sample the user installs, in whatever way, and
// of nothing when a session is opened, whether the file or its kept copy comes back.
TEST (KeptSound, HostsHearOfEveryChosenSampleAndOfNoRestore)
{
    SamplerRig rig;
    StateChangeCounter counter;
    rig.processor.addListener (&counter);

    const auto kick = rig.makeSineFile ("kick.wav", { 441.0 }, 0.3);
    const auto snare = rig.makeSineFile ("snare.wav", { 882.0 }, 0.3);
    // The name says WAV but the content is text, so the file exists and is refused only when its
    // content is read.
    const auto noAudio = rig.folder.getChildFile ("notes.wav");
    ASSERT_TRUE (noAudio.replaceWithText ("not audio"));

    const auto loadInBackground = [&rig] (const juce::File& file)
    {
        // The count may be read only once loading has ended, so this waits as restore does. The
        // ASSERT here leaves the lambda, not the test.
        rig.processor.loadInBackground ({ file.getFullPathName() });
        ASSERT_TRUE (MessagePump::runUntil ([&rig] { return ! rig.processor.isLoading(); }, longestLoadMs));
    };

    // The counter is never reset, so the expected totals run on: 1 after the first load, still 1
    // after the refusal, 2 after the background load, and 2 from there to the end.
    ASSERT_TRUE (rig.processor.loadFile (kick.getFullPathName()));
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

    // With the file gone, the same state has to take the other route, through the kept copy. The
    // check on isPlayingKeptCopy confirms that it did before the count is judged.
    ASSERT_TRUE (snare.deleteFile());
    restore (rig.processor, state);
    EXPECT_TRUE (rig.processor.isPlayingKeptCopy());
    EXPECT_EQ (counter.nonParameterChanges, 2) << "a restore of the kept copy";

    // The counter is declared after the rig and so is destroyed before it. Removing it first keeps
    // the processor from calling a listener that no longer exists.
    rig.processor.removeListener (&counter);
}
