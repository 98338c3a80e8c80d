// The framework's X11 declarations (its window system, its Xlib entry points) are part of its
// headers only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostX11Settling.h"

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

void HostX11Settling::settle()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    const auto& xlib = *juce::X11Symbols::getInstance();

    // Each round's handling may ask the server for more (a window moved back), whose events the
    // next round takes; a round that finds nothing ends it.
    for (int round = 0; round < 100; ++round)
    {
        int queued = 0;

        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            xlib.xSync (display, False);
            queued = xlib.xEventsQueued (display, QueuedAlready);
        }

        // After the sync the events wait in Xlib's queue, where the event loop's poll does not see
        // them: its handler for the connection takes them from there.
        if (queued > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (xlib.xConnectionNumber (display));

        const auto dispatched = MessagePump::runPending();

        if (queued == 0 && ! dispatched)
            return;
    }
}
