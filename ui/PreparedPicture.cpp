/*
 * Inflates build-time pixel data into ARGB images; a cache miss in the shared path falls through
 * to the unshared one, and only a valid result is cached.
 */
#include "ui/PreparedPicture.h"

#include <libdeflate.h>

juce::Image loadPreparedPicture (const PreparedPictures::Picture& picture)
{
    const auto cacheKey = (juce::int64) (juce::pointer_sized_int) picture.deflatedPixels;
    auto image = juce::ImageCache::getFromHashCode (cacheKey);

    if (image.isValid())
        return image;

    image = inflatePreparedPicture (picture);

    if (image.isValid())
        juce::ImageCache::addImageToCache (image, cacheKey);

    return image;
}

juce::Image inflatePreparedPicture (const PreparedPictures::Picture& picture)
{
    juce::Image image (juce::Image::ARGB, picture.width, picture.height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto numBytes = (size_t) pixels.lineStride * (size_t) pixels.height;

    // The prepared rows are packed without padding, so they fit only an image whose rows are too.
    if (pixels.lineStride != pixels.width * pixels.pixelStride)
        return {};

    auto* decompressor = libdeflate_alloc_decompressor();
    // With nullptr for the actual size, libdeflate reports success only if the output fills
    // numBytes exactly.
    const auto result = libdeflate_deflate_decompress (decompressor, picture.deflatedPixels, picture.deflatedSize,
                                                       pixels.data, numBytes, nullptr);
    libdeflate_free_decompressor (decompressor);

    if (result != LIBDEFLATE_SUCCESS)
        return {};

    return image;
}
