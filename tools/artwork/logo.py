"""The instrument as a black hardware box seen from above and in front, on a transparent square.

The box's top is the light panel's layout carried into perspective: every shape is built flat in
panel coordinates, flattened to lines by cairo and each point projected onto the picture.
"""

import math

import cairo

import panel
from common import centred_text_path, context, rgb, rounded_rect, soft_shape, surface, text_path

SIZE = 1024
# Where the panel body's corners land: far edge narrower than the near one.
TOP_QUAD = ((250, 250), (774, 250), (912, 680), (112, 680))
FRONT_DEPTH = 64
KNOB_RADIUS = 33.0
KNOB_HEIGHT = 24.0


def _square_to_quad(quad):
    """Coefficients of the projective map of the unit square onto a quadrilateral."""
    (x0, y0), (x1, y1), (x2, y2), (x3, y3) = quad
    sx, sy = x0 - x1 + x2 - x3, y0 - y1 + y2 - y3
    dx1, dx2, dy1, dy2 = x1 - x2, x3 - x2, y1 - y2, y3 - y2
    det = dx1 * dy2 - dx2 * dy1
    g = (sx * dy2 - dx2 * sy) / det
    h = (dx1 * sy - sx * dy1) / det
    return (x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h)


class Projection:
    """Maps panel coordinates (x 72-952, y 60-901) onto the box's top in the picture."""

    def __init__(self, quad):
        self.m = _square_to_quad(quad)
        bx, by, bw, bh = panel.BODY
        self.origin, self.size = (bx, by), (bw, bh)

    def point(self, x, y):
        a, b, c, d, e, f, g, h = self.m
        u = (x - self.origin[0]) / self.size[0]
        v = (y - self.origin[1]) / self.size[1]
        w = g * u + h * v + 1
        return (a * u + b * v + c) / w, (d * u + e * v + f) / w

    def scale_at(self, x, y):
        """Picture pixels per panel pixel, across, at a panel point."""
        x0, _ = self.point(x - 1, y)
        x1, _ = self.point(x + 1, y)
        return (x1 - x0) / 2.0

    def draw(self, ctx, build, lift=0.0):
        """Adds the projection of a flat path made by `build(scratch_context)`, raised by `lift`."""
        # An unbounded scratch surface: cairo leaves out glyphs that fall outside a bounded one.
        scratch = context(cairo.RecordingSurface(cairo.CONTENT_COLOR_ALPHA, None))
        build(scratch)
        for kind, points in scratch.copy_path_flat():
            if kind == cairo.PATH_CLOSE_PATH:
                ctx.close_path()
                continue
            x, y = self.point(*points)
            if kind == cairo.PATH_MOVE_TO:
                ctx.move_to(x, y - lift)
            else:
                ctx.line_to(x, y - lift)


def _box(ctx, proj):
    (tlx, tly), (trx, try_), (brx, bry), (blx, bly) = TOP_QUAD
    soft_shape(ctx, lambda grow: rounded_rect(ctx, blx + 30 - grow, bly + FRONT_DEPTH - 30 - grow,
                                              brx - blx - 60 + 2 * grow, 36 + 2 * grow, 18 + grow),
               (0, 0, 0), spread=40, peak=0.6)

    # The front face, square to the viewer.
    ctx.rectangle(blx, bly, brx - blx, FRONT_DEPTH)
    front = cairo.LinearGradient(0, bly, 0, bly + FRONT_DEPTH)
    front.add_color_stop_rgb(0, 0.16, 0.16, 0.18)
    front.add_color_stop_rgb(1, 0.04, 0.04, 0.05)
    ctx.set_source(front)
    ctx.fill()

    # The top, lit from behind: a little lighter towards the far edge.
    ctx.move_to(tlx, tly)
    for x, y in ((trx, try_), (brx, bry), (blx, bly)):
        ctx.line_to(x, y)
    ctx.close_path()
    top = cairo.LinearGradient(0, tly, 0, bly)
    top.add_color_stop_rgb(0, 0.2, 0.2, 0.23)
    top.add_color_stop_rgb(1, 0.09, 0.09, 0.1)
    ctx.set_source(top)
    ctx.fill()

    # The edge where the top meets the front catches the light.
    ctx.set_line_width(2)
    ctx.move_to(blx, bly)
    ctx.line_to(brx, bry)
    ctx.set_source_rgba(1, 1, 1, 0.35)
    ctx.stroke()


def _display(ctx, proj):
    proj.draw(ctx, lambda s: s.rectangle(82, 110, 860, 511))
    ctx.set_source_rgb(0.01, 0.01, 0.015)
    ctx.fill_preserve()
    ctx.set_source_rgba(0.5, 0.52, 0.58, 0.6)
    ctx.set_line_width(1.5)
    ctx.stroke()
    # A reflection across the glass, above the diagonal.
    proj.draw(ctx, lambda s: (s.move_to(82, 110), s.line_to(942, 110), s.line_to(942, 621),
                              s.close_path()))
    shine = cairo.LinearGradient(*proj.point(300, 150), *proj.point(700, 600))
    shine.add_color_stop_rgba(0, 1, 1, 1, 0.16)
    shine.add_color_stop_rgba(1, 1, 1, 1, 0.03)
    ctx.set_source(shine)
    ctx.fill()


def _lettering(ctx, proj):
    ctx.set_source_rgb(0.86, 0.87, 0.9)
    proj.draw(ctx, lambda s: text_path(s, "VELLORIA", 98, 97, 30, cairo.FONT_WEIGHT_BOLD, 4))
    proj.draw(ctx, lambda s: text_path(s, "SAMPLER", 318, 96, 19, spacing=5))
    for cx, word in zip(panel.WELL_XS, panel.LIGHT.labels):
        proj.draw(ctx, lambda s, cx=cx, word=word: centred_text_path(
            s, word, cx, panel.LABEL_BASELINE, panel.LABEL_SIZE))
    ctx.fill()


def _keys(ctx, proj):
    for x, width in panel.KEY_SLOTS:
        y, h = panel.KEY_SLOT_Y, panel.KEY_SLOT_HEIGHT
        lift = 5 * proj.scale_at(x, y)
        proj.draw(ctx, lambda s: rounded_rect(s, x, y, width, h, 6))
        ctx.set_source_rgb(0.55, 0.56, 0.6)
        ctx.fill()
        proj.draw(ctx, lambda s: rounded_rect(s, x, y, width, h, 6), lift)
        face = cairo.LinearGradient(0, proj.point(x, y)[1] - lift, 0, proj.point(x, y + h)[1] - lift)
        face.add_color_stop_rgb(0, 0.93, 0.94, 0.96)
        face.add_color_stop_rgb(1, 0.78, 0.79, 0.83)
        ctx.set_source(face)
        ctx.fill()


def _knob(ctx, proj, cx, cy, pointer_degrees):
    scale = proj.scale_at(cx, cy)
    lift = KNOB_HEIGHT * scale
    ring = [proj.point(cx + KNOB_RADIUS * math.cos(2 * math.pi * i / 72),
                       cy + KNOB_RADIUS * math.sin(2 * math.pi * i / 72)) for i in range(72)]

    soft_shape(ctx, lambda grow: proj.draw(ctx, lambda s: s.arc(cx + 4, cy + 6, KNOB_RADIUS + 2 + grow,
                                                                 0, 2 * math.pi)),
               (0, 0, 0), spread=6, peak=0.7)
    # The side: the lower half of the base ring joined to the lower half of the raised top ring.
    lower = ring[:37]
    ctx.move_to(*lower[0])
    for x, y in lower[1:]:
        ctx.line_to(x, y)
    for x, y in reversed(lower):
        ctx.line_to(x, y - lift)
    ctx.close_path()
    left, right = ring[36][0], ring[0][0]
    side = cairo.LinearGradient(left, 0, right, 0)
    side.add_color_stop_rgb(0, 0.3, 0.31, 0.34)
    side.add_color_stop_rgb(0.35, 0.8, 0.81, 0.84)
    side.add_color_stop_rgb(1, 0.28, 0.29, 0.32)
    ctx.set_source(side)
    ctx.fill()

    ctx.move_to(ring[0][0], ring[0][1] - lift)
    for x, y in ring[1:]:
        ctx.line_to(x, y - lift)
    ctx.close_path()
    top_y = ring[54][1] - lift
    face = cairo.LinearGradient(left, top_y, right, ring[18][1] - lift)
    face.add_color_stop_rgb(0, 0.95, 0.95, 0.97)
    face.add_color_stop_rgb(0.6, 0.72, 0.73, 0.77)
    face.add_color_stop_rgb(1, 0.85, 0.86, 0.89)
    ctx.set_source(face)
    ctx.fill()

    a = math.radians(pointer_degrees)
    ctx.set_line_width(max(1.0, 3 * scale))
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.move_to(*_lifted(proj, cx + 6 * math.sin(a), cy - 6 * math.cos(a), lift))
    ctx.line_to(*_lifted(proj, cx + 25 * math.sin(a), cy - 25 * math.cos(a), lift))
    ctx.set_source_rgb(0.1, 0.1, 0.12)
    ctx.stroke()


def _lifted(proj, x, y, lift):
    px, py = proj.point(x, y)
    return px, py - lift


def draw(size):
    picture = surface(size, size)
    ctx = context(picture)
    ctx.scale(size / SIZE, size / SIZE)
    proj = Projection(TOP_QUAD)
    _box(ctx, proj)
    _display(ctx, proj)
    _keys(ctx, proj)
    _lettering(ctx, proj)
    for cx, degrees in zip(panel.WELL_XS, (-60, 30, -100, 0, 75, 120)):
        _knob(ctx, proj, cx, panel.WELL_Y, degrees)
    return picture
