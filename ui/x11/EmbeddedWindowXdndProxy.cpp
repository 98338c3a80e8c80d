// The framework's X11 declarations (its window system, its Xlib entry points) are part of its
// headers only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/x11/EmbeddedWindowXdndProxy.h"

#include <X11/Xproto.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace
{
    using WireToEvent = Bool (*) (Display*, XEvent*, xEvent*);
    using EventToWire = Status (*) (Display*, XEvent*, xEvent*);
    using SetWireToEvent = WireToEvent (*) (Display*, int, WireToEvent);
    using SetEventToWire = EventToWire (*) (Display*, int, EventToWire);

    // The XDND messages, and the events that tell of a window moved, hidden, shown, reparented or
    // destroyed.
    constexpr int hookedEvents[] { ClientMessage, DestroyNotify, UnmapNotify, MapNotify, ReparentNotify, ConfigureNotify, GravityNotify };

    // One embedded window of ours as the hooks see it.
    struct RedirectedWindow
    {
        ::Window window = 0;
        bool proxying = false;            // its XDND messages are redirected
        std::vector<::Window> ancestors;  // up to the host's top-level while proxying
        std::vector<::Window> watched;    // the window and all its ancestors below the root
        juce::Rectangle<int> dropArea;    // in the window's pixels
        bool pointerInDropArea = false;
        ::Window namedBySource = 0;       // the window the current drag's messages name
    };

    const juce::X11Symbols& xlib() { return *juce::X11Symbols::getInstance(); }

    ::Display* frameworkDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }

    // Xlib's hooks into its conversion of one connection's events, which libX11 exports but the
    // framework's table of Xlib entry points leaves out. The window list is written on the message
    // thread and read by the hooks, which run inside Xlib with the framework's connection locked:
    // nothing here uses that connection while holding the list's lock.
    class XlibHooks
    {
    public:
        static XlibHooks& get()
        {
            static XlibHooks hooks;
            return hooks;
        }

        // Message thread.
        void setWindow (::Display* windowsDisplay, const RedirectedWindow& redirected)
        {
            {
                const std::scoped_lock guard (lock);
                const auto existing = find (redirected.window);

                if (existing != windows.end())
                {
                    const auto inside = existing->pointerInDropArea;
                    const auto named = existing->namedBySource;
                    *existing = redirected;
                    existing->pointerInDropArea = inside;
                    existing->namedBySource = named;
                    return;
                }

                windows.push_back (redirected);
            }

            if (! installed)
                install (windowsDisplay);
        }

        // Message thread.
        void removeWindow (::Window window)
        {
            bool empty = false;

            {
                const std::scoped_lock guard (lock);
                const auto existing = find (window);

                if (existing != windows.end())
                    windows.erase (existing);

                empty = windows.empty();
            }

            if (empty && installed)
                uninstall();
        }

        // Called when a window we watch changed; runs on the message thread later.
        std::function<void()> onWindowsChanged;

    private:
        std::mutex lock;
        std::vector<RedirectedWindow> windows;

        bool installed = false;
        ::Display* display = nullptr;
        ::Display* queries = nullptr;
        juce::DynamicLibrary library;
        SetWireToEvent setWireToEvent = nullptr;
        SetEventToWire setEventToWire = nullptr;
        WireToEvent previousWireToEvent[LASTEvent] {};
        EventToWire previousClientMessageToWire = nullptr;
        Atom xdndEnter = None, xdndPosition = None, xdndLeave = None, xdndDrop = None, xdndStatus = None, xdndFinished = None;
        std::atomic<bool> changePosted { false };

        std::vector<RedirectedWindow>::iterator find (::Window window)
        {
            return std::find_if (windows.begin(), windows.end(), [window] (const auto& w) { return w.window == window; });
        }

        void install (::Display* newDisplay)
        {
            // The framework's own copy of libX11, already loaded; opening it again only counts a user.
            if (! library.open ("libX11.so.6"))
                return;

            setWireToEvent = reinterpret_cast<SetWireToEvent> (library.getFunction ("XESetWireToEvent"));
            setEventToWire = reinterpret_cast<SetEventToWire> (library.getFunction ("XESetEventToWire"));
            auto defaultEventToWire = reinterpret_cast<EventToWire> (library.getFunction ("_XEventToWire"));

            if (setWireToEvent == nullptr || setEventToWire == nullptr || defaultEventToWire == nullptr)
                return;

            display = newDisplay;
            queries = xlib().xOpenDisplay (nullptr);
            const auto atom = [this] (const char* name) { return xlib().xInternAtom (display, name, False); };
            xdndEnter = atom ("XdndEnter");
            xdndPosition = atom ("XdndPosition");
            xdndLeave = atom ("XdndLeave");
            xdndDrop = atom ("XdndDrop");
            xdndStatus = atom ("XdndStatus");
            xdndFinished = atom ("XdndFinished");

            for (const auto type : hookedEvents)
                previousWireToEvent[type] = setWireToEvent (display, type, convertIncoming);

            // Xlib leaves this slot empty until a program fills it, and then uses its default.
            previousClientMessageToWire = setEventToWire (display, ClientMessage, convertOutgoing);

            if (previousClientMessageToWire == nullptr)
                previousClientMessageToWire = defaultEventToWire;

            installed = true;
        }

        void uninstall()
        {
            // A hook someone set after ours calls ours in turn: then ours stays, passing events on.
            bool allOurs = true;

            if (const auto replaced = setEventToWire (display, ClientMessage, previousClientMessageToWire); replaced != convertOutgoing)
            {
                setEventToWire (display, ClientMessage, replaced);
                allOurs = false;
            }

            for (const auto type : hookedEvents)
            {
                const auto replaced = setWireToEvent (display, type, previousWireToEvent[type]);

                if (replaced != convertIncoming)
                {
                    setWireToEvent (display, type, replaced);
                    allOurs = false;
                }
            }

            if (! allOurs)
                return;

            installed = false;
            library.close();

            if (queries != nullptr)
                xlib().xCloseDisplay (queries);

            queries = nullptr;
        }

        static Bool convertIncoming (::Display* d, XEvent* event, xEvent* wire)
        {
            auto& hooks = get();
            const auto type = wire->u.u.type & 0x7f;
            const auto result = hooks.previousWireToEvent[type] (d, event, wire);

            if (result != False)
            {
                if (type == ClientMessage)
                    hooks.redirect (event->xclient);
                else
                    hooks.noteStructureChange (event->xany.window, event->xdestroywindow.window);
            }

            return result;
        }

        static Status convertOutgoing (::Display* d, XEvent* event, xEvent* wire)
        {
            auto& hooks = get();
            const auto result = hooks.previousClientMessageToWire (d, event, wire);

            const auto type = event->xclient.message_type;

            if (result != 0 && (type == hooks.xdndStatus || type == hooks.xdndFinished))
            {
                const std::scoped_lock guard (hooks.lock);
                const auto window = hooks.find ((::Window) event->xclient.data.l[0]);

                if (window != hooks.windows.end() && window->proxying)
                {
                    // Answers name the window the source's messages named, or the source drops them.
                    if (window->namedBySource != 0)
                        wire->u.clientMessage.u.l.longs0 = (INT32) window->namedBySource;

                    // The framework accepts every position; outside the view the answer is no. No
                    // flag stays set: Qt 5 sources take any flag for a yes (and drop there), and
                    // with no rectangle given they go on sending positions all the same.
                    if (type == hooks.xdndStatus && ! window->pointerInDropArea)
                        wire->u.clientMessage.u.l.longs1 = 0;
                }
            }

            return result;
        }

        void redirect (XClientMessageEvent& message)
        {
            const auto type = message.message_type;

            if (type != xdndEnter && type != xdndPosition && type != xdndLeave && type != xdndDrop)
                return;

            const std::scoped_lock guard (lock);

            for (auto& redirected : windows)
            {
                const auto namesOurs = message.window == redirected.window
                    || std::find (redirected.ancestors.begin(), redirected.ancestors.end(), message.window) != redirected.ancestors.end();

                if (! redirected.proxying || ! namesOurs)
                    continue;

                redirected.namedBySource = message.window;
                message.window = redirected.window;

                if (type == xdndEnter)
                    redirected.pointerInDropArea = false;

                if (type == xdndPosition)
                {
                    const juce::Point<int> position ((int) ((message.data.l[2] >> 16) & 0xffff), (int) (message.data.l[2] & 0xffff));
                    const auto rootPosition = screenPositionOf (redirected.window);
                    redirected.pointerInDropArea = redirected.dropArea.contains (position - rootPosition);

                    const auto shifted = position + frameworkPositionOf (redirected.window) - rootPosition;
                    message.data.l[2] = ((long) (shifted.x & 0xffff) << 16) | (long) (shifted.y & 0xffff);
                }

                return;
            }
        }

        // Where the window is on the screen now: the host may have moved it a moment ago, and the
        // move's events may still wait behind this message. Asked on a connection of our own, as
        // the framework's is locked while its events are converted.
        juce::Point<int> screenPositionOf (::Window window)
        {
            juce::Point<int> position;
            ::Window child = 0;

            if (queries == nullptr
                || xlib().xTranslateCoordinates (queries, window, xlib().xDefaultRootWindow (queries), 0, 0,
                                                 &position.x, &position.y, &child) == 0)
                return {};

            return position;
        }

        // Where the framework places the window now, in the pixels the protocol counts in. Its one
        // position for all embedded windows changes whenever any of them is configured, so it is
        // read as each message arrives, on the message thread that reads the connection.
        static juce::Point<int> frameworkPositionOf (::Window window)
        {
            if (! juce::MessageManager::existsAndIsCurrentThread())
                return {};

            for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
                if (auto* peer = juce::ComponentPeer::getPeer (i); (::Window) peer->getNativeHandle() == window)
                    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->localToGlobal (juce::Point<int>()));

            return {};
        }

        void noteStructureChange (::Window eventWindow, ::Window changedWindow)
        {
            {
                const std::scoped_lock guard (lock);

                const auto watched = [&] (::Window w)
                {
                    return std::any_of (windows.begin(), windows.end(), [w] (const auto& redirected)
                    {
                        return std::find (redirected.watched.begin(), redirected.watched.end(), w) != redirected.watched.end();
                    });
                };

                if (! watched (eventWindow) && ! watched (changedWindow))
                    return;
            }

            // Looked at once the framework has handled the event, and once for any number of them.
            if (! changePosted.exchange (true))
                juce::MessageManager::callAsync ([]
                {
                    auto& hooks = get();
                    hooks.changePosted = false;

                    if (hooks.onWindowsChanged != nullptr)
                        hooks.onWindowsChanged();
                });
        }
    };

    // Requests about windows that the host may destroy at any moment: their errors are absorbed
    // here, on the framework's connection, and never reach the host's handler. The errors of
    // other connections (the host's own) go on to the handler that was there.
    class ScopedErrorTrap
    {
    public:
        explicit ScopedErrorTrap (::Display* d)
            : display (d)
        {
            trappedDisplay = d;
            previousHandler = xlib().xSetErrorHandler (absorb);
        }

        ~ScopedErrorTrap()
        {
            xlib().xSync (display, False);
            xlib().xSetErrorHandler (previousHandler);
            trappedDisplay = nullptr;
        }

        ScopedErrorTrap (const ScopedErrorTrap&) = delete;
        ScopedErrorTrap& operator= (const ScopedErrorTrap&) = delete;

    private:
        ::Display* display;
        static inline ::Display* trappedDisplay = nullptr;
        static inline XErrorHandler previousHandler = nullptr;

        static int absorb (::Display* d, XErrorEvent* error)
        {
            if (d == trappedDisplay)
                return 0;

            return previousHandler != nullptr ? previousHandler (d, error) : 0;
        }
    };

    // The open proxies, so that a change the hooks saw reaches each (message thread).
    std::vector<EmbeddedWindowXdndProxy*>& openProxies()
    {
        static std::vector<EmbeddedWindowXdndProxy*> proxies;
        return proxies;
    }

    bool hasProperty (::Display* display, ::Window window, Atom property)
    {
        const juce::XWindowSystemUtilities::GetXProperty value (display, window, property, 0, 1, false, AnyPropertyType);
        return value.success && value.actualType != None;
    }

    // The window an XdndProxy property names, or 0.
    ::Window readProxy (::Display* display, ::Window window, Atom xdndProxy)
    {
        const juce::XWindowSystemUtilities::GetXProperty value (display, window, xdndProxy, 0, 1, false, XA_WINDOW);

        if (! value.success || value.actualType != XA_WINDOW || value.actualFormat != 32 || value.numItems != 1)
            return 0;

        unsigned long named = 0;
        std::memcpy (&named, value.data, sizeof (named));
        return (::Window) named;
    }
}

EmbeddedWindowXdndProxy::EmbeddedWindowXdndProxy (juce::Component& editorToWatch, juce::Component& dropTarget)
    : juce::ComponentMovementWatcher (&editorToWatch),
      editor (editorToWatch),
      dropArea (dropTarget)
{
    openProxies().push_back (this);
    XlibHooks::get().onWindowsChanged = []
    {
        for (auto* proxy : openProxies())
            proxy->update();
    };

    update();
}

EmbeddedWindowXdndProxy::~EmbeddedWindowXdndProxy()
{
    stopWatching();

    auto& proxies = openProxies();
    proxies.erase (std::remove (proxies.begin(), proxies.end(), this), proxies.end());
}

void EmbeddedWindowXdndProxy::update()
{
    // Looked at again after each new watch: a window the host maps or moves between the look and
    // the watch tells no one, and nothing else would come to look.
    for (;;)
    {
        const auto tree = findWindowTree();
        const auto same = tree.numToProxy == numProxied
                       && tree.windows.size() == watched.size()
                       && std::equal (tree.windows.begin(), tree.windows.end(), watched.begin(),
                                      [] (unsigned long w, const WatchedWindow& watchedWindow) { return w == watchedWindow.window; });

        if (same)
            break;

        stopWatching();
        watch (tree);
    }

    if (! watched.empty())
        registerWithHooks();
}

EmbeddedWindowXdndProxy::WindowTree EmbeddedWindowXdndProxy::findWindowTree() const
{
    auto* peer = editor.getPeer();
    auto* display = frameworkDisplay();

    if (peer == nullptr || display == nullptr)
        return {};

    const auto window = (::Window) peer->getNativeHandle();
    const auto wmState = xlib().xInternAtom (display, "WM_STATE", False);

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    const ScopedErrorTrap trap (display);

    // A window of its own that a window manager looks after is no embedded one.
    if (hasProperty (display, window, wmState))
        return {};

    WindowTree tree;
    tree.windows.push_back (window);
    size_t topLevel = 0;

    for (auto current = window;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;

        if (xlib().xQueryTree (display, current, &root, &parent, &children, &numChildren) == 0)
            return {};

        if (children != nullptr)
            xlib().xFree (children);

        if (parent == 0 || parent == root)
            break;

        tree.windows.push_back (parent);

        // The host's top-level: the window the window manager marked, or without one the last
        // before the root.
        if (topLevel == 0 && hasProperty (display, parent, wmState))
            topLevel = tree.windows.size() - 1;

        current = parent;
    }

    if (topLevel == 0)
        topLevel = tree.windows.size() - 1;

    XWindowAttributes attributes {};
    const auto shown = editor.isShowing()
                    && xlib().xGetWindowAttributes (display, window, &attributes) != 0
                    && attributes.map_state == IsViewable;

    tree.numToProxy = shown && topLevel > 0 ? topLevel + 1 : 0;
    return tree;
}

void EmbeddedWindowXdndProxy::watch (const WindowTree& tree)
{
    auto* display = frameworkDisplay();

    if (tree.windows.empty() || display == nullptr)
        return;

    const auto ownWindow = (::Window) tree.windows.front();
    const auto xdndProxy = xlib().xInternAtom (display, "XdndProxy", False);

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    const ScopedErrorTrap trap (display);

    for (size_t i = 0; i < tree.windows.size(); ++i)
    {
        WatchedWindow watchedWindow;
        watchedWindow.window = tree.windows[i];
        const auto window = (::Window) watchedWindow.window;

        // The framework already hears of its own window's changes.
        if (window != ownWindow)
        {
            XWindowAttributes attributes {};
            xlib().xGetWindowAttributes (display, window, &attributes);
            watchedWindow.previousEventMask = attributes.your_event_mask;
            xlib().xSelectInput (display, window, attributes.your_event_mask | StructureNotifyMask);
        }

        if (i < tree.numToProxy)
        {
            watchedWindow.previousProxy = readProxy (display, window, xdndProxy);
            watchedWindow.hadProxy = watchedWindow.previousProxy != 0;
            watchedWindow.proxySet = true;
            xlib().xChangeProperty (display, window, xdndProxy, XA_WINDOW, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*> (&ownWindow), 1);
        }

        watched.push_back (watchedWindow);
    }

    numProxied = tree.numToProxy;
}

void EmbeddedWindowXdndProxy::stopWatching()
{
    auto* display = frameworkDisplay();

    if (watched.empty() || display == nullptr)
    {
        watched.clear();
        numProxied = 0;
        return;
    }

    const auto ownWindow = (::Window) watched.front().window;
    XlibHooks::get().removeWindow (ownWindow);

    const auto xdndProxy = xlib().xInternAtom (display, "XdndProxy", False);

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        const ScopedErrorTrap trap (display);

        for (const auto& watchedWindow : watched)
        {
            const auto window = (::Window) watchedWindow.window;

            // A value someone set after ours is theirs to keep.
            if (watchedWindow.proxySet && readProxy (display, window, xdndProxy) == ownWindow)
            {
                if (watchedWindow.hadProxy)
                    xlib().xChangeProperty (display, window, xdndProxy, XA_WINDOW, 32, PropModeReplace,
                                            reinterpret_cast<const unsigned char*> (&watchedWindow.previousProxy), 1);
                else
                    xlib().xDeleteProperty (display, window, xdndProxy);
            }

            if (window != ownWindow)
                xlib().xSelectInput (display, window, watchedWindow.previousEventMask);
        }
    }

    watched.clear();
    numProxied = 0;
}

void EmbeddedWindowXdndProxy::registerWithHooks()
{
    auto* peer = editor.getPeer();
    auto* display = frameworkDisplay();

    if (peer == nullptr || display == nullptr)
        return;

    RedirectedWindow redirected;
    redirected.window = (::Window) watched.front().window;
    redirected.proxying = numProxied > 0;

    for (size_t i = 0; i < watched.size(); ++i)
    {
        redirected.watched.push_back ((::Window) watched[i].window);

        if (i > 0 && i < numProxied)
            redirected.ancestors.push_back ((::Window) watched[i].window);
    }

    const auto scale = (float) peer->getPlatformScaleFactor();
    const auto areaInWindow = peer->getComponent().getLocalArea (&dropArea, dropArea.getLocalBounds()).toFloat() * scale;
    redirected.dropArea = areaInWindow.getSmallestIntegerContainer();

    XlibHooks::get().setWindow (display, redirected);
}
