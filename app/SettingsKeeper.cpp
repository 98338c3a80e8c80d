#include "app/SettingsKeeper.h"

namespace
{
    // Changes that come in bursts (a knob dragged, a long file's waveform filling in) are taken
    // together, and still land on disk about a second after the first.
    constexpr int delayAfterAChangeMs = 500;
}

SettingsKeeper::SettingsKeeper (juce::StandaloneFilterWindow& w, juce::PropertiesFile& s,
                                const juce::PropertiesFile::Options& options)
    : window (w), settings (s),
      writer (s, options, [this] (const juce::String& state, juce::uint32 tag) { stateCaptured (state, tag); })
{
    settings.addChangeListener (this);
    window.getDeviceManager().addChangeListener (this);
    window.addComponentListener (this);
    watchProcessorSoon();
}

SettingsKeeper::~SettingsKeeper()
{
    stopWatchingProcessor();
    window.removeComponentListener (this);
    window.getDeviceManager().removeChangeListener (this);
    settings.removeChangeListener (this);
    cancelPendingUpdate();
}

void SettingsKeeper::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    stateChanged();
}

void SettingsKeeper::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    stateChanged();
}

void SettingsKeeper::stateChanged()
{
    ++stateChanges;
    triggerAsyncUpdate();
}

void SettingsKeeper::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &settings)
    {
        settingsToWrite = true;
        startTimerSoon();
    }
    else if (source == &window.getDeviceManager())
    {
        storeDeviceSetupIfChanged();
    }
    else
    {
        // The processor's own messages: a restored state's sample installed, or named and missing,
        // which it reports to no host.
        stateChanged();
    }
}

void SettingsKeeper::componentChildrenChanged (juce::Component& component)
{
    if (&component == &window && window.getContentComponent() != content)
        watchProcessorSoon();
}

void SettingsKeeper::componentBeingDeleted (juce::Component& component)
{
    if (&component == content)
        stopWatchingProcessor();
}

void SettingsKeeper::watchProcessorSoon()
{
    juce::MessageManager::callAsync ([keeper = juce::WeakReference<SettingsKeeper> (this)]
    {
        if (keeper != nullptr)
            keeper->watchProcessor();
    });
}

void SettingsKeeper::watchProcessor()
{
    if (window.getContentComponent() == content)
        return;

    stopWatchingProcessor();
    content = window.getContentComponent();
    processor = window.getAudioProcessor();

    if (content == nullptr || processor == nullptr)
    {
        content = nullptr;
        processor = nullptr;
        return;
    }

    content->addComponentListener (this);
    processor->addListener (this);

    if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (processor))
        broadcaster->addChangeListener (this);
}

void SettingsKeeper::stopWatchingProcessor()
{
    if (processor == nullptr)
        return;

    content->removeComponentListener (this);
    processor->removeListener (this);

    if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (processor))
        broadcaster->removeChangeListener (this);

    // Reset is about to delete it: a capture under way ends first (the processor's encoder, which it
    // may wait for, is waited for by that deletion anyway), and whatever it got is no one's state.
    writer.forgetProcessor (*processor);
    stateChangesSeen = ++stateChanges;
    stateToCapture = false;

    content = nullptr;
    processor = nullptr;
}

void SettingsKeeper::storeDeviceSetupIfChanged()
{
    // The device manager also reports the set-up it opened at the start, which is the stored one,
    // or none while the user has chosen none.
    const auto current = window.getDeviceManager().createStateXml();
    const auto stored = settings.getXmlValue ("audioSetup");
    const auto same = current == nullptr ? stored == nullptr
                                         : stored != nullptr && current->isEquivalentTo (stored.get(), false);

    if (! same)
        window.pluginHolder->saveAudioDeviceState();
}

void SettingsKeeper::startTimerSoon()
{
    if (! isTimerRunning())
        startTimer (delayAfterAChangeMs);
}

void SettingsKeeper::timerCallback()
{
    stopTimer();

    if (stateToCapture && processor != nullptr)
        writer.captureState (*processor, stateChanges);

    stateToCapture = false;

    if (settingsToWrite)
    {
        settingsToWrite = false;
        juce::StringPairArray values;

        {
            // Taken and marked saved in one step: a change after it marks them unsaved again.
            const juce::ScopedLock lock (settings.getLock());
            values = settings.getAllProperties();
            settings.setNeedsToBeSaved (false);
        }

        writer.write (values);
    }
}

void SettingsKeeper::stateCaptured (const juce::String& state, juce::uint32 tag)
{
    {
        const std::lock_guard<std::mutex> held (capturedLock);
        captured = CapturedState { state, tag };
    }

    triggerAsyncUpdate();
}

void SettingsKeeper::handleAsyncUpdate()
{
    std::optional<CapturedState> state;

    {
        const std::lock_guard<std::mutex> held (capturedLock);
        std::swap (state, captured);
    }

    // A state got before the latest change would undo it: the capture that change brings is stored.
    if (state.has_value() && state->tag == stateChanges && processor != nullptr)
        settings.setValue ("filterState", state->state);

    if (const auto changes = stateChanges.load(); changes != stateChangesSeen)
    {
        stateChangesSeen = changes;

        if (processor != nullptr)
        {
            stateToCapture = true;
            startTimerSoon();
        }
    }
}
