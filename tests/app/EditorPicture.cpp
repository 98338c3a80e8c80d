/*
 * Supplies the positions and pixel measures for comparing a captured editor with what it should
 * show. Positions are unscaled editor pixels, so a capture has to be 512 x 512 to match. One half
 * rebuilds the bare panel and tells which points children cover; the other makes a known sine,
 * looks for its line and for white text in the waveform view, and joins both into one verdict.
 */
#include "EditorPicture.h"

#include "support/AudioTestFiles.h"

#include <BinaryData.h>

#include <cstdlib>

namespace EditorPicture
{
    // Knobs stand 72 pixels apart; knob 5 spans x 404 to 468, ending level with the waveform view.
    juce::Rectangle<int> knob (int index)
    {
        return { 44 + 72 * index, 344, 64, 64 };
    }

    // The index must be 0 to 3, as nothing checks it. The spacing is uneven (73, 72, 72), hence a
    // table.
    juce::Rectangle<int> button (int index)
    {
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

        if (panel.isValid())
            g.drawImageAt (panel.rescaled (panel.getWidth() / 2, panel.getHeight() / 2), 0, 0);

        return picture;
    }

    bool isClose (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    bool isWhite (juce::Colour c)
    {
        return c.getRed() >= 200 && c.getGreen() >= 200 && c.getBlue() >= 200;
    }

    // The 0.7 peak maps to row (1 - 0.7) * 124, about 37, below rows 6 to 31 that nameInk reads,
    // so the line is not counted as text.
    juce::AudioBuffer<float> waveformSample()
    {
        return AudioTestFiles::makeSines ({ 4.0 }, waveformSampleLength, waveformSampleRate, 0.7f);
    }

    double fractionOfColumnsOnTheWaveform (const juce::Image& editor, const juce::AudioBuffer<float>& sample)
    {
        const auto view = waveformView;
        // Whole samples per column: 44100 / 424 gives 104, so column 8 reads sample 832. Fewer
        // samples than columns would give 0 and read sample 0 throughout.
        const auto step = sample.getNumSamples() / view.getWidth();
        int onLine = 0, columns = 0;

        // The play line stands at the left edge; the last columns end the path.
        for (int x = 8; x < view.getWidth() - 8; ++x)
        {
            const auto value = sample.getSample (0, x * step);
            const auto row = juce::roundToInt ((1.0f - value) * (float) view.getHeight() * 0.5f);
            bool found = false;

            // White up to three rows above or below counts, so the line need not hit the rounded
            // row exactly.
            for (int dy = -3; dy <= 3 && ! found; ++dy)
                found = isWhite (editor.getPixelAt (view.getX() + x, view.getY() + row + dy));

            onLine += found ? 1 : 0;
            ++columns;
        }

        return (double) onLine / columns;
    }

    NameInk nameInk (const juce::Image& editor)
    {
        const auto view = waveformView;
        NameInk ink;

        for (int y = 6; y < 32; ++y)
        {
            for (int x = view.getWidth() / 2; x < view.getWidth(); ++x)
            {
                if (isWhite (editor.getPixelAt (view.getX() + x, view.getY() + y)))
                {
                    ++ink.pixels;
                    ink.rightmostColumn = juce::jmax (ink.rightmostColumn, x);
                }
            }
        }

        return ink;
    }

    // Both signs are needed: of the 408 columns tested at least 368 must match, and a line without
    // a name fails.
    bool showsLoadedSample (const juce::Image& editor, const juce::AudioBuffer<float>& sample)
    {
        const auto ink = nameInk (editor);
        return fractionOfColumnsOnTheWaveform (editor, sample) > 0.9 && ink.pixels >= 20;
    }
}
