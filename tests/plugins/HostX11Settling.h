#pragma once

// The framework's X11 embedding of a plug-in's window (XEmbedComponent, which both its VST3 and its
// LV2 hosting use) answers each configure of the window it embeds with a message that refers to
// itself. A host window closed while such a message waits has it run on a deleted component, so
// a test that has just resized a plug-in's window lets the host settle first.
namespace HostX11Settling
{
    // Runs the host's X events and messages until the X server has sent everything it had for the
    // host and nothing is left to handle. Message thread only.
    void settle();
}
