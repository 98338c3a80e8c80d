#include "ui/MyLookAndFeel.h"

#include "ui/InterfaceSettings.h"

#include "resources/ScaledKnobStrips.h"
#include "ui/KnobStripScaling.h"

#include <libdeflate.h>

namespace juce
{

namespace
{
    // The strip prepared at build time for the given scale, inflated once per process and shared
    // through the framework's image cache like any other picture; null for other scales.
    Image loadScaledStrip (int scale)
    {
        const auto* strip = scale == 0 ? &ScaledKnobStrips::compact
                          : scale == 1 ? &ScaledKnobStrips::large
                                       : nullptr;

        if (strip == nullptr)
            return {};

        const auto cacheKey = (int64) (pointer_sized_int) strip->deflatedPixels;
        auto image = ImageCache::getFromHashCode (cacheKey);

        if (image.isValid())
            return image;

        image = Image (Image::ARGB, strip->width, strip->height, false);
        const Image::BitmapData pixels (image, Image::BitmapData::writeOnly);
        const auto numBytes = (size_t) pixels.lineStride * (size_t) pixels.height;

        if (pixels.lineStride != pixels.width * pixels.pixelStride)
            return {};

        auto* decompressor = libdeflate_alloc_decompressor();
        const auto result = libdeflate_deflate_decompress (decompressor, strip->deflatedPixels, strip->deflatedSize,
                                                           pixels.data, numBytes, nullptr);
        libdeflate_free_decompressor (decompressor);

        if (result != LIBDEFLATE_SUCCESS)
            return {};

        ImageCache::addImageToCache (image, cacheKey);
        return image;
    }
}

MyLookAndFeel::MyLookAndFeel()
    : knobStrip (loadScaledStrip (interfaceScale))
{
}

MyLookAndFeel::MyLookAndFeel (const Image& fullSizeStrip)
    : knobStrip (scaleKnobStripForInterface (fullSizeStrip, interfaceScale))
{
}

MyLookAndFeel::~MyLookAndFeel() = default;

int MyLookAndFeel::knobCellIndex (double minimum, double maximum, double value)
{
    if (maximum == minimum)
        return 0;

    const auto frame = jmap (value, minimum, maximum, 1.0, 127.0);
    return roundToIntAccurate (frame) - 1;
}

void MyLookAndFeel::drawRotarySlider (Graphics& g, int x, int y, int width, int,
                                      float, float, float, Slider& slider)
{
    const auto cell = knobCellIndex (slider.getMinimum(), slider.getMaximum(), slider.getValue());

    g.drawImage (knobStrip, x, y, width, width, cell * width, 0, width, width, false);
}

} // namespace juce
