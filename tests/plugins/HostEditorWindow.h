#pragma once

#include "app/X11Session.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in's editor in a window of the framework's own host, as a DAW shows it, and how the
// tests find the plug-in's own window inside.

// A host window: the editor as the content of a desktop window at that place on the screen;
// nullptr when the plug-in makes no editor. A host whose interface is scaled (a DAW's at 200 %)
// gives the editor its scale as it makes it, before the window shows; 1 gives none.
std::unique_ptr<juce::DocumentWindow> openEditorWindow (juce::AudioPluginInstance& instance, juce::Point<int> position,
                                                        float hostScale = 1.0f);

// The window's pixels as the X server shows them, plug-in editor included.
juce::Image captureWindow (X11Session& x11, const juce::DocumentWindow& window);

// The plug-in's own window inside a host window: the deepest one of the editor's size (the
// compact 512 x 512 unless a host scales it); 0 when there is none.
XWindowId editorWindowIn (X11Session& x11, const juce::DocumentWindow& window, juce::Point<int> size = { 512, 512 });

// The plug-in's own window is the deepest of the editor's size once it is there (the host's
// windows around it may have that size too), and it names itself as its proxy once embedded;
// 0 when none is within timeoutMs.
XWindowId waitForEmbeddedEditorWindow (X11Session& x11, const juce::DocumentWindow& window,
                                       juce::Point<int> size = { 512, 512 }, int timeoutMs = 20000);

// Every window on the screen, for a failure message: where the host window and the plug-in's
// windows are.
juce::String describeScreen (X11Session& x11, const juce::DocumentWindow& window);
