#include "engine/VellotriaAudioProcessor.h"

// The stand-alone host calls this on the message thread at start-up and after every reset.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VellotriaAudioProcessor();
}
