"""Shapes, lettering and soft edges shared by the pictures."""

import math

import cairo

FONT = "DejaVu Sans"


def rgb(r, g, b, a=255):
    return (r / 255.0, g / 255.0, b / 255.0, a / 255.0)


def surface(width, height):
    return cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)


def context(target):
    ctx = cairo.Context(target)
    options = cairo.FontOptions()
    # Outlines without hinting: the same letter shapes whatever the machine's font settings.
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    options.set_hint_style(cairo.HINT_STYLE_NONE)
    options.set_hint_metrics(cairo.HINT_METRICS_OFF)
    ctx.set_font_options(options)
    return ctx


def rounded_rect(ctx, x, y, w, h, r):
    r = max(0.0, min(r, w / 2.0, h / 2.0))
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()


def vertical_gradient(y0, y1, stops):
    pattern = cairo.LinearGradient(0, y0, 0, y1)
    for offset, colour in stops:
        pattern.add_color_stop_rgba(offset, *colour)
    return pattern


def soft_shape(ctx, shape, colour, spread, peak):
    """Fills a shape whose edge fades out over `spread` pixels: a shadow or a glow.

    `shape(grow)` adds the shape's path enlarged by `grow` pixels. The rings are drawn from the
    outside in with the SOURCE operator inside a group, so each ring replaces the one below
    instead of piling up, and the alpha never exceeds `peak`.
    """
    ctx.push_group()
    ctx.set_operator(cairo.OPERATOR_SOURCE)
    steps = max(1, int(round(spread)))
    for i in range(steps, -1, -1):
        grow = spread * i / steps
        falloff = 1.0 - grow / (spread + 1.0)
        ctx.set_source_rgba(colour[0], colour[1], colour[2], peak * falloff * falloff)
        shape(grow)
        ctx.fill()
    ctx.pop_group_to_source()
    ctx.paint()


def text_width(ctx, text, size, weight=cairo.FONT_WEIGHT_NORMAL, spacing=0.0):
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, weight)
    ctx.set_font_size(size)
    return ctx.text_extents(text).x_advance + spacing * (len(text) - 1)


def text_path(ctx, text, x, baseline, size, weight=cairo.FONT_WEIGHT_NORMAL, spacing=0.0):
    """Adds the outlines of a line of text starting at x, letter by letter when spaced out."""
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, weight)
    ctx.set_font_size(size)
    for letter in text:
        ctx.move_to(x, baseline)
        ctx.text_path(letter)
        x += ctx.text_extents(letter).x_advance + spacing


def centred_text_path(ctx, text, centre_x, baseline, size, weight=cairo.FONT_WEIGHT_NORMAL):
    width = text_width(ctx, text, size, weight)
    text_path(ctx, text, centre_x - width / 2.0, baseline, size, weight)


def point_on_dial(cx, cy, radius, degrees):
    """A point at an angle measured from straight up, clockwise positive."""
    a = math.radians(degrees)
    return cx + radius * math.sin(a), cy - radius * math.cos(a)
