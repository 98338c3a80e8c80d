#include "ui/x11/X11QueuedEventDispatcher.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
    // A file manager's side of the start of a drag, on a connection of its own.
    class DragSourceConnection
    {
    public:
        DragSourceConnection()
            : display (XOpenDisplay (nullptr)),
              source (display != nullptr ? XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0) : None)
        {
        }

        ~DragSourceConnection()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        bool isOpen() const { return display != nullptr; }

        // XdndEnter and XdndPosition, on the server's side of the target's connection once this returns.
        void enterAndMove (Window target)
        {
            send (target, "XdndEnter", 3L << 24, (long) XInternAtom (display, "text/uri-list", False));
            send (target, "XdndPosition", 0, (10L << 16) | 10L);
            XSync (display, False);
        }

        bool statusArrived()
        {
            XEvent event;

            while (XCheckTypedWindowEvent (display, source, ClientMessage, &event))
                if (event.xclient.message_type == XInternAtom (display, "XdndStatus", False))
                    return true;

            return false;
        }

    private:
        Display* display;
        Window source;

        void send (Window target, const char* type, long l1, long l2)
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = target;
            event.xclient.message_type = XInternAtom (display, type, False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) source;
            event.xclient.data.l[1] = l1;
            event.xclient.data.l[2] = l2;
            event.xclient.data.l[4] = (long) XInternAtom (display, "XdndActionCopy", False);
            XSendEvent (display, target, False, NoEventMask, &event);
        }
    };
}

// The exact sequence that lost drops: a drag's messages reach the window's connection, then one of
// the framework's round trips outside its event handler (here the minimised check its focus
// polling makes) reads them into Xlib's queue along with its reply. Nothing else arrives after
// them, so the event loop's wait on the socket never ends; the target must still answer.
TEST (X11QueuedEventDispatcher, AnswersADragWhoseMessagesARoundTripReadAhead)
{
    DragSourceConnection dragSource;
    ASSERT_TRUE (dragSource.isOpen()) << "no X display";

    juce::Component window;
    X11QueuedEventDispatcher dispatcher (window);
    window.setSize (100, 100);
    window.addToDesktop (0);
    window.setVisible (true);

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    dragSource.enterAndMove ((Window) peer->getNativeHandle());
    ASSERT_FALSE (peer->isMinimised());

    EXPECT_TRUE (MessagePump::runUntil ([&] { return dragSource.statusArrived(); }, 5000))
        << "the drag's messages stayed in Xlib's queue";

    window.removeFromDesktop();
}
