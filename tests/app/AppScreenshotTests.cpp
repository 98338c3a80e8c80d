#include "EditorPicture.h"
#include "RunningApp.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
    using EditorPicture::isClose;

    // The empty view lightens the panel under it with white at alpha 0x14.
    juce::Colour underTheViewsWash (juce::Colour panel)
    {
        const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (c + (255 - c) * 0x14 / 255); };
        return juce::Colour (lighten (panel.getRed()), lighten (panel.getGreen()), lighten (panel.getBlue()));
    }

    // Where the grid point shows the panel: bare, under the empty view's wash, or not at all (a
    // child draws there; children may antialias a pixel or two beyond their bounds).
    std::optional<juce::Colour> panelSeenAt (juce::Point<int> at, const juce::Image& expected)
    {
        const auto view = EditorPicture::waveformView;
        const auto panel = expected.getPixelAt (at.x, at.y);
        const juce::Point<int> margin { 2, 2 };

        if (view.reduced (3).contains (at))
        {
            const auto inPromptLine = std::abs (at.y - view.getCentreY()) < 16;
            return inPromptLine ? std::nullopt : std::optional<juce::Colour> (underTheViewsWash (panel));
        }

        if (EditorPicture::isCoveredByChild (at) || EditorPicture::isCoveredByChild (at + margin)
            || EditorPicture::isCoveredByChild (at - margin))
            return std::nullopt;

        return panel;
    }

    // The panel everywhere no child covers it, on a grid: how many grid points match.
    struct GridComparison
    {
        int points = 0, matching = 0, worstDifference = 0;
        juce::Point<int> worstAt;
    };

    GridComparison compareWithPanel (const juce::Image& editor, const juce::Image& expected)
    {
        GridComparison result;

        for (int y = 2; y < 512; y += 6)
        {
            for (int x = 2; x < 512; x += 6)
            {
                const juce::Point<int> at { x, y };
                const auto wanted = panelSeenAt (at, expected);

                if (! wanted.has_value())
                    continue;

                const auto seen = editor.getPixelAt (x, y);
                const auto difference = juce::jmax (std::abs (seen.getRed() - wanted->getRed()),
                                                    std::abs (seen.getGreen() - wanted->getGreen()),
                                                    std::abs (seen.getBlue() - wanted->getBlue()));
                ++result.points;

                if (difference <= 8)
                    ++result.matching;

                if (difference > result.worstDifference)
                {
                    result.worstDifference = difference;
                    result.worstAt = at;
                }
            }
        }

        return result;
    }

    bool matchesPanel (const GridComparison& c)
    {
        return c.points > 0 && c.matching * 100 >= c.points * 99;
    }

    int luminance (juce::Colour c)
    {
        return (c.getRed() * 3 + c.getGreen() * 6 + c.getBlue()) / 10;
    }

    struct Probe
    {
        const char* what;
        juce::Point<int> at;
        juce::Colour colour;
        int tolerance;
    };

    // Features of the dark panel at half size, and what the children draw over it.
    const Probe probes[] = {
        { "window colour left of the panel body", { 12, 256 }, juce::Colour (0x32, 0x3e, 0x44), 24 },
        { "panel body right of the keys", { 420, 330 }, juce::Colour (94, 98, 112), 20 },
        { "panel body below the title band, right", { 472, 200 }, juce::Colour (94, 98, 112), 20 },
        { "bottom band", { 256, 440 }, juce::Colour (10, 10, 12), 30 },
        { "dark display under the view's white wash", { 100, 100 }, juce::Colour (20, 20, 20), 20 },
        { "first key, raised grey", { 76, 331 }, juce::Colour (135, 138, 150), 30 },
        { "fourth key, raised grey", { 293, 331 }, juce::Colour (135, 138, 150), 30 },
    };
}

// The window shows the 512 x 512 dark panel with its knobs, keys and the empty waveform view.
TEST (AppScreenshot, WindowShowsThePanelWithItsControls)
{
    RunningApp app;
    const auto problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    const auto bounds = app.getWindow().getScreenBounds();
    ASSERT_EQ (bounds.getWidth(), AppWindow::editorWidth + 2) << "the window holds no 512-wide editor";
    ASSERT_GT (bounds.getHeight(), AppWindow::editorHeight) << "the window holds no 512-high editor";

    const auto expected = EditorPicture::expectedBackground();
    juce::Image editor;
    GridComparison comparison;

    // The first frames may come before the editor has painted.
    TestEnvironment::waitFor ([&]
    {
        editor = app.getWindow().captureEditor();
        comparison = editor.isValid() ? compareWithPanel (editor, expected) : GridComparison {};
        return matchesPanel (comparison);
    }, 10000, 200);

    ASSERT_TRUE (editor.isValid());
    EXPECT_TRUE (matchesPanel (comparison))
        << comparison.matching << " of " << comparison.points << " grid points show the panel; worst difference "
        << comparison.worstDifference << " at " << comparison.worstAt.toString();

    for (const auto& probe : probes)
    {
        const auto seen = editor.getPixelAt (probe.at.x, probe.at.y);
        EXPECT_TRUE (isClose (seen, probe.colour, probe.tolerance))
            << probe.what << " at " << probe.at.toString() << ": " << seen.toString() << ", expected about "
            << probe.colour.toString();
    }

    // Each knob is lighter than the black well it stands in.
    for (int i = 0; i < 6; ++i)
    {
        const auto centre = EditorPicture::knob (i).getCentre() + juce::Point<int> (0, 8);
        EXPECT_GT (luminance (editor.getPixelAt (centre.x, centre.y)),
                   luminance (expected.getPixelAt (centre.x, centre.y)) + 50)
            << "knob " << i << " at " << centre.toString();
    }

    // The prompt, white text across the middle of the empty view.
    const auto view = EditorPicture::waveformView;
    int promptInk = 0;
    for (int y = view.getCentreY() - 12; y <= view.getCentreY() + 12; ++y)
        for (int x = view.getX(); x < view.getRight(); ++x)
            promptInk += EditorPicture::isWhite (editor.getPixelAt (x, y)) ? 1 : 0;

    EXPECT_GT (promptInk, 60) << "no prompt text in the middle of the empty view";
}
