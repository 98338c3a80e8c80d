#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// An editor of the app's size that only fills itself with one colour.
class BareEditor : public juce::AudioProcessorEditor
{
public:
    explicit BareEditor (juce::AudioProcessor& processor);

    void paint (juce::Graphics& g) override;
};
