#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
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

    // A sample the view draws over its whole height: four slow periods of a sine, so the line
    // climbs and falls across the view; its top stays below the name's line of text.
    constexpr double waveformSampleRate = 44100.0;
    constexpr int waveformSampleLength = 44100;
    juce::AudioBuffer<float> waveformSample();

    // Columns of the view where the white line passes the row the sample's value maps to.
    double fractionOfColumnsOnTheWaveform (const juce::Image& editor, const juce::AudioBuffer<float>& sample);

    // White text in the line of the view's top right where the file's name goes.
    struct NameInk
    {
        int pixels = 0;
        int rightmostColumn = -1; // in the view
    };

    NameInk nameInk (const juce::Image& editor);

    // The sample's waveform and a name.
    bool showsLoadedSample (const juce::Image& editor, const juce::AudioBuffer<float>& sample);
}
