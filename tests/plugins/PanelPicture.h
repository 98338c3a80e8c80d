#pragma once

#include <juce_graphics/juce_graphics.h>

#include <set>

// Whether a screen picture of a host's window shows the plug-in's painted panel: its picture has far
// more colours than an empty or plainly filled window, or a host's generic controls.
inline bool showsThePanel (const juce::Image& picture)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < picture.getHeight(); y += 2)
        for (int x = 0; x < picture.getWidth(); x += 2)
            colours.insert (picture.getPixelAt (x, y).getARGB());

    return colours.size() > 200;
}
