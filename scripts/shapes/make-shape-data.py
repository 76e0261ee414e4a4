#!/usr/bin/env python3
"""Converts the shape library's path data into the tables of shape_data.inc.

Input: text files of records (document/objects/zvbackdrop/data/*.txt):
    shape SET NUMBER FLAGS TITLE...
    part RRGGBB X0 Y0 X1 Y1 VX VY VW VH PATH-DATA...
A shape's parts follow its shape line. A part's path data (SVG syntax, in the
view box VX VY VW VH) is scaled uniformly into the box X0 Y0 X1 Y1 of the
55 x 55 design grid and centred there; 'stretch' instead of the view box
numbers maps the view box onto the box on each axis (used by frames).

Curves and arcs are flattened so that no point of the curve is further than
TOLERANCE design units (of kDesign = 5500 a side) from the polygon; every
subpath becomes one polygon, closed.

Usage: make-shape-data.py OUTPUT INPUT...
"""
import math
import re
import sys

DESIGN = 5500
GRID = 55
TOLERANCE = 4.0  # design units: 1/1375 of the square's side

TOKEN = re.compile(r"[MmLlHhVvCcSsQqTtAaZz]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def tokens(d):
    return TOKEN.findall(d)


def flatten_cubic(p0, p1, p2, p3, tol, out, depth=0):
    # Flat enough when both control points lie within tol of the chord (or of
    # the start point, for a closed loop).
    dx, dy = p3[0] - p0[0], p3[1] - p0[1]
    length2 = dx * dx + dy * dy
    if length2 > 1e-12:
        d1 = abs((p1[0] - p3[0]) * dy - (p1[1] - p3[1]) * dx)
        d2 = abs((p2[0] - p3[0]) * dy - (p2[1] - p3[1]) * dx)
        flat = max(d1, d2) ** 2 <= tol * tol * length2
    else:
        flat = max(math.hypot(p1[0] - p0[0], p1[1] - p0[1]), math.hypot(p2[0] - p0[0], p2[1] - p0[1])) <= tol
    if flat or depth > 16:
        out.append(p3)
        return
    m01 = mid(p0, p1)
    m12 = mid(p1, p2)
    m23 = mid(p2, p3)
    a = mid(m01, m12)
    b = mid(m12, m23)
    c = mid(a, b)
    flatten_cubic(p0, m01, a, c, tol, out, depth + 1)
    flatten_cubic(c, b, m23, p3, tol, out, depth + 1)


def mid(a, b):
    return ((a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0)


def arc_points(p0, rx, ry, phi, large, sweep, p1, tol):
    # Endpoint to centre form (SVG implementation notes, F.6.5).
    if rx == 0 or ry == 0:
        return [p1]
    rx, ry = abs(rx), abs(ry)
    cp, sp = math.cos(math.radians(phi)), math.sin(math.radians(phi))
    dx2, dy2 = (p0[0] - p1[0]) / 2.0, (p0[1] - p1[1]) / 2.0
    x1p = cp * dx2 + sp * dy2
    y1p = -sp * dx2 + cp * dy2
    lam = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry)
    if lam > 1:
        s = math.sqrt(lam)
        rx, ry = rx * s, ry * s
    num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p
    den = rx * rx * y1p * y1p + ry * ry * x1p * x1p
    coef = math.sqrt(max(0.0, num / den)) if den else 0.0
    if large == sweep:
        coef = -coef
    cxp = coef * rx * y1p / ry
    cyp = -coef * ry * x1p / rx
    cx = cp * cxp - sp * cyp + (p0[0] + p1[0]) / 2.0
    cy = sp * cxp + cp * cyp + (p0[1] + p1[1]) / 2.0

    def angle(ux, uy, vx, vy):
        a = math.atan2(ux * vy - uy * vx, ux * vx + uy * vy)
        return a

    t1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry)
    dt = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry)
    if not sweep and dt > 0:
        dt -= 2 * math.pi
    elif sweep and dt < 0:
        dt += 2 * math.pi
    r = max(rx, ry)
    step = 2 * math.acos(max(-1.0, min(1.0, 1 - tol / r))) if r > tol else math.pi / 2
    n = max(1, int(math.ceil(abs(dt) / max(step, 1e-3))))
    pts = []
    for i in range(1, n + 1):
        t = t1 + dt * i / n
        x, y = rx * math.cos(t), ry * math.sin(t)
        pts.append((cp * x - sp * y + cx, sp * x + cp * y + cy))
    pts[-1] = p1
    return pts


def parse_path(d, transform, tol):
    """Polygons (lists of design points) of path data d; transform maps a
    path point to design units, uniformly scaled by factor transform.scale."""
    toks = tokens(d)
    i = 0
    polys = []
    cur = []
    pos = (0.0, 0.0)
    start = (0.0, 0.0)
    cmd = None
    last_ctrl = None
    last_cmd = None
    # Tolerance in path units.
    ptol = tol / transform.scale

    def num():
        nonlocal i
        v = float(toks[i])
        i += 1
        return v

    def close():
        nonlocal cur
        if len(cur) >= 3:
            polys.append(cur)
        cur = []

    while i < len(toks):
        t = toks[i]
        if t.isalpha():
            cmd = t
            i += 1
            if cmd in "Zz":
                close()
                pos = start
                last_cmd = cmd
                last_ctrl = None
                continue
        elif cmd is None:
            raise ValueError("path data without a command")
        rel = cmd.islower()
        c = cmd.upper()
        bx, by = pos if rel else (0.0, 0.0)
        if c == "M":
            close()
            pos = (bx + num(), by + num())
            start = pos
            cur = [pos]
            cmd = "l" if rel else "L"
            last_ctrl = None
        elif c == "L":
            pos = (bx + num(), by + num())
            cur.append(pos)
            last_ctrl = None
        elif c == "H":
            pos = ((pos[0] if rel else 0.0) + num(), pos[1])
            cur.append(pos)
            last_ctrl = None
        elif c == "V":
            pos = (pos[0], (pos[1] if rel else 0.0) + num())
            cur.append(pos)
            last_ctrl = None
        elif c in "CS":
            if c == "C":
                p1 = (bx + num(), by + num())
            else:
                p1 = (2 * pos[0] - last_ctrl[0], 2 * pos[1] - last_ctrl[1]) if last_ctrl and last_cmd in "CcSs" else pos
            p2 = (bx + num(), by + num())
            p3 = (bx + num(), by + num())
            if not cur:
                cur = [pos]
            flatten_cubic(pos, p1, p2, p3, ptol, cur)
            last_ctrl = p2
            pos = p3
        elif c in "QT":
            if c == "Q":
                q = (bx + num(), by + num())
            else:
                q = (2 * pos[0] - last_ctrl[0], 2 * pos[1] - last_ctrl[1]) if last_ctrl and last_cmd in "QqTt" else pos
            p3 = (bx + num(), by + num())
            p1 = (pos[0] + 2.0 / 3 * (q[0] - pos[0]), pos[1] + 2.0 / 3 * (q[1] - pos[1]))
            p2 = (p3[0] + 2.0 / 3 * (q[0] - p3[0]), p3[1] + 2.0 / 3 * (q[1] - p3[1]))
            if not cur:
                cur = [pos]
            flatten_cubic(pos, p1, p2, p3, ptol, cur)
            last_ctrl = q
            pos = p3
        elif c == "A":
            rx, ry, phi = num(), num(), num()
            # Flags may be written without separators ("a1 1 0 011 1").
            flags = []
            while len(flags) < 2:
                f = toks[i]
                flags.append(int(f[0]))
                if len(f) > 1:
                    toks[i] = f[1:]
                else:
                    i += 1
            p1 = (bx + num(), by + num())
            if not cur:
                cur = [pos]
            cur.extend(arc_points(pos, rx, ry, phi, flags[0], flags[1], p1, ptol))
            pos = p1
            last_ctrl = None
        else:
            raise ValueError("unknown path command " + cmd)
        last_cmd = cmd
    close()
    out = []
    for poly in polys:
        q = []
        for p in poly:
            x, y = transform(p)
            pt = (int(round(x)), int(round(y)))
            if not q or q[-1] != pt:
                q.append(pt)
        while len(q) > 1 and q[0] == q[-1]:
            q.pop()
        if len(q) >= 3:
            out.append(q)
    return out


class Fit:
    def __init__(self, box, view, stretch):
        x0, y0, x1, y1 = [v * DESIGN / GRID for v in box]
        vx, vy, vw, vh = view
        if stretch:
            self.sx, self.sy = (x1 - x0) / vw, (y1 - y0) / vh
            self.ox, self.oy = x0 - vx * self.sx, y0 - vy * self.sy
        else:
            s = min((x1 - x0) / vw, (y1 - y0) / vh)
            self.sx = self.sy = s
            self.ox = x0 + ((x1 - x0) - vw * s) / 2 - vx * s
            self.oy = y0 + ((y1 - y0) - vh * s) / 2 - vy * s
        self.scale = min(self.sx, self.sy)

    def __call__(self, p):
        return (p[0] * self.sx + self.ox, p[1] * self.sy + self.oy)


def read(paths):
    shapes = {}
    current = None
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for lineno, line in enumerate(f, 1):
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                fields = line.split(None, 1)
                where = "%s:%d" % (path, lineno)
                if fields[0] == "shape":
                    parts = fields[1].split(None, 3)
                    key = (int(parts[0]), int(parts[1]))
                    if key in shapes:
                        raise SystemExit("%s: shape %d/%d given twice" % (where, key[0], key[1]))
                    current = {"flags": int(parts[2]), "parts": []}
                    shapes[key] = current
                elif fields[0] == "part":
                    if current is None:
                        raise SystemExit(where + ": part before any shape")
                    p = fields[1].split(None, 5)
                    color = int(p[0], 16)
                    box = [float(v) for v in p[1:5]]
                    rest = p[5]
                    stretch = rest.startswith("stretch ")
                    if stretch:
                        view_str, d = rest.split(None, 1)[1].split(None, 4)[:4], rest.split(None, 5)[5]
                    else:
                        view_str, d = rest.split(None, 4)[:4], rest.split(None, 4)[4]
                    view = [float(v) for v in view_str]
                    fit = Fit(box, view, stretch)
                    try:
                        polys = parse_path(d, fit, TOLERANCE)
                    except (ValueError, IndexError) as e:
                        raise SystemExit("%s: %s" % (where, e))
                    # 0xRRGGBB in the file, 0x00BBGGRR in the table.
                    r, g, b = (color >> 16) & 255, (color >> 8) & 255, color & 255
                    current["parts"].append((r | (g << 8) | (b << 16), polys))
                else:
                    raise SystemExit(where + ": unknown record " + fields[0])
    return shapes


def write(out_path, shapes):
    shape_rows, part_rows, poly_rows, points = [], [], [], []
    for (s, n) in sorted(shapes):
        sh = shapes[(s, n)]
        shape_rows.append("{%d,%d,%d,%d,%d}" % (s, n, sh["flags"], len(part_rows), len(sh["parts"])))
        for color, polys in sh["parts"]:
            part_rows.append("{0x%06Xu,%d,%d}" % (color, len(poly_rows), len(polys)))
            for poly in polys:
                poly_rows.append("{%d,%d}" % (len(points) // 2, len(poly)))
                for x, y in poly:
                    points.extend((x, y))

    def block(rows, per):
        return ",\n".join(",".join(rows[i:i + per]) for i in range(0, len(rows), per))

    with open(out_path, "w", encoding="ascii") as f:
        f.write("// Generated by scripts/shapes/make-shape-data.py; do not edit.\n")
        f.write("const ShapeRec kShapes[] = {\n%s};\n" % block(shape_rows, 8))
        f.write("const PartRec kParts[] = {\n%s};\n" % block(part_rows, 8))
        f.write("const PolygonRec kPolygons[] = {\n%s};\n" % block(poly_rows or ["{0,0}"], 10))
        f.write("const std::int16_t kPoints[] = {\n%s};\n" % block([str(v) for v in points] or ["0"], 20))


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    write(sys.argv[1], read(sys.argv[2:]))


if __name__ == "__main__":
    main()
