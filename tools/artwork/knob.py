"""The knob strip: 127 cells of 256 x 512, a light knob above the same knob in dark colours.

Only the pointer and the ridges of the knob's side turn from cell to cell; the lighting stays put,
so the shadow, the side's shading and the top face are drawn once per colour and reused.
"""

import math
from dataclasses import dataclass

import cairo

from common import point_on_dial, rgb, soft_shape, surface

CELLS = 127
CELL = 256
CENTRE = (128.0, 113.0)
TOP_RADIUS = 64.0
BASE_CENTRE = (128.0, 124.0)      # the skirt's lower rim: lower and wider than the top face
BASE_RADIUS = 70.0
RIDGES = 40

# Pointer angle (degrees clockwise from straight up) at a distance from the middle cell, as
# knots of a monotone cubic: steepest in the middle, flat over the last three cells at each end.
_KNOTS = ((0, 0.0, 3.4), (16, 51.0, 2.94), (32, 94.0, 2.3), (47, 123.0, 1.35), (61, 134.5, 0.0))


def pointer_angle(cell):
    """The pointer's angle in a cell, odd-symmetric about cell 63."""
    offset = cell - (CELLS - 1) // 2
    distance = min(abs(offset), _KNOTS[-1][0])
    for (u0, a0, m0), (u1, a1, m1) in zip(_KNOTS, _KNOTS[1:]):
        if distance <= u1:
            span = u1 - u0
            t = (distance - u0) / span
            angle = ((2 * t ** 3 - 3 * t ** 2 + 1) * a0 + (t ** 3 - 2 * t ** 2 + t) * span * m0
                     + (-2 * t ** 3 + 3 * t ** 2) * a1 + (t ** 3 - t ** 2) * span * m1)
            return math.copysign(angle, offset)
    raise AssertionError("distance beyond the last knot")


@dataclass(frozen=True)
class Finish:
    face_dark: tuple               # the top face's brushed shades, from the shadowed to the lit
    face_light: tuple
    rim: tuple
    side_light: tuple
    side_dark: tuple
    ridge: tuple
    pointer: tuple
    pointer_edge: tuple


SILVER = Finish(face_dark=rgb(150, 153, 160), face_light=rgb(236, 237, 240), rim=rgb(110, 112, 120),
                side_light=rgb(190, 192, 198), side_dark=rgb(70, 72, 80), ridge=rgb(40, 42, 48, 90),
                pointer=rgb(34, 36, 42), pointer_edge=rgb(255, 255, 255, 150))
DARK = Finish(face_dark=rgb(36, 38, 44), face_light=rgb(92, 95, 104), rim=rgb(20, 21, 25),
              side_light=rgb(78, 80, 90), side_dark=rgb(16, 17, 20), ridge=rgb(0, 0, 0, 120),
              pointer=rgb(236, 238, 242), pointer_edge=rgb(0, 0, 0, 150))


def _mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def _outline(ctx, grow=0.0):
    """The knob seen from above and in front: the top face joined to the wider skirt below it."""
    (tx, ty), (bx, by) = CENTRE, BASE_CENTRE
    top, base = TOP_RADIUS + grow, BASE_RADIUS + grow
    # Tangent points of the hull of the two circles, on the line through both centres (vertical).
    d = by - ty
    phi = math.acos((base - top) / d) if d > base - top else 0.0
    ctx.new_sub_path()
    ctx.arc(bx, by, base, math.pi / 2 - phi, math.pi / 2 + phi)
    ctx.arc(tx, ty, top, math.pi / 2 + phi, 2.5 * math.pi - phi)
    ctx.close_path()


def _brushed_face(finish):
    """A conical gradient as a mesh of thin sectors: the anisotropic sheen of a spun metal top."""
    cx, cy = CENTRE
    mesh = cairo.MeshPattern()
    sectors = 90
    for i in range(sectors):
        a0, a1 = 2 * math.pi * i / sectors, 2 * math.pi * (i + 1) / sectors
        colours = []
        for a in (a0, a1):
            # Two highlights across from each other, lit from the upper left.
            sheen = 0.5 + 0.5 * math.cos(2 * (a + math.radians(40)))
            colours.append(_mix(finish.face_dark, finish.face_light, sheen ** 1.5))
        r = TOP_RADIUS
        handle = 4.0 / 3.0 * math.tan((a1 - a0) / 4) * r
        p0 = (cx + r * math.cos(a0), cy + r * math.sin(a0))
        p1 = (cx + r * math.cos(a1), cy + r * math.sin(a1))
        mesh.begin_patch()
        mesh.move_to(cx, cy)
        mesh.line_to(*p0)
        mesh.curve_to(p0[0] - handle * math.sin(a0), p0[1] + handle * math.cos(a0),
                      p1[0] + handle * math.sin(a1), p1[1] - handle * math.cos(a1), *p1)
        mesh.line_to(cx, cy)
        for corner, colour in enumerate((colours[0], colours[0], colours[1], colours[1])):
            mesh.set_corner_color_rgba(corner, *colour)
        mesh.end_patch()
    return mesh


def _body(finish):
    """Shadow and skirt: everything below the top face that does not turn."""
    layer = surface(CELL, CELL)
    ctx = cairo.Context(layer)
    shadow_x, shadow_y = BASE_CENTRE[0] + 3, BASE_CENTRE[1] + 8
    soft_shape(ctx, lambda grow: ctx.arc(shadow_x, shadow_y, BASE_RADIUS + grow, 0, 2 * math.pi),
               (0, 0, 0), spread=14, peak=0.55)
    _outline(ctx)
    side = cairo.LinearGradient(CENTRE[0] - BASE_RADIUS, 0, CENTRE[0] + BASE_RADIUS, 0)
    side.add_color_stop_rgba(0.0, *finish.side_dark)
    side.add_color_stop_rgba(0.3, *finish.side_light)
    side.add_color_stop_rgba(0.55, *_mix(finish.side_light, finish.side_dark, 0.4))
    side.add_color_stop_rgba(1.0, *finish.side_dark)
    ctx.set_source(side)
    ctx.fill()
    return layer


def _face(finish):
    layer = surface(CELL, CELL)
    ctx = cairo.Context(layer)
    cx, cy = CENTRE
    ctx.arc(cx, cy, TOP_RADIUS, 0, 2 * math.pi)
    ctx.set_source(_brushed_face(finish))
    ctx.fill()
    # The chamfer round the top face: lit towards the upper left, shadowed towards the lower right.
    chamfer = cairo.LinearGradient(cx - TOP_RADIUS, cy - TOP_RADIUS, cx + TOP_RADIUS, cy + TOP_RADIUS)
    chamfer.add_color_stop_rgba(0, 1, 1, 1, 0.55)
    chamfer.add_color_stop_rgba(0.5, 1, 1, 1, 0.0)
    chamfer.add_color_stop_rgba(1, 0, 0, 0, 0.45)
    ctx.set_line_width(3)
    ctx.arc(cx, cy, TOP_RADIUS - 1.5, 0, 2 * math.pi)
    ctx.set_source(chamfer)
    ctx.stroke()
    ctx.set_line_width(1)
    ctx.arc(cx, cy, TOP_RADIUS - 0.5, 0, 2 * math.pi)
    ctx.set_source_rgba(*finish.rim)
    ctx.stroke()
    return layer


def _ridges(ctx, finish, angle):
    """Grip ridges on the visible part of the skirt; they turn with the knob."""
    ctx.set_line_width(1.4)
    ctx.set_source_rgba(*finish.ridge)
    for i in range(RIDGES):
        a = angle + 360.0 * i / RIDGES
        below = -math.cos(math.radians(a))
        if below < 0.15:
            continue
        ctx.move_to(*point_on_dial(*CENTRE, TOP_RADIUS, a))
        ctx.line_to(*point_on_dial(*BASE_CENTRE, BASE_RADIUS - 0.7, a))
    ctx.stroke()


def _pointer(ctx, finish, angle):
    """An engraved line whose edges catch the light: a narrow line over a slightly wider one."""
    inner, outer = 14.0, TOP_RADIUS - 7
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for colour, width in ((finish.pointer_edge, 8.0), (finish.pointer, 6.0)):
        ctx.set_line_width(width)
        ctx.set_source_rgba(*colour)
        ctx.move_to(*point_on_dial(*CENTRE, inner, angle))
        ctx.line_to(*point_on_dial(*CENTRE, outer, angle))
        ctx.stroke()


def draw_knob(ctx, finish, body, face, angle):
    """Draws one knob at the given pointer angle into the 256 x 256 square at the origin."""
    ctx.set_source_surface(body, 0, 0)
    ctx.paint()
    _ridges(ctx, finish, angle)
    ctx.set_source_surface(face, 0, 0)
    ctx.paint()
    _pointer(ctx, finish, angle)


def draw():
    strip = surface(CELLS * CELL, 2 * CELL)
    ctx = cairo.Context(strip)
    layers = [(finish, _body(finish), _face(finish)) for finish in (SILVER, DARK)]
    for cell in range(CELLS):
        angle = pointer_angle(cell)
        for row, (finish, body, face) in enumerate(layers):
            ctx.save()
            ctx.translate(cell * CELL, row * CELL)
            ctx.rectangle(0, 0, CELL, CELL)
            ctx.clip()
            draw_knob(ctx, finish, body, face, angle)
            ctx.restore()
    return strip
