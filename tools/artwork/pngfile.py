"""A small PNG writer for cairo ARGB32 surfaces.

Writes 8-bit RGBA (colour type 6), not interlaced, with only IHDR, IDAT and IEND, so the bytes
depend on nothing but the pixels and the zlib level. Pixel work is done with bytes
slicing and a regular expression that finds the few partly transparent pixels, so that a
32512 x 512 strip converts in about a second with nothing beyond the standard library.
"""

import re
import struct
import sys
import zlib

# 255 * c / a rounded, for every alpha a and premultiplied component c <= a.
_UNPREMULTIPLY = [bytes(256)] + [
    bytes(min(255, (c * 255 + a // 2) // a) for c in range(256)) for a in range(1, 256)
]
_PARTIAL_ALPHA = re.compile(rb"[^\x00\xff]+")


def straight_rgba(surface):
    """Returns the surface's pixels as straight (not premultiplied) RGBA bytes, row by row."""
    # An ARGB32 row is exactly four bytes a pixel, so the rows lie back to back.
    surface.flush()
    data = bytes(surface.get_data())

    # cairo keeps native-endian 32-bit ARGB words, which on little-endian machines are B, G, R, A.
    if sys.byteorder != "little":
        raise RuntimeError("the pixel conversion assumes a little-endian machine")
    rgba = bytearray(len(data))
    rgba[0::4] = data[2::4]
    rgba[1::4] = data[1::4]
    rgba[2::4] = data[0::4]
    rgba[3::4] = data[3::4]

    # Only pixels that are neither transparent nor opaque need dividing by their alpha.
    alpha = data[3::4]
    for run in _PARTIAL_ALPHA.finditer(alpha):
        for pixel in range(run.start(), run.end()):
            table = _UNPREMULTIPLY[alpha[pixel]]
            i = pixel * 4
            rgba[i] = table[rgba[i]]
            rgba[i + 1] = table[rgba[i + 1]]
            rgba[i + 2] = table[rgba[i + 2]]
    return bytes(rgba)


def _chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))


def encode(surface, level=9):
    """Returns the PNG file of an ARGB32 surface.

    Every row is stored unfiltered: on these pictures, mostly flat colour and, in the knob strip,
    cells that repeat the same static parts, deflate alone packs them tightest, and the decoder
    then has no per-byte filter arithmetic to undo.
    """
    width, height = surface.get_width(), surface.get_height()
    rgba = straight_rgba(surface)
    row_length = width * 4
    compressor = zlib.compressobj(level, zlib.DEFLATED, 15, 9)
    pieces = [compressor.compress(b"\x00" + rgba[y * row_length:(y + 1) * row_length])
              for y in range(height)]
    pieces.append(compressor.flush())
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", b"".join(pieces)) + _chunk(b"IEND", b""))
