#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/SettingsWriter.h"

#include <atomic>
#include <mutex>
#include <optional>

// Keeps what the user of the stand-alone app chooses in its settings file as it happens, not only
// when the app quits: soon after each change the instrument reports (a sample installed, a knob
// turned, a state loaded) its state is stored as "filterState", a changed audio/MIDI set-up as
// "audioSetup", and every change of the settings (these, and the framework's own: the last state
// file, a reset) is written to the file. A start alone changes nothing, so writes nothing.
//
// The message thread only keeps the books and copies the settings' values: the state is got and the
// file written by a SettingsWriter. The settings' own save timer must be off (it would write on the
// message thread); what is still unsaved when the keeper goes is saved with the settings at quit.
//
// "Reset to default state" replaces the window's processor: the keeper lets go of the old one when
// the window's content (whose editor belongs to it) is deleted, before the processor is, and takes
// up the new one with the new content. A new editor sets its knobs' values into the parameters
// through messages it posts as it is made; those are no user's change, so a processor is watched
// from the message after them.
//
// Message thread only, except where a listener says otherwise. The window and the settings outlive it.
class SettingsKeeper : private juce::AudioProcessorListener,
                       private juce::ChangeListener,
                       private juce::ComponentListener,
                       private juce::Timer,
                       private juce::AsyncUpdater
{
public:
    SettingsKeeper (juce::StandaloneFilterWindow& window, juce::PropertiesFile& settings,
                    const juce::PropertiesFile::Options& options);
    ~SettingsKeeper() override;

private:
    // Any thread: the processor reports a change wherever it happens.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void stateChanged();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void componentChildrenChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    void watchProcessorSoon();
    void watchProcessor();
    void stopWatchingProcessor();
    void storeDeviceSetupIfChanged();
    void startTimerSoon();

    // The writer's thread.
    void stateCaptured (const juce::String& state, juce::uint32 tag);

    juce::StandaloneFilterWindow& window;
    juce::PropertiesFile& settings;

    juce::Component* content = nullptr;
    juce::AudioProcessor* processor = nullptr;

    // Goes up with every change of the processor's state (and when it is let go of): a state got
    // before a change is stale, and is dropped.
    std::atomic<juce::uint32> stateChanges { 0 };
    juce::uint32 stateChangesSeen = 0;
    bool stateToCapture = false;
    bool settingsToWrite = false;

    struct CapturedState
    {
        juce::String state;
        juce::uint32 tag;
    };

    std::mutex capturedLock;
    std::optional<CapturedState> captured;

    // Declared last: its thread has ended before anything it hands its results to goes.
    SettingsWriter writer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SettingsKeeper)
    JUCE_DECLARE_NON_COPYABLE (SettingsKeeper)
};
