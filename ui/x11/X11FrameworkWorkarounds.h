#pragma once

#include "ui/x11/EmbeddedWindowKeyboardBlock.h"
#include "ui/x11/EmbeddedWindowXdndProxy.h"
#include "ui/x11/X11QueuedEventDispatcher.h"

#include <memory>

// What the editor adds to the framework's X11 code (JUCE 7.0.5) so that files dropped from other
// programs arrive and a host keeps its keyboard. Each piece answers one behaviour of the framework
// and can go once it is mended:
//
// - X11QueuedEventDispatcher: the framework's event loop waits on the X connection's socket only,
//   while its own round trips outside its event handler read events off that socket into Xlib's
//   queue, where they wait for the next byte the server sends (a drop without a pointer move).
// - EmbeddedWindowXdndProxy: the framework marks its window XdndAware but does nothing to be found
//   inside a host's window, drops every XDND message that names a window other than its own (as
//   proxied messages do), answers in its own window's name (where a proxied source waits for the
//   top-level's), places an embedded window on the screen by one position shared by all its
//   windows and updated only when that window itself is configured, and accepts a drag at any
//   position. Plug-in editors only: the stand-alone app's window is a top-level of its own.
// - EmbeddedWindowKeyboardBlock: the framework gives its window the X input focus on every mouse
//   press, which inside a host's window takes the keyboard (and every shortcut) from the host, and
//   its window takes the keys typed into the host's while the pointer is over it. Plug-in editors
//   only: the stand-alone app's window takes the keyboard as any window does.
//
// Message thread only.
class X11FrameworkWorkarounds
{
public:
    // editor: the component on the window; dropArea: the part of it that takes dropped files;
    // embeddable: whether a host may embed the editor's window in one of its own.
    X11FrameworkWorkarounds (juce::Component& editor, juce::Component& dropArea, bool embeddable);

private:
    X11QueuedEventDispatcher queuedEventDispatcher;
    std::unique_ptr<EmbeddedWindowXdndProxy> proxy;
    std::unique_ptr<EmbeddedWindowKeyboardBlock> keyboardBlock;

    JUCE_DECLARE_NON_COPYABLE (X11FrameworkWorkarounds)
};
