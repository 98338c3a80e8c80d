/*
 * The constructor sets the size; paint then covers all of it with one opaque colour.
 */
#include "BareEditor.h"

BareEditor::BareEditor (juce::AudioProcessor& processor)
    : juce::AudioProcessorEditor (processor)
{
    setSize (512, 512);
}

void BareEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkslategrey);
}
