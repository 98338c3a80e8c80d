// The framework's X11 declarations (its window system, its Xlib entry points) are part of its
// headers only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/x11/EmbeddedWindowKeyboardBlock.h"

#include <algorithm>
#include <vector>

namespace
{
    using SetInputFocus = juce::X11Symbols::XSetInputFocus;

    // The entry the table held before ours: the call every unblocked window still gets.
    SetInputFocus frameworkSetInputFocus = nullptr;

    std::vector<juce::Component*>& blockedComponents()
    {
        static std::vector<juce::Component*> components;
        return components;
    }

    bool isBlocked (::Window window)
    {
        const auto& components = blockedComponents();

        return std::any_of (components.begin(), components.end(), [window] (juce::Component* component)
        {
            const auto* peer = component->getPeer();
            return peer != nullptr && (::Window) peer->getNativeHandle() == window;
        });
    }

    void setInputFocusUnlessBlocked (::Display* display, ::Window window, int revertTo, ::Time time)
    {
        if (! isBlocked (window))
            frameworkSetInputFocus (display, window, revertTo, time);
    }
}

EmbeddedWindowKeyboardBlock::EmbeddedWindowKeyboardBlock (juce::Component& componentOnTheWindow)
    : juce::ComponentMovementWatcher (&componentOnTheWindow),
      component (componentOnTheWindow)
{
    // Put in place by the first block and given back by the last; checked at each, as the framework
    // makes its table afresh whenever it makes its window system again.
    auto& xlib = *juce::X11Symbols::getInstance();

    if (xlib.xSetInputFocus != setInputFocusUnlessBlocked)
    {
        frameworkSetInputFocus = xlib.xSetInputFocus;
        xlib.xSetInputFocus = setInputFocusUnlessBlocked;
    }

    blockedComponents().push_back (&component);
    componentPeerChanged();
}

EmbeddedWindowKeyboardBlock::~EmbeddedWindowKeyboardBlock()
{
    auto& components = blockedComponents();
    components.erase (std::remove (components.begin(), components.end(), &component), components.end());

    if (auto* xlib = juce::X11Symbols::getInstanceWithoutCreating();
        components.empty() && xlib != nullptr && xlib->xSetInputFocus == setInputFocusUnlessBlocked)
        xlib->xSetInputFocus = frameworkSetInputFocus;
}

void EmbeddedWindowKeyboardBlock::componentPeerChanged()
{
    auto* peer = component.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (peer == nullptr || windowSystem == nullptr)
        return;

    auto* display = windowSystem->getDisplay();
    const auto window = (::Window) peer->getNativeHandle();
    auto& xlib = *juce::X11Symbols::getInstance();

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    XWindowAttributes attributes {};

    if (xlib.xGetWindowAttributes (display, window, &attributes) != 0)
        xlib.xSelectInput (display, window, attributes.your_event_mask & ~(KeyPressMask | KeyReleaseMask));
}
