/*
 * Feeds the processor files whose headers, lengths, sample rates or sample values are wrong in
 * known ways, and checks what loading makes of them. A table pairs file contents, built in memory
 * from small real recordings or byte by byte, with the length that should load or a mark for
 * refusal. One processor goes through the table in order, so whatever loaded last is the sample
 * that a later refused file must leave alone. Accepted files are checked in the displayed
 * waveform, in the sampler's sound and in the audio of a played note.
 */
#include "SamplerRig.h"

#include "engine/playing/SampleSound.h"

#include "support/AudioTestFiles.h"
#include "support/CraftedAudioFiles.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    using namespace CraftedAudioFiles;

    // Cannot collide with a real length, since a sample count is not negative.
    constexpr int refused = -1;
    // Compares unequal even to itself, so tests for it go through std::isfinite, not through
    // equality.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // Interleaves the same sine into each channel, in the frame order of a WAV data chunk. For
    // 1024 samples and 2 channels it returns 2048 values, where values 0 and 1 are equal and form
    // the first frame.
    std::vector<float> tone (int numSamples, int numChannels = 1)
    {
        const auto audio = AudioTestFiles::makeSines ({ 441.0 }, numSamples, SamplerRig::sampleRate, 0.5f);
        std::vector<float> samples;

        for (int i = 0; i < numSamples; ++i)
            for (int channel = 0; channel < numChannels; ++channel)
                samples.push_back (audio.getSample (0, i));

        return samples;
    }

    // Picks one channel out of interleaved samples, beginning with the first. With count 8 and
    // stride 2 it reads indices 0, 2, up to 14. When the samples run out earlier, the result is
    // shorter than count.
    std::vector<float> firstOf (const std::vector<float>& samples, size_t count, size_t stride = 1)
    {
        std::vector<float> start;

        for (size_t i = 0; i < count * stride && i < samples.size(); i += stride)
            start.push_back (samples[i]);

        return start;
    }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock content;
        // The ASSERT macros need a function returning void, so a failed read is only recorded here
        // and the test goes on with whatever the block holds.
        EXPECT_TRUE (file.loadFileAsData (content)) << file.getFullPathName();
        return content;
    }

    struct CraftedCase
    {
        // Shown through SCOPED_TRACE with each failure, as the checks themselves are shared by the
        // whole table.
        const char* name;
        const char* fileName;
        // Not written for the directory and the missing path, whose entries leave it empty.
        juce::MemoryBlock content;
        int expectedLength;              // refused when negative
        // When empty, the comparison loop runs zero times and the case is judged by length and
        // finite values alone.
        std::vector<float> expectedStart; // the waveform's first samples, when they are known
    };

    // Checks identity as well as content: the same sound object and the same waveform storage, so
    // reloading equal audio into a new buffer would fail too. The arguments must be taken before
    // the load attempt. A failed ASSERT leaves only this function, and the caller carries on with
    // its next case.
    void expectSameSample (VellotriaAudioProcessor& processor, const juce::SynthesiserSound::Ptr& sound,
                           const juce::AudioBuffer<float>& waveForm, const float* storage)
    {
        ASSERT_EQ (processor.getSampler().getNumSounds(), 1);
        EXPECT_EQ (processor.getSampler().getSound (0), sound);
        ASSERT_EQ (processor.waveForm.getNumChannels(), 1);
        ASSERT_EQ (processor.waveForm.getNumSamples(), waveForm.getNumSamples());
        EXPECT_EQ (processor.waveForm.getReadPointer (0), storage);

        for (int i = 0; i < waveForm.getNumSamples(); ++i)
            ASSERT_EQ (processor.waveForm.getSample (0, i), waveForm.getSample (0, i)) << "sample " << i;
    }

    // Covers the full length, whereas the expected start reaches only the first few samples.
    bool allFinite (const float* samples, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                return false;

        return true;
    }
}

// Whatever a header claims, a file loads what its data holds, or is refused and changes nothing.
TEST (CraftedFiles, LoadWhatTheirDataHoldsOrAreRefusedLeavingTheSampleAsItWas)
{
    SamplerRig rig;
    const auto good = rig.makeSineFile ("good.wav", { 441.0 }, 1.0);
    const auto flac = contentOf (rig.makeSineFile ("real.flac", { 441.0 }, 0.1));
    const auto ogg = contentOf (rig.makeSineFile ("real.ogg", { 441.0 }, 0.1));
    const auto mp3File = rig.makeSineFile ("real.mp3", { 441.0 }, 0.1);
    const auto mp3 = contentOf (mp3File);
    const auto cafFile = rig.folder.getChildFile ("real.caf");
    // Written by a separate helper, unlike the other real recordings. 4410 samples at 44100 Hz
    // make the same 0.1 s, and a failure ends the test because the CAF header case is cut from
    // this file.
    ASSERT_TRUE (AudioTestFiles::writeWithSox (cafFile, AudioTestFiles::makeSines ({ 441.0 }, 4410, 44100.0, 0.5f), 44100.0, {}));
    const auto caf = contentOf (cafFile);

    const auto mono = tone (1000);
    const auto stereo = tone (1024, 2);
    const auto tenth = SamplerRig::secondsToSamples (0.1);

    // 1.0e30 is finite yet expected to become zero, while 2.0 and -1.5 lie beyond full scale and
    // must survive unclipped. The negated NaN covers the other sign bit.
    std::vector<float> damaged { 0.5f, notANumber, 0.25f, inf, -inf, 1.0e30f, -0.5f, -notANumber, 2.0f, -1.5f };
    const std::vector<float> damagedMended { 0.5f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 2.0f, -1.5f };
    // 1.0e300 is a valid double but far outside the range of a float, so it tests the narrowing as
    // well as the mending.
    const std::vector<double> damaged64 { 0.125, std::nan (""), -std::numeric_limits<double>::infinity(), 1.0e300, -0.125 };

    const auto folder = rig.folder.getFolder();
    // Gives a directory an audio extension, so the name alone cannot be what gets it refused.
    folder.getChildFile ("folder.wav").createDirectory();

    // Order matters, because a refused entry is compared with the last one that loaded: the AIFF
    // comment case must leave the RF64 sample in place. Claimed sizes are in bytes for WAV, so
    // 1000 mono 16-bit frames need 2000. The cut stereo file claims 4 * 88200 = 352800 bytes, or 2
    // s, but keeps a 44-byte header, 1024 frames of 4 bytes and 3 bytes of another frame, which
    // must be dropped.
    const CraftedCase cases[] {
        // Lengths claimed far beyond the data, and data cut short: the data's length wins.
        { "WAV claiming 0x7ffffff0 bytes, holding 1000 frames", "claims.wav",
          wav (WavEncoding::pcm, 1, 44100, 16, 0x7ffffff0u, pcm16 (mono)), 1000, firstOf (mono, 8) },
        { "8-bit WAV claiming 0xfffffff0 bytes, holding 4096", "huge.wav",
          wav (WavEncoding::pcm, 1, 44100, 8, 0xfffffff0u, juce::MemoryBlock (4096, true)), 4096, {} },
        { "stereo WAV claiming 2 s, cut mid-frame after 1024 frames", "cut.wav",
          firstBytes (wav (WavEncoding::pcm, 2, 44100, 16, 4 * 88200, pcm16 (stereo)), 44 + 4096 + 3), 1024, firstOf (stereo, 8, 2) },
        { "AIFF claiming 0xfffffff0 frames, holding 1000", "claims.aif",
          aiff (1, 44100.0, 0xfffffff0u, pcm16 (mono, true)), 1000, firstOf (mono, 8) },
        { "FLAC claiming 2^36 - 1 samples, holding 0.1 s", "claims.flac",
          withFlacTotalSamples (flac, (juce::uint64 (1) << 36) - 1), tenth, {} },
        // A Xing header that lies about the length cannot be trusted with the padding either:
        // the stream's five frames play whole.
        { "MP3 whose Xing header claims 0xfffffff0 frames", "claims.mp3",
          withXingFrameCount (mp3, 0xfffffff0u), 5 * 1152, {} },
        { "RF64 of 1000 frames", "long.rf64", rf64 (1, 44100, 16, pcm16 (mono)), 1000, firstOf (mono, 8) },
        { "AIFF comment chunk claiming 65535 comments", "comments.aif",
          withAiffCommentCount (aiff (1, 44100.0, 1000, pcm16 (mono, true)), 0xffff), refused, {} },

        // Headers alone.
        { "WAV header claiming 1000 frames", "header.wav", wav (WavEncoding::pcm, 1, 44100, 16, 2000, {}), refused, {} },
        { "AIFF header claiming 1e9 frames", "header.aif", aiff (1, 44100.0, 1000000000u, {}), refused, {} },
        { "FLAC header", "header.flac", headerAlone (flac, ".flac"), refused, {} },
        { "Ogg-Vorbis header pages", "header.ogg", headerAlone (ogg, ".ogg"), refused, {} },
        { "MP3 Xing frame", "header.mp3", headerAlone (mp3, ".mp3"), refused, {} },
        { "CAF header", "header.caf", headerAlone (caf, ".caf"), refused, {} },

        // Sample rates: real recordings from 4 kHz to 768 kHz, nothing else.
        { "WAV at 0xffffffff Hz", "fast.wav", wav (WavEncoding::pcm, 1, 0xffffffffu, 16, 2000, pcm16 (mono)), refused, {} },
        { "WAV at 768001 Hz", "768001.wav", wav (WavEncoding::pcm, 1, 768001, 16, 2000, pcm16 (mono)), refused, {} },
        { "WAV at 768000 Hz", "768000.wav", wav (WavEncoding::pcm, 1, 768000, 16, 2000, pcm16 (mono)), 1000, {} },
        { "WAV at 4000 Hz", "4000.wav", wav (WavEncoding::pcm, 1, 4000, 16, 2000, pcm16 (mono)), 1000, {} },
        { "WAV at 3999 Hz", "3999.wav", wav (WavEncoding::pcm, 1, 3999, 16, 2000, pcm16 (mono)), refused, {} },
        { "WAV at 1 Hz", "slow.wav", wav (WavEncoding::pcm, 1, 1, 16, 2000, pcm16 (mono)), refused, {} },
        { "WAV at 0 Hz", "norate.wav", wav (WavEncoding::pcm, 1, 0, 16, 2000, pcm16 (mono)), refused, {} },
        { "AIFF at 5.4 GHz", "fast.aif", aiff (1, 5.4e9, 1000, pcm16 (mono, true)), refused, {} },

        // Damaged samples become silence; the rest stays.
        { "float WAV holding NaN, infinities and 1e30", "damaged.wav",
          wav (WavEncoding::floatingPoint, 1, 44100, 32, (juce::uint32) (4 * damaged.size()), float32 (damaged)),
          (int) damaged.size(), damagedMended },
        { "64-bit float WAV holding NaN, -infinity and 1e300", "damaged64.wav",
          wav (WavEncoding::floatingPoint, 1, 44100, 64, (juce::uint32) (8 * damaged64.size()), float64 (damaged64)),
          (int) damaged64.size(), { 0.125f, 0.0f, 0.0f, 0.0f, -0.125f } },

        // Not audio at all.
        { "empty file", "empty.wav", {}, refused, {} },
        { "text named .wav", "text.wav", juce::MemoryBlock ("This is a note about a sound, not a sound.\n", 43), refused, {} },
        { "first 20 bytes of a WAV", "truncated.wav", firstBytes (contentOf (good), 20), refused, {} },
        { "zero channels", "nochannels.wav", wav (WavEncoding::pcm, 0, 44100, 16, 4096, juce::MemoryBlock (4096, true)), refused, {} },
        { "no samples", "nosamples.wav", wav (WavEncoding::pcm, 1, 44100, 16, 0, {}), refused, {} },
        { "30 bytes of noise named .mp3", "noise.mp3", noise (30, 1), refused, {} },
        { "text named .mp3", "text.mp3", juce::MemoryBlock ("ID3 is how this starts, and nothing follows.\n", 45), refused, {} },
        { "a WAV named .mp3", "wave.mp3", contentOf (good), refused, {} },
        { "a directory", "folder.wav", {}, refused, {} },
        { "a missing path", "missing.wav", {}, refused, {} },
    };

    // Needed before the loop, which reads sound 0 and the waveform's storage before each load, and
    // it gives an early refusal something to preserve.
    ASSERT_TRUE (rig.processor.loadFile (good.getFullPathName()));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.fileName);

        if (! file.isDirectory() && juce::String (c.fileName) != "missing.wav")
        {
            ASSERT_TRUE (file.replaceWithData (c.content.getData(), c.content.getSize()));
        }

        // The counted reference keeps the old sound alive during the load. Otherwise a new sound
        // could be allocated at the freed address and pass for the old one.
        const juce::SynthesiserSound::Ptr soundBefore = rig.processor.getSampler().getSound (0);
        // The contents are saved apart from the processor, as comparing the live buffer with
        // itself would hold whatever the load did to it.
        const auto waveFormBefore = SignalMeasure::ownCopy (rig.processor.waveForm);
        const auto* storageBefore = rig.processor.waveForm.getReadPointer (0);

        const auto loaded = rig.processor.loadFile (file.getFullPathName());

        if (c.expectedLength == refused)
        {
            EXPECT_FALSE (loaded);
            expectSameSample (rig.processor, soundBefore, waveFormBefore, storageBefore);
            // A refused file adds nothing to play, so the waveform and rendering checks are
            // skipped.
            continue;
        }

        ASSERT_TRUE (loaded);
        const auto& waveForm = rig.processor.waveForm;
        // Holds for the stereo file too: the waveform has one channel whatever the file has.
        ASSERT_EQ (waveForm.getNumChannels(), 1);
        EXPECT_EQ (waveForm.getNumSamples(), c.expectedLength);
        EXPECT_TRUE (allFinite (waveForm.getReadPointer (0), waveForm.getNumSamples()));

        // Bounded by the waveform's length too, so a result that is too short fails the length
        // check above without reading past the buffer. The tolerance of 1.0e-4 leaves room for
        // 16-bit rounding, where one step is 1/32768, about 3.1e-5.
        for (size_t i = 0; i < c.expectedStart.size() && (int) i < waveForm.getNumSamples(); ++i)
            EXPECT_NEAR (waveForm.getSample (0, (int) i), c.expectedStart[i], 1.0e-4f) << "sample " << i;

        // The sound holds the same decoded audio (and the framework's few guard samples).
        ASSERT_EQ (rig.processor.getSampler().getNumSounds(), 1);
        auto* sound = dynamic_cast<SampleSound*> (rig.processor.getSampler().getSound (0).get());
        ASSERT_NE (sound, nullptr);
        const auto* data = &sound->getAudio();
        EXPECT_NEAR (data->getNumSamples(), c.expectedLength, 4);
        EXPECT_TRUE (allFinite (data->getReadPointer (0), data->getNumSamples()));

        // Plays the loaded sample from the block's first frame, to show that no NaN or infinity
        // reaches the output.
        const auto output = rig.render (2048, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } });
        EXPECT_TRUE (allFinite (output.getReadPointer (0), output.getNumSamples()));
        // Releases the note, so that held notes do not pile up from case to case on the shared
        // processor.
        rig.render (SamplerRig::blockSize, { { 0, juce::MidiMessage::noteOff (1, 60) } });
    }
}
