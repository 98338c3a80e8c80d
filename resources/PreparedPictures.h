#pragma once

#include <cstddef>

// The knob strip, both panels and the keys already scaled for each interface scale at build time
// (tools/pictures), each kept as the raw DEFLATE stream of its premultiplied ARGB pixels in the
// machine's own byte order, rows top to bottom with no padding: inflating one is far cheaper than
// decoding the stored PNG and scaling it down.
namespace PreparedPictures
{
    struct Picture
    {
        int width, height;
        const unsigned char* deflatedPixels;
        std::size_t deflatedSize;
    };

    // Indexed by interfaceScale: [0] for the compact layout, [1] for the large one.
    extern const Picture knobStrip[2];
    extern const Picture darkPanel[2];
    extern const Picture lightPanel[2];
    extern const Picture raisedKey[2];  // grey, raised
    extern const Picture pressedKey[2]; // lit blue, pressed, with its glow
}
