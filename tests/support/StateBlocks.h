#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Saved states as the tests shape them.
namespace StateBlocks
{
    // The processor's state block, as a host saves it.
    juce::MemoryBlock savedBy (juce::AudioProcessor& processor);

    // The same state without the sound it keeps: the path alone, as states were saved before
    // they kept the sound.
    juce::MemoryBlock withoutKeptSound (const juce::MemoryBlock& state);
}
