/*
 * Holds the editor's fixed layout as plain rectangles, builds the picture expected behind the
 * children, and compares colours channel by channel. Nothing is kept between calls.
 */
#include "EditorPicture.h"

#include <BinaryData.h>

#include <cstdlib>

namespace EditorPicture
{
    juce::Rectangle<int> knob (int index)
    {
        // A step of 72 leaves 8 pixels between knobs; knob 5 spans 404 to 468, ending level with
        // the waveform view.
        return { 44 + 72 * index, 344, 64, 64 };
    }

    juce::Rectangle<int> button (int index)
    {
        // The steps are uneven (73, 72, 72), hence a table; index must be 0 to 3.
        static constexpr int x[] = { 44, 117, 189, 261 };
        return { x[index], 297, 64, 64 };
    }

    bool isCoveredByChild (juce::Point<int> position)
    {
        if (waveformView.contains (position))
            return true;

        for (int i = 0; i < 6; ++i)
            if (knob (i).contains (position))
                return true;

        for (int i = 0; i < 4; ++i)
            if (button (i).contains (position))
                return true;

        return false;
    }

    juce::Image expectedBackground()
    {
        const auto panel = juce::ImageFileFormat::loadFrom (BinaryData::velloria_nopots_dark_png,
                                                            (size_t) BinaryData::velloria_nopots_dark_pngSize);

        juce::Image picture (juce::Image::ARGB, 512, 512, true);
        juce::Graphics g (picture);
        g.fillAll (juce::Colour (0xff323e44));

        // Without a readable picture the result is just the window colour.
        if (panel.isValid())
            g.drawImageAt (panel.rescaled (panel.getWidth() / 2, panel.getHeight() / 2), 0, 0);

        return picture;
    }

    bool isClose (juce::Colour a, juce::Colour b, int tolerance)
    {
        // The limit is inclusive: with tolerance 20, 94 matches 114 but not 115.
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    bool isWhite (juce::Colour c)
    {
        return c.getRed() >= 200 && c.getGreen() >= 200 && c.getBlue() >= 200;
    }
}
