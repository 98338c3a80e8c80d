/*
 * Wraps the framework's WAV reader in one that passes reads straight through until one would cross
 * the gate's frame. That read signals reached, then blocks until released is signalled, its thread
 * is told to exit or givenUp says so. The gate is shared, while each reader remembers for itself
 * whether it has held.
 */
#include "support/HeldAudioFormat.h"

namespace
{
    class HeldReader : public juce::AudioFormatReader
    {
    public:
        // The base gets no stream, as the WAV reader owns it and a second owner would delete it
        // twice.
        HeldReader (std::unique_ptr<juce::AudioFormatReader> wavReader, std::shared_ptr<HeldAudioFormat::Gate> readerGate)
            : juce::AudioFormatReader (nullptr, "Held"),
              source (std::move (wavReader)),
              gate (std::move (readerGate))
        {
            sampleRate = source->sampleRate;
            bitsPerSample = source->bitsPerSample;
            lengthInSamples = source->lengthInSamples;
            numChannels = source->numChannels;
            usesFloatingPointData = source->usesFloatingPointData;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            // With holdAtFrame 1000, 512 samples from 488 end at 1000 and pass; from 489 they
            // hold.
            if (! passed && startSampleInFile + numSamples > gate->holdAtFrame)
            {
                passed = true;
                gate->reached.signal();

                // Waits in slices of 5 ms, so a thread's exit or givenUp is noticed without a
                // signal.
                while (! gate->released.wait (5))
                    if (juce::Thread::currentThreadShouldExit() || (gate->givenUp != nullptr && gate->givenUp()))
                        return false;
            }

            if (passed && gate->fails)
                return false;

            return source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> source;
        std::shared_ptr<HeldAudioFormat::Gate> gate;
        bool passed = false;
    };
}

HeldAudioFormat::HeldAudioFormat (std::shared_ptr<Gate> formatGate)
    : juce::AudioFormat ("Held WAV", ".held"),
      gate (std::move (formatGate))
{
}

juce::AudioFormatReader* HeldAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    std::unique_ptr<juce::AudioFormatReader> wavReader (juce::WavAudioFormat().createReaderFor (sourceStream, deleteStreamIfOpeningFails));

    if (wavReader == nullptr)
        return nullptr;

    return new HeldReader (std::move (wavReader), gate);
}
