// Build-time tool: decodes the committed knob strip, panels and the two keys the panel shows,
// scales each for both interface scales with the framework's own scaler (the same call the app
// would make at run time) and writes a C++ source holding the scaled pixels, deflated, for
// resources/PreparedPictures.h.
//
// picture_preparer <folder of the PNG files> <output.cpp>

#include "ui/PictureScaling.h"

#include <libdeflate.h>

#include <iostream>
#include <vector>

namespace
{
    std::vector<unsigned char> deflatePixels (const juce::Image& picture)
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        const auto rowBytes = (size_t) pixels.width * (size_t) pixels.pixelStride;

        std::vector<unsigned char> raw;
        raw.reserve (rowBytes * (size_t) pixels.height);

        for (int y = 0; y < pixels.height; ++y)
            raw.insert (raw.end(), pixels.getLinePointer (y), pixels.getLinePointer (y) + rowBytes);

        auto* compressor = libdeflate_alloc_compressor (9);
        std::vector<unsigned char> deflated (libdeflate_deflate_compress_bound (compressor, raw.size()));
        deflated.resize (libdeflate_deflate_compress (compressor, raw.data(), raw.size(), deflated.data(), deflated.size()));
        libdeflate_free_compressor (compressor);
        return deflated;
    }

    // Writes the picture scaled for both interface scales as name[2].
    void writePicture (juce::MemoryOutputStream& out, const char* name, const juce::Image& stored, PictureDivisors divisors)
    {
        juce::StringArray entries;

        for (const auto scale : { 0, 1 })
        {
            const auto picture = scalePictureForInterface (stored, divisors, scale);
            const auto pixelsName = juce::String (name) + (scale == 0 ? "CompactPixels" : "LargePixels");
            const auto deflated = deflatePixels (picture);
            out << "\nstatic const unsigned char " << pixelsName << "[] = {";

            for (size_t i = 0; i < deflated.size(); ++i)
                out << (i % 32 == 0 ? "\n" : "") << (int) deflated[i] << ",";

            out << "\n};\n";
            entries.add ("{ " + juce::String (picture.getWidth()) + ", " + juce::String (picture.getHeight()) + ", "
                         + pixelsName + ", sizeof (" + pixelsName + ") }");
        }

        out << "\nconst PreparedPictures::Picture PreparedPictures::" << name << "[2] { "
            << entries.joinIntoString (", ") << " };\n";
    }
}

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: picture_preparer <folder of the PNG files> <output C++ file>\n";
        return 2;
    }

    const struct
    {
        const char* name;
        const char* file;
        PictureDivisors divisors;
    } pictures[] {
        { "knobStrip", "newPotSheet.png", knobStripDivisors },
        { "darkPanel", "velloria_nopots_dark.png", panelDivisors },
        { "lightPanel", "velloria_nopots_light.png", panelDivisors },
        { "raisedKey", "buttonUpOff.png", keyDivisors },
        { "pressedKey", "buttonDownOnFX.png", keyDivisors },
    };

    juce::MemoryOutputStream out;
    out << "// Generated at build time by tools/pictures. Do not edit.\n\n#include \"resources/PreparedPictures.h\"\n";

    for (const auto& picture : pictures)
    {
        const auto file = juce::File (argv[1]).getChildFile (picture.file);
        const auto stored = juce::ImageFileFormat::loadFrom (file);

        if (! stored.isValid() || stored.getFormat() != juce::Image::ARGB)
        {
            std::cerr << "cannot decode " << file.getFullPathName() << " as an ARGB picture\n";
            return 1;
        }

        writePicture (out, picture.name, stored, picture.divisors);
    }

    if (! juce::File (argv[2]).replaceWithData (out.getData(), out.getDataSize()))
    {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }

    return 0;
}
