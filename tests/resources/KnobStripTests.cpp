#include "resources/Pictures.h"

#include <BinaryData.h>

using namespace velloria::test;

namespace
{
    constexpr int cellSize = 256;
    const juce::Point<float> faceCentre { 128.0f, 113.0f };

    const juce::Image& strip()
    {
        static const auto image = decode (BinaryData::newPotSheet_png, BinaryData::newPotSheet_pngSize);
        return image;
    }

    // The pointer's angle in one square of a cell, in degrees clockwise from straight up, found
    // from the pixels alone: the direction in which a band of rings round the face centre is
    // darkest (the light knob's pointer) or brightest (the dark knob's), refined to the centroid
    // of the peak.
    float measurePointer (int cell, bool lowerSquare)
    {
        const auto& image = strip();
        const auto origin = juce::Point<float> (float (cell * cellSize), lowerSquare ? float (cellSize) : 0.0f) + faceCentre;
        constexpr int steps = 720;
        std::vector<float> score (steps);
        for (int i = 0; i < steps; ++i)
        {
            const auto a = juce::degreesToRadians (float (i) * 360.0f / steps);
            for (float r = 22.0f; r <= 50.0f; r += 4.0f)
            {
                // Pixel (i, j) covers [i, i + 1) x [j, j + 1): the one under a point is its floor.
                const auto p = origin.getPointOnCircumference (r, a);
                const auto l = luminance (image.getPixelAt (int (std::floor (p.x)), int (std::floor (p.y))));
                score[size_t (i)] += lowerSquare ? l : 255.0f - l;
            }
        }
        // The face's sheen varies slowly round the ring: a straight line through the scores 15
        // degrees either side of the peak stands for it, and the centroid is taken above that line.
        const auto peak = int (std::max_element (score.begin(), score.end()) - score.begin());
        const auto at = [&] (int offset) { return score[size_t ((peak + offset + steps) % steps)]; };
        constexpr int reach = 30;
        float sum = 0.0f, weight = 0.0f;
        for (int offset = -reach; offset <= reach; ++offset)
        {
            const auto background = at (-reach) + (at (reach) - at (-reach)) * float (offset + reach) / float (2 * reach);
            const auto s = at (offset) - background;
            if (s > 0.0f)
            {
                sum += s * float (offset);
                weight += s;
            }
        }
        auto degrees = (float (peak) + sum / weight) * 360.0f / steps;
        return degrees > 180.0f ? degrees - 360.0f : degrees;
    }

    bool sameSquares (int cellA, int cellB)
    {
        const auto& image = strip();
        for (int y = 0; y < 2 * cellSize; ++y)
            for (int x = 0; x < cellSize; ++x)
                if (image.getPixelAt (cellA * cellSize + x, y) != image.getPixelAt (cellB * cellSize + x, y))
                    return false;
        return true;
    }
}

TEST (KnobStrip, PointerAnglesFollowTheTableInBothSquares)
{
    struct Case { int cell; float degrees; };
    for (const auto& c : { Case { 0, -135.0f }, Case { 16, -123.0f }, Case { 31, -94.0f }, Case { 47, -51.0f },
                           Case { 63, 0.0f }, Case { 79, 51.0f }, Case { 95, 94.0f }, Case { 110, 123.0f },
                           Case { 126, 134.0f } })
    {
        EXPECT_NEAR (measurePointer (c.cell, false), c.degrees, 1.5f) << "light knob, cell " << c.cell;
        EXPECT_NEAR (measurePointer (c.cell, true), c.degrees, 1.5f) << "dark knob, cell " << c.cell;
    }
}

TEST (KnobStrip, MiddleCellPointsStraightUp)
{
    EXPECT_NEAR (measurePointer (63, false), 0.0f, 0.75f);
    EXPECT_NEAR (measurePointer (63, true), 0.0f, 0.75f);
}

TEST (KnobStrip, EndCellsRepeatTheSameAngle)
{
    EXPECT_TRUE (sameSquares (0, 1));
    EXPECT_TRUE (sameSquares (1, 2));
    EXPECT_TRUE (sameSquares (124, 125));
    EXPECT_TRUE (sameSquares (125, 126));
    EXPECT_FALSE (sameSquares (62, 63));
}

TEST (KnobStrip, TurnsClockwiseFastestInTheMiddle)
{
    float previous = -180.0f;
    for (int cell = 0; cell < 127; cell += 6)
    {
        const auto angle = measurePointer (cell, false);
        EXPECT_GE (angle, previous - 0.5f) << "cell " << cell;
        previous = angle;
    }
    const auto middleTurn = (measurePointer (67, false) - measurePointer (59, false)) / 8.0f;
    EXPECT_NEAR (middleTurn, 3.4f, 0.3f);
    EXPECT_LT ((measurePointer (24, false) - measurePointer (16, false)) / 8.0f, middleTurn - 0.5f);
    EXPECT_LT ((measurePointer (110, false) - measurePointer (102, false)) / 8.0f, middleTurn - 0.5f);
}

TEST (KnobStrip, KnobShapeAndColours)
{
    // In every cell's upper square the top face is a circle of radius 64 round (128, 113) with
    // the knob's side showing below it, on a clear background; the lower square holds the same
    // shape, dark.
    for (const auto cell : { 0, 40, 63, 126 })
    {
        SCOPED_TRACE ("cell " + std::to_string (cell));
        const int x0 = cell * cellSize;
        std::vector<Probe> probes;
        for (const int square : { 0, cellSize })
        {
            probes.push_back (alphaBetween ("top of the face", x0 + 128, square + 51, 255, 255));
            probes.push_back (alphaBetween ("above the face", x0 + 128, square + 46, 0, 10));
            probes.push_back (alphaBetween ("left of the face", x0 + 68, square + 100, 255, 255));
            probes.push_back (alphaBetween ("right of the face", x0 + 188, square + 100, 255, 255));
            probes.push_back (alphaBetween ("side below the face", x0 + 128, square + 185, 255, 255));
            probes.push_back (alphaBetween ("lower rim of the side", x0 + 128, square + 192, 255, 255));
            probes.push_back (alphaBetween ("corner of the square", x0 + 2, square + 2, 0, 0));
            probes.push_back (alphaBetween ("far below the knob", x0 + 128, square + 250, 0, 0));
        }
        expectProbes (strip(), probes);

        float light = 0.0f, dark = 0.0f;
        for (int degrees = 0; degrees < 360; degrees += 10)
        {
            const auto p = faceCentre.getPointOnCircumference (40.0f, juce::degreesToRadians (float (degrees))).roundToInt();
            light += luminance (strip().getPixelAt (x0 + p.x, p.y)) / 36.0f;
            dark += luminance (strip().getPixelAt (x0 + p.x, cellSize + p.y)) / 36.0f;
        }
        EXPECT_GT (light, 150.0f) << "silver top";
        EXPECT_LT (dark, 100.0f) << "dark top";
    }
}
