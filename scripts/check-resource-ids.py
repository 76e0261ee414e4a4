#!/usr/bin/env python3
"""Fails when C++ code spells a resource identifier as a number instead of its name.

A number counts when it is written as a decimal integer literal from 1000 up
(or a hex one from 0xE000 up, the class library's own range, where ids are
customarily written in hex), outside comments and string literals, in a C++
file of a folder that uses a resource library, and when that library has an
entry of that number (a string, command, dialog, control, bitmap, icon,
cursor, menu, toolbar or accelerator table; see resources/README.md). Smaller
numbers are left to review: ids below 1000 are too common as plain sizes and
counts to tell apart by value, and smaller hex numbers are masks and record
types. The names come from the headers written at build time
("resources/<library>/<library>_ids.h").

Numbers that are legitimately numbers (a baud rate that happens to equal a
string id, a stored format a test spells out) are listed with their reason in
scripts/resource-ids-allow.txt: "<path glob> <number | from-to | *> <reason>".
An entry that no longer matches anything fails the check too, so the list only
shrinks.

Usage: check-resource-ids.py [--count] [repository root]
  --count  print the numbers found per folder and exit 0
"""
import bisect
import fnmatch
import os
import re
import sys
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import resource_ids  # noqa: E402

# Which libraries the code of a folder takes its resources from; tests/<folder>
# counts as <folder>. The longest matching prefix wins.
FOLDER_LIBRARIES = {
    "shell": ["zvuitext"],
    "document": ["zvuitext"],
    "text": ["zvuitext"],
    "graphics": ["zvuitext"],
    "database": ["zvuitext"],
    "bench": ["zvuitext"],
    "fuzz": ["zvuitext"],
    "tests/support": ["zvuitext"],
    "tests/resources": ["zvuitext", "zvpcr"],
    "monitor": ["zvpcu", "zvpcn"],
    "driver": ["zvpcr"],
    "setup": ["zvsetup", "zvsetupaid", "zvpatcher"],
}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
SKIPPED_FOLDERS = {"build", "build-asan", "build-fuzz", ".git", "corpus"}
ALLOW_LIST = os.path.join(HERE, "resource-ids-allow.txt")
SMALLEST = 1000
SMALLEST_HEX = 0xE000

# Comments, string and character literals (blanked, lines kept) and numbers.
TOKENS = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
NUMBER = re.compile(r"(?<![\w.'])(0[xX][0-9A-Fa-f]+|[0-9]+)[uUlL]*(?![\w.'])")


def libraries_of(path):
    rel = path[len("tests/"):] if path.startswith("tests/") else path
    best = None
    for folder in FOLDER_LIBRARIES:
        for candidate in (path, rel):
            if candidate == folder or candidate.startswith(folder + "/"):
                if best is None or len(folder) > len(best):
                    best = folder
    return FOLDER_LIBRARIES.get(best, [])


def blank(match):
    return re.sub(r"[^\n]", " ", match.group(0))


def numbers_in(text):
    """(line, value, spelling) of every integer literal outside comments and strings."""
    code = TOKENS.sub(blank, text)
    starts = [m.end() for m in re.finditer("\n", code)]
    for match in NUMBER.finditer(code):
        spelling = match.group(1)
        if spelling[:2] in ("0x", "0X"):
            value = int(spelling, 16)
        elif len(spelling) > 1 and spelling[0] == "0":
            value = int(spelling, 8)
        else:
            value = int(spelling)
        yield bisect.bisect_right(starts, match.start()) + 1, value, spelling


def source_files(root):
    for top in sorted(os.listdir(root)):
        base = os.path.join(root, top)
        if top in SKIPPED_FOLDERS or not os.path.isdir(base):
            continue
        for folder, subdirs, files in os.walk(base):
            subdirs[:] = sorted(s for s in subdirs if s not in SKIPPED_FOLDERS)
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def read_allow_list(path):
    entries = []
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8") as f:
        for line_no, line in enumerate(f, 1):
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            parts = stripped.split(None, 2)
            if len(parts) < 3:
                sys.exit(f"{path}:{line_no}: want '<path glob> <number | from-to | *> <reason>'")
            glob, numbers, _reason = parts
            if numbers == "*":
                low, high = 0, 1 << 32
            else:
                low, _, high = numbers.partition("-")
                low, high = int(low, 0), int(high or low, 0)
            entries.append({"glob": glob, "low": low, "high": high,
                            "where": f"resource-ids-allow.txt:{line_no}", "used": False})
    return entries


def allowed(entries, path, value):
    hit = False
    for e in entries:
        if fnmatch.fnmatchcase(path, e["glob"]) and e["low"] <= value <= e["high"]:
            e["used"] = True
            hit = True
    return hit


def find(root, allow_list):
    libraries = {}
    names = {}
    for name in os.listdir(os.path.join(root, "resources")):
        folder = os.path.join(root, "resources", name)
        if os.path.isdir(folder) and name.startswith("zv"):
            lib = resource_ids.read_library(folder)
            libraries[name] = lib.numbers()
            for e in lib.entries:
                names.setdefault((name, e.number), set()).add(e.name)
    found = []
    for path in source_files(root):
        libs = libraries_of(path)
        if not libs:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line, value, spelling in numbers_in(text):
            if value < (SMALLEST_HEX if spelling[:2] in ("0x", "0X") else SMALLEST):
                continue
            owners = [lib for lib in libs if value in libraries.get(lib, ())]
            if not owners or allowed(allow_list, path, value):
                continue
            known = sorted(set().union(*(names.get((lib, value), set()) for lib in owners)))
            found.append((path, line, spelling, known))
    return found


def folder_of(path):
    parts = path.split("/")
    return "/".join(parts[:2]) if parts[0] == "tests" and len(parts) > 2 else parts[0]


def main(argv):
    count = "--count" in argv
    args = [a for a in argv[1:] if a != "--count"]
    root = os.path.abspath(args[0] if args else os.path.dirname(HERE))
    allow_list = read_allow_list(ALLOW_LIST)
    found = find(root, allow_list)
    if count:
        per_folder = Counter(folder_of(path) for path, _, _, _ in found)
        for folder, n in sorted(per_folder.items()):
            print(f"{folder:24} {n}")
        print(f"{'total':24} {len(found)}")
        return 0
    problems = [f"{path}:{line}: {spelling} is a resource id; write {' or '.join(known)}"
                for path, line, spelling, known in found]
    problems += [f"{e['where']}: matches nothing any more; remove it"
                 for e in allow_list if not e["used"]]
    for p in problems:
        print(p)
    if problems:
        print(f"check-resource-ids: {len(problems)} problem(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
