#!/usr/bin/env python3
"""Draws the date/time kind's bitmaps of the resource library (24-bit BMP files).

  13801 / 13802: the vertical and horizontal buttons of the date/time page
  13803: the marker a date/time object shows on the screen (a clock face)
  the toolbar cell of the date/time insert (the last cell of bitmap 150)

Pictures are ASCII art below: '#' ink, '.' the transparent grey 0xC0C0C0 (white
for the marker, which is drawn as it is). Run from the repository root:
scripts/make-datetime-bitmaps.py
"""
import struct
import sys
from pathlib import Path

GREY = (192, 192, 192)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)

VERTICAL = """
................
.......#........
......###.......
.....#.#.#......
.......#........
...#...#...#....
...#...#...#....
...#...#...#....
...#...#...#....
...#...#...#....
...#...#...#....
...#.......#....
...#.......#....
..###.....###...
...#.......#....
................
"""

HORIZONTAL = """
................
................
................
..#########.....
................
................
..##########.#..
............###.
..##########.#..
................
................
..#########.....
................
................
................
................
"""

MARKER = """
...#####...
..#.....#..
.#...#...#.
#....#....#
#....#....#
#....###..#
#.........#
.#.......#.
..#.....#..
...#####...
"""

TOOLBAR = """
................
.#############..
.#############..
.#############..
.#...........#..
.#.#.#.#.#.#.#..
.#...........#..
.#.#.#.#.#.#.#..
.#...........#..
.#.#.#.#.#.#.#..
.#...........#..
.#.#.#.#.....#..
.#...........#..
.#############..
................
"""


def pixels(art, paper):
    rows = [r for r in art.strip("\n").split("\n")]
    return [[BLACK if c == "#" else paper for c in r] for r in rows]


def write_bmp24(path, px):
    h = len(px)
    w = len(px[0])
    rowlen = ((w * 24 + 31) // 32) * 4
    data = b""
    for y in range(h - 1, -1, -1):
        row = b"".join(bytes((p[2], p[1], p[0])) for p in px[y])
        data += row + b"\0" * (rowlen - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    path.write_bytes(header + info + data)


def read_bmp8(path):
    d = path.read_bytes()
    off = struct.unpack("<I", d[10:14])[0]
    hs = struct.unpack("<I", d[14:18])[0]
    w, h = struct.unpack("<ii", d[18:26])
    assert struct.unpack("<H", d[28:30])[0] == 8
    ncol = struct.unpack("<I", d[46:50])[0] or 256
    pal = [tuple(d[14 + hs + 4 * i:14 + hs + 4 * i + 3][::-1]) for i in range(ncol)]
    rowlen = ((w + 3) // 4) * 4
    rows = [list(d[off + y * rowlen:off + y * rowlen + w]) for y in range(h)]
    return w, h, pal, rows[::-1], d[:off]


def write_bmp8(path, w, h, pal, rows):
    rowlen = ((w + 3) // 4) * 4
    data = b"".join(bytes(r) + b"\0" * (rowlen - w) for r in rows[::-1])
    palette = b"".join(bytes((c[2], c[1], c[0], 0)) for c in pal)
    off = 54 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", off + len(data), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(data), 2835, 2835, len(pal), 0)
    path.write_bytes(header + info + palette + data)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "resources/zvuitext/bitmap")
    write_bmp24(folder / "13801.bmp", pixels(VERTICAL, GREY))
    write_bmp24(folder / "13802.bmp", pixels(HORIZONTAL, GREY))
    write_bmp24(folder / "13803.bmp", pixels(MARKER, WHITE))
    # The toolbar strip: the date/time cell is its last, drawn again each run.
    strip = folder / "150.bmp"
    w, h, pal, rows, _ = read_bmp8(strip)
    cell = pixels(TOOLBAR, GREY)
    cells = 12  # the tool buttons and the arranged-text insert before the date/time insert
    ink, paper = pal.index(BLACK), pal.index(GREY)
    rows = [r[:cells * 16] + [ink if p == BLACK else paper for p in cell[y]]
            for y, r in enumerate(rows)]
    write_bmp8(strip, (cells + 1) * 16, h, pal, rows)


if __name__ == "__main__":
    main()
