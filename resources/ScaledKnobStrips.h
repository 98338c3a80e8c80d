#pragma once

#include <cstddef>

// The knob strip already scaled for each interface scale at build time (tools/knobstrip), kept
// as the raw DEFLATE stream of its premultiplied ARGB pixels in the machine's own byte order,
// rows top to bottom with no padding: inflating it is far cheaper than decoding the full-size
// PNG and scaling it down.
namespace ScaledKnobStrips
{
    struct Strip
    {
        int width, height;
        const unsigned char* deflatedPixels;
        std::size_t deflatedSize;
    };

    extern const Strip compact;  // interfaceScale 0: a quarter of the stored size
    extern const Strip large;    // interfaceScale 1: half the stored size
}
