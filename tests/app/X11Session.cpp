/*
 * Finds, reads, captures and operates windows on the display that DISPLAY names. Queries go
 * through one Xlib connection: getChildren feeds the searches, and readProperty feeds the titles
 * and numbers. Pointer and keyboard input is left to xdotool, run as a process of its own. A
 * window may vanish between two calls, so a failed query gives an empty result instead of ending
 * the program; the error handler that allows this is shared by the whole process. The connection
 * must have opened before a method that uses Xlib is called.
 */
#include "X11Session.h"

#include "TestEnvironment.h"

#include <functional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    // Frees whatever Xlib returned when the scope ends.
    struct XFreeOnExit
    {
        void* data;
        // Null is an ordinary case: XQueryTree gives no list for a window without children.
        ~XFreeOnExit() { if (data != nullptr) XFree (data); }
    };

    XErrorHandler previousErrorHandler = nullptr;

    // The app's windows come and go while the tests look at them (a closing run, a transient
    // window): a window that vanished between listing it and reading it is no failure, and
    // Xlib's default handler would end the test program for it. The call then returns its
    // failure status, which the callers check.
    int ignoreVanishedWindows (Display* display, XErrorEvent* error)
    {
        if (error->error_code == BadWindow || error->error_code == BadDrawable)
            return 0;

        // Other errors, such as BadMatch, still reach the handler that was installed before the
        // first session.
        return previousErrorHandler != nullptr ? previousErrorHandler (display, error) : 0;
    }

    // Gives the distance a colour channel must be shifted down: 0xff0000 gives 16, 0xff00 gives 8.
    // An empty mask gives 0; without that check the loop would not end.
    int countTrailingZeros (unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) { mask >>= 1; ++shift; }
        return shift;
    }
}

X11Session::X11Session()
    : display (XOpenDisplay (nullptr))
{
    // From the second session on, Xlib returns our own handler as the previous one. Storing it
    // would make the handler call itself without end on the first error it passes on.
    if (const auto previous = XSetErrorHandler (ignoreVanishedWindows); previous != ignoreVanishedWindows)
        previousErrorHandler = previous;
}

X11Session::~X11Session()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

juce::String X11Session::getTitle (XWindowId window)
{
    // The framework stores the title as UTF8_STRING, which XFetchName does not read.
    for (const auto* property : { "_NET_WM_NAME", "WM_NAME" })
    {
        // Xlib counts this limit in 32-bit units, so up to 4096 bytes of title are read.
        const auto text = readProperty (window, property, 1024);

        if (text.format == 8)
            return juce::String::fromUTF8 (static_cast<const char*> (text.data.getData()), (int) text.data.getSize());
    }

    return {};
}

long X11Session::readLongProperty (XWindowId window, const char* property)
{
    // Xlib hands 32-bit items over as longs.
    const auto value = readProperty (window, property, 1);

    // -1 stands for a property that is absent, empty or not made of 32-bit items, so callers
    // compare with -1 before using the number.
    if (value.format != 32 || value.data.getSize() != sizeof (long))
        return -1;

    long result = 0;
    value.data.copyTo (&result, 0, sizeof (long));
    return result;
}

X11Session::Property X11Session::readProperty (XWindowId window, const char* property, long maxItems)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    // A missing property is still a Success, only with null data, hence the second test.
    if (XGetWindowProperty (display, window, XInternAtom (display, property, False), 0, maxItems, False,
                            AnyPropertyType, &type, &format, &count, &remaining, &data) != Success
        || data == nullptr)
        return {};

    const XFreeOnExit freeData { data };
    // The size in memory, not on the wire: where long has 8 bytes, one item of format 32 takes 8
    // bytes, which is the size readLongProperty expects. The block copies the data before Xlib's
    // buffer is freed.
    const auto itemSize = format == 8 ? sizeof (char) : format == 16 ? sizeof (short) : sizeof (long);
    return { juce::MemoryBlock (data, count * itemSize), format };
}

juce::Array<XWindowId> X11Session::getChildren (XWindowId window)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    juce::Array<XWindowId> result;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return result;

    const XFreeOnExit freeChildren { children };

    for (unsigned int i = 0; i < count; ++i)
        result.add (children[i]);

    return result;
}

XWindowId X11Session::findWindowByTitle (const juce::String& title)
{
    // Two levels are enough: a window is the root's child, or the child of a window manager's
    // frame. XQueryTree lists siblings from bottom to top, so of several matches under the root
    // the lowest is returned.
    for (const auto child : getChildren (DefaultRootWindow (display)))
    {
        if (getTitle (child) == title && isMapped (child))
            return child;

        for (const auto grandchild : getChildren (child))
            if (getTitle (grandchild) == title && isMapped (grandchild))
                return grandchild;
    }

    return None;
}

XWindowId X11Session::findDescendantOfSize (XWindowId ancestor, int width, int height)
{
    XWindowId found = None;

    // The children come first, so the deepest match wins: a 400x300 window filled by a 400x300
    // child gives the child. The loop goes on after a match, so among siblings the topmost one
    // wins.
    for (const auto child : getChildren (ancestor))
        if (const auto deeper = findDescendantOfSize (child, width, height); deeper != None)
            found = deeper;

    if (found == None && isMapped (ancestor))
    {
        const auto bounds = getScreenBounds (ancestor);

        if (bounds.getWidth() == width && bounds.getHeight() == height)
            found = ancestor;
    }

    return found;
}

XWindowId X11Session::getParent (XWindowId window)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return None;

    const XFreeOnExit freeChildren { children };
    // The root is reported as None, like a failed query, so a walk upwards ends at the top-level
    // window or its frame.
    return parent == root ? None : parent;
}

juce::String X11Session::describeTree (XWindowId ancestor)
{
    juce::String text;

    // A std::function, because the lambda has to call itself by name. Each level indents by two
    // spaces.
    const std::function<void (XWindowId, int)> describe = [&] (XWindowId window, int depth)
    {
        const auto bounds = getScreenBounds (window);
        text << juce::String::repeatedString ("  ", depth) << "0x" << juce::String::toHexString ((juce::int64) window)
             << " " << bounds.toString() << (isMapped (window) ? " shown" : " not shown");

        if (const auto title = getTitle (window); title.isNotEmpty())
            text << " \"" << title << "\"";

        for (const auto* property : { "XdndAware", "XdndProxy", "WM_STATE", "_XEMBED_INFO", "_NET_WM_PID" })
            if (const auto value = readLongProperty (window, property); value != -1)
                text << " " << property << "=0x" << juce::String::toHexString ((juce::int64) value);

        text << "\n";

        for (const auto child : getChildren (window))
            describe (child, depth + 1);
    };

    describe (ancestor, 0);
    return text;
}

bool X11Session::hasSelectionOwner (const char* selection)
{
    return XGetSelectionOwner (display, XInternAtom (display, selection, False)) != None;
}

void X11Session::setWindowProperty (XWindowId window, const char* property, XWindowId value)
{
    // Xlib reads a 32-bit item from a long, which is what Window is, so the id is converted before
    // its address is passed.
    const auto item = (Window) value;
    XChangeProperty (display, window, XInternAtom (display, property, False), XA_WINDOW, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&item), 1);
    // Waits until the server has carried the change out, so other clients see it as soon as this
    // returns.
    XSync (display, False);
}

void X11Session::resizeWindow (XWindowId window, int width, int height)
{
    XResizeWindow (display, window, (unsigned int) width, (unsigned int) height);
    XSync (display, False);
}

XWindowId X11Session::getRootWindow() const
{
    return DefaultRootWindow (display);
}

bool X11Session::isMapped (XWindowId window)
{
    XWindowAttributes attributes {};
    // IsViewable asks more than being mapped: a mapped window inside an unmapped parent does not
    // count.
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

XWindowId X11Session::waitForTopLevelWindow (pid_t pid, const juce::String& title, int timeoutMs, int pollMs)
{
    XWindowId found = None;

    // Without a window manager the app's windows are the root's own children; with one, the
    // children of its frames.
    const auto isTheWindow = [&] (XWindowId window)
    {
        return readLongProperty (window, "_NET_WM_PID") == (long) pid && getTitle (window) == title && isMapped (window);
    };

    TestEnvironment::waitFor ([&]
    {
        for (const auto child : getChildren (DefaultRootWindow (display)))
        {
            if (isTheWindow (child))
                found = child;

            // Both loops run to the end, so a later match, higher in the stacking order, replaces
            // an earlier one.
            for (const auto grandchild : getChildren (child))
                if (isTheWindow (grandchild))
                    found = grandchild;
        }

        return found != None;
    }, timeoutMs, pollMs);

    // Still None when the time ran out.
    return found;
}

juce::Rectangle<int> X11Session::getScreenBounds (XWindowId window)
{
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    int x = 0, y = 0;
    Window child = None;
    // The attributes give a position relative to the parent, which under a window manager is the
    // frame. Translating the window's own origin gives the place on the screen: at (5, 20) in a
    // borderless frame at (100, 50), it is (105, 70).
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

juce::Image X11Session::capture (XWindowId window)
{
    XWindowAttributes attributes {};

    // XGetImage answers a window that is not viewable with BadMatch, which our error handler does
    // not swallow, so such a window is turned away here.
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    return captureArea (window, { attributes.width, attributes.height });
}

juce::Image X11Session::captureScreen (juce::Rectangle<int> area)
{
    return captureArea (DefaultRootWindow (display), area);
}

juce::Image X11Session::captureArea (XWindowId window, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return {};

    // The area is relative to the window and must lie within it, and its part of the window within
    // the screen; otherwise this too is a BadMatch.
    auto* xImage = XGetImage (display, window, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                              (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (xImage == nullptr)
        return {};

    // The masks tell where the server keeps each channel. With red at 0xff0000, green at 0xff00
    // and blue at 0xff, the pixel 0x336699 splits into 0x33, 0x66 and 0x99. The casts below expect
    // channels of 8 bits.
    const auto redShift = countTrailingZeros (xImage->red_mask);
    const auto greenShift = countTrailingZeros (xImage->green_mask);
    const auto blueShift = countTrailingZeros (xImage->blue_mask);

    // Not cleared, as the loops write every pixel.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto value = XGetPixel (xImage, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((value & xImage->red_mask) >> redShift),
                                                           (juce::uint8) ((value & xImage->green_mask) >> greenShift),
                                                           (juce::uint8) ((value & xImage->blue_mask) >> blueShift)));
            }
        }
    }

    // Frees the pixel data along with the structure, which XFree alone would not.
    XDestroyImage (xImage);
    return image;
}

bool X11Session::clickAt (juce::Point<int> screenPosition)
{
    return movePointerTo (screenPosition) && runXdotool ({ "click", "1" });
}

bool X11Session::movePointerTo (juce::Point<int> screenPosition)
{
    // "mousemove --sync" waits for the pointer to move, so it would wait for ever when the pointer
    // already stands there (a second run of the app clicks its close button on the same spot): a
    // step beside it first.
    return runXdotool ({ "mousemove", juce::String (screenPosition.x + 1), juce::String (screenPosition.y + 1),
                         "mousemove", "--sync", juce::String (screenPosition.x), juce::String (screenPosition.y) });
}

bool X11Session::dragFrom (juce::Point<int> from, juce::Point<int> to)
{
    // Gives the target a movement on the way, not just a jump to the end. Each synchronised step
    // has to move the pointer, so the two points must be at least two pixels apart on one axis:
    // from (10, 10) to (11, 10), halfway is (10, 10), where the pointer already stands.
    const auto halfway = (from + to) / 2;
    return movePointerTo (from)
        && runXdotool ({ "mousedown", "1",
                         "mousemove", "--sync", juce::String (halfway.x), juce::String (halfway.y),
                         "mousemove", "--sync", juce::String (to.x), juce::String (to.y),
                         "mouseup", "1" });
}

XWindowId X11Session::getInputFocus()
{
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    // PointerRoot is a focus mode and not a window, so it is reported as no focus.
    return focus == PointerRoot ? None : focus;
}

bool X11Session::isInside (XWindowId window, XWindowId ancestor)
{
    // A window counts as inside itself. getParent stops below the root, so the root is not found
    // as an ancestor of other windows.
    for (auto w = window; w != None; w = getParent (w))
        if (w == ancestor)
            return true;

    return false;
}

// Must be called before the action whose requests are to be counted, as the server sends the
// events only to clients that have selected them.
void X11Session::watchActivationRequests()
{
    // Clients send them to the root for the window manager (which redirects the root's structure);
    // anyone listening to the root's structure receives them too.
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, False);
    activationRequests.clear();
}

int X11Session::countActivationRequests (XWindowId window)
{
    const auto activeWindow = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);

    // Takes only what has arrived and does not block; a request that may still come has to be
    // polled for.
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);

        // Counted for every window, not just the one asked about: an event taken off the queue is
        // gone, and a later question about another window would miss it.
        if (event.type == ClientMessage && event.xclient.message_type == activeWindow)
            ++activationRequests[event.xclient.window];
    }

    return activationRequests[window];
}

bool X11Session::pressKeys (const juce::StringArray& keys)
{
    // The entries are xdotool key names, combinations such as "ctrl+s" included, pressed one after
    // another.
    juce::StringArray arguments { "key", "--delay", "20" };
    arguments.addArray (keys);
    return runXdotool (arguments);
}

bool X11Session::typeText (const juce::String& text)
{
    // The time counts against runXdotool's limit: at 5 ms a key, about 2000 characters use up the
    // ten seconds.
    return runXdotool ({ "type", "--delay", "5", text });
}

bool X11Session::runXdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess xdotool;
    // True only if xdotool started, ended within ten seconds and exited with 0. The arguments go
    // over as a list without a shell, so a text with spaces or quotes stays one argument.
    return xdotool.start (command) && xdotool.waitForProcessToFinish (10000) && xdotool.getExitCode() == 0;
}
