#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

// Keeps sounds that were taken out of a synthesiser alive until no voice holds them any more, so
// their sample data is never freed on the audio thread. Lives and runs on the message thread.
class SoundReleasePool : private juce::Timer
{
public:
    SoundReleasePool() = default;
    ~SoundReleasePool() override;

    // Holds the sound until the pool is its only owner.
    void retire (juce::SynthesiserSound::Ptr sound);

    // Releases every sound that nobody but the pool holds. Returns how many are still held.
    int releaseUnused();

    int size() const noexcept { return sounds.size(); }

private:
    void timerCallback() override;

    juce::ReferenceCountedArray<juce::SynthesiserSound> sounds;

    JUCE_DECLARE_NON_COPYABLE (SoundReleasePool)
};
