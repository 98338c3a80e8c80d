// Envelope times and pitch measured from rendered audio for files of several sample rates played at
// several output rates, one processor prepared at each output rate in turn, as a host does when
// its session's rate changes.

#include "SamplerRig.h"

#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double toneFrequency = 300.0; // a whole number of samples a period at every rate below
    constexpr float toneAmplitude = 0.5f;

    constexpr float attack = 0.2f, decay = 0.3f, sustain = 0.5f, release = 0.4f;
    constexpr double noteOffSeconds = attack + decay + 0.3;

    // The peak of each period of the tone, as a fraction of the file's amplitude.
    struct Envelope
    {
        Envelope (const juce::AudioBuffer<float>& output, double sampleRate)
            : secondsPerWindow (1.0 / toneFrequency)
        {
            const auto window = juce::roundToInt (sampleRate / toneFrequency);
            peaks = SignalMeasure::peakEnvelope (output.getReadPointer (0), output.getNumSamples(), window);

            for (auto& peak : peaks)
                peak /= toneAmplitude;
        }

        // The start of the first period from fromSeconds on whose peak is at or above (rising) or
        // at or below (falling) the level; -1 when there is none.
        double firstTime (double fromSeconds, float level, bool rising) const
        {
            for (auto i = (size_t) (fromSeconds / secondsPerWindow); i < peaks.size(); ++i)
                if (rising ? peaks[i] >= level : peaks[i] <= level)
                    return (double) i * secondsPerWindow;

            return -1.0;
        }

        float at (double seconds) const { return peaks[(size_t) (seconds / secondsPerWindow)]; }

        double secondsPerWindow;
        std::vector<float> peaks;
    };

    struct RateCase
    {
        double fileRate;
    };

    void PrintTo (const RateCase& c, std::ostream* os) { *os << c.fileRate << " Hz file"; }
}

class EnvelopeTiming : public testing::TestWithParam<RateCase> {};

TEST_P (EnvelopeTiming, AttackDecayAndReleaseTakeTheParametersSecondsAtEveryOutputRate)
{
    SamplerRig rig;
    const auto file = rig.makeSineFile ("tone.wav", { toneFrequency }, 3.0, toneAmplitude, GetParam().fileRate);
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

    ASSERT_TRUE (rig.setParameter ("ATTACK", attack));
    ASSERT_TRUE (rig.setParameter ("DECAY", decay));
    ASSERT_TRUE (rig.setParameter ("SUSTAIN", sustain));
    ASSERT_TRUE (rig.setParameter ("RELEASE", release));

    // Within a period of the tone, the resolution of the measure, and a little more.
    constexpr double tolerance = 0.006;

    for (const auto outputRate : { 44100.0, 96000.0, 48000.0, 88200.0 })
    {
        SCOPED_TRACE ("played at " + std::to_string ((int) outputRate) + " Hz");
        rig.processor.prepareToPlay (outputRate, SamplerRig::blockSize);

        const auto samples = [outputRate] (double seconds) { return juce::roundToInt (seconds * outputRate); };
        const auto noteOffAt = samples (noteOffSeconds);
        const auto output = rig.render (samples (noteOffSeconds + release + 0.2),
                                        { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) },
                                          { noteOffAt, juce::MidiMessage::noteOff (1, 60) } });
        const Envelope envelope (output, outputRate);

        // Linear segments: 90 % of the way through each one.
        EXPECT_NEAR (envelope.firstTime (0.0, 0.9f, true), 0.9 * attack, tolerance);
        EXPECT_NEAR (envelope.firstTime (attack, 1.0f - 0.9f * (1.0f - sustain), false), attack + 0.9 * decay, tolerance);
        EXPECT_NEAR (envelope.at (noteOffSeconds - 0.05), sustain, 0.02f);
        EXPECT_NEAR (envelope.firstTime (noteOffSeconds, 0.1f * sustain, false), noteOffSeconds + 0.9 * release, tolerance);

        const auto held = samples (attack + decay + 0.05);
        EXPECT_NEAR (SignalMeasure::frequency (output.getReadPointer (0, held), samples (0.2), outputRate),
                     toneFrequency, toneFrequency * 0.002);
    }
}

INSTANTIATE_TEST_SUITE_P (FileRates, EnvelopeTiming,
                          testing::Values (RateCase { 22050.0 }, RateCase { 44100.0 }, RateCase { 48000.0 }, RateCase { 96000.0 }),
                          [] (const testing::TestParamInfo<RateCase>& rate) { return std::to_string ((int) rate.param.fileRate); });
