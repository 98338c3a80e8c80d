#include "app/VelloriaStandaloneApp.h"

#include "app/StandaloneWindowScale.h"

VelloriaStandaloneApp::VelloriaStandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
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
}

void VelloriaStandaloneApp::shutdown()
{
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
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
