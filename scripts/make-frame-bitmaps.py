#!/usr/bin/env python3
"""Draws the frame bitmaps of the resource library (one-bit BMP files).

Each bitmap is a grid of square cells, ten to a row, one cell per frame style.
A cell is read as 3 x 3 pieces: the four corners and the four edge pieces that
are tiled along the sides of a frame (the centre is unused). The drawings are
made at a base size of 24 units a cell (8 a piece) and sampled at the cell
size of the bitmap, so the screen and the high-resolution bitmaps show the
same frames.

  504 / 505: ornament frames, 10 styles, cells of 24 / 48 pixels
  507 / 506: line frames, 20 styles, cells of 24 / 48 pixels

Run from the repository root: scripts/make-frame-bitmaps.py
"""
import math
import struct
import sys
from pathlib import Path

BASE = 24.0  # cell side in drawing units
PIECE = 8.0  # piece side in drawing units


def bands(*spans):
    return lambda d: any(a <= d < b for a, b in spans)


# Line frames: a profile across the edge (d = 0 at the outer edge), an optional
# pattern along it (a in 0..8, one tile) and the corner shape.
LINES = [
    dict(profile=bands((0, 1))),
    dict(profile=bands((0, 2))),
    dict(profile=bands((0, 4))),
    dict(profile=bands((0, 1), (3, 4))),
    dict(profile=bands((0, 2), (4, 6))),
    dict(profile=bands((0, 3), (5, 6))),
    dict(profile=bands((0, 1), (3, 6))),
    dict(profile=bands((0, 1), (3, 4), (6, 7))),
    dict(profile=bands((0, 1), (2.5, 5.5), (7, 8))),
    dict(profile=bands((0, 8))),
    dict(profile=bands((0, 2)), along=lambda a, d: a < 5),
    dict(profile=bands((1, 3)), along=lambda a, d: 1 <= a % 4 < 3),
    dict(profile=bands((0, 2)), along=lambda a, d: a < 4 or 5 <= a < 6),
    dict(profile=bands((0, 2), (4, 6)), along=lambda a, d: a < 5),
    dict(profile=bands((0, 1)), round=True),
    dict(profile=bands((0, 1), (3, 4)), round=True),
    dict(profile=bands((0, 1), (3, 5)), along=lambda a, d: d < 1 or a < 4),
    dict(profile=bands((0, 6)), along=lambda a, d: (a + d) % 4 < 2),
    dict(profile=bands((0, 8)), along=lambda a, d: (int(a // 4) + int(d // 4)) % 2 == 0),
    dict(profile=bands((0, 1), (2, 4), (5, 6)), along=lambda a, d: not 2 <= d < 4 or 1 <= a % 4 < 3),
]


def beads(u, v):
    return (u - 4) ** 2 + (v - 4) ** 2 <= 2.5 ** 2


def diamonds(u, v):
    return abs(u - 4) + abs(v - 4) <= 3.2


def zigzag(u, v):
    return abs(v - (1.5 + 5 * abs(u / 4 - 1))) < 1.0


def waves(u, v):
    return abs(v - (4 + 2.5 * math.sin(2 * math.pi * u / 8))) < 0.9


def squares(u, v):
    return abs(u - 4) < 2.5 and abs(v - 4) < 2.5


def plus(u, v):
    return (abs(u - 4) < 0.9 and abs(v - 4) < 3.2) or (abs(v - 4) < 0.9 and abs(u - 4) < 3.2)


def crosses(u, v):
    return abs(abs(u - 4) - abs(v - 4)) < 0.9 and abs(u - 4) < 3.2


def teeth(u, v):
    return v < 7 - 1.75 * abs(u - 4) and v >= 0


def links(u, v):
    r = math.hypot((u - 4) / 1.3, v - 4)
    return 1.8 <= r < 3.0


def ladder(u, v):
    return v < 1 or 7 <= v < 8 or (1 <= v < 7 and 3.5 <= u < 4.5)


def ladder_corner(u, v):
    return (min(u, v) < 1) or (u >= 7 and 7 <= v < 8) or (v >= 7 and 7 <= u < 8)


ORNAMENTS = [beads, diamonds, zigzag, waves, squares, plus, crosses, teeth, links, ladder]
# The corners of the running ornaments; the others repeat their motif there.
CORNERS = {zigzag: diamonds, waves: beads, teeth: squares, ladder: ladder_corner}


def line_ink(style, u, v, corner):
    """u along the edge, v across it (0 at the outer edge)."""
    profile = style["profile"]
    if corner:
        if style.get("round"):
            r = math.hypot(PIECE - u, PIECE - v)
            return r <= PIECE and profile(PIECE - r)
        return profile(min(u, v))
    along = style.get("along")
    return profile(v) and (along is None or along(u, v))


def cell_ink(kind, style, x, y, n):
    """Whether pixel (x, y) of an n-pixel cell is ink."""
    k = n / BASE
    fx, fy = (x + 0.5) / k, (y + 0.5) / k
    col, row = int(fx // PIECE), int(fy // PIECE)
    if col == 1 and row == 1:
        return False
    if col != 1 and row != 1:  # a corner, seen from its outer point
        u = BASE - fx if col == 2 else fx
        v = BASE - fy if row == 2 else fy
        if kind == "line":
            return line_ink(style, u, v, True)
        return CORNERS.get(style, style)(u, v)
    if row != 1:
        u, v = fx - PIECE, fy if row == 0 else BASE - fy
    else:
        u, v = fy - PIECE, fx if col == 0 else BASE - fx
    return line_ink(style, u, v, False) if kind == "line" else style(u, v)


def write_bmp(path, width, height, ink):
    stride = ((width + 31) // 32) * 4
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray(stride)
        for x in range(width):
            if not ink(x, y):  # bit 1 = white (palette index 1)
                row[x >> 3] |= 0x80 >> (x & 7)
        rows.append(bytes(row))
    bits = b"".join(rows)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(bits), 2835, 2835, 2, 2)
    Path(path).write_bytes(header + info + palette + bits)


def sheet(path, kind, styles, cell):
    per_row = 10
    rows = (len(styles) + per_row - 1) // per_row

    def ink(x, y):
        index = (y // cell) * per_row + x // cell
        return index < len(styles) and cell_ink(kind, styles[index], x % cell, y % cell, cell)

    write_bmp(path, per_row * cell, rows * cell, ink)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path("resources/zvuitext/bitmap")
    sheet(out / "504.bmp", "ornament", ORNAMENTS, 24)
    sheet(out / "505.bmp", "ornament", ORNAMENTS, 48)
    sheet(out / "507.bmp", "line", LINES, 24)
    sheet(out / "506.bmp", "line", LINES, 48)


if __name__ == "__main__":
    main()
