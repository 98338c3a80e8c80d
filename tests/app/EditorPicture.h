#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the editor's children lie over the panel (editor coordinates, compact layout) and how its
// pixels are read in the end-to-end tests.
namespace EditorPicture
{
    const juce::Rectangle<int> waveformView { 44, 58, 424, 248 };

    juce::Rectangle<int> knob (int index);
    juce::Rectangle<int> button (int index);

    // True where a child draws over the panel.
    bool isCoveredByChild (juce::Point<int> position);

    // The panel as the editor draws it: the window colour, then the dark panel picture at half size.
    juce::Image expectedBackground();

    bool isClose (juce::Colour a, juce::Colour b, int tolerance);

    // Nearly white, as text and lines drawn in white are at their centre.
    bool isWhite (juce::Colour c);
}
