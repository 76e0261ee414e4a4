#!/usr/bin/env python3
"""Fails when a folder includes or links a folder above it.

The folders and their order are ZV_SOURCE_DIRS in the top-level CMakeLists.txt:
each folder may use only itself and the folders listed before it. A source
belongs to the longest listed folder that holds it; tests/<folder> counts as
<folder>. tests/support, bench/ and fuzz/ sit above everything and are not
checked. The folders in WIDGET_FREE may not use the widget framework either.
Includes are read from "#include" lines with a quoted path from the
repository root; links from target_link_libraries and the LIBS of zv_add_test.

Usage: check-layering.py [repository root]   (default: this script's repository)
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
# Folders that programs without windows link (a command-line print path, the
# status monitor): besides the order, they may not use the widget framework.
WIDGET_FREE = {"platform/print", "document/printers", "document/objects"}
WIDGET_LIBRARIES = {"zv_framework", "Qt6::Widgets"}
WIDGET_FOLDER = "platform/framework"
SKIPPED_FOLDERS = {"build", "build-asan", "build-fuzz", ".git"}


def source_dirs(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"set\(ZV_SOURCE_DIRS\s+(.*?)\)", text, re.S)
    if not match:
        sys.exit("check-layering: no ZV_SOURCE_DIRS in CMakeLists.txt")
    words = [w for w in re.sub(r"#[^\n]*", "", match.group(1)).split()]
    return {d: i for i, d in enumerate(words)}


def owner(path, ranks):
    """The listed folder a repository path belongs to, or None."""
    if path.startswith("tests/"):
        path = path[len("tests/"):]
    best = None
    for d in ranks:
        if (path == d or path.startswith(d + "/")) and (best is None or len(d) > len(best)):
            best = d
    return best


def walk(root, top):
    base = os.path.join(root, top)
    for folder, subdirs, files in os.walk(base):
        subdirs[:] = sorted(s for s in subdirs if s not in SKIPPED_FOLDERS)
        for name in sorted(files):
            yield os.path.relpath(os.path.join(folder, name), root)


def listed_files(root, ranks):
    seen = set()
    for d in ranks:
        for top in (d, "tests/" + d):
            if os.path.isdir(os.path.join(root, top)):
                for rel in walk(root, top):
                    if rel not in seen:
                        seen.add(rel)
                        yield rel


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
DEFINE_TARGET = re.compile(r"\b(?:add_library|add_executable)\s*\(\s*([A-Za-z0-9_.+-]+)")
LINK = re.compile(r"\btarget_link_libraries\s*\(\s*([A-Za-z0-9_.+-]+)([^)]*)\)", re.S)
TEST_LIBS = re.compile(r"\bzv_add_test\s*\(([^)]*)\)", re.S)


def cmake_words(text):
    return re.sub(r"#[^\n]*", "", text).split()


def check(root):
    ranks = source_dirs(root)
    problems = []
    files = list(listed_files(root, ranks))

    for rel in files:
        if not rel.endswith(SOURCE_SUFFIXES):
            continue
        mine = owner(rel, ranks)
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            theirs = owner(included, ranks) if not included.startswith("tests/") else None
            if theirs and ranks[theirs] > ranks[mine]:
                problems.append(f"{rel}: includes {included} from {theirs}, above {mine}")
            elif theirs == WIDGET_FOLDER and mine in WIDGET_FREE:
                problems.append(f"{rel}: includes {included}, but {mine} is free of widgets")

    # Targets and the folder that defines them.
    lists = [rel for rel in files if os.path.basename(rel) == "CMakeLists.txt"]
    texts = {}
    defined = {}
    for rel in lists:
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            texts[rel] = f.read()
        if not rel.startswith("tests/"):
            for target in DEFINE_TARGET.findall(texts[rel]):
                defined[target] = owner(rel, ranks)
    for rel in lists:
        mine = owner(rel, ranks)
        linked = []
        for _target, args in LINK.findall(texts[rel]):
            linked += cmake_words(args)
        for args in TEST_LIBS.findall(texts[rel]):
            words = cmake_words(args)
            if "LIBS" in words:
                rest = words[words.index("LIBS") + 1:]
                for w in rest:
                    if w == "SOURCES":
                        break
                    linked.append(w)
        for lib in linked:
            theirs = defined.get(lib)
            if theirs and ranks[theirs] > ranks[mine]:
                problems.append(f"{rel}: links {lib} from {theirs}, above {mine}")
            elif lib in WIDGET_LIBRARIES and mine in WIDGET_FREE:
                problems.append(f"{rel}: links {lib}, but {mine} is free of widgets")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"check-layering: {len(problems)} upward dependencies", file=sys.stderr)
        return 1
    print("check-layering: every folder uses only the folders listed before it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
