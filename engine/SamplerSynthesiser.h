#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The framework's synthesiser, with its lock reachable: the processor swaps sounds and writes
// their envelopes under the same lock that rendering takes every block.
class SamplerSynthesiser : public juce::Synthesiser
{
public:
    const juce::CriticalSection& getLock() const noexcept { return lock; }
};
