/*
 * Checks the glass picture from its decoded pixels: one even, roughly half opaque pane on a clear
 * surround, lighter above its diagonal than below. Each test decodes the picture afresh. The
 * pane's edges are written out again in the probes and the diagonal's arithmetic, so a moved pane
 * means changing all of them together.
 */
#include "resources/Pictures.h"

#include <BinaryData.h>

using namespace velloria::test;

namespace
{
    juce::Image glass()
    {
        return decode (BinaryData::fakeglas_png, BinaryData::fakeglas_pngSize);
    }

    // The rectangle's right and bottom are exclusive: 82 + 860 = 942 is the first column outside.
    const juce::Rectangle<int> pane { 82, 115, 860, 503 };   // x 82-941, y 115-617
}

TEST (Glass, Features)
{
    expectProbes (glass(), {
        alphaBetween ("corner of the picture", 0, 0, 0, 0),
        alphaBetween ("pane, upper left corner", 82, 115, 121, 123),
        alphaBetween ("pane, lower right corner", 941, 617, 121, 123),
        alphaBetween ("left of the pane", 81, 300, 0, 0),
        alphaBetween ("right of the pane", 942, 300, 0, 0),
        alphaBetween ("above the pane", 500, 114, 0, 0),
        alphaBetween ("below the pane", 500, 618, 0, 0),
        alphaBetween ("where the panel's keys are", 150, 663, 0, 0),
    });
}

TEST (Glass, EveryPixelOfThePaneHasTheSameOpacityAndEveryOtherIsClear)
{
    const auto image = glass();
    // Counting first gives one failure with a total instead of one for every wrong pixel.
    int outside = 0, wrongAlpha = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto alpha = image.getPixelAt (x, y).getAlpha();
            if (! pane.contains (x, y))
                outside += alpha != 0 ? 1 : 0;
            else
                wrongAlpha += (alpha < 121 || alpha > 123) ? 1 : 0;
        }
    EXPECT_EQ (outside, 0);
    EXPECT_EQ (wrongAlpha, 0);
}

TEST (Glass, LighterAboveTheDiagonalThanBelowIt)
{
    // Pairs of points mirrored across the diagonal from (82, 115) to (941, 617), each a little
    // way off it; the step between the two tints is sharp and runs along the whole diagonal.
    const auto image = glass();
    for (const auto t : { 0.1f, 0.3f, 0.5f, 0.7f, 0.9f })
    {
        const auto onDiagonal = juce::Point<float> (82.0f + 859.0f * t, 115.0f + 502.0f * t);
        // A unit vector at right angles to the diagonal, pointing up and right because y grows
        // downwards. At t = 0.5 the six-pixel steps from (511.5, 366) compare (515, 361) with
        // (508, 371).
        const auto up = juce::Point<float> (502.0f, -859.0f) / std::hypot (502.0f, 859.0f);
        const auto above = (onDiagonal + up * 6.0f).roundToInt();
        const auto below = (onDiagonal - up * 6.0f).roundToInt();
        EXPECT_GT (luminance (image.getPixelAt (above.x, above.y)),
                   luminance (image.getPixelAt (below.x, below.y)) + 30.0f)
            << "across the diagonal at " << t;
    }
    // Two points far from the diagonal show that the difference holds well into both halves.
    EXPECT_GT (luminance (image.getPixelAt (900, 130)), luminance (image.getPixelAt (100, 600)) + 30.0f);
}
