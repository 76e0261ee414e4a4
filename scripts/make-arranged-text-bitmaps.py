#!/usr/bin/env python3
"""Draws the arranged-text pictures of the resource library (24-bit BMP files).

The picture buttons of the arranged-text setup page, 32 x 32 pixels on the
transparent grey 0xC0C0C0:

  13814-13819  guide styles: two lines, broken line, ellipse ring, rectangle
               ring, arch, wave
  13804-13808, 17111  orientations 0-5: letters following the guide, upright,
               a quarter clockwise, upside down, a quarter anticlockwise,
               following the guide turned over
  13809-13811  spacing: none, some, more
  13812-13813  order: as typed, reversed

It also puts the insert-arranged-text button into the second toolbar's strip
(150.bmp, 16 x 15 cells, eight-colour palette) as the image of command 32820,
the last entry of toolbar/150.json.

Run from the repository root: scripts/make-arranged-text-bitmaps.py
"""
import math
import struct
from pathlib import Path

BITMAPS = Path("resources/zvuitext/bitmap")
GREY = (192, 192, 192)
INK = (0, 0, 128)
GUIDE = (0, 0, 0)
SIZE = 32

# A 5 x 7 font for the letters the pictures show, rows from the top.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
}


class Canvas:
    def __init__(self, width, height, background=GREY):
        self.width, self.height = width, height
        self.pixels = [[background] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def line(self, x0, y0, x1, y1, colour=GUIDE, width=1.0):
        # Every pixel whose centre lies within half the width of the segment.
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy
        for y in range(self.height):
            for x in range(self.width):
                px, py = x + 0.5, y + 0.5
                t = 0 if length2 == 0 else max(0, min(1, ((px - x0) * dx + (py - y0) * dy) / length2))
                qx, qy = x0 + t * dx, y0 + t * dy
                if (px - qx) ** 2 + (py - qy) ** 2 <= (width / 2) ** 2 + 0.05:
                    self.put(x, y, colour)

    def polyline(self, points, colour=GUIDE, width=1.0):
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            self.line(x0, y0, x1, y1, colour, width)

    def ellipse(self, cx, cy, a, b, colour=GUIDE):
        steps = 72
        pts = [(cx + a * math.cos(2 * math.pi * i / steps), cy + b * math.sin(2 * math.pi * i / steps))
               for i in range(steps + 1)]
        self.polyline(pts, colour)

    def rect(self, l, t, r, b, colour=GUIDE):
        self.polyline([(l, t), (r, t), (r, b), (l, b), (l, t)], colour)

    def letter(self, ch, cx, cy, angle=0.0, scale=1.0, colour=INK):
        """The letter centred on (cx, cy), turned clockwise by `angle` degrees."""
        rows = FONT[ch]
        a = math.radians(angle)
        ca, sa = math.cos(a), math.sin(a)
        reach = int(6 * scale) + 2
        for y in range(int(cy) - reach, int(cy) + reach + 1):
            for x in range(int(cx) - reach, int(cx) + reach + 1):
                # The pixel's centre turned back into the letter's own frame.
                dx, dy = x + 0.5 - cx, y + 0.5 - cy
                u = (dx * ca + dy * sa) / scale + 2.5
                v = (-dx * sa + dy * ca) / scale + 3.5
                if 0 <= u < 5 and 0 <= v < 7 and rows[int(v)][int(u)] == "1":
                    self.put(x, y, colour)


def write_bmp(path, canvas):
    row = (canvas.width * 3 + 3) & ~3
    bits = bytearray()
    for y in reversed(range(canvas.height)):
        line = bytearray()
        for r, g, b in canvas.pixels[y]:
            line += bytes((b, g, r))
        bits += line + bytes(row - len(line))
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0, len(bits),
                       2835, 2835, 0, 0)
    path.write_bytes(header + info + bits)


def arch_points(left, right, base, rise, steps=24):
    return [(left + (right - left) * i / steps,
             base - rise * math.sin(math.pi * i / steps)) for i in range(steps + 1)]


def guide_style(style):
    c = Canvas(SIZE, SIZE)
    if style == 0:
        c.line(3, 13, 29, 6)
        c.line(3, 27, 29, 20)
    elif style == 1:
        c.polyline([(3, 4), (16, 13), (29, 4)])
        c.polyline([(3, 28), (16, 19), (29, 28)])
    elif style == 2:
        c.ellipse(16, 16, 13, 13)
        c.ellipse(16, 16, 6, 6)
    elif style == 3:
        c.rect(3.5, 3.5, 28.5, 28.5)
        c.rect(10.5, 10.5, 21.5, 21.5)
    elif style == 4:
        c.polyline(arch_points(3, 29, 16, 11))
        c.polyline(arch_points(3, 29, 28, 11))
    else:
        up = [(3 + 26 * i / 32, 11 - 6 * math.sin(2 * math.pi * i / 32)) for i in range(33)]
        down = [(x, y + 13) for x, y in up]
        c.polyline(up)
        c.polyline(down)
    return c


def orientation(o):
    c = Canvas(SIZE, SIZE)
    rise = 6
    c.polyline(arch_points(1, 31, 27, rise))
    for i, ch in enumerate("ABC"):
        t = 0.22 + 0.28 * i
        x = 1 + 30 * t
        y = 27 - rise * math.sin(math.pi * t)
        slope = math.degrees(math.atan2(-rise * math.pi / 30 * math.cos(math.pi * t), 1))
        # The letter stands on the guide, 6 pixels above it (across the guide when
        # it follows it).
        if o in (0, 5):
            turn = slope + (180 if o == 5 else 0)
            nx, ny = math.sin(math.radians(slope)), -math.cos(math.radians(slope))
            c.letter(ch, x + 6 * nx, y + 6 * ny, turn)
        else:
            c.letter(ch, x, y - 7, {1: 0, 2: 90, 3: 180, 4: 270}[o])
    return c


def spacing(s):
    c = Canvas(SIZE, SIZE)
    gap = (0, 2, 4)[s]
    width = 3 * 6 + 2 * gap
    left = (SIZE - width) / 2 + 3
    for i, ch in enumerate("ABC"):
        c.letter(ch, left + i * (6 + gap), 15)
    c.line(2, 24, 30, 24)
    return c


def order(reverse):
    c = Canvas(SIZE, SIZE)
    for i, ch in enumerate("CBA" if reverse else "ABC"):
        c.letter(ch, 9 + 7 * i, 12)
    # The direction the text runs along the guide.
    c.line(5, 24, 27, 24)
    tip = 5 if reverse else 27
    back = 9 if reverse else 23
    c.line(tip, 24, back, 20)
    c.line(tip, 24, back, 28)
    return c


def toolbar_button():
    """16 x 15: the letter A over an arch, in palette indices (0 grey, 1 black, 5 navy)."""
    cell = Canvas(16, 15)
    cell.polyline(arch_points(0.5, 15.5, 14, 4, 16))
    cell.letter("A", 8, 6)
    index = {GREY: 0, GUIDE: 1, INK: 5}
    return [[index[p] for p in row] for row in cell.pixels]


def put_toolbar_button(path, image_index, cell):
    data = bytearray(path.read_bytes())
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    assert bpp == 8 and height == 15
    palette = data[54:offset]
    row = (width + 3) & ~3
    rows = [data[offset + y * row: offset + y * row + width] for y in range(height)]
    needed = (image_index + 1) * 16
    if width < needed:
        rows = [r + bytes(needed - width) for r in rows]
        width = needed
    for y in range(height):
        r = bytearray(rows[height - 1 - y])
        r[image_index * 16: image_index * 16 + 16] = bytes(cell[y])
        rows[height - 1 - y] = r
    row = (width + 3) & ~3
    bits = b"".join(bytes(r) + bytes(row - width) for r in rows)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    info = bytearray(data[14:54])
    struct.pack_into("<i", info, 4, width)
    struct.pack_into("<I", info, 20, len(bits))
    path.write_bytes(header + bytes(info) + bytes(palette) + bits)


def main():
    for style in range(6):
        write_bmp(BITMAPS / f"{13814 + style}.bmp", guide_style(style))
    for o, bitmap in enumerate((13804, 13805, 13806, 13807, 13808, 17111)):
        write_bmp(BITMAPS / f"{bitmap}.bmp", orientation(o))
    for s in range(3):
        write_bmp(BITMAPS / f"{13809 + s}.bmp", spacing(s))
    for r in range(2):
        write_bmp(BITMAPS / f"{13812 + r}.bmp", order(r))
    # The button of 32820 is the twelfth image of the strip (eleven buttons before it).
    put_toolbar_button(BITMAPS / "150.bmp", 11, toolbar_button())


if __name__ == "__main__":
    main()
