"""The instrument's front panel, 1024 x 1024, in a dark and a light colour scheme.

The features sit where the editor's children are laid over them: the display window behind the
waveform view, four key slots under the buttons and six knob wells under the knobs.
"""

import math
import random
from dataclasses import dataclass

import cairo

from common import (centred_text_path, context, point_on_dial, rgb, rounded_rect, soft_shape,
                    surface, text_path, vertical_gradient)

SIZE = 1024
BODY = (72, 60, 880, 841)               # x 72-951, y 60-900
TITLE_BOTTOM = 109                      # the title band covers rows 60-108
BOTTOM_BAND_TOP = 856
KEY_SLOTS = ((102, 99), (247, 99), (392, 99), (536, 100))
KEY_SLOT_Y, KEY_SLOT_HEIGHT = 639, 50
WELL_Y = 764
WELL_XS = (152, 296, 440, 584, 728, 872)
WELL_RADIUS = 35
LABEL_BASELINE = 825
LABEL_SIZE = 26


@dataclass(frozen=True)
class Scheme:
    body: tuple
    body_shade: float          # how much the body darkens from top to bottom
    title_band: tuple
    lettering: tuple
    window_y: tuple            # first and last row of the display window
    bottom_band: tuple
    highlight: tuple
    groove: tuple
    labels: tuple
    raised_keys: bool


DARK = Scheme(body=rgb(94, 98, 112), body_shade=0.02, title_band=rgb(84, 88, 101),
              lettering=rgb(226, 229, 236), window_y=(110, 620), bottom_band=rgb(20, 21, 25),
              highlight=rgb(255, 255, 255, 40), groove=rgb(0, 0, 0, 110),
              labels=("pitch", "gain", "attack", "decay", "sustain", "release"),
              raised_keys=False)

LIGHT = Scheme(body=rgb(201, 205, 215), body_shade=0.03, title_band=rgb(189, 193, 204),
               lettering=rgb(38, 41, 50), window_y=(114, 619), bottom_band=rgb(68, 70, 78),
               highlight=rgb(255, 255, 255, 110), groove=rgb(40, 44, 56, 90),
               labels=("pitch", "glide", "attack", "decay", "cut off", "drive"),
               raised_keys=True)

KEY_GREY = rgb(135, 138, 150)


def _shadow(ctx):
    x, y, w, h = BODY
    soft_shape(ctx, lambda grow: rounded_rect(ctx, x - grow, y + 8 - grow, w + 2 * grow,
                                              h + 2 * grow, 10 + grow),
               (0, 0, 0), spread=22, peak=40 / 255)


def _brushed_lines(ctx, x, y, w, h, seed):
    """Faint horizontal streaks of brushed metal, the same every run."""
    streaks = random.Random(seed)
    ctx.save()
    ctx.rectangle(x, y, w, h)
    ctx.clip()
    ctx.set_line_width(1)
    for _ in range(int(h * 1.2)):
        row = y + streaks.random() * h
        start = x + streaks.random() * w * 0.8 - w * 0.1
        length = w * (0.2 + streaks.random() * 0.6)
        light = streaks.random() < 0.5
        ctx.set_source_rgba(*((1, 1, 1) if light else (0, 0, 0)), 0.012 + streaks.random() * 0.02)
        ctx.move_to(start, math.floor(row) + 0.5)
        ctx.line_to(start + length, math.floor(row) + 0.5)
        ctx.stroke()
    ctx.restore()


def _body(ctx, scheme):
    x, y, w, h = BODY
    r, g, b, _ = scheme.body
    shade = scheme.body_shade
    rounded_rect(ctx, x, y, w, h, 8)
    ctx.set_source(vertical_gradient(y, y + h, [(0, (r + shade, g + shade, b + shade, 1)),
                                                (1, (r - shade, g - shade, b - shade, 1))]))
    ctx.fill()
    _brushed_lines(ctx, x, y, w, h, seed=7)

    # Title band: a slightly darker strip closed by a groove with a highlight under it.
    ctx.save()
    rounded_rect(ctx, x, y, w, h, 8)
    ctx.clip()
    ctx.rectangle(x, y, w, TITLE_BOTTOM - y)
    ctx.set_source_rgba(*scheme.title_band)
    ctx.fill()
    ctx.rectangle(x, BOTTOM_BAND_TOP, w, y + h - BOTTOM_BAND_TOP)
    ctx.set_source(vertical_gradient(BOTTOM_BAND_TOP, y + h, [
        (0, scheme.bottom_band),
        (1, tuple(c * 0.8 for c in scheme.bottom_band[:3]) + (1,))]))
    ctx.fill()
    ctx.restore()

    ctx.set_line_width(1)
    for line_y, colour in ((TITLE_BOTTOM - 1.5, scheme.groove), (TITLE_BOTTOM - 0.5, scheme.highlight),
                           (BOTTOM_BAND_TOP + 0.5, scheme.highlight)):
        ctx.move_to(x + 1, line_y)
        ctx.line_to(x + w - 1, line_y)
        ctx.set_source_rgba(*colour)
        ctx.stroke()

    # A bevelled rim: light along the top and left, dark along the bottom and right.
    ctx.set_line_width(2)
    rounded_rect(ctx, x + 1, y + 1, w - 2, h - 2, 7)
    edge = cairo.LinearGradient(x, y, x + w * 0.3, y + h)
    edge.add_color_stop_rgba(0, 1, 1, 1, 0.35)
    edge.add_color_stop_rgba(1, 0, 0, 0, 0.35)
    ctx.set_source(edge)
    ctx.stroke()


def _title(ctx, scheme):
    ctx.set_source_rgba(*scheme.lettering)
    text_path(ctx, "VELLORIA", 98, 97, 30, cairo.FONT_WEIGHT_BOLD, spacing=4)
    ctx.fill()
    text_path(ctx, "SAMPLER", 318, 96, 19, spacing=5)
    ctx.fill()


def _screw(ctx, cx, cy):
    soft_shape(ctx, lambda grow: ctx.arc(cx + 1, cy + 2, 7 + grow, 0, 2 * math.pi), (0, 0, 0),
               spread=3, peak=0.35)
    head = cairo.RadialGradient(cx - 3, cy - 3, 1, cx, cy, 7)
    head.add_color_stop_rgb(0, 0.9, 0.9, 0.92)
    head.add_color_stop_rgb(1, 0.45, 0.46, 0.5)
    ctx.arc(cx, cy, 7, 0, 2 * math.pi)
    ctx.set_source(head)
    ctx.fill()
    ctx.set_line_width(1.6)
    ctx.set_source_rgba(0.15, 0.15, 0.18, 0.9)
    ctx.move_to(cx - 4.5, cy + 2)
    ctx.line_to(cx + 4.5, cy - 2)
    ctx.stroke()


def _display_window(ctx, scheme):
    top, bottom = scheme.window_y
    x, w, h = 82, 860, bottom - top + 1
    # A dark bevel just outside the glass makes the window read as set into the panel.
    rounded_rect(ctx, x - 1.5, top - 1.5, w + 3, h + 3, 3)
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.set_line_width(1)
    ctx.stroke()
    ctx.move_to(x, bottom + 2.5)
    ctx.line_to(x + w, bottom + 2.5)
    ctx.set_source_rgba(*scheme.highlight)
    ctx.stroke()
    ctx.rectangle(x, top, w, h)
    ctx.set_source(vertical_gradient(top, bottom, [(0, rgb(14, 15, 18)), (1, rgb(4, 4, 6))]))
    ctx.fill()


def _key_slot(ctx, scheme, x, width):
    y, h = KEY_SLOT_Y, KEY_SLOT_HEIGHT
    # Highlight below the recess, where the panel's lip catches the light.
    rounded_rect(ctx, x - 1, y, width + 2, h + 2, 7)
    ctx.set_source_rgba(*scheme.highlight)
    ctx.fill()
    rounded_rect(ctx, x, y, width, h, 6)
    ctx.set_source(vertical_gradient(y, y + h, [(0, rgb(2, 2, 3)), (1, rgb(14, 15, 18))]))
    ctx.fill()


def _raised_key(ctx, x, width):
    y, h = KEY_SLOT_Y - 2, KEY_SLOT_HEIGHT + 4
    soft_shape(ctx, lambda grow: rounded_rect(ctx, x - grow, y + 3 - grow, width + 2 * grow,
                                              h + 2 * grow, 6 + grow),
               (0, 0, 0), spread=5, peak=0.45)
    rounded_rect(ctx, x, y, width, h, 6)
    ctx.set_source(vertical_gradient(y, y + h, [(0, rgb(112, 115, 126)), (1, rgb(88, 90, 100))]))
    ctx.fill()
    rounded_rect(ctx, x + 1, y + 1, width - 2, h - 6, 5)
    ctx.set_source(vertical_gradient(y, y + h - 6, [(0, rgb(150, 153, 165)), (0.5, KEY_GREY),
                                                    (1, rgb(126, 129, 141))]))
    ctx.fill()
    rounded_rect(ctx, x + 1.5, y + 1.5, width - 3, h - 7, 4.5)
    ctx.set_line_width(1)
    ctx.set_source_rgba(1, 1, 1, 0.25)
    ctx.stroke()


def _knob_well(ctx, scheme, cx):
    cy = WELL_Y
    ctx.set_line_width(2.2)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_source_rgba(*scheme.lettering)
    for tick in range(11):
        degrees = -135 + 27 * tick
        outer = 50 if tick in (0, 5, 10) else 47
        ctx.move_to(*point_on_dial(cx, cy, 41, degrees))
        ctx.line_to(*point_on_dial(cx, cy, outer, degrees))
        ctx.stroke()

    # The rim: light at the lower edge where the panel's lip faces the light, dark at the top.
    rim = cairo.LinearGradient(0, cy - WELL_RADIUS - 2, 0, cy + WELL_RADIUS + 2)
    rim.add_color_stop_rgba(0, 0, 0, 0, 0.45)
    rim.add_color_stop_rgba(1, *scheme.highlight[:3], min(1.0, scheme.highlight[3] * 2.5))
    ctx.arc(cx, cy, WELL_RADIUS + 2, 0, 2 * math.pi)
    ctx.set_source(rim)
    ctx.fill()
    hole = cairo.RadialGradient(cx, cy + 8, 4, cx, cy, WELL_RADIUS)
    hole.add_color_stop_rgb(0, 0.05, 0.05, 0.06)
    hole.add_color_stop_rgb(0.8, 0.02, 0.02, 0.03)
    hole.add_color_stop_rgb(1, 0, 0, 0)
    ctx.arc(cx, cy, WELL_RADIUS, 0, 2 * math.pi)
    ctx.set_source(hole)
    ctx.fill()


def _labels(ctx, scheme):
    ctx.set_source_rgba(*scheme.lettering)
    for cx, word in zip(WELL_XS, scheme.labels):
        centred_text_path(ctx, word, cx, LABEL_BASELINE, LABEL_SIZE)
    ctx.fill()


def draw(scheme):
    picture = surface(SIZE, SIZE)
    ctx = context(picture)
    _shadow(ctx)
    _body(ctx, scheme)
    _title(ctx, scheme)
    for cx, cy in ((930, 84), (92, 878), (930, 878)):
        _screw(ctx, cx, cy)
    _display_window(ctx, scheme)
    for x, width in KEY_SLOTS:
        if scheme.raised_keys:
            _raised_key(ctx, x, width)
        else:
            _key_slot(ctx, scheme, x, width)
    for cx in WELL_XS:
        _knob_well(ctx, scheme, cx)
    _labels(ctx, scheme)
    return picture
