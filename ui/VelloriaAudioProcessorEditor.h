#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/VellotriaAudioProcessor.h"
#include "ui/MyLookAndFeel.h"
#include "ui/TwoSizePicture.h"
#include "ui/WaveThumbnail.h"
#include "ui/x11/X11FrameworkWorkarounds.h"

#include <memory>

// The instrument's fixed panel: six picture knobs (four bound to the envelope parameters), four
// toggle keys bound to nothing and the waveform view, over the panel picture. Once a sample is
// loaded it has the waveform view repaint what moved every 30 ms, so the play line follows a held
// note; with nothing loaded nothing moves, and the processor's change messages wake it.
//
// Message thread only.
class VelloriaAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer,
                                     private juce::ChangeListener,
                                     private juce::AsyncUpdater
{
public:
    explicit VelloriaAudioProcessorEditor (VellotriaAudioProcessor& processorToEdit);
    ~VelloriaAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void animateOnceLoaded();

    // Gives the editor the panel's size back after a host cut it smaller.
    void handleAsyncUpdate() override;
    bool cutsThePanel() const;

    // Declared before every child so that it is destroyed after all of them.
    juce::MyLookAndFeel myLookAndFeel;

    juce::Slider pitchSlider;
    juce::Slider gainSlider;
    juce::Slider attackSlider;
    juce::Slider decaySlider;
    juce::Slider sustainSlider;
    juce::Slider releaseSlider;

    juce::ImageButton panelButton1 { juce::String() };
    juce::ImageButton panelButton2 { juce::String() };
    juce::ImageButton panelButton3 { juce::String() };
    juce::ImageButton panelButton4 { juce::String() };

    // The panel, which paints at 1.5 times or more draw from the large layout's picture.
    TwoSizePicture background;

    WaveThumbnail waveThumbnail;

    // Declared after the knobs so that each is destroyed before the knob it refers to.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attackAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> decayAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sustainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> releaseAttachment;

    VellotriaAudioProcessor& audioProcessor;

    // So that files dropped from other programs arrive, in the stand-alone app and in hosts, and so
    // that a host keeps its keyboard.
    X11FrameworkWorkarounds x11Workarounds { *this, waveThumbnail,
                                             audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelloriaAudioProcessorEditor)
};
