/*
 * Picks one of two sizes of a picture at each paint. Construction stores the shown size and at
 * most a recipe for the large one; forPaint runs that recipe at the first paint that needs it,
 * then drops it. Prepared pictures share their large image through a map keyed by address, and the
 * destructor erases the entry once no one else uses it.
 */
#include "ui/TwoSizePicture.h"

#include "ui/PreparedPicture.h"

#include <map>

namespace
{
    // The large sizes some holder has in memory, by the prepared picture they are made from.
    std::map<const void*, juce::Image>& sharedLargeSizes()
    {
        static std::map<const void*, juce::Image> pictures;
        return pictures;
    }

    juce::Image preparedForScale (const PreparedPictures::Picture (&bothScales)[2], int scale)
    {
        return scale == 0 || scale == 1 ? loadPreparedPicture (bothScales[scale]) : juce::Image();
    }
}

TwoSizePicture::TwoSizePicture (const PreparedPictures::Picture (&bothScales)[2], int scale)
    : shown (preparedForScale (bothScales, scale))
{
    if (scale == 0)
    {
        // Captures the array by reference, so the array must outlive this object.
        makeLarge = [&bothScales] { return inflatePreparedPicture (bothScales[1]); };
        sharedAs = &bothScales[1];
    }
}

TwoSizePicture::TwoSizePicture (juce::Image shownSize, std::function<juce::Image()> makeLargeSize)
    : shown (std::move (shownSize)), makeLarge (std::move (makeLargeSize))
{
}

TwoSizePicture::~TwoSizePicture()
{
    if (sharedAs == nullptr || ! large.isValid())
        return;

    // Let go of our own reference first, so that a count of 1 means only the map still holds the
    // image.
    large = {};
    auto& shared = sharedLargeSizes();

    if (const auto found = shared.find (sharedAs); found != shared.end() && found->second.getReferenceCount() <= 1)
        shared.erase (found);
}

const juce::Image& TwoSizePicture::forPaint (const juce::Graphics& g)
{
    // A scale that is 1.5 in all but the float arithmetic that composed it counts as 1.5.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() < largeFromScale - 1.0e-3f)
        return shown;

    if (makeLarge != nullptr)
    {
        if (sharedAs == nullptr)
        {
            large = makeLarge();
        }
        else
        {
            auto& shared = sharedLargeSizes()[sharedAs];

            if (! shared.isValid())
                shared = makeLarge();

            large = shared;
        }

        // Made once, even if it could not be.
        makeLarge = nullptr;
    }

    return large.isValid() ? large : shown;
}

void TwoSizePicture::draw (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> part)
{
    const auto& picture = forPaint (g);
    // Part is in shown pixels: with a 64-pixel cell and a large size twice as wide, x 192 becomes
    // 384 and width 64 becomes 128.
    const auto ratio = &picture == &shown ? 1 : picture.getWidth() / shown.getWidth();

    g.drawImage (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 part.getX() * ratio, part.getY() * ratio, part.getWidth() * ratio, part.getHeight() * ratio);
}
