/*
 * Sets up one stereo output bus and no input; JUCE's wrapper calls createPluginFilter for the
 * processor and owns the result.
 */
#include "BareProcessor.h"

#include "BareEditor.h"

BareProcessor::BareProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

juce::AudioProcessorEditor* BareProcessor::createEditor()
{
    return new BareEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BareProcessor();
}
