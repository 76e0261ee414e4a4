"""Writes a compound file laid out unlike the project's writer, to check that
the reader takes what other writers produce.

Usage: foreign_cfb.py OUT
Version 4 (4096-byte sectors), the directory after the data, the large
stream's sectors in reverse order with a free sector between them, a sibling
tree leaning to one side, and unused directory slots. Contents:
  Big        5000 bytes, byte i = (i * 7) % 251
  Small       100 bytes, byte i = (i * 3) % 256
  Sub/Inner  3000 bytes, byte i = (i * 5) % 256
"""
import struct
import sys

SS = 4096
END, FREE, FATSECT, NOSTREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF

big = bytes((i * 7) % 251 for i in range(5000))
small = bytes((i * 3) % 256 for i in range(100))
inner = bytes((i * 5) % 256 for i in range(3000))

# Mini stream: Small in mini sectors 0-1, Inner in 2..48 (3000 bytes = 47 mini sectors).
mini = small.ljust(128, b"\0") + inner.ljust(47 * 64, b"\0")
minifat = [1, END] + [i + 1 for i in range(2, 48)] + [END]

# Sectors: 0 FAT, 1 big part 2, 2 free, 3 big part 1, 4 mini FAT, 5 mini stream, 6 directory.
fat = [FREE] * (SS // 4)
fat[0] = FATSECT
fat[3] = 1
fat[1] = END
fat[4] = END
fat[5] = END
fat[6] = END


def entry(name, kind, left=NOSTREAM, right=NOSTREAM, child=NOSTREAM, start=0, size=0, color=1):
    raw = name.encode("utf-16-le") + b"\0\0" if name else b""
    e = raw.ljust(64, b"\0")
    e += struct.pack("<HBB", len(raw), kind, color)
    e += struct.pack("<III", left, right, child)
    e += b"\0" * 16 + struct.pack("<I", 0) + b"\0" * 16
    e += struct.pack("<IQ", start, size)
    return e


# Root children: "Big" at the top with "Sub" to its right and "Small" right of "Sub"
# (all names of length 3 then 5, so order is Big < Sub < Small).
dirents = [
    entry("Root Entry", 5, child=1, start=5, size=len(mini)),
    entry("Big", 2, right=3, start=3, size=len(big)),
    entry("", 0),
    entry("Sub", 1, right=4, child=5),
    entry("Small", 2, start=0, size=len(small), color=0),
    entry("Inner", 2, start=2, size=len(inner)),
]
directory = b"".join(dirents)
directory += b"".join(entry("", 0) for _ in range(SS // 128 - len(dirents)))

header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
header += struct.pack("<HHHHH", 0x3E, 4, 0xFFFE, 12, 6) + b"\0" * 6
header += struct.pack("<IIIIIIIII", 1, 1, 6, 0, 4096, 4, 1, END, 0)
header += struct.pack("<I", 0) + struct.pack("<I", FREE) * 108
header = header.ljust(SS, b"\0")

sectors = [
    b"".join(struct.pack("<I", v) for v in fat),
    big[4096:].ljust(SS, b"\0"),
    b"\0" * SS,
    big[:4096],
    b"".join(struct.pack("<I", v) for v in minifat).ljust(SS, b"\xff"),
    mini.ljust(SS, b"\0"),
    directory,
]
with open(sys.argv[1], "wb") as f:
    f.write(header + b"".join(sectors))
