// The framework's X11 declarations (its window system, its Xlib entry points) are part of its
// headers only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/x11/X11QueuedEventDispatcher.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
    void dispatchQueuedEvents()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return;

        const auto& xlib = *juce::X11Symbols::getInstance();
        int queued = 0;

        // Only what is already in Xlib's queue: anything still on the socket wakes the event loop
        // itself, and looking there would cost a system call every frame.
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            queued = xlib.xEventsQueued (display, QueuedAlready);
        }

        // Posted rather than run here: handling the events inside the window's frame callback
        // could delete the window in the middle of it.
        if (queued > 0)
            juce::MessageManager::callAsync ([connection = xlib.xConnectionNumber (display)]
            {
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
            });
    }
}

X11QueuedEventDispatcher::X11QueuedEventDispatcher (juce::Component& componentOnTheWindow)
    : frames (&componentOnTheWindow, dispatchQueuedEvents)
{
}
