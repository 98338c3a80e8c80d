"""The tinted glass pane laid over the panel's display window, 1024 x 1024."""

import math

import cairo

from common import surface

SIZE = 1024
PANE = (82, 115, 860, 503)                     # x 82-941, y 115-617
ALPHA = 122 / 255                              # about 48 % opacity, the same over the whole pane


def draw():
    picture = surface(SIZE, SIZE)
    ctx = cairo.Context(picture)
    x, y, w, h = PANE

    # A gradient across the diagonal from the upper left to the lower right corner: a bright
    # reflection above it, a sharp step to the darker tint on it, which fades further below.
    length = math.hypot(w, h)
    nx, ny = h / length, -w / length           # unit normal of the diagonal, pointing up-right
    cx, cy = x + w / 2.0, y + h / 2.0
    reach = w * h / length                     # the farthest a corner lies from the diagonal
    shine = cairo.LinearGradient(cx - nx * reach, cy - ny * reach, cx + nx * reach, cy + ny * reach)
    for offset, grey in ((0.0, 0.30), (0.4999, 0.42), (0.5, 0.62), (0.75, 0.72), (1.0, 0.66)):
        shine.add_color_stop_rgba(offset, grey, grey, grey * 1.03, ALPHA)

    # SOURCE keeps the alpha exactly the same on every pixel, also on the antialiased step.
    ctx.set_operator(cairo.OPERATOR_SOURCE)
    ctx.rectangle(x, y, w, h)
    ctx.set_source(shine)
    ctx.fill()
    return picture
