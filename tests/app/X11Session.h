#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

#include <sys/types.h>

// Xlib stays out of this header: its macros (None, Bool, Status) break GoogleTest's headers.
struct _XDisplay;
using XWindowId = unsigned long;

// A client connection to the test's X server for looking at the app from outside: finding its
// windows, reading their pixels and pressing the real pointer on them.
class X11Session
{
public:
    X11Session();
    ~X11Session();

    X11Session (const X11Session&) = delete;
    X11Session& operator= (const X11Session&) = delete;

    bool isOpen() const noexcept { return display != nullptr; }
    _XDisplay* getDisplay() const noexcept { return display; }

    // The mapped top-level (client) window of the given process with this exact title, or 0 once
    // the time runs out; looked for every pollMs.
    XWindowId waitForTopLevelWindow (pid_t pid, const juce::String& title, int timeoutMs, int pollMs = 50);

    bool isMapped (XWindowId window);

    // A shown window anywhere in the tree (a window manager puts clients inside frames) whose title
    // is exactly this; 0 when there is none.
    XWindowId findWindowByTitle (const juce::String& title);

    // The deepest shown window under ancestor (itself included) of this size; 0 when there is none.
    XWindowId findDescendantOfSize (XWindowId ancestor, int width, int height);

    XWindowId getRootWindow() const;

    // The window's parent; 0 for the root or a window that is gone.
    XWindowId getParent (XWindowId window);

    // The windows under ancestor (itself included) a line each, indented by depth: id, screen
    // bounds, whether shown, title, and the XDND, XEmbed and window-manager properties an embedded
    // window and a drop depend on. For failure messages.
    juce::String describeTree (XWindowId ancestor);

    // Whether a client holds the selection (a manager's, such as _XSETTINGS_S0 of the XSETTINGS
    // daemon).
    bool hasSelectionOwner (const char* selection);

    // Sets a property holding one window, as XdndProxy does.
    void setWindowProperty (XWindowId window, const char* property, XWindowId value);

    // Resizes another client's window, as a host resizes the plug-in window it embeds.
    void resizeWindow (XWindowId window, int width, int height);

    // A property holding one 32-bit value (a process id, a protocol version), or -1 when the
    // window has no such property.
    long readLongProperty (XWindowId window, const char* property);

    // The window's area in root (screen) coordinates; empty when the window is gone.
    juce::Rectangle<int> getScreenBounds (XWindowId window);

    // The window's pixels as they are on the screen now.
    juce::Image capture (XWindowId window);

    // The screen's pixels in an area (root coordinates), whichever windows draw there: embedded
    // windows of another depth, which a window's own capture leaves undefined, included.
    juce::Image captureScreen (juce::Rectangle<int> area);

    // Moves the pointer to a screen position and clicks the left button there (xdotool, which
    // synthesises the events through the XTEST extension as a real pointer would).
    bool clickAt (juce::Point<int> screenPosition);

    // Moves the pointer there without a click.
    bool movePointerTo (juce::Point<int> screenPosition);

    // Presses the left button at one screen position, moves the pointer to another in two steps and
    // lets go there.
    bool dragFrom (juce::Point<int> from, juce::Point<int> to);

    // The window that has the X input focus (what XGetInputFocus reports); 0 when none has.
    XWindowId getInputFocus();

    // Whether the window is the ancestor or lies inside it.
    bool isInside (XWindowId window, XWindowId ancestor);

    // Requests that a window be made the active one (_NET_ACTIVE_WINDOW messages to the root, which
    // the framework's windows send at every mouse press) since watchActivationRequests was called.
    void watchActivationRequests();
    int countActivationRequests (XWindowId window);

    // Presses keys (xdotool's names: "Down", "Return") or types text, as a keyboard would, into
    // whatever takes the keyboard.
    bool pressKeys (const juce::StringArray& keys);
    bool typeText (const juce::String& text);

private:
    _XDisplay* display = nullptr;
    std::map<XWindowId, int> activationRequests;

    // A window property's items as Xlib returns them; format 0 when the window has none.
    struct Property
    {
        juce::MemoryBlock data;
        int format = 0;
    };

    Property readProperty (XWindowId window, const char* property, long maxItems);
    static bool runXdotool (const juce::StringArray& arguments);
    juce::Image captureArea (XWindowId window, juce::Rectangle<int> area);
    juce::String getTitle (XWindowId window);
    juce::Array<XWindowId> getChildren (XWindowId window);
};
