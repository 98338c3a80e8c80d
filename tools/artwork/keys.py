"""The six keys, each 256 x 256: grey or lit blue, raised or pressed, the lit ones also with glow."""

import math

import cairo

from common import context, rgb, rounded_rect, soft_shape, surface, vertical_gradient

SIZE = 256
KEY_X, KEY_WIDTH = 31, 191                     # columns 31-221
RAISED_Y, KEY_HEIGHT = 88, 102                 # rows 88-189; pressed three rows lower
PRESS = 3
CORNER = 14
GLOW_SPREAD = 15

GREY = {"top": rgb(152, 155, 167), "middle": rgb(135, 138, 150), "bottom": rgb(122, 125, 137),
        "front": rgb(92, 95, 106), "edge": rgb(70, 72, 82)}
BLUE = {"top": rgb(160, 186, 246), "middle": rgb(130, 158, 228), "bottom": rgb(112, 140, 212),
        "front": rgb(84, 108, 172), "edge": rgb(62, 82, 140)}
GLOW = rgb(110, 155, 255)


def _key(ctx, colours, y, pressed, lit):
    x, w, h = KEY_X, KEY_WIDTH, KEY_HEIGHT
    # The outline and the key's front face, seen below the top face.
    rounded_rect(ctx, x, y, w, h, CORNER)
    ctx.set_source_rgba(*colours["edge"])
    ctx.fill()
    rounded_rect(ctx, x + 1, y + 1, w - 2, h - 2, CORNER - 1)
    ctx.set_source(vertical_gradient(y, y + h, [(0, colours["middle"]), (0.7, colours["front"]),
                                                (1, colours["edge"])]))
    ctx.fill()

    # The top face: a little smaller when pressed, since less of the front face shows.
    front = 8 if pressed else 11
    face_y, face_h = y + 3, h - 3 - front
    rounded_rect(ctx, x + 4, face_y, w - 8, face_h, CORNER - 4)
    ctx.set_source(vertical_gradient(face_y, face_y + face_h,
                                     [(0, colours["top"]), (0.45, colours["middle"]),
                                      (1, colours["bottom"])]))
    ctx.fill()
    if lit:
        # Light from inside the key: brighter towards its middle.
        cx, cy = x + w / 2.0, face_y + face_h / 2.0
        inner = cairo.RadialGradient(0, 0, 0, 0, 0, 1)
        inner.add_color_stop_rgba(0, 1, 1, 1, 0.1)
        inner.add_color_stop_rgba(1, 1, 1, 1, 0)
        inner.set_matrix(cairo.Matrix(xx=2.0 / w, yy=2.0 / face_h, x0=-2.0 * cx / w,
                                      y0=-2.0 * cy / face_h))
        rounded_rect(ctx, x + 4, face_y, w - 8, face_h, CORNER - 4)
        ctx.set_source(inner)
        ctx.fill()

    # A thin highlight along the top face's upper edge, dimmer on a pressed key.
    rounded_rect(ctx, x + 4.5, face_y + 0.5, w - 9, face_h - 1, CORNER - 4.5)
    ctx.set_line_width(1)
    sheen = cairo.LinearGradient(0, face_y, 0, face_y + face_h)
    sheen.add_color_stop_rgba(0, 1, 1, 1, 0.35 if pressed else 0.6)
    sheen.add_color_stop_rgba(0.5, 1, 1, 1, 0)
    ctx.set_source(sheen)
    ctx.stroke()


def draw(lit, pressed, glow):
    picture = surface(SIZE, SIZE)
    ctx = context(picture)
    y = RAISED_Y + (PRESS if pressed else 0)
    if glow:
        soft_shape(ctx, lambda grow: rounded_rect(ctx, KEY_X - grow, y - grow, KEY_WIDTH + 2 * grow,
                                                  KEY_HEIGHT + 2 * grow, CORNER + grow),
                   GLOW, spread=GLOW_SPREAD, peak=0.85)
    _key(ctx, BLUE if lit else GREY, y, pressed, lit)
    return picture
