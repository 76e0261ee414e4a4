#!/usr/bin/python3
"""Builds the four face fonts of the face montage (vtfacej1.ttf .. vtfacej4.ttf).

Every glyph is drawn here from parameters: a part kind (face, hair, eyes ...) and
the variant's number pick the shape family and its proportions, and the shapes
are made of polygons (filled areas, rings and stroked polylines). Each glyph
fills a 1000 x 1000 box (advance 1000, ascent 800, descent 200), so the editor
can stretch it onto the part's rectangle. The fonts carry a symbol character map
(0xF020 .. 0xF0FF), so that the single-byte codes the montage asks for reach
the glyphs whatever the code page.

It also prints the attribute bytes of every part (the filter values of the
choice dialogs) as C++ tables when called with --tables.

Usage: make-face-fonts.py OUTPUT_FOLDER [--tables]
Needs python3-fonttools (Debian).
"""

import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

ADV = 1000
ASC = 800
DESC = 200


# --------------------------------------------------------------- geometry

def area(pts):
    a = 0.0
    for i in range(len(pts)):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % len(pts)]
        a += x0 * y1 - x1 * y0
    return a / 2


def oriented(pts, outer=True):
    """Points in design space (v down); outer contours end up clockwise in font space."""
    # Design space has y down, so a positive area here is clockwise on paper;
    # font space flips y, so the sign turns: outer contours need negative
    # design area to come out clockwise in font units.
    a = area(pts)
    if (a < 0) == outer:
        return list(pts)
    return list(reversed(pts))


class Shape:
    def __init__(self):
        self.contours = []

    def add(self, pts, outer=True):
        if len(pts) >= 3:
            self.contours.append(oriented(pts, outer))

    def poly(self, pts):
        self.add(pts, True)

    def ellipse(self, cx, cy, rx, ry, n=40, a0=0.0):
        self.add([(cx + rx * math.cos(a0 + 2 * math.pi * i / n),
                   cy + ry * math.sin(a0 + 2 * math.pi * i / n)) for i in range(n)], True)

    def ring(self, pts, width):
        """A closed curve drawn as a band of the width (outer and inner offsets)."""
        outer, inner = offset_closed(pts, width / 2), offset_closed(pts, -width / 2)
        self.add(outer, True)
        self.add(inner, False)

    def hole(self, pts):
        self.add(pts, False)

    def stroke(self, pts, width, caps=True):
        """An open polyline of the width: one quad per segment, round joints."""
        r = width / 2
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            dx, dy = x1 - x0, y1 - y0
            d = math.hypot(dx, dy)
            if d < 1e-6:
                continue
            nx, ny = -dy / d * r, dx / d * r
            self.poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny),
                       (x0 - nx, y0 - ny)])
        joints = pts if caps else pts[1:-1]
        for (x, y) in joints:
            self.ellipse(x, y, r, r, 12)

    def mirrored(self):
        m = Shape()
        for c in self.contours:
            m.contours.append([(1 - x, y) for (x, y) in reversed(c)])
        return m

    def extend(self, other):
        self.contours.extend(other.contours)
        return self


def offset_closed(pts, d):
    """Offsets a closed polygon along its vertex normals (d > 0: outwards)."""
    n = len(pts)
    sign = 1 if area(pts) > 0 else -1
    out = []
    for i in range(n):
        x0, y0 = pts[i - 1]
        x1, y1 = pts[i]
        x2, y2 = pts[(i + 1) % n]
        tx, ty = x2 - x0, y2 - y0
        t = math.hypot(tx, ty) or 1
        # For a clockwise (positive-area, y down) polygon the outward normal is (ty, -tx).
        nx, ny = ty / t * sign, -tx / t * sign
        out.append((x1 + nx * d, y1 + ny * d))
    return out


def arc(cx, cy, rx, ry, a0, a1, n=24):
    return [(cx + rx * math.cos(a0 + (a1 - a0) * i / n), cy + ry * math.sin(a0 + (a1 - a0) * i / n))
            for i in range(n + 1)]


def bezier(p0, p1, p2, p3=None, n=24):
    out = []
    for i in range(n + 1):
        t = i / n
        if p3 is None:
            x = (1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0]
            y = (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1]
        else:
            x = ((1 - t) ** 3 * p0[0] + 3 * (1 - t) ** 2 * t * p1[0] + 3 * (1 - t) * t * t * p2[0]
                 + t ** 3 * p3[0])
            y = ((1 - t) ** 3 * p0[1] + 3 * (1 - t) ** 2 * t * p1[1] + 3 * (1 - t) * t * t * p2[1]
                 + t ** 3 * p3[1])
        out.append((x, y))
    return out


# --------------------------------------------------------------- the parts
# Every maker returns (shape, attribute byte); the low nibble is filter 0's
# value, the high nibble filter 1's (the choice dialogs' lists).

FACE_KINDS = 6   # oval, round, long, square, heart, pear
FACE_WIDTHS = 3


def face_curve(n):
    kind, width = (n - 1) // 9, ((n - 1) % 9) // 3
    chin = (n - 1) % 3
    hw = [0.40, 0.44, 0.48][width]
    pts = []
    steps = 72
    for i in range(steps):
        t = 2 * math.pi * i / steps
        c, s = math.cos(t), math.sin(t)
        top = s < 0
        # Upper half: a rounded dome; lower half: the jaw of the kind.
        if top:
            ex = 2.0 if kind != 3 else 2.6
            ry = 0.46
        else:
            ex = [2.0, 2.0, 2.0, 3.2, 1.6, 2.5][min(kind, 5)]
            ry = [0.52, 0.46, 0.56, 0.50, 0.55, 0.50][min(kind, 5)]
        x = math.copysign(abs(c) ** (2 / ex), c) * hw
        y = math.copysign(abs(s) ** (2 / ex), s) * ry
        if kind == 1:
            x *= 1.06
        if kind == 4 and not top:  # heart: narrower towards the chin
            x *= 1 - 0.35 * abs(s) ** 1.5
        if kind == 5 and not top:  # pear: fuller jaw
            x *= 1 + 0.10 * math.sin(math.pi * abs(s))
        if not top:
            y *= [1.0, 1.03, 0.97][chin]
            if chin == 2:
                x *= 1 - 0.12 * abs(s) ** 4
        pts.append((0.5 + x, 0.47 + y))
    return pts, kind, width


def part_face(n):
    pts, kind, width = face_curve(n)
    s = Shape()
    s.ring(pts, 0.035)
    return s, kind | (width << 4)


def part_face_fill(n):
    pts, _, _ = face_curve(n)
    s = Shape()
    s.poly(offset_closed(pts, 0.01))
    return s


def overlay_head_fill():
    s = Shape()
    s.ellipse(0.5, 0.48, 0.46, 0.5, 72)
    return s


def overlay_shadow():
    # A soft outline around the face: two thin rings outside the average face.
    s = Shape()
    pts = [(0.5 + 0.50 * math.cos(t), 0.49 + 0.52 * math.sin(t))
           for t in [2 * math.pi * i / 72 for i in range(72)]]
    s.ring(pts, 0.05)
    return s


def overlay_cheeks(kind):
    s = Shape()
    if kind == 1:  # blush: hatching on both cheeks
        for side in (0.25, 0.75):
            for k in range(4):
                x = side - 0.06 + k * 0.04
                s.stroke([(x, 0.68), (x + 0.03, 0.62)], 0.014)
    elif kind == 2:  # freckles
        for side in (0.27, 0.73):
            for (dx, dy) in ((-0.05, 0.0), (0.0, 0.03), (0.05, 0.0), (-0.02, -0.04), (0.03, -0.035)):
                s.ellipse(side + dx, 0.62 + dy, 0.012, 0.012, 10)
    elif kind == 3:  # a tear under the right eye
        s.poly(bezier((0.33, 0.55), (0.28, 0.64), (0.32, 0.70), (0.35, 0.70), 12)
               + bezier((0.35, 0.70), (0.39, 0.70), (0.38, 0.63), (0.33, 0.55), 12)[1:-1])
    else:  # a sweat drop on the forehead
        s.poly(bezier((0.80, 0.18), (0.73, 0.28), (0.76, 0.35), (0.80, 0.35), 12)
               + bezier((0.80, 0.35), (0.85, 0.35), (0.87, 0.28), (0.80, 0.18), 12)[1:-1])
    return s


HAIR_STYLES = 11


def part_hair(n):
    style, var = (n - 1) // 10, (n - 1) % 10
    w = 0.40 + 0.012 * (var % 5)
    top = 0.04 + 0.02 * (var // 5)
    s = Shape()
    cx = 0.5

    def cap(bottom, width=w):
        pts = arc(cx, 0.42, width, 0.42 - top, math.pi, 2 * math.pi, 36)
        pts += [(cx + width, bottom), (cx - width, bottom)]
        s.poly(pts)

    if style == 0:  # close crop
        cap(0.40, w - 0.02)
    elif style == 1:  # short round
        cap(0.50)
    elif style == 2:  # bob to the jaw
        cap(0.72)
        s.ellipse(cx - w + 0.05, 0.72, 0.06, 0.04, 16)
        s.ellipse(cx + w - 0.05, 0.72, 0.06, 0.04, 16)
    elif style in (3, 4):  # straight, to the shoulders or longer
        bottom = 0.86 if style == 3 else 0.99
        cap(bottom, w + 0.03)
    elif style == 5:  # long and wavy
        cap(0.80, w + 0.02)
        for side in (-1, 1):
            pts = []
            for i in range(13):
                y = 0.42 + 0.56 * i / 12
                pts.append((cx + side * (w + 0.03 + 0.035 * math.sin(i * 1.3)), y))
            s.stroke(pts, 0.09)
    elif style == 6:  # full and round
        s.ellipse(cx, 0.40, w + 0.09, 0.40 - top * 0.5, 48)
        for k in range(12):
            a = math.pi + math.pi * k / 11
            s.ellipse(cx + (w + 0.08) * math.cos(a), 0.40 + (0.38 - top) * math.sin(a),
                      0.06, 0.06, 14)
    elif style == 7:  # ponytail on one side
        cap(0.50)
        s.poly(bezier((cx + w - 0.05, 0.25), (cx + w + 0.15, 0.30), (cx + w + 0.10, 0.80),
                      (cx + w - 0.02, 0.95), 16)
               + bezier((cx + w - 0.02, 0.95), (cx + w + 0.02, 0.70), (cx + w - 0.02, 0.40),
                        (cx + w - 0.12, 0.30), 16)[1:])
    elif style == 8:  # twin tails
        cap(0.50)
        for side in (-1, 1):
            x0 = cx + side * (w - 0.02)
            s.poly([(x0, 0.28), (x0 + side * 0.12, 0.40), (x0 + side * 0.10, 0.80),
                    (x0 + side * 0.02, 0.92), (x0 - side * 0.02, 0.55)])
    elif style == 9:  # bun on top
        cap(0.52)
        s.ellipse(cx, top + 0.02, 0.13, 0.09 + 0.01 * (var % 3), 24)
    else:  # spikes
        cap(0.45)
        spikes = 7 + var % 3
        for k in range(spikes):
            a = math.pi + math.pi * (k + 0.5) / spikes
            bx, by = cx + (w - 0.02) * math.cos(a), 0.43 + (0.38 - top) * math.sin(a)
            tx, ty = cx + (w + 0.10) * math.cos(a), 0.43 + (0.50 - top) * math.sin(a)
            da = math.pi / spikes / 1.6
            s.poly([(cx + (w - 0.02) * math.cos(a - da), 0.43 + (0.38 - top) * math.sin(a - da)),
                    (max(0.0, min(1.0, tx)), max(0.0, ty)),
                    (cx + (w - 0.02) * math.cos(a + da), 0.43 + (0.38 - top) * math.sin(a + da)),
                    (bx, by + 0.05)])
    length = [0, 1, 2, 3, 4, 4, 2, 4, 4, 1, 1][style]
    return s, style % 16 | (min(length, 15) << 4)


FRINGE_STYLES = 9


def part_fringe(n):
    style, var = (n - 1) // 10, (n - 1) % 10
    s = Shape()
    depth = 0.62 + 0.03 * (var % 4)
    w = 0.46
    dome = arc(0.5, 0.55, w, 0.50, math.pi, 2 * math.pi, 40)
    left, right = dome[0], dome[-1]
    if style == 0:  # straight fringe
        edge = [(right[0], depth), (left[0], depth)]
    elif style == 1:  # parted on the left
        edge = bezier((right[0], depth + 0.1), (0.65, 0.70), (0.40, 0.25), (0.30, 0.22), 16)
        edge += [(0.20, 0.50), (left[0], depth + 0.08)]
    elif style == 2:  # parted on the right
        edge = [(right[0], depth + 0.08), (0.80, 0.50), (0.70, 0.22)]
        edge += bezier((0.60, 0.25), (0.35, 0.70), (0.20, 0.60), (left[0], depth + 0.1), 16)
    elif style == 3:  # centre parting
        edge = bezier((right[0], depth + 0.12), (0.85, 0.40), (0.60, 0.20), (0.5, 0.18), 14)
        edge += bezier((0.5, 0.18), (0.40, 0.20), (0.15, 0.40), (left[0], depth + 0.12), 14)[1:]
    elif style == 4:  # zigzag bangs
        teeth = 5 + var % 3
        edge = []
        for k in range(teeth * 2 + 1):
            x = right[0] - (right[0] - left[0]) * k / (teeth * 2)
            edge.append((x, depth if k % 2 == 0 else depth - 0.16))
    elif style == 5:  # curls
        edge = []
        curls = 6
        for k in range(curls):
            x0 = right[0] - (right[0] - left[0]) * k / curls
            x1 = right[0] - (right[0] - left[0]) * (k + 1) / curls
            edge += arc((x0 + x1) / 2, depth - 0.05, (x0 - x1) / 2, 0.08, 0, math.pi, 8)
    elif style == 6:  # swept across
        edge = bezier((right[0], depth + 0.15), (0.70, 0.45), (0.40, 0.55), (left[0], 0.35), 20)
    elif style == 7:  # receding
        edge = bezier((right[0], 0.55), (0.75, 0.15), (0.25, 0.15), (left[0], 0.55), 20)
    else:  # thinning: a few strands
        for k in range(3 + var % 3):
            x = 0.38 + k * 0.08
            s.stroke(bezier((x - 0.1, 0.10), (x, 0.02), (x + 0.05, 0.15), None, 10), 0.02)
        return s, style | ((var % 4) << 4)
    s.poly(dome + edge)
    return s, style | ((var % 4) << 4)


BROW_SHAPES = 13


def part_brows(n):
    shape, thick = (n - 1) // 5, (n - 1) % 5
    width = 0.07 + 0.03 * thick
    s = Shape()
    for side in (-1, 1):
        # The brow over the viewer's left eye, then mirrored.
        x0, x1 = 0.08, 0.42
        if shape == 0:
            pts = [(x0, 0.5), (x1, 0.5)]
        elif shape == 1:
            pts = arc(0.25, 0.65, 0.17, 0.35, math.pi * 1.1, math.pi * 1.9, 12)
        elif shape == 2:
            pts = [(x0, 0.6), (0.30, 0.3), (x1, 0.45)]
        elif shape == 3:
            pts = arc(0.25, 0.75, 0.17, 0.55, math.pi * 1.15, math.pi * 1.85, 12)
        elif shape == 4:  # angry
            pts = [(x0, 0.25), (x1, 0.70)]
        elif shape == 5:  # worried
            pts = [(x0, 0.70), (x1, 0.30)]
        elif shape == 6:  # short
            pts = [(0.18, 0.5), (0.36, 0.45)]
        elif shape == 7:  # long sweep
            pts = bezier((0.02, 0.7), (0.1, 0.2), (0.35, 0.3), (0.46, 0.5), 12)
        elif shape == 8:  # wavy
            pts = [(x0 + (x1 - x0) * i / 12, 0.5 + 0.12 * math.sin(i * 0.9)) for i in range(13)]
        elif shape == 9:  # thick block
            pts = [(x0, 0.55), (x1, 0.45)]
            width += 0.08
        elif shape == 10:  # dots
            pts = None
            s_dot = (0.25 if side < 0 else 0.75, 0.5)
            s.ellipse(s_dot[0], s_dot[1], 0.05 + 0.01 * thick, 0.07 + 0.01 * thick, 16)
        elif shape == 11:  # raised high
            pts = arc(0.25, 0.55, 0.16, 0.4, math.pi * 1.15, math.pi * 1.85, 12)
            pts = [(x, y - 0.15) for x, y in pts]
        else:  # joined in the middle
            pts = [(x0, 0.55), (0.5, 0.45)] if side < 0 else None
            if side > 0:
                pts = [(0.5, 0.45), (1 - x0, 0.55)]
        if pts is None:
            continue
        if side > 0 and shape != 12:
            pts = [(1 - x, y) for (x, y) in pts]
        s.stroke(pts, width)
    return s, shape | (thick << 4)


EYE_SHAPES = 8
EYE_PUPILS = 4


def part_eye(n):
    shape, pupil = (n - 1) // 12, ((n - 1) % 12) // 3
    lash = (n - 1) % 3
    s = Shape()
    cx, cy = 0.5, 0.55
    if shape in (5, 6, 7):  # closed, happy, wink-like lines
        if shape == 5:
            pts = arc(cx, 0.35, 0.38, 0.35, 0.15 * math.pi, 0.85 * math.pi, 16)
        elif shape == 6:
            pts = arc(cx, 0.75, 0.38, 0.40, 1.15 * math.pi, 1.85 * math.pi, 16)
        else:
            pts = [(0.12, 0.35), (0.85, 0.55), (0.12, 0.75)]
        s.stroke(pts, 0.10)
    else:
        rx, ry = [(0.42, 0.26), (0.34, 0.34), (0.44, 0.16), (0.40, 0.24), (0.40, 0.24)][shape]
        tilt = [0, 0, 0, 0.12, -0.12][shape]
        outline = []
        for i in range(48):
            t = 2 * math.pi * i / 48
            x, y = cx + rx * math.cos(t), cy + ry * math.sin(t) * (1.0 if math.sin(t) < 0 else 0.8)
            if shape in (0, 3, 4):  # almond: pointed corners
                y = cy + (y - cy) * abs(math.sin(t)) ** 0.3
            y += tilt * (x - cx) / rx
            outline.append((x, y))
        s.ring(outline, 0.07)
        pr = [0.15, 0.09, 0.15, 0.12][pupil] * (0.7 if shape == 2 else 1.0)
        s.ellipse(cx, cy, pr, min(pr, ry * 0.95), 24)
        if pupil == 2:  # a highlight
            s.hole([(cx + 0.05 + 0.04 * math.cos(t), cy - 0.05 + 0.04 * math.sin(t))
                    for t in [2 * math.pi * i / 12 for i in range(12)]])
        if pupil == 3:  # an iris ring
            iris = [(cx + pr * 1.6 * math.cos(t), cy + min(pr * 1.6, ry) * math.sin(t))
                    for t in [2 * math.pi * i / 32 for i in range(32)]]
            s.ring(iris, 0.03)
        for k in range(lash):  # lashes at the outer corner
            x = cx + rx * (0.55 + 0.2 * k)
            s.stroke([(x, cy - ry * 0.8 + 0.05 * k), (x + 0.1, cy - ry - 0.12 + 0.05 * k)], 0.04)
    return s, shape | (pupil << 4)


def part_ear(n):
    kind = n - 1
    s = Shape()
    pts = ear_curve(kind)
    s.ring(pts, 0.07)
    if kind % 7 != 6:
        s.stroke(bezier((0.70, 0.30), (0.45, 0.35), (0.45, 0.65), (0.65, 0.72), 10), 0.05)
    if kind >= 7:  # with an earring
        s.ring([(0.55 + 0.10 * math.cos(t), 0.98 - 0.06 + 0.06 * math.sin(t))
                for t in [2 * math.pi * i / 16 for i in range(16)]], 0.03)
    return s, (kind % 7) | ((1 if kind >= 7 else 0) << 4)


def ear_curve(kind):
    k = kind % 7
    w = [0.40, 0.34, 0.46, 0.40, 0.36, 0.42, 0.40][k]
    pts = []
    for i in range(40):
        t = 2 * math.pi * i / 40
        x = 0.55 + w * math.cos(t)
        y = 0.48 + 0.42 * math.sin(t) * (1.0 if math.sin(t) < 0 else 0.9)
        if k == 3 and math.sin(t) < -0.6 and math.cos(t) < 0.4:  # pointed
            y -= 0.10 * (-math.sin(t) - 0.6) / 0.4
        if k == 5:  # long lobe
            y += 0.05 * max(0.0, math.sin(t))
        pts.append((min(0.96, x), min(0.90, y)))
    return pts


def part_ear_fill(n):
    s = Shape()
    s.poly(ear_curve(n - 1))
    return s


def part_nose(n):
    shape, size = (n - 1) // 6, (n - 1) % 6
    k = 0.6 + 0.08 * size
    s = Shape()
    w = 0.06

    def sc(pts):
        return [(0.5 + (x - 0.5) * k, 0.5 + (y - 0.5) * k) for (x, y) in pts]

    if shape == 0:  # hook
        s.stroke(sc([(0.55, 0.05), (0.45, 0.70), (0.62, 0.75)]), w)
    elif shape == 1:  # button: nostrils
        s.ellipse(0.40, 0.75, 0.06 * k, 0.05 * k, 12)
        s.ellipse(0.60, 0.75, 0.06 * k, 0.05 * k, 12)
    elif shape == 2:  # triangle
        s.stroke(sc([(0.5, 0.1), (0.3, 0.8), (0.7, 0.8)]) + sc([(0.5, 0.1)]), w)
    elif shape == 3:  # long line
        s.stroke(sc([(0.5, 0.0), (0.5, 0.85)]), w)
    elif shape == 4:  # round tip
        s.stroke(sc(arc(0.5, 0.70, 0.18, 0.14, 0.0, math.pi, 12)), w)
        s.stroke(sc([(0.3, 0.70), (0.25, 0.80)]), w)
        s.stroke(sc([(0.7, 0.70), (0.75, 0.80)]), w)
    elif shape == 5:  # wide
        s.stroke(sc(bezier((0.15, 0.75), (0.30, 0.95), (0.70, 0.95), (0.85, 0.75), 12)), w)
    else:  # aquiline
        s.stroke(sc(bezier((0.45, 0.0), (0.75, 0.40), (0.75, 0.80), (0.45, 0.82), 14)), w)
    return s, shape | (size << 4)


def part_mouth(n):
    shape, width = (n - 1) // 6, (n - 1) % 6
    s = Shape()
    hw = 0.25 + 0.045 * width
    w = 0.07
    l, r = 0.5 - hw, 0.5 + hw
    if shape == 0:  # smile
        s.stroke(bezier((l, 0.35), (l + 0.1, 0.75), (r - 0.1, 0.75), (r, 0.35), 16), w)
    elif shape == 1:  # grin with teeth
        top = [(l, 0.30), (r, 0.30)]
        s.ring(top + bezier((r, 0.30), (r, 0.85), (l, 0.85), (l, 0.30), 18)[1:-1], w)
        s.stroke([(l + 0.03, 0.45), (r - 0.03, 0.45)], 0.04)
    elif shape == 2:  # flat
        s.stroke([(l, 0.5), (r, 0.5)], w)
    elif shape == 3:  # frown
        s.stroke(bezier((l, 0.70), (l + 0.1, 0.30), (r - 0.1, 0.30), (r, 0.70), 16), w)
    elif shape == 4:  # surprised
        s.ring([(0.5 + hw * 0.45 * math.cos(t), 0.5 + 0.28 * math.sin(t))
                for t in [2 * math.pi * i / 32 for i in range(32)]], w)
    elif shape == 5:  # smirk
        s.stroke(bezier((l, 0.55), (0.5, 0.60), (r - 0.1, 0.55), (r, 0.35), 14), w)
    elif shape == 6:  # tongue out
        s.stroke([(l, 0.35), (r, 0.35)], w)
        s.ring(arc(0.55, 0.35, 0.14, 0.40, 0.0, math.pi, 16), w)
    elif shape == 7:  # lips
        upper = bezier((l, 0.5), (0.4, 0.2), (0.6, 0.2), (r, 0.5), 16)
        lower = bezier((r, 0.5), (0.65, 0.85), (0.35, 0.85), (l, 0.5), 16)
        s.poly(upper + lower[1:-1])
        s.hole([(l + 0.05, 0.5), (0.5, 0.46), (r - 0.05, 0.5), (0.5, 0.53)])
    elif shape == 8:  # open laugh
        s.poly([(l, 0.25), (r, 0.25)] + bezier((r, 0.25), (r, 0.95), (l, 0.95), (l, 0.25), 18)[1:-1])
    elif shape == 9:  # wavy
        s.stroke([(l + (r - l) * i / 12, 0.5 + 0.08 * math.sin(i * 1.57)) for i in range(13)], w)
    elif shape == 10:  # small pout
        s.ring([(0.5 + 0.10 * math.cos(t), 0.5 + 0.12 * math.sin(t))
                for t in [2 * math.pi * i / 20 for i in range(20)]], w)
    else:  # cat mouth
        s.stroke(arc(0.5 - hw / 2, 0.4, hw / 2, 0.25, 0.0, math.pi, 10), w)
        s.stroke(arc(0.5 + hw / 2, 0.4, hw / 2, 0.25, 0.0, math.pi, 10), w)
    return s, shape | (width << 4)


def part_beard(n):
    shape, var = (n - 1) // 4, (n - 1) % 4
    s = Shape()
    t = 0.05 + 0.02 * var
    if shape == 0:  # moustache
        s.poly(bezier((0.5, 0.30), (0.35, 0.22 - t), (0.2, 0.30), (0.15, 0.38), 12)
               + bezier((0.15, 0.38), (0.3, 0.36), (0.4, 0.38 + t), (0.5, 0.36), 12)[1:])
        s.poly(bezier((0.5, 0.30), (0.65, 0.22 - t), (0.8, 0.30), (0.85, 0.38), 12)
               + bezier((0.85, 0.38), (0.7, 0.36), (0.6, 0.38 + t), (0.5, 0.36), 12)[1:])
    elif shape == 1:  # curled moustache
        s.stroke(bezier((0.5, 0.33), (0.3, 0.25), (0.12, 0.40), (0.15, 0.28), 14), 0.05 + t / 2)
        s.stroke(bezier((0.5, 0.33), (0.7, 0.25), (0.88, 0.40), (0.85, 0.28), 14), 0.05 + t / 2)
    elif shape == 2:  # goatee
        s.poly(bezier((0.40, 0.62), (0.40, 0.85 + t), (0.60, 0.85 + t), (0.60, 0.62), 14))
    elif shape == 3:  # chin strap
        s.ring(arc(0.5, 0.3, 0.40, 0.58, 0.1, math.pi - 0.1, 24)
               + arc(0.5, 0.3, 0.40 - t, 0.58 - t, math.pi - 0.1, 0.1, 24)[1:-1], 0.01)
    elif shape == 4:  # full beard
        outer = arc(0.5, 0.25, 0.42, 0.70, 0.0, math.pi, 24)
        s.poly(outer + [(0.08, 0.25), (0.25, 0.30), (0.5, 0.28), (0.75, 0.30), (0.92, 0.25)][::-1])
        s.hole(arc(0.5, 0.52, 0.12, 0.06 + t / 2, 0.0, 2 * math.pi, 16)[:-1])
    elif shape == 5:  # moustache and goatee
        s.poly([(0.25, 0.36), (0.5, 0.28), (0.75, 0.36), (0.5, 0.40)])
        s.poly(bezier((0.42, 0.62), (0.42, 0.85 + t), (0.58, 0.85 + t), (0.58, 0.62), 14))
    elif shape == 6:  # stubble
        for row in range(4):
            for col in range(9):
                x = 0.18 + col * 0.08 + (row % 2) * 0.04
                y = 0.45 + row * 0.1 + 0.03 * math.sin(col)
                if abs(x - 0.5) < 0.15 and row < 2:
                    continue
                s.ellipse(x, y, 0.012 + 0.003 * var, 0.012 + 0.003 * var, 8)
    else:  # sideburns
        for side in (0.08, 0.92):
            s.poly([(side - 0.05, 0.0), (side + 0.05, 0.0), (side + 0.04, 0.4 + t), (side - 0.04, 0.4 + t)])
    return s, shape | (var << 4)


def part_marks(n):
    kind, var = (n - 1) // 4, (n - 1) % 4
    s = Shape()
    if kind == 0:  # lines under the eyes
        for side in (0.27, 0.73):
            s.stroke(arc(side, 0.2, 0.12, 0.15, 0.3, math.pi - 0.3, 8), 0.03)
    elif kind == 1:  # laugh lines
        for side in (-1, 1):
            s.stroke(bezier((0.5 + side * 0.22, 0.2), (0.5 + side * 0.32, 0.5),
                            (0.5 + side * 0.30, 0.7), (0.5 + side * 0.24, 0.9), 10), 0.03)
    elif kind == 2:  # round cheeks
        for side in (0.2, 0.8):
            s.ring([(side + 0.08 * math.cos(t), 0.55 + 0.08 * math.sin(t))
                    for t in [2 * math.pi * i / 20 for i in range(20)]], 0.025)
    elif kind == 3:  # forehead wrinkles (kept in the lower band too)
        for k in range(3):
            s.stroke([(0.3 + 0.4 * i / 8, 0.15 + k * 0.12 + 0.02 * math.sin(i)) for i in range(9)],
                     0.025)
    else:  # a mole
        s.ellipse([0.3, 0.7, 0.62, 0.38][var], [0.75, 0.7, 0.9, 0.88][var], 0.03, 0.03, 12)
        return s, kind
    if var:  # stronger variants
        s.extend(Shape())
    return s, kind | (var << 4)


def part_accessory(n):
    kind = n - 1
    s = Shape()
    if kind in (0, 1, 2):  # glasses: round, square, sunglasses
        for side in (0.28, 0.72):
            if kind == 0:
                pts = [(side + 0.18 * math.cos(t), 0.5 + 0.16 * math.sin(t))
                       for t in [2 * math.pi * i / 32 for i in range(32)]]
            else:
                pts = [(side - 0.19, 0.36), (side + 0.19, 0.36), (side + 0.17, 0.64),
                       (side - 0.17, 0.64)]
            if kind == 2:
                s.poly(pts)
            else:
                s.ring(pts, 0.03)
        s.stroke(arc(0.5, 0.5, 0.05, 0.04, math.pi, 2 * math.pi, 8), 0.03)
        s.stroke([(0.09, 0.45), (0.0, 0.40)], 0.03)
        s.stroke([(0.91, 0.45), (1.0, 0.40)], 0.03)
    elif kind == 3:  # cap
        s.poly(arc(0.5, 0.45, 0.35, 0.40, math.pi, 2 * math.pi, 24) + [(0.95, 0.45), (0.15, 0.45)])
    elif kind == 4:  # bow
        s.poly([(0.5, 0.5), (0.2, 0.3), (0.2, 0.7)])
        s.poly([(0.5, 0.5), (0.8, 0.7), (0.8, 0.3)])
        s.ellipse(0.5, 0.5, 0.07, 0.07, 12)
    elif kind == 5:  # headband
        s.stroke(arc(0.5, 0.9, 0.45, 0.8, math.pi * 1.05, math.pi * 1.95, 24), 0.06)
    elif kind == 6:  # star
        s.poly([(0.5 + (0.3 if i % 2 == 0 else 0.12) * math.cos(-math.pi / 2 + math.pi * i / 5),
                 0.5 + (0.3 if i % 2 == 0 else 0.12) * math.sin(-math.pi / 2 + math.pi * i / 5))
                for i in range(10)])
    elif kind == 7:  # heart
        s.poly(bezier((0.5, 0.85), (0.1, 0.55), (0.2, 0.15), (0.5, 0.35), 14)
               + bezier((0.5, 0.35), (0.8, 0.15), (0.9, 0.55), (0.5, 0.85), 14)[1:-1])
    elif kind == 8:  # eye patch
        s.ellipse(0.28, 0.5, 0.16, 0.13, 24)
        s.stroke([(0.0, 0.25), (1.0, 0.62)], 0.03)
    elif kind == 9:  # earphones
        s.stroke(arc(0.5, 0.6, 0.45, 0.55, math.pi, 2 * math.pi, 24), 0.05)
        s.ellipse(0.06, 0.62, 0.06, 0.12, 14)
        s.ellipse(0.94, 0.62, 0.06, 0.12, 14)
    else:  # flower
        for k in range(5):
            a = 2 * math.pi * k / 5
            s.ellipse(0.5 + 0.16 * math.cos(a), 0.5 + 0.16 * math.sin(a), 0.11, 0.11, 14)
        s.hole([(0.5 + 0.07 * math.cos(t), 0.5 + 0.07 * math.sin(t))
                for t in [2 * math.pi * i / 12 for i in range(12)]])
    return s, kind


# --------------------------------------------------------------- fonts

# part: (font, first, count, maker)
PARTS = {
    0: (1, 0xBF, 54, part_face),
    1: (3, 0x80, 109, part_hair),
    2: (3, 0x21, 86, part_fringe),
    3: (2, 0x21, 65, part_brows),
    4: (2, 0x80, 96, part_eye),
    5: (4, 0x80, 96, lambda n: (part_eye(n)[0].mirrored(), part_eye(n)[1])),
    6: (2, 0xF1, 14, part_ear),
    7: (4, 0xF1, 14, lambda n: (part_ear(n)[0].mirrored(), part_ear(n)[1])),
    8: (1, 0x21, 43, part_nose),
    9: (4, 0x21, 72, part_mouth),
    10: (1, 0x4C, 32, part_beard),
    11: (2, 0x67, 20, part_marks),
    12: (4, 0x6D, 11, part_accessory),
}


def glyphs_of_font(font):
    out = {}
    for part, (f, first, count, make) in PARTS.items():
        if f != font:
            continue
        for n in range(1, count + 1):
            out[first + n - 1] = make(n)[0]
            # Parts with a fill character drawn first in the background colour.
            if part == 0:
                out[first + n - 1 - 63] = part_face_fill(n)
            elif part == 6:
                out[first + n - 1 - 14] = part_ear_fill(n)
            elif part == 7:
                out[first + n - 1 - 14] = part_ear_fill(n).mirrored()
    if font == 1:
        out[0x7D] = overlay_head_fill()
        out[0x7E] = overlay_shadow()
        for k in range(1, 5):
            out[0x76 + k] = overlay_cheeks(k)
    return out


def to_glyph(shape):
    pen = TTGlyphPen(None)
    for c in shape.contours:
        pts = [(round(x * ADV), round(ASC - y * (ASC + DESC))) for (x, y) in c]
        # Drop repeated points: TrueType contours want distinct neighbours.
        clean = [p for i, p in enumerate(pts) if p != pts[i - 1]]
        if len(clean) < 3:
            continue
        pen.moveTo(clean[0])
        for p in clean[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def build_font(font, folder):
    glyphs = glyphs_of_font(font)
    order = [".notdef", "space"] + ["c%02X" % c for c in sorted(glyphs)]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {0xF020: "space"}
    for c in glyphs:
        cmap[0xF000 + c] = "c%02X" % c
    fb.setupCharacterMap(cmap)
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((600, 700))
    pen.lineTo((600, 0))
    pen.closePath()
    tt = {".notdef": pen.glyph(), "space": TTGlyphPen(None).glyph()}
    for c, shape in glyphs.items():
        tt["c%02X" % c] = to_glyph(shape)
    fb.setupGlyf(tt)
    # The left side bearings are the glyphs' own left edges: renderers place a glyph
    # by its bearing, so any other value would move it within its advance.
    glyf = fb.font["glyf"]
    metrics = {}
    for name in order:
        g = glyf[name]
        metrics[name] = (ADV, getattr(g, "xMin", 0) if g.numberOfContours else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASC, descent=-DESC)
    family = "VT Face J%d" % font
    fb.setupNameTable({
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": family + " Regular 1.0",
        "fullName": family,
        "psName": "VTFaceJ%d-Regular" % font,
        "version": "Version 1.0",
        "copyright": "Face parts drawn for the label editor's face montage",
        "licenseDescription": "Distributed with the label editor under its licence",
    })
    fb.setupOS2(sTypoAscender=ASC, sTypoDescender=-DESC, sTypoLineGap=0, usWinAscent=ASC,
                usWinDescent=DESC, ulCodePageRange1=1 << 31, fsType=0, achVendID="ZELV",
                usWeightClass=400)
    fb.setupPost()
    # A symbol font: the (3,0) character map only, as the single-byte codes ask.
    for table in fb.font["cmap"].tables:
        table.platEncID = 0 if table.platformID == 3 else table.platEncID
    fb.font["cmap"].tables = [t for t in fb.font["cmap"].tables if t.platformID == 3]
    path = os.path.join(folder, "vtfacej%d.ttf" % font)
    fb.save(path)
    return path


def print_tables():
    """The attribute bytes per part, as the montage's C++ tables."""
    for part in sorted(PARTS):
        f, first, count, make = PARTS[part]
        values = [0] + [make(n)[1] for n in range(1, count + 1)]
        print("// part %d" % part)
        print("{" + ", ".join(str(v) for v in values) + "},")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if "--tables" in sys.argv:
        print_tables()
        return
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for font in (1, 2, 3, 4):
        print(build_font(font, folder))


if __name__ == "__main__":
    main()
