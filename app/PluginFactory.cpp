#include "engine/VellotriaAudioProcessor.h"

// Every format's wrapper (stand-alone, LV2, VST3) calls this on the message thread to make an
// instance; the stand-alone host also calls it after every reset.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VellotriaAudioProcessor();
}
