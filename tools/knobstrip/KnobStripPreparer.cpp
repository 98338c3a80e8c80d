// Build-time tool: decodes the committed knob strip, scales it for each interface scale with the
// framework's own scaler (the same call the look-and-feel makes at run time) and writes a C++
// source holding the scaled pixels, deflated, for resources/ScaledKnobStrips.h.
//
// knob_strip_preparer <newPotSheet.png> <output.cpp>

#include "ui/KnobStripScaling.h"

#include <libdeflate.h>

#include <iostream>
#include <vector>

namespace
{
    std::vector<unsigned char> deflatePixels (const juce::Image& strip)
    {
        const juce::Image::BitmapData pixels (strip, juce::Image::BitmapData::readOnly);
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

    void writeStrip (juce::MemoryOutputStream& out, const char* name, const juce::Image& strip)
    {
        const auto deflated = deflatePixels (strip);
        out << "\nstatic const unsigned char " << name << "Pixels[] = {";

        for (size_t i = 0; i < deflated.size(); ++i)
            out << (i % 32 == 0 ? "\n" : "") << (int) deflated[i] << ",";

        out << "\n};\n\nconst ScaledKnobStrips::Strip ScaledKnobStrips::" << name << " { "
            << strip.getWidth() << ", " << strip.getHeight() << ", " << name << "Pixels, sizeof ("
            << name << "Pixels) };\n";
    }
}

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: knob_strip_preparer <knob strip PNG> <output C++ file>\n";
        return 2;
    }

    const auto fullSizeStrip = juce::ImageFileFormat::loadFrom (juce::File (argv[1]));

    if (! fullSizeStrip.isValid() || fullSizeStrip.getFormat() != juce::Image::ARGB)
    {
        std::cerr << "cannot decode " << argv[1] << " as an ARGB picture\n";
        return 1;
    }

    juce::MemoryOutputStream out;
    out << "// Generated at build time by tools/knobstrip from " << juce::File (argv[1]).getFileName()
        << ". Do not edit.\n\n#include \"resources/ScaledKnobStrips.h\"\n";

    writeStrip (out, "compact", scaleKnobStripForInterface (fullSizeStrip, 0));
    writeStrip (out, "large", scaleKnobStripForInterface (fullSizeStrip, 1));

    if (! juce::File (argv[2]).replaceWithData (out.getData(), out.getDataSize()))
    {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }

    return 0;
}
