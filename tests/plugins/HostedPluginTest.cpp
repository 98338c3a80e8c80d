#include "HostedPluginTest.h"

#include "PluginState.h"
#include "StderrAssertionWatch.h"

#include "support/MessagePump.h"
#include "ui/x11/X11QueuedEventDispatcher.h"

#include <cmath>

namespace
{
    StderrAssertionWatch& watch()
    {
        static StderrAssertionWatch stderrWatch;
        return stderrWatch;
    }

    // A desktop window of the host. The framework's event loop leaves the X events that its own
    // round trips have read into Xlib's queue waiting there until the server sends something more
    // (the editor works around the same in the plug-in). A DAW's constant traffic hides that; in
    // this quiet host its embedding of the plug-in's window could stop halfway, the plug-in's
    // window left in a 1 x 1 frame, so the host's window hands those events on as the editor does.
    class HostWindow : public juce::DocumentWindow
    {
    public:
        HostWindow() : juce::DocumentWindow ("Host", juce::Colours::black, 0, true) {}

    private:
        X11QueuedEventDispatcher queuedEvents { *this };
    };
}

void PluginHostTest::SetUp()
{
    watch().takeAssertions();
}

void PluginHostTest::TearDown()
{
    for (const auto& line : watch().takeAssertions())
        ADD_FAILURE() << "the plug-in printed: " << line;
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugins::makeInstance (PluginHost& host, PluginHost::Format format)
{
    juce::String error;
    auto instance = host.createInstance (format, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::AudioProcessorParameter* HostedPlugins::findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    juce::AudioProcessorParameter* found = nullptr;

    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
        {
            if (found != nullptr)
                return nullptr;

            found = parameter;
        }

    return found;
}

bool HostedPlugins::waitForParameters (juce::AudioPluginInstance& instance, const std::array<float, 4>& values)
{
    return MessagePump::runUntil ([&]
    {
        PluginHost::render (instance, -1, PluginHost::blockSize);

        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto* parameter = findParameter (instance, PluginState::parameters[i].name);

            if (parameter == nullptr
                || std::abs (parameter->getValue() - values[i] / PluginState::parameters[i].maximum) > 1.0e-4f)
                return false;
        }

        return true;
    }, waitMs);
}

std::unique_ptr<juce::DocumentWindow> HostedPlugins::openEditorWindow (juce::AudioPluginInstance& instance, juce::Point<int> position)
{
    auto* editor = instance.createEditorIfNeeded();

    if (editor == nullptr)
        return {};

    auto window = std::make_unique<HostWindow>();
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (editor, true);
    window->setTopLeftPosition (position);
    window->setVisible (true);
    return window;
}
