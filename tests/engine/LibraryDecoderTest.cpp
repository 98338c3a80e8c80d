#include "SamplerRig.h"

#include "engine/decoding/InterleavedFloatReader.h"
#include "engine/decoding/Mpg123AudioFormat.h"

#include "support/AudioTestFiles.h"
#include "support/CraftedAudioFiles.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double leftFrequency = 441.0;
    constexpr double rightFrequency = 1102.5;

    // The first sample whose magnitude reaches threshold; -1 when none does.
    int firstAudible (const float* samples, int numSamples, float threshold)
    {
        for (int i = 0; i < numSamples; ++i)
            if (std::abs (samples[i]) >= threshold)
                return i;

        return -1;
    }
}

// Files the framework's readers refused: each made by sox from the same stereo source, loaded,
// and compared sample by sample with sox's own decode of its first channel.
TEST (LibraryDecoders, CodecsSoxWritesDecodeAsSoxDecodesThem)
{
    const struct
    {
        const char* fileName;
        juce::StringArray soxOptions;
        float tolerance; // lossless codecs differ only by the float rounding of the two decoders
    } cases[] {
        { "mulaw.wav", { "-e", "u-law" }, 1.0e-6f },
        { "alaw.wav", { "-e", "a-law" }, 1.0e-6f },
        { "ima-adpcm.wav", { "-e", "ima-adpcm" }, 1.0e-6f },
        { "ms-adpcm.wav", { "-e", "ms-adpcm" }, 1.0e-6f },
        { "double.wav", { "-e", "floating-point", "-b", "64" }, 1.0e-6f },
        { "sony.w64", {}, 1.0e-6f },
        { "apple.caf", {}, 1.0e-6f },
        { "compressed.aifc", {}, 1.0e-6f },
        { "uppercase.AIFC", { "-t", "aifc" }, 1.0e-6f },
        { "vorbis.oga", { "-t", "vorbis" }, 1.0e-4f },
    };

    SamplerRig rig;
    const auto numSamples = SamplerRig::secondsToSamples (0.5);
    const auto source = AudioTestFiles::makeSines ({ leftFrequency, rightFrequency }, numSamples, SamplerRig::sampleRate, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = rig.folder.getChildFile (c.fileName);
        ASSERT_TRUE (AudioTestFiles::writeWithSox (file, source, SamplerRig::sampleRate, c.soxOptions));

        const auto reference = AudioTestFiles::firstChannelDecodedBySox (file);
        ASSERT_GT (reference.size(), (size_t) numSamples / 2);

        ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));
        const auto& waveForm = rig.processor.waveForm;
        ASSERT_EQ (waveForm.getNumSamples(), (int) reference.size());

        float largest = 0.0f;

        for (int i = 0; i < waveForm.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (waveForm.getSample (0, i) - reference[(size_t) i]));

        EXPECT_LE (largest, c.tolerance);
        EXPECT_NEAR (SignalMeasure::frequency (waveForm.getReadPointer (0), numSamples, SamplerRig::sampleRate), leftFrequency, 1.0);
    }
}

// The encoder's delay and padding are gone: the waveform starts where the music starts and is as
// long as it, so note 60 starts on time.
TEST (LibraryDecoders, AnMp3StartsWhereItsSourceStarts)
{
    SamplerRig rig;
    const auto numSamples = SamplerRig::secondsToSamples (1.0);
    const auto onset = 10000;

    auto source = AudioTestFiles::makeSines ({ leftFrequency }, numSamples, SamplerRig::sampleRate, 0.5f);
    source.clear (0, 0, onset + 25); // the tone starts at its peak: a sharp onset
    const auto sourceStart = firstAudible (source.getReadPointer (0), numSamples, 0.25f);

    const auto file = rig.folder.getChildFile ("onset.mp3");
    ASSERT_TRUE (AudioTestFiles::write (file, source, SamplerRig::sampleRate));
    ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

    const auto& waveForm = rig.processor.waveForm;
    EXPECT_EQ (waveForm.getNumSamples(), numSamples);
    EXPECT_NEAR (firstAudible (waveForm.getReadPointer (0), waveForm.getNumSamples(), 0.25f), sourceStart, 3);
}

// Noise holds MPEG sync words and headers that look valid; none of it is taken for audio.
TEST (LibraryDecoders, NoiseNamedMp3IsRefused)
{
    SamplerRig rig;
    const auto file = rig.folder.getChildFile ("noise.mp3");

    for (juce::int64 seed = 1; seed <= 300; ++seed)
    {
        const auto bytes = CraftedAudioFiles::noise (4096, seed);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_FALSE (rig.processor.loadFile (file.getFullPathName())) << "seed " << seed;
    }

    EXPECT_EQ (rig.processor.waveForm.getNumSamples(), 0);
}

// An MP3 cut off, or damaged in the middle, is still the user's audio up to where it breaks. Only
// its opening is read before it plays, so the encoder's delay is removed as in the whole file: its
// samples are the whole file's, one for one, up to the break.
TEST (LibraryDecoders, AnMp3CutOrDamagedMidwayLoadsItsFramesUpToTheBreak)
{
    constexpr int samplesPerFrame = 1152;

    SamplerRig rig;
    const auto whole = rig.makeSineFile ("whole.mp3", { leftFrequency }, 1.0);
    juce::MemoryBlock content;
    ASSERT_TRUE (whole.loadFileAsData (content));
    ASSERT_TRUE (rig.processor.loadFile (whole.getFullPathName()));
    juce::AudioBuffer<float> wholeWaveForm; // a copy of its own: the waveform's storage goes with the next load
    wholeWaveForm.makeCopyOf (rig.processor.waveForm);

    auto damaged = content;
    const auto noise = CraftedAudioFiles::noise (1400, 3); // longer than two frames: a header is hit
    damaged.copyFrom (noise.getData(), (int) content.getSize() / 2, noise.getSize());

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] {
        { "cut in half", CraftedAudioFiles::firstBytes (content, content.getSize() / 2) },
        { "noise over the middle", damaged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = rig.folder.getChildFile ("broken.mp3");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
       
        ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

        const auto& waveForm = rig.processor.waveForm;
        const auto length = waveForm.getNumSamples();
        EXPECT_GT (length, SamplerRig::secondsToSamples (0.4));
        EXPECT_LT (length, SamplerRig::secondsToSamples (0.55));

        // The last frame before the break may hold some of the noise.
        for (int i = 0; i < length - samplesPerFrame; ++i)
            ASSERT_EQ (waveForm.getSample (0, i), wholeWaveForm.getSample (0, i)) << "sample " << i;
    }
}

// Without a Xing/LAME tag, a VBR file's length is only guessed on opening, from its size over its
// first frame's; it still loads to its last frame whether a dense opening makes the guess too low
// or a silent one too high. Without a tag nothing is left out: its length is that of lame's own
// decode and the 529 samples of the synthesis filter's delay that lame's decoder leaves out.
TEST (LibraryDecoders, AVbrMp3WithoutATagLoadsToItsLastFrameWhateverItsOpeningSuggests)
{
    constexpr int synthesisDelay = 529;

    SamplerRig rig;
    const auto numSamples = SamplerRig::secondsToSamples (8.0);
    const auto denseSamples = SamplerRig::secondsToSamples (1.0);
    const auto dense = AudioTestFiles::makeDense (1, numSamples, SamplerRig::sampleRate);

    const struct
    {
        const char* name;
        int denseStart, denseEnd;
        bool guessTooLow;
    } cases[] {
        { "dense opening", 0, denseSamples, true },
        { "silent opening", denseSamples, numSamples, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> source (1, numSamples);
        source.clear();
        source.copyFrom (0, c.denseStart, dense, 0, c.denseStart, c.denseEnd - c.denseStart);

        const auto file = rig.folder.getChildFile ("untagged.mp3");
        const auto decodedByLame = rig.folder.getChildFile ("untagged.wav");
        ASSERT_TRUE (AudioTestFiles::writeWithLame (file, source, SamplerRig::sampleRate, { "-V", "0", "-t" }));
        ASSERT_TRUE (AudioTestFiles::decodeWithLame (file, decodedByLame));
        const auto reference = AudioTestFiles::firstChannelDecodedBySox (decodedByLame);
        const auto fileLength = (juce::int64) reference.size() + synthesisDelay;
        ASSERT_GT (fileLength, (juce::int64) numSamples);

        {
            Mpg123AudioFormat format;
            std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
            auto* mp3 = dynamic_cast<InterleavedFloatReader*> (reader.get());
            ASSERT_NE (mp3, nullptr);
            EXPECT_EQ (mp3->getExpectedLength() < fileLength, c.guessTooLow) << "guessed " << mp3->getExpectedLength();
            EXPECT_GE (mp3->lengthInSamples, fileLength);
        }

        ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));
        const auto& waveForm = rig.processor.waveForm;
        ASSERT_EQ (waveForm.getNumSamples(), (int) fileLength);
    }
}

// AIFF-C's IMA ADPCM, whose decoder libsndfile runs under our lock (see SndfileOpenLock): each
// packet decodes to its level, from the file's first frame to its last.
TEST (LibraryDecoders, AnAiffImaAdpcmFileDecodesPacketByPacket)
{
    constexpr int framesPerPacket = 64;
    const std::vector<juce::int16> levels { 0, 16384, -16384, 32640, -32768, 128, -128, 8192, 0, -24576 };

    SamplerRig rig;
    const auto file = rig.folder.getChildFile ("ima4.aifc");
    const auto bytes = CraftedAudioFiles::aifcIma4 (SamplerRig::sampleRate, levels);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

    const auto& waveForm = rig.processor.waveForm;
    ASSERT_EQ (waveForm.getNumSamples(), framesPerPacket * (int) levels.size());

    for (int i = 0; i < waveForm.getNumSamples(); ++i)
        ASSERT_EQ (waveForm.getSample (0, i), (float) levels[(size_t) (i / framesPerPacket)] / 32768.0f) << "frame " << i;
}
