/*
 * Switches on the X11 helpers an editor needs; their constructors do the work.
 */
#include "ui/x11/X11FrameworkWorkarounds.h"

// The proxy holds references to editor and dropArea, so both must outlive this object.
X11FrameworkWorkarounds::X11FrameworkWorkarounds (juce::Component& editor, juce::Component& dropArea, bool embeddable)
    : queuedEventDispatcher (editor),
      proxy (embeddable ? std::make_unique<EmbeddedWindowXdndProxy> (editor, dropArea) : nullptr),
      keyboardBlock (embeddable ? std::make_unique<EmbeddedWindowKeyboardBlock> (editor) : nullptr)
{
}
