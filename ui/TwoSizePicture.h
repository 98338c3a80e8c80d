#pragma once

#include <juce_graphics/juce_graphics.h>

#include "resources/PreparedPictures.h"

#include <functional>

// One of the panel's pictures at the size its layout shows it, and, for the compact layout, the
// large layout's picture of the same thing at twice that size. A paint at a physical scale of 1.5
// or more (a screen's scale, a host's, any transform: whatever the graphics context reports) draws
// the large one into the same logical place, so the screen's pixels come from as many of the
// picture's rather than from a quarter as many stretched; a paint below 1.5 draws the picture at
// its own size, as it always was. The large one is made when a paint first needs it, shared by all
// that hold the same picture and released by the last of them to go.
//
// Message thread only.
class TwoSizePicture
{
public:
    // The prepared picture (indexed by interfaceScale) that the given scale shows; at the compact
    // scale, 0, with the large layout's as its large size. Null for other scales.
    TwoSizePicture (const PreparedPictures::Picture (&bothScales)[2], int scale);

    // A picture shown at its own size, and what makes it at twice that size (none: never larger).
    TwoSizePicture (juce::Image shownSize, std::function<juce::Image()> makeLargeSize);

    ~TwoSizePicture();

    // From this physical scale on a paint draws the large size.
    static constexpr float largeFromScale = 1.5f;

    // The picture at the size it is drawn at, in logical pixels.
    const juce::Image& getImage() const noexcept { return shown; }
    int getWidth() const noexcept { return shown.getWidth(); }
    int getHeight() const noexcept { return shown.getHeight(); }

    // What a paint through g draws: the large size where g paints at the scale it needs, when there
    // is one; the shown size otherwise.
    const juce::Image& forPaint (const juce::Graphics& g);

    // Draws part of the picture, given in the shown size's pixels, into area, from the size forPaint
    // picks; the same call as drawing the shown size itself below the large size's scale.
    void draw (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> part);

private:
    juce::Image shown, large;
    std::function<juce::Image()> makeLarge;

    // What the large size is shared under, among the holders of the same prepared picture.
    const void* sharedAs = nullptr;

    JUCE_DECLARE_NON_COPYABLE (TwoSizePicture)
};
