#!/usr/bin/env python3
"""Writes the authored outlines of the shape library (data/frames.txt): the
45 vector frames (set 204) and the image clip shapes (set 205), as path data
in the 55 x 55 design grid.

A frame is one part: an outer and an inner outline (the polygon fill is
even-odd, so the inner one cuts the hole) plus separate ornaments between
them. Its ends (the left and right 5/11) are kept when a frame is stretched
with its ends kept, so the ornaments sit at the corners and the edges are
regular. Frames 1-32 are drawn with an outline pen, 33-45 without: those are
the finer ones.

Usage: make-frames.py OUTPUT
"""
import math
import sys

G = 55.0


def fmt(v):
    return ("%.3f" % v).rstrip("0").rstrip(".")


def poly(points):
    return "M " + " L ".join("%s %s" % (fmt(x), fmt(y)) for x, y in points) + " Z"


def rounded_rect(x0, y0, x1, y1, r, corner="round"):
    """Outline of a rectangle with corners round, chamfer, notch or square."""
    if r <= 0 or corner == "square":
        return poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])
    if corner == "chamfer":
        return poly([(x0 + r, y0), (x1 - r, y0), (x1, y0 + r), (x1, y1 - r), (x1 - r, y1),
                     (x0 + r, y1), (x0, y1 - r), (x0, y0 + r)])
    sweep = 1 if corner == "round" else 0
    return ("M %s %s L %s %s A %s %s 0 0 %d %s %s L %s %s A %s %s 0 0 %d %s %s "
            "L %s %s A %s %s 0 0 %d %s %s L %s %s A %s %s 0 0 %d %s %s Z") % (
        fmt(x0 + r), fmt(y0), fmt(x1 - r), fmt(y0), fmt(r), fmt(r), sweep, fmt(x1), fmt(y0 + r),
        fmt(x1), fmt(y1 - r), fmt(r), fmt(r), sweep, fmt(x1 - r), fmt(y1),
        fmt(x0 + r), fmt(y1), fmt(r), fmt(r), sweep, fmt(x0), fmt(y1 - r),
        fmt(x0), fmt(y0 + r), fmt(r), fmt(r), sweep, fmt(x0 + r), fmt(y0))


def circle(cx, cy, r):
    return "M %s %s A %s %s 0 1 1 %s %s A %s %s 0 1 1 %s %s Z" % (
        fmt(cx - r), fmt(cy), fmt(r), fmt(r), fmt(cx + r), fmt(cy), fmt(r), fmt(r), fmt(cx - r), fmt(cy))


def diamond(cx, cy, r):
    return poly([(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)])


def star(cx, cy, r, points=5, inner=0.45, turn=-90):
    pts = []
    for i in range(points * 2):
        a = math.radians(turn + i * 180.0 / points)
        rr = r if i % 2 == 0 else r * inner
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return poly(pts)


def edge_points(x0, y0, x1, y1, amplitude, period, kind):
    """A closed outline around the rectangle whose edges zigzag, wave or
    scallop outward by amplitude, with whole periods on every edge."""
    pts = []

    def run(ax, ay, bx, by, nx, ny):
        length = math.hypot(bx - ax, by - ay)
        n = max(1, int(round(length / period)))
        steps = n * (8 if kind != "zigzag" else 2)
        for i in range(steps):
            t = i / float(steps)
            phase = (t * n) % 1.0
            if kind == "zigzag":
                off = amplitude if i % 2 else 0.0
            elif kind == "wave":
                off = amplitude * (0.5 - 0.5 * math.cos(2 * math.pi * phase))
            else:  # scallop: half circles
                off = amplitude * math.sqrt(max(0.0, 1 - (2 * phase - 1) ** 2))
            pts.append((ax + (bx - ax) * t + nx * off, ay + (by - ay) * t + ny * off))

    run(x0, y0, x1, y0, 0, -1)
    run(x1, y0, x1, y1, 1, 0)
    run(x1, y1, x0, y1, 0, 1)
    run(x0, y1, x0, y0, -1, 0)
    return poly(pts)


def corners(fn, inset, *args):
    return " ".join(fn(x, y, *args) for x, y in
                    ((inset, inset), (G - inset, inset), (G - inset, G - inset), (inset, G - inset)))


def dots_along(inset, r, count, fn=circle):
    out = []
    span = G - 2 * inset
    for i in range(count + 1):
        t = inset + span * i / count
        for (x, y) in ((t, inset), (t, G - inset)):
            out.append(fn(x, y, r))
        if 0 < i < count:
            for (x, y) in ((inset, t), (G - inset, t)):
                out.append(fn(x, y, r))
    return " ".join(out)


def frames():
    out = []
    corners_kinds = ["square", "round", "chamfer", "notch"]
    # 1-12: single rings of four corner kinds and three weights.
    for weight in (1.2, 2.4, 3.6):
        for c in corners_kinds:
            out.append(rounded_rect(0, 0, G, G, 6, c) + " " + rounded_rect(weight, weight, G - weight, G - weight, max(0.5, 6 - weight), c))
    # 13-20: double rings (thin-thin and thick-thin).
    for outer, gap, inner in ((1.0, 1.5, 1.0), (2.4, 1.2, 0.8)):
        for c in corners_kinds:
            a = outer
            b = outer + gap
            d = outer + gap + inner
            out.append(" ".join([rounded_rect(0, 0, G, G, 6, c), rounded_rect(a, a, G - a, G - a, max(0.5, 6 - a), c),
                                 rounded_rect(b, b, G - b, G - b, max(0.5, 6 - b), c), rounded_rect(d, d, G - d, G - d, max(0.5, 6 - d), c)]))
    # 21-26: patterned outer edges around a plain inner line.
    for kind, amp, period in (("zigzag", 2.0, 4.0), ("wave", 2.0, 6.0), ("scallop", 2.0, 5.0),
                              ("zigzag", 1.2, 2.5), ("wave", 1.2, 4.0), ("scallop", 1.2, 3.0)):
        e = amp
        out.append(edge_points(e, e, G - e, G - e, amp, period, kind) + " " + rounded_rect(e + 1.2, e + 1.2, G - e - 1.2, G - e - 1.2, 0))
    # 27-32: rings with corner ornaments.
    for c, orn in (("square", "circle"), ("square", "diamond"), ("round", "star"),
                   ("chamfer", "diamond"), ("notch", "circle"), ("square", "star")):
        ring = rounded_rect(3, 3, G - 3, G - 3, 4, c) + " " + rounded_rect(4.4, 4.4, G - 4.4, G - 4.4, 2.6, c)
        fn = {"circle": circle, "diamond": diamond, "star": star}[orn]
        # Ornaments sit in the corners outside the ring's line.
        out.append(ring + " " + corners(fn, 3.0, 2.6))
    # 33-38: beads and dots (no pen: fine ornaments).
    for r, n, fn in ((0.9, 14, circle), (1.2, 10, circle), (1.1, 12, diamond),
                     (0.7, 20, circle), (1.4, 8, star), (0.9, 16, diamond)):
        out.append(dots_along(2.0, r, n, fn))
    # 39-41: hairline rings with dots inside.
    for c in ("square", "round", "chamfer"):
        out.append(rounded_rect(0.5, 0.5, G - 0.5, G - 0.5, 5, c) + " " + rounded_rect(1.1, 1.1, G - 1.1, G - 1.1, 4.4, c) + " " + dots_along(2.8, 0.45, 18))
    # 42-45: fine patterned edges.
    for kind, amp, period in (("zigzag", 0.8, 2.0), ("wave", 0.8, 3.0), ("scallop", 0.8, 2.0), ("wave", 1.6, 8.0)):
        e = amp + 0.2
        out.append(edge_points(e, e, G - e, G - e, amp, period, kind) + " " +
                   rounded_rect(e + 0.7, e + 0.7, G - e - 0.7, G - e - 0.7, 0))
    assert len(out) == 45, len(out)
    return out


def clip_shapes():
    heart = ("M 27.5 50 C 10 38 2 28 2 17 C 2 9 8 3 15.5 3 C 21 3 25 6 27.5 11 "
             "C 30 6 34 3 39.5 3 C 47 3 53 9 53 17 C 53 28 45 38 27.5 50 Z")
    hexagon = poly([(27.5 + 27.5 * math.cos(math.radians(60 * i)), 27.5 + 27.5 * math.sin(math.radians(60 * i))) for i in range(6)])
    cloud_pts = []
    for i in range(10):
        cloud_pts.append(circle(27.5 + 20 * math.cos(math.radians(36 * i)), 27.5 + 20 * math.sin(math.radians(36 * i)), 7.5))
    return [
        rounded_rect(0, 0, G, G, 10),  # rounded rectangle
        star(27.5, 29, 28, 5, 0.42),  # star
        heart,  # heart
        hexagon,  # hexagon
        diamond(27.5, 27.5, 27.5),  # diamond
        poly([(27.5 + 26 * math.cos(math.radians(i * 3.6)) * (1 + 0.08 * math.cos(math.radians(i * 36))),
               27.5 + 26 * math.sin(math.radians(i * 3.6)) * (1 + 0.08 * math.cos(math.radians(i * 36)))) for i in range(100)]),  # flower
    ]


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    lines = ["# Frames (set 204) and clip shapes (set 205) of the shape library, authored",
             "# as path data by scripts/shapes/make-frames.py; do not edit."]
    for i, d in enumerate(frames(), 1):
        lines.append("shape 204 %d 0 frame %d" % (i, i))
        lines.append("part 000000 0 0 55 55 stretch 0 0 55 55 %s" % d)
    names = ["rounded rectangle", "star", "heart", "hexagon", "diamond", "flower"]
    for i, d in enumerate(clip_shapes(), 1):
        lines.append("shape 205 %d 0 %s" % (i, names[i - 1]))
        lines.append("part 000000 0 0 55 55 stretch 0 0 55 55 %s" % d)
    with open(sys.argv[1], "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
