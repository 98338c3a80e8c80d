#pragma once

#include "app/ToolkitDragSource.h"
#include "app/X11Session.h"

#include <functional>
#include <vector>

// A host may resize the plug-in's editor window although the editor says it may not: the
// framework's own LV2 host sizes it to the frame it embeds it in, which is 1 x 1 until that frame
// has learnt the editor's size. This waits for the editor to show its panel, then resizes its
// window from outside, as such a host does, to each of the sizes (by default those the framework's
// hosts give it before they know its own: 1 x 1, the 10 x 10 their windows start at, and 1 x 1
// again), and expects it back each time: at its place in the host's window, showing the panel it
// showed before. describe tells what to add to a failure.
void expectTheEditorComesBackFromShrinks (X11Session& x11, XWindowId editorWindow, const ToolkitDragSource::Wait& wait,
                                          int timeoutMs, const std::function<juce::String()>& describe,
                                          const std::vector<juce::Point<int>>& sizes = { { 1, 1 }, { 10, 10 }, { 1, 1 } });
