#pragma once

#include <juce_core/juce_core.h>

// Saved states as the tests shape them.
namespace StateBlocks
{
    // The same state without the sound it keeps: the path alone, as states were saved before
    // they kept the sound.
    juce::MemoryBlock withoutKeptSound (const juce::MemoryBlock& state);
}
