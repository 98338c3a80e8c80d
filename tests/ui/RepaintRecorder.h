#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Records the areas a component asks to have repainted (its own requests and its children's, in
// its own coordinates) and stops them there, so a test sees exactly what would reach the window
// without one. The component owns the recorder once it is installed.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    static RepaintRecorder& installOn (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder (component);
        component.setCachedComponentImage (recorder);
        recorder->areas.clear(); // installing it repaints
        return *recorder;
    }

    // The areas asked for since the last call.
    juce::RectangleList<int> takeAreas()
    {
        auto taken = areas;
        areas.clear();
        return taken;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { areas.add (component.getLocalBounds()); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
    void releaseResources() override {}

private:
    explicit RepaintRecorder (juce::Component& c) : component (c) {}

    juce::Component& component;
    juce::RectangleList<int> areas;
};
