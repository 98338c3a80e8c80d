#include "HostEditorWindow.h"

#include "support/MessagePump.h"
#include "ui/x11/X11QueuedEventDispatcher.h"

namespace
{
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

std::unique_ptr<juce::DocumentWindow> openEditorWindow (juce::AudioPluginInstance& instance, juce::Point<int> position,
                                                        float hostScale)
{
    auto* editor = instance.createEditorIfNeeded();

    if (editor == nullptr)
        return {};

    if (hostScale != 1.0f)
        editor->setScaleFactor (hostScale);

    auto window = std::make_unique<HostWindow>();
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (editor, true);
    window->setTopLeftPosition (position);
    window->setVisible (true);
    return window;
}

juce::Image captureWindow (X11Session& x11, const juce::DocumentWindow& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return {};

    return x11.captureScreen (x11.getScreenBounds ((XWindowId) peer->getNativeHandle()));
}

XWindowId editorWindowIn (X11Session& x11, const juce::DocumentWindow& window, juce::Point<int> size)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? x11.findDescendantOfSize ((XWindowId) peer->getNativeHandle(), size.x, size.y) : 0;
}

XWindowId waitForEmbeddedEditorWindow (X11Session& x11, const juce::DocumentWindow& window, juce::Point<int> size, int timeoutMs)
{
    XWindowId editorWindow = 0;
    const auto embedded = MessagePump::runUntil ([&]
    {
        editorWindow = editorWindowIn (x11, window, size);
        return editorWindow != 0 && x11.readLongProperty (editorWindow, "XdndProxy") == (long) editorWindow;
    }, timeoutMs);

    return embedded ? editorWindow : 0;
}

juce::String describeScreen (X11Session& x11, const juce::DocumentWindow& window)
{
    auto* peer = window.getPeer();
    return "the host window: " + (peer != nullptr ? "0x" + juce::String::toHexString ((juce::int64) peer->getNativeHandle()) : juce::String ("none"))
         + "\n" + x11.describeTree (x11.getRootWindow());
}
