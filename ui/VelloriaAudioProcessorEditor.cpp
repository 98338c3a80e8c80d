#include "ui/VelloriaAudioProcessorEditor.h"

#include "ui/InterfaceSettings.h"

#include <algorithm>
#include <vector>

namespace
{
    struct KnobSetting
    {
        juce::Slider& knob;
        double minimum, maximum, step, initialValue, doubleClickValue;
        const char* suffix;
    };

    // Where the children sit on the panel, for each interfaceScale; the large layout is not an
    // exact double of the compact one, so both are spelled out.
    struct Layout
    {
        int firstKnobX, knobPitch, knobsFromBottom, knobSize;
        int buttonX[4];
        int buttonsFromBottom, keySize;
        int waveX, waveY, waveWidth, waveHeight;
    };

    constexpr Layout compactLayout { 44, 72, 168, 64, { 44, 117, 189, 261 }, 215, 64, 44, 58, 424, 248 };
    constexpr Layout largeLayout { 89, 144, 336, 128, { 89, 233, 378, 522 }, 432, 128, 88, 116, 848, 496 };

    const juce::Colour untouched { 0x00ffffff };
    const juce::Colour hoverTint { 0x3296b4ff };

    // The look-and-feels of the open editors, oldest first (message thread only). The process-wide
    // default, which the stand-alone host's window and menus draw with, is always one of them
    // while any editor is open.
    std::vector<juce::LookAndFeel*>& openEditorLooks()
    {
        static std::vector<juce::LookAndFeel*> looks;
        return looks;
    }
}

VelloriaAudioProcessorEditor::VelloriaAudioProcessorEditor (VellotriaAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      background (interfaceTheme == 0 ? PreparedPictures::darkPanel : PreparedPictures::lightPanel, interfaceScale),
      waveThumbnail (processorToEdit),
      audioProcessor (processorToEdit)
{
    // Its own look on itself, so its knobs keep their pictures whichever editor closes first.
    setLookAndFeel (&myLookAndFeel);
    openEditorLooks().push_back (&myLookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&myLookAndFeel);

    // The theme's own panel, scaled at build time; only it is inflated. Sizing the editor runs
    // resized at once, before any child is configured.
    if (background.getImage().isValid())
        setSize (background.getWidth(), background.getHeight());

    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    attackAttachment = std::make_unique<Attachment> (audioProcessor.apvts, "ATTACK", attackSlider);
    decayAttachment = std::make_unique<Attachment> (audioProcessor.apvts, "DECAY", decaySlider);
    sustainAttachment = std::make_unique<Attachment> (audioProcessor.apvts, "SUSTAIN", sustainSlider);
    releaseAttachment = std::make_unique<Attachment> (audioProcessor.apvts, "RELEASE", releaseSlider);

    setResizable (false, false);

    // Configured after the attachments, so the table's range, value and double-click value win
    // over the parameters' own; the value change reaches each bound parameter asynchronously.
    const KnobSetting knobSettings[] {
        { pitchSlider,   -24.0, 24.0, 0.1,  0.0, 0.0, " pitch " },
        { gainSlider,    -18.0, 18.0, 0.1,  0.0, 0.0, " gain " },
        { attackSlider,    0.0,  1.0, 0.01, 0.0, 0.0, " attack" },
        { decaySlider,    0.01,  2.0, 0.01, 1.0, 1.0, " decay " },
        { sustainSlider,   0.0,  1.0, 0.01, 0.5, 0.5, " sustain " },
        { releaseSlider,   0.0,  8.0, 0.01, 0.5, 0.5, " release " },
    };

    for (const auto& setting : knobSettings)
    {
        auto& knob = setting.knob;
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setRange (setting.minimum, setting.maximum, setting.step);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setPopupDisplayEnabled (true, false, this, 2000);
        knob.setTextValueSuffix (setting.suffix);
        knob.setValue (setting.initialValue);
        knob.setDoubleClickReturnValue (true, setting.doubleClickValue);
        addAndMakeVisible (knob);
    }

    addAndMakeVisible (waveThumbnail);

    // Keys bound to nothing: they only toggle their own picture, at the size resized gives them. The
    // look-and-feel draws them from the size each paint needs.
    const auto& keyRaised = myLookAndFeel.getRaisedKey();
    const auto& keyPressed = myLookAndFeel.getPressedKey();

    for (auto* button : { &panelButton1, &panelButton2, &panelButton3, &panelButton4 })
    {
        addAndMakeVisible (*button);
        button->setImages (true, true, true,
                           keyRaised, 1.0f, untouched,
                           keyRaised, 1.0f, hoverTint,
                           keyPressed, 1.0f, untouched,
                           0.0f);
        button->setClickingTogglesState (true);
    }

    // The panel takes no typing (no text field, no key command): keys pressed after a click on it
    // stay the host's, or the app window's.
    setMouseClickGrabsKeyboardFocus (false);

    for (auto* child : getChildren())
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
    }

    audioProcessor.addChangeListener (this);
    animateOnceLoaded();
}

VelloriaAudioProcessorEditor::~VelloriaAudioProcessorEditor()
{
    audioProcessor.removeChangeListener (this);
    stopTimer();
    setLookAndFeel (nullptr);

    auto& looks = openEditorLooks();
    looks.erase (std::remove (looks.begin(), looks.end(), &myLookAndFeel), looks.end());

    // Hand the default to the newest editor still open; the framework's own look only when none is.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &myLookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (looks.empty() ? nullptr : looks.back());
}

void VelloriaAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    const auto panel = background.getImage().getBounds();
    background.draw (g, panel, panel);
}

void VelloriaAudioProcessorEditor::resized()
{
    // The panel is one picture of a fixed size, and the editor tells hosts it may not be resized,
    // yet a host may still shrink its window: the framework's own LV2 host sizes the window to the
    // frame it embeds it in, 1 x 1 until that frame has learnt the editor's size, and when the two
    // cross the plug-in wrappers shrink the editor to match and never ask the host for its size
    // again, which leaves an empty window. The size is put back later, outside the wrapper's
    // handling of the host's resize, so that it is the editor's own change, which the wrappers
    // pass on to the host.
    if (cutsThePanel())
        triggerAsyncUpdate();

    // Any other interfaceScale leaves every bound as it is.
    if (interfaceScale != 0 && interfaceScale != 1)
        return;

    const auto& layout = interfaceScale == 0 ? compactLayout : largeLayout;
    const auto height = getHeight();

    juce::Slider* const knobs[] { &pitchSlider, &gainSlider, &attackSlider,
                                  &decaySlider, &sustainSlider, &releaseSlider };
    juce::ImageButton* const buttons[] { &panelButton1, &panelButton2, &panelButton3, &panelButton4 };

    for (int i = 0; i < 6; ++i)
        knobs[i]->setBounds (layout.firstKnobX + layout.knobPitch * i, height - layout.knobsFromBottom,
                             layout.knobSize, layout.knobSize);

    for (int i = 0; i < 4; ++i)
        buttons[i]->setBounds (layout.buttonX[i], height - layout.buttonsFromBottom, layout.keySize, layout.keySize);

    waveThumbnail.setBounds (layout.waveX, layout.waveY, layout.waveWidth, layout.waveHeight);
}

bool VelloriaAudioProcessorEditor::cutsThePanel() const
{
    return getWidth() < background.getWidth() || getHeight() < background.getHeight();
}

void VelloriaAudioProcessorEditor::handleAsyncUpdate()
{
    if (cutsThePanel())
        setSize (background.getWidth(), background.getHeight());
}

void VelloriaAudioProcessorEditor::timerCallback()
{
    // Only the waveform view changes by itself; the knobs and keys repaint on their own changes.
    waveThumbnail.repaintChanges();
}

void VelloriaAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A new sample, or the name of a missing one: shown now, not at a timer tick.
    waveThumbnail.repaintChanges();
    animateOnceLoaded();
}

void VelloriaAudioProcessorEditor::animateOnceLoaded()
{
    // The play line is drawn over a loaded sample only, and a sample once loaded stays (a refused
    // file changes nothing), so the timer starts with the first sample and runs from then on.
    if (audioProcessor.waveForm.getNumSamples() > 0 && ! isTimerRunning())
        startTimer (30);
}
