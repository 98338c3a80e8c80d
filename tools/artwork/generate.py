#!/usr/bin/python3
"""Draws the instrument's twelve pictures and writes them as PNG files.

    /usr/bin/python3 tools/artwork/generate.py OUTPUT_FOLDER [--contact-sheet FILE]

The output is the same bytes on every run: nothing random is left unseeded and the PNG writer
stores no time stamps or other ancillary chunks.
"""

import argparse
import os
import sys

import cairo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import glass  # noqa: E402
import keys  # noqa: E402
import knob  # noqa: E402
import logo  # noqa: E402
import panel  # noqa: E402
import pngfile  # noqa: E402
from common import context, surface  # noqa: E402

PICTURES = {
    "velloria_nopots_dark.png": lambda: panel.draw(panel.DARK),
    "velloria_nopots_light.png": lambda: panel.draw(panel.LIGHT),
    "fakeglas.png": glass.draw,
    "newPotSheet.png": knob.draw,
    "buttonUpOff.png": lambda: keys.draw(lit=False, pressed=False, glow=False),
    "buttonDownOff.png": lambda: keys.draw(lit=False, pressed=True, glow=False),
    "buttonUpOn.png": lambda: keys.draw(lit=True, pressed=False, glow=False),
    "buttonDownOn.png": lambda: keys.draw(lit=True, pressed=True, glow=False),
    "buttonUpOnFX.png": lambda: keys.draw(lit=True, pressed=False, glow=True),
    "buttonDownOnFX.png": lambda: keys.draw(lit=True, pressed=True, glow=True),
    "VELLORIA_LOGO_S.png": lambda: logo.draw(256),
    "VELLORIA_LOGO_L.png": lambda: logo.draw(1024),
}


def _place(ctx, picture, x, y, scale, label, source=None):
    """Paints a picture (or the part `source` = (x, y, w, h) of it) scaled, with its name below."""
    sx, sy, sw, sh = source or (0, 0, picture.get_width(), picture.get_height())
    ctx.save()
    ctx.rectangle(x, y, sw * scale, sh * scale)
    ctx.clip()
    ctx.translate(x, y)
    ctx.scale(scale, scale)
    ctx.set_source_surface(picture, -sx, -sy)
    ctx.get_source().set_filter(cairo.FILTER_GOOD)
    ctx.paint()
    ctx.restore()
    ctx.set_source_rgb(0.85, 0.86, 0.9)
    ctx.select_font_face("DejaVu Sans")
    ctx.set_font_size(11)
    ctx.move_to(x + 2, y + sh * scale + 14)
    ctx.show_text(label)


def contact_sheet(pictures):
    """All twelve pictures at a glance on a neutral ground, the knob strip as a row of cells."""
    sheet = surface(1024, 812)
    ctx = context(sheet)
    ctx.set_source_rgb(0.29, 0.3, 0.34)
    ctx.paint()
    for column, name in enumerate(("velloria_nopots_dark.png", "velloria_nopots_light.png",
                                   "fakeglas.png", "VELLORIA_LOGO_L.png")):
        _place(ctx, pictures[name], 256 * column, 0, 0.25, name)
    for index, name in enumerate(("buttonUpOff.png", "buttonDownOff.png", "buttonUpOn.png",
                                  "buttonDownOn.png", "buttonUpOnFX.png", "buttonDownOnFX.png")):
        _place(ctx, pictures[name], 128 * (index % 3), 276 + 148 * (index // 3), 0.5, name)
    _place(ctx, pictures["VELLORIA_LOGO_S.png"], 448, 276, 1.0, "VELLORIA_LOGO_S.png")
    for index, cell in enumerate((0, 16, 31, 47, 63, 79, 95, 110, 126)):
        label = "newPotSheet.png: cells 0, 16, 31, 47, 63, 79, 95, 110, 126" if index == 0 else ""
        _place(ctx, pictures["newPotSheet.png"], 64 + 96 * index, 576, 0.375, label,
               (knob.CELL * cell, 0, knob.CELL, 2 * knob.CELL))
    return sheet


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", help="folder for the twelve PNG files")
    parser.add_argument("--contact-sheet", help="also write an overview picture to this file")
    arguments = parser.parse_args()

    os.makedirs(arguments.output, exist_ok=True)
    pictures = {}
    for name, draw in PICTURES.items():
        pictures[name] = draw()
        with open(os.path.join(arguments.output, name), "wb") as file:
            file.write(pngfile.encode(pictures[name]))
    if arguments.contact_sheet:
        with open(arguments.contact_sheet, "wb") as file:
            file.write(pngfile.encode(contact_sheet(pictures)))


if __name__ == "__main__":
    main()
