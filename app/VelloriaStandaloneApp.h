#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/QuitSignalHandler.h"
#include "app/SettingsKeeper.h"

#include <memory>

// The stand-alone app: the framework's stand-alone host (its window, options menu, Audio/MIDI
// dialog and settings file in ~/.config/Velloria.settings) run by an application object of ours,
// so that the app can do what the framework's own application object does not.
//
// Message thread only.
class VelloriaStandaloneApp : public juce::JUCEApplication
{
public:
    VelloriaStandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    void keepWhatTheUserChooses();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<SettingsKeeper> settingsKeeper;
    std::unique_ptr<QuitSignalHandler> quitSignalHandler;
};
