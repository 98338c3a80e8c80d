/*
 * Writes tones of known pitch to files, loads them through the processor, and checks both results
 * of a load: the waveForm kept for the view and the SampleSound the sampler plays. Notes are then
 * rendered to show which sound is heard, for how long and at what pitch. Left and right channels
 * have different frequencies, so a measured frequency also tells which channel, or which file, the
 * audio came from.
 */
#include "SamplerRig.h"

#include "engine/playing/SampleSound.h"

#include "support/AudioTestFiles.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double leftFrequency = 441.0;    // 100 samples a period at 44.1 kHz
    constexpr double rightFrequency = 1102.5;

    // Both arrays must hold numSamples values; with none to compare the result is 0.
    float largestDifference (const float* a, const float* b, int numSamples)
    {
        float largest = 0.0f;

        for (int i = 0; i < numSamples; ++i)
            largest = std::max (largest, std::abs (a[i] - b[i]));

        return largest;
    }

    juce::MidiMessage on (int note)  { return juce::MidiMessage::noteOn (1, note, 1.0f); }
    juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }
}

TEST (SampleLoading, EachFormatGivesTheFirstChannelOfAStereoFile)
{
    const struct
    {
        const char* extension;
        bool lossless;
    } cases[] {
        { ".wav", true },
        { ".aif", true },
        { ".flac", true },
        { ".ogg", false },
        { ".mp3", false }, // gapless: the encoder's delay and padding are removed
    };

    // One rig serves all the formats, so finding one sound after the later loads also shows that a
    // load replaces the sound before it.
    SamplerRig rig;
    const auto numSamples = SamplerRig::secondsToSamples (1.0);
    // Built apart from the files with the same tones, length and level, so that a lossless decode
    // can be compared with it sample by sample.
    const auto original = AudioTestFiles::makeSines ({ leftFrequency, rightFrequency }, numSamples, SamplerRig::sampleRate, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extension);
        const auto file = rig.makeSineFile (juce::String ("stereo") + c.extension, { leftFrequency, rightFrequency }, 1.0);
        ASSERT_TRUE (file.existsAsFile());

        ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

        const auto& waveForm = rig.processor.waveForm;
        EXPECT_EQ (waveForm.getNumChannels(), 1);
        EXPECT_EQ (waveForm.getNumSamples(), numSamples);
        EXPECT_EQ (rig.processor.getSampler().getNumSounds(), 1);

        // Away from the lossy codecs' start, the tone is the left one.
        const auto middle = numSamples / 4;
        EXPECT_NEAR (SignalMeasure::frequency (waveForm.getReadPointer (0, middle), numSamples / 2, SamplerRig::sampleRate),
                     leftFrequency, 1.0);
        // A sine's RMS is its peak over the square root of two: 0.5 gives about 0.354. The right
        // tone has the same level, so only the frequency check above tells the channels apart.
        EXPECT_NEAR (SignalMeasure::rms (waveForm.getReadPointer (0, middle), numSamples / 2), 0.5f / std::sqrt (2.0f), 0.02f);

        // Lossy codecs keep pitch and level but not the sample values, so only lossless files are
        // compared directly.
        if (c.lossless)
        {
            EXPECT_LT (largestDifference (waveForm.getReadPointer (0), original.getReadPointer (0), numSamples), 1.0e-3f);
        }
    }
}

TEST (SampleLoading, AFileOverTenSecondsIsShownWholeButPlaysTenSeconds)
{
    SamplerRig rig;
    const auto file = rig.makeSineFile ("long.wav", { leftFrequency }, 12.0);
    ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

    EXPECT_EQ (rig.processor.waveForm.getNumSamples(), SamplerRig::secondsToSamples (12.0));

    auto* sound = dynamic_cast<SampleSound*> (rig.processor.getSampler().getSound (0).get());
    ASSERT_NE (sound, nullptr);
    // The framework's sampler keeps a few guard samples after the sound's end.
    EXPECT_NEAR (sound->getAudio().getNumSamples(), SamplerRig::secondsToSamples (10.0), 8);

    // Note 60 plays at the file's own pitch, so a time in the output is the same time in the
    // sample. The render runs a second past the ten-second limit to show the silence after it.
    const auto output = rig.render (SamplerRig::secondsToSamples (11.0), { { 0, on (60) } });
    const auto window = SamplerRig::secondsToSamples (0.05);

    // The window covers 9.9 s to 9.95 s, just before the limit, where a full-level tone measures
    // about 0.354.
    EXPECT_GT (SignalMeasure::rms (output.getReadPointer (0, SamplerRig::secondsToSamples (9.9)), window), 0.3f);
    // The range runs from 10.01 s to the render's end at 11 s. Its first hundredth of a second is
    // left out so that the guard samples cannot count as sound.
    EXPECT_EQ (output.getMagnitude (0, SamplerRig::secondsToSamples (10.01), SamplerRig::secondsToSamples (0.99)), 0.0f);
}

TEST (SampleLoading, TheSoundHoldsEveryChannelOfItsTenSecondsAndTheViewTheWholeFirstChannel)
{
    // Lengths either side of the end of what the sound plays, where the decoder stops keeping the
    // second channel; the sound also reads a few frames past its end.
    const auto tenSeconds = SamplerRig::secondsToSamples (10.0);

    const struct
    {
        const char* what;
        std::vector<double> channelFrequencies;
        int numSamples;
    } cases[] {
        { "stereo, shorter than ten seconds", { leftFrequency, rightFrequency }, tenSeconds - 100 },
        { "stereo, ten seconds and two frames", { leftFrequency, rightFrequency }, tenSeconds + 2 },
        { "stereo, twelve seconds", { leftFrequency, rightFrequency }, SamplerRig::secondsToSamples (12.0) },
        { "mono, twelve seconds", { leftFrequency }, SamplerRig::secondsToSamples (12.0) },
    };

    SamplerRig rig;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto original = AudioTestFiles::makeSines (c.channelFrequencies, c.numSamples, SamplerRig::sampleRate, 0.5f);
        // Length and channel count together name the file, so the two twelve-second cases get
        // different names: at 44.1 kHz, 529200-2.wav and 529200-1.wav.
        const auto file = rig.folder.getChildFile (juce::String (c.numSamples) + "-" + juce::String (original.getNumChannels()) + ".wav");
        ASSERT_TRUE (AudioTestFiles::write (file, original, SamplerRig::sampleRate));
        ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

        const auto& waveForm = rig.processor.waveForm;
        ASSERT_EQ (waveForm.getNumChannels(), 1);
        // These must hold before the comparison below, which reads c.numSamples values from
        // channel 0.
        ASSERT_EQ (waveForm.getNumSamples(), c.numSamples);
        EXPECT_LT (largestDifference (waveForm.getReadPointer (0), original.getReadPointer (0), c.numSamples), 1.0e-4f);

        auto* sound = dynamic_cast<SampleSound*> (rig.processor.getSampler().getSound (0).get());
        ASSERT_NE (sound, nullptr);
        const auto& data = sound->getAudio();
        // The view keeps one channel, but the sound must keep as many as the file has.
        ASSERT_EQ (data.getNumChannels(), original.getNumChannels());
        // Strictly more than it plays, because of the frames kept past the end: over 440900 for
        // the shortest case and over 441000 for the longer ones.
        EXPECT_GT (data.getNumSamples(), std::min (c.numSamples, tenSeconds));

        // Every frame the sound holds is the file's own, and silence past the file's end.
        for (int channel = 0; channel < data.getNumChannels(); ++channel)
        {
            float largest = 0.0f;

            // The file's own length, not the ten-second limit, decides where silence is expected.
            // With 441002 frames in the file, frames 441000 and 441001 must still be the file's,
            // and silence is due from 441002 on.
            for (int i = 0; i < data.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (data.getSample (channel, i) - (i < c.numSamples ? original.getSample (channel, i) : 0.0f)));

            EXPECT_LT (largest, 1.0e-4f) << "channel " << channel;
        }
    }
}

// The two files differ in format, length and pitch, so anything left over from the first would
// show in one of the checks.
TEST (SampleLoading, ASecondFileReplacesTheFirst)
{
    SamplerRig rig;
    const auto first = rig.makeSineFile ("first.wav", { leftFrequency }, 1.0);
    const auto second = rig.makeSineFile ("second.flac", { 2 * leftFrequency }, 0.5);

    ASSERT_TRUE (rig.processor.loadFile (first.getFullPathName()));
    // The counted pointer keeps the first sound alive after it is replaced. Its address therefore
    // cannot be given to the second sound, which would make the two compare equal.
    const juce::SynthesiserSound::Ptr firstSound = rig.processor.getSampler().getSound (0);

    ASSERT_TRUE (rig.processor.loadFile (second.getFullPathName()));

    ASSERT_EQ (rig.processor.getSampler().getNumSounds(), 1);
    EXPECT_NE (rig.processor.getSampler().getSound (0), firstSound);
    ASSERT_EQ (rig.processor.waveForm.getNumSamples(), SamplerRig::secondsToSamples (0.5));
    EXPECT_NEAR (SignalMeasure::frequency (rig.processor.waveForm.getReadPointer (0), rig.processor.waveForm.getNumSamples(),
                                           SamplerRig::sampleRate),
                 2 * leftFrequency, 1.0);

    // Only the second sound plays.
    const auto output = rig.render (SamplerRig::secondsToSamples (0.2), { { 0, on (60) } });
    EXPECT_NEAR (SignalMeasure::frequency (output.getReadPointer (0), output.getNumSamples(), SamplerRig::sampleRate),
                 2 * leftFrequency, 1.0);
}

// A sample no longer than the sound is held once: the sound plays the very memory the view shows. A
// longer one's first channel goes on growing for the view, so its sound has a copy of what it plays.
// Either way a note of the old sound goes on at its own pitch after a new sample of the same length
// has taken its place, which the new sample written into the old one's memory would change.
TEST (SampleLoading, ASampleNoLongerThanTheSoundIsHeldOnceAndANewOneLeavesTheOldNoteAlone)
{
    for (const auto& [seconds, heldOnce] : { std::pair { 2.0, true }, std::pair { 12.0, false } })
    {
        SCOPED_TRACE (testing::Message() << seconds << " s");
        // A new rig for each length, because the note started below is never released and would
        // sound on into the next case.
        SamplerRig rig;
        const auto first = rig.makeSineFile ("first.wav", { leftFrequency, rightFrequency }, seconds);
        const auto second = rig.makeSineFile ("second.wav", { 2 * leftFrequency, 2 * rightFrequency }, seconds);

        ASSERT_TRUE (rig.processor.loadFile (first.getFullPathName()));
        const auto* sound = dynamic_cast<SampleSound*> (rig.processor.getSampler().getSound (0).get());
        ASSERT_NE (sound, nullptr);
        // Equal addresses mean shared memory, which equal samples alone would not show.
        EXPECT_EQ (sound->getAudio().getReadPointer (0) == rig.processor.waveForm.getReadPointer (0), heldOnce);

        // The note has to start before the second load, so that its voice is already playing the
        // first sound when that sound is replaced.
        rig.render (SamplerRig::blockSize, { { 0, on (60) } });
        ASSERT_TRUE (rig.processor.loadFile (second.getFullPathName()));

        // No new note is sent, so what is heard is the old voice alone. Had it taken up the new
        // sample, the channels would measure 882 and 2205 Hz instead of 441 and 1102.5.
        const auto output = rig.render (SamplerRig::secondsToSamples (0.5));
        EXPECT_NEAR (SignalMeasure::frequency (output.getReadPointer (0), output.getNumSamples(), SamplerRig::sampleRate),
                     leftFrequency, 1.0);
        // The view shows only the first channel, so the second is checked as well: its memory
        // could be overwritten without the first showing it.
        EXPECT_NEAR (SignalMeasure::frequency (output.getReadPointer (1), output.getNumSamples(), SamplerRig::sampleRate),
                     rightFrequency, 1.0);
    }
}

// Tries both ends of the MIDI note range, where the sample is read at its slowest and fastest, and
// the note of its own pitch.
TEST (SampleLoading, EveryNoteFromTheLowestToTheHighestStartsTheSound)
{
    SamplerRig rig;
    const auto file = rig.makeSineFile ("tone.wav", { leftFrequency }, 2.0);
    ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

    for (const auto note : { 0, 60, 127 })
    {
        SCOPED_TRACE ("note " + std::to_string (note));
        // The highest note runs through the two-second sample in about 40 ms.
        const auto output = rig.render (1024, { { 0, on (note) } });
        // Note 0 is five octaves below 60 and reads at 1/32 speed, so 1024 output samples cover
        // only 32 of the tone's 100-sample period. The low threshold asks that the sound started,
        // not for its full level.
        EXPECT_GT (SignalMeasure::rms (output.getReadPointer (0), 1024), 0.05f);

        // Releases the note so that it is not still held when the next one is measured.
        rig.render (SamplerRig::blockSize, { { 0, off (note) } });
    }
}

TEST (SampleLoading, ALoadWhileANoteIsHeldKeepsTheFlagAndTheCounter)
{
    SamplerRig rig;
    const auto first = rig.makeSineFile ("first.wav", { leftFrequency }, 1.0);
    const auto second = rig.makeSineFile ("second.wav", { rightFrequency }, 2.0);
    ASSERT_TRUE (rig.processor.loadFile (first.getFullPathName()));

    // Two blocks of 512 samples with the note held bring the counter to 1024.
    rig.render (2 * SamplerRig::blockSize, { { 0, on (60) } });
    ASSERT_TRUE (rig.processor.isNotePlayed);
    ASSERT_EQ (rig.processor.sampleCount, 1024);

    ASSERT_TRUE (rig.processor.loadFile (second.getFullPathName()));

    EXPECT_TRUE (rig.processor.isNotePlayed);
    EXPECT_EQ (rig.processor.sampleCount, 1024);

    // The counter goes on from its value before the load, 1024 + 512 = 1536; a restart would give
    // 512. No message is sent, so the note held since before the load is what keeps it counting.
    rig.render (SamplerRig::blockSize);
    EXPECT_EQ (rig.processor.sampleCount, 1536);
}
