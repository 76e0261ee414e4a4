#!/usr/bin/env python3
"""Writes the built-in clip-art categories: one ".zvi" category file per clip-art set
(206-229) of the shape library's pictogram data, holding the set's shape items
("ZVS,<category>,<number>,<title>") and no thumbnails, which the program draws from the
shape library the first time a category is shown.

    make-builtin-categories.py PICTOGRAMS.TXT OUTPUT_FOLDER

The pictograms and their titles come from the shape library's data file (see its
header for the collection, version and licence); the category codes are the ones the
image object maps to shape sets."""
import os
import struct
import sys

# set -> (category code of the item names, name shown to the user)
SETS = {
    206: ("DIRECTION", "Directions"), 207: ("STAR", "Stars"), 208: ("BUILDING", "Buildings"),
    209: ("HOSPITAL", "Hospital"), 210: ("LABORATORY", "Laboratory"), 211: ("OFFICE", "Office"),
    212: ("SPORTS", "Sports"), 213: ("VEHICLE", "Vehicles"), 214: ("VIDEO", "Video"),
    215: ("WEATHER", "Weather"), 216: ("ANIMAL", "Animals"), 217: ("BIRD", "Birds"),
    218: ("EVENT", "Events"), 219: ("FISH", "Fish"), 220: ("FOOD", "Food"),
    221: ("INSECT", "Insects"), 222: ("PLANT", "Plants"), 223: ("TOOL", "Tools"),
    224: ("HUMAN", "People"), 225: ("STORE", "Shops"), 226: ("TOY", "Toys"),
    227: ("PARTS4710PC", "Parts A"), 228: ("PARTSGX3000", "Parts B"), 229: ("SIGN", "Signs"),
}
KIND_BUILT_IN = 1


def archived(text):
    raw = text.encode("latin-1", "replace")
    if len(raw) < 255:
        return bytes([len(raw)]) + raw
    if len(raw) < 0xFFFE:
        return b"\xff" + struct.pack("<H", len(raw)) + raw
    return b"\xff\xff\xff" + struct.pack("<I", len(raw)) + raw


def category_file(name, order, items):
    out = struct.pack("<II", 0x4649565A, 0) + archived(name)
    out += struct.pack("<III", KIND_BUILT_IN, order, len(items))
    if items:
        out += struct.pack("<H", len(items)) + b"".join(archived(i) for i in items)
    return out


def main():
    source, folder = sys.argv[1], sys.argv[2]
    shapes = {}
    with open(source, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0] == "shape":
                shapes.setdefault(int(fields[1]), []).append((int(fields[2]), fields[4]))
    os.makedirs(folder, exist_ok=True)
    for shape_set, (code, name) in SETS.items():
        items = [f"ZVS,{code},{number},{title.replace('-', ' ').capitalize()}"
                 for number, title in sorted(shapes.get(shape_set, []))]
        path = os.path.join(folder, f"builtin{shape_set}.zvi")
        data = category_file(name, shape_set - 206, items)
        # Written only when it changes, so the build does not redo what depends on it.
        if not os.path.exists(path) or open(path, "rb").read() != data:
            with open(path, "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
