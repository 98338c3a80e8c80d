#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Lets file drags from other programs reach a component whose window a host embeds in its own.
//
// Drag sources do not look into a host's window for ours: a GTK source talks only to the
// top-level window under the pointer (or to the window its XdndProxy property names), a Qt source
// to the first XdndAware window on its way down, which is the host's. So while the window is
// embedded and shown, it and each ancestor up to the host's top-level carry an XdndProxy naming it
// (it names itself, as the protocol asks); a value the host had set is put back when the window
// goes, is hidden or moves to another parent.
//
// The proxied messages still name the window the source thinks it talks to, and the framework
// drops any message that names a window other than its own; its idea of where an embedded window
// lies on the screen is also one shared value that goes stale when the host's window moves. Xlib's
// conversion of the framework connection's events is therefore hooked: an XDND message that
// reaches one of these windows naming it or an ancestor is handed on as addressed to it, with the
// pointer position given in the framework's coordinates. The framework's answers are hooked on
// their way out: they name the window the source's messages named (sources ignore any other), and
// refuse a drag while the pointer is outside dropArea (the rest of the host's window).
//
// Message thread only; the hooks run on whichever thread reads the framework's connection.
class EmbeddedWindowXdndProxy : private juce::ComponentMovementWatcher
{
public:
    // dropArea: the component inside editor where drops are taken.
    EmbeddedWindowXdndProxy (juce::Component& editor, juce::Component& dropArea);
    ~EmbeddedWindowXdndProxy() override;

    // Looks again at the window tree and the window's place on the screen and sets or takes away
    // the proxies to match. Called on every change the framework or the X server reports.
    void update();

    // Whether the window and its ancestors carry our proxy now.
    bool isProxying() const noexcept { return numProxied > 0; }

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override { update(); }
    void componentPeerChanged() override { update(); }
    void componentVisibilityChanged() override { update(); }

    // Our window and its ancestors up to the root's child, and how many of them (our window first,
    // up to the host's top-level) should carry a proxy now: none unless the window is embedded and
    // shown.
    struct WindowTree
    {
        std::vector<unsigned long> windows;
        size_t numToProxy = 0;
    };

    struct WatchedWindow
    {
        unsigned long window = 0;
        long previousEventMask = 0;
        bool proxySet = false, hadProxy = false;
        unsigned long previousProxy = 0;
    };

    WindowTree findWindowTree() const;
    void watch (const WindowTree& tree);
    void stopWatching();
    void registerWithHooks();

    juce::Component& editor;
    juce::Component& dropArea;

    // Told of every change to these through Xlib's hooks: reparented, mapped, moved, destroyed.
    std::vector<WatchedWindow> watched;
    size_t numProxied = 0;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedWindowXdndProxy)
};
