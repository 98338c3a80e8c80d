/*
 * Measures pitch, level and equality of sample data for tests. Both pitch functions start from the
 * same list of rising zero crossings: one averages over the whole span, the other takes the median
 * period. The rest read the samples directly and keep no state.
 */
#include "support/SignalMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace SignalMeasure
{
    namespace
    {
        // Positions of the rising zero crossings, placed between samples by linear interpolation.
        std::vector<double> risingCrossings (const float* samples, int numSamples)
        {
            std::vector<double> crossings;

            for (int i = 1; i < numSamples; ++i)
            {
                const auto before = samples[i - 1], after = samples[i];

                // From -0.25 at sample 4 to 0.75 at sample 5 the crossing lies at 4.25. The strict
                // test on one side counts a sample of exactly zero once, and keeps the divisor
                // above zero.
                if (before < 0.0f && after >= 0.0f)
                    crossings.push_back ((i - 1) + (double) (-before / (after - before)));
            }

            return crossings;
        }
    }

    double frequency (const float* samples, int numSamples, double sampleRate)
    {
        const auto crossings = risingCrossings (samples, numSamples);

        if (crossings.size() < 2)
            return 0.0;

        // n crossings enclose n - 1 periods: crossings at 10, 110 and 210 at 48000 Hz give 2 *
        // 48000 / 200 = 480 Hz.
        return (double) (crossings.size() - 1) * sampleRate / (crossings.back() - crossings.front());
    }

    double medianPeriodFrequency (const float* samples, int numSamples, double sampleRate)
    {
        const auto crossings = risingCrossings (samples, numSamples);

        if (crossings.size() < 2)
            return 0.0;

        std::vector<double> periods;

        for (size_t i = 1; i < crossings.size(); ++i)
            periods.push_back (crossings[i] - crossings[i - 1]);

        // Two crossings or more mean at least one period. With an even number this is the upper of
        // the middle two. A few odd periods, as from a click, hardly move it.
        const auto middle = periods.begin() + (std::ptrdiff_t) (periods.size() / 2);
        std::nth_element (periods.begin(), middle, periods.end());
        return sampleRate / *middle;
    }

    float rms (const float* samples, int numSamples)
    {
        if (numSamples <= 0)
            return 0.0f;

        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
            sum += (double) samples[i] * samples[i];

        return (float) std::sqrt (sum / numSamples);
    }

    std::vector<float> peakEnvelope (const float* samples, int numSamples, int windowSize)
    {
        std::vector<float> envelope;

        for (int start = 0; start < numSamples; start += windowSize)
        {
            // The last window may be short: 10 samples in windows of 4 give three peaks.
            // windowSize must be positive for the loop to advance.
            const auto end = std::min (numSamples, start + windowSize);
            float peak = 0.0f;

            for (int i = start; i < end; ++i)
                peak = std::max (peak, std::abs (samples[i]));

            envelope.push_back (peak);
        }

        return envelope;
    }

    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        // Compares bits, not values: 0.0 and -0.0 differ, while identical NaNs match.
        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    juce::AudioBuffer<float> ownCopy (const juce::AudioBuffer<float>& audio, int numSamples)
    {
        // A negative numSamples means the whole length; too large a one is cut to what exists.
        const auto length = numSamples < 0 ? audio.getNumSamples() : juce::jmin (numSamples, audio.getNumSamples());
        juce::AudioBuffer<float> copy (audio.getNumChannels(), length);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            copy.copyFrom (channel, 0, audio, channel, 0, length);

        return copy;
    }
}
