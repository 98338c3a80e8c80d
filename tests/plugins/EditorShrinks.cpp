/*
 * Keeps the place and pixels of the editor once its panel is painted, and holds the window to that
 * one reference after each resize.
 */
#include "EditorShrinks.h"

#include "PanelPicture.h"

#include <gtest/gtest.h>

void expectTheEditorComesBackFromShrinks (X11Session& x11, XWindowId editorWindow, const ToolkitDragSource::Wait& wait,
                                          int timeoutMs, const std::function<juce::String()>& describe,
                                          const std::vector<juce::Point<int>>& sizes)
{
    const auto picture = [&] { return x11.captureScreen (x11.getScreenBounds (editorWindow)); };
    juce::Image painted;
    ASSERT_TRUE (wait ([&] { painted = picture(); return showsThePanel (painted); }, timeoutMs))
        << "the editor never showed its panel:\n" << describe();

    // Taken before the first resize, so a window that stays small cannot become its own measure.
    const auto placeInHost = x11.getScreenBounds (editorWindow);
    const auto numPixels = placeInHost.getWidth() * placeInHost.getHeight();

    for (const auto size : sizes)
    {
        SCOPED_TRACE ("shrunk to " + size.toString());
        x11.resizeWindow (editorWindow, size.x, size.y);

        EXPECT_TRUE (wait ([&]
        {
            // The bounds come first, so pictures are compared only at equal size. At 512 x 512,
            // 262144 / 100 gives 2621, so up to 2620 pixels may differ by more than the tolerance
            // of 12.
            return x11.getScreenBounds (editorWindow) == placeInHost && differingPixels (picture(), painted, 12) < numPixels / 100;
        }, timeoutMs)) << "the editor window is " << x11.getScreenBounds (editorWindow).toString() << ", not "
                       << placeInHost.toString() << ", or does not show its panel:\n" << describe();
    }
}
