#include "app/VelloriaStandaloneApp.h"

#include "app/StandaloneWindowScale.h"

VelloriaStandaloneApp::VelloriaStandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    // Written off the message thread, by the settings keeper, rather than by the file's own timer.
    options.millisecondsBeforeSaving = -1;
    appProperties.setStorageParameters (options);
}

const juce::String VelloriaStandaloneApp::getApplicationName() { return juce::CharPointer_UTF8 (JucePlugin_Name); }
const juce::String VelloriaStandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }
bool VelloriaStandaloneApp::moreThanOneInstanceAllowed() { return true; }
void VelloriaStandaloneApp::anotherInstanceStarted (const juce::String&) {}

void VelloriaStandaloneApp::initialise (const juce::String&)
{
    // Before any window: the framework sizes a window by the global scale when it makes it.
    StandaloneWindowScale::apply();

    // The window takes the framework's default look at this moment; the editor installs its own later.
    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        appProperties.getUserSettings(), false);

    mainWindow->setVisible (true);
    keepWhatTheUserChooses();
}

// What the user chooses is in the settings file soon after, and a signal to end quits as the close
// button does, so a run ended at logout or killed keeps it.
void VelloriaStandaloneApp::keepWhatTheUserChooses()
{
    settingsKeeper = std::make_unique<SettingsKeeper> (*mainWindow, *appProperties.getUserSettings(),
                                                       appProperties.getStorageParameters());
    quitSignalHandler = std::make_unique<QuitSignalHandler>();
}

void VelloriaStandaloneApp::shutdown()
{
    // The keeper watches the window's processor and devices, so it goes first; what it left
    // unsaved is saved below with what the window and its holder store as they go.
    settingsKeeper = nullptr;
    mainWindow = nullptr;
    appProperties.saveIfNeeded();

    // The settings are written: from here a signal ends the process as it would have without us.
    quitSignalHandler = nullptr;
}

void VelloriaStandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // Dialogs still open are dismissed first; the request then comes again.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

// The framework's stand-alone entry point makes the application through this.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new VelloriaStandaloneApp(); }
