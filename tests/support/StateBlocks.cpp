/*
 * Takes a processor's state and, through its XML form, makes a variant without the attributes that
 * hold the sound.
 */
#include "support/StateBlocks.h"

namespace StateBlocks
{
    juce::MemoryBlock savedBy (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    juce::MemoryBlock withoutKeptSound (const juce::MemoryBlock& state)
    {
        juce::MemoryBlock pathOnly;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

        if (xml == nullptr)
            return pathOnly;

        // Runs from the last index down, because removing an attribute moves the later ones
        // forward.
        for (int i = xml->getNumAttributes(); --i >= 0;)
            if (xml->getAttributeName (i).startsWith ("keptSound"))
                xml->removeAttribute (xml->getAttributeName (i));

        juce::AudioProcessor::copyXmlToBinary (*xml, pathOnly);
        return pathOnly;
    }
}
