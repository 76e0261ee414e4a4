#!/usr/bin/env python3
"""Counts the long functions of the C++ sources, per folder.

Function bodies are found by Universal Ctags (its `end:` field); a lambda counts as part
of the function it stands in. A function's length is its line count from the line of its
name to its closing brace.

Usage: function-lengths.py [--list N] [folder ...]
  Without folders, every top-level source folder of the repository is counted, and
  platform/, document/ and graphics/ by their sub-folders.
  --list N  also lists every function of N lines or more, longest first.
"""
import argparse
import collections
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_ENDINGS = (".cpp", ".h")
SPLIT_FOLDERS = ("platform", "document", "graphics", "database")
DEFAULT_FOLDERS = ("platform", "symbol2d", "driver", "document", "text", "graphics",
                   "database", "monitor", "setup", "shell")
THRESHOLDS = (80, 150)


def tracked_sources(folders):
    out = subprocess.run(["git", "-C", ROOT, "ls-files", "--", *folders],
                         check=True, capture_output=True, text=True).stdout
    return [f for f in out.splitlines() if f.endswith(SOURCE_ENDINGS)]


def functions(files):
    """Yields (file, name, first line, length) for each function definition."""
    if not files:
        return
    tags = subprocess.run(
        ["ctags", "--languages=C++", "--c++-kinds=f", "--fields=+nKe", "--extras=-F",
         "-o", "-", *files], cwd=ROOT, check=True, capture_output=True, text=True).stdout
    for line in tags.splitlines():
        parts = line.split("\t")
        name, path = parts[0], parts[1]
        if name.startswith("__anon"):
            continue  # a lambda: its lines belong to the function around it
        fields = dict(p.split(":", 1) for p in parts[3:] if ":" in p)
        if "line" not in fields or "end" not in fields:
            continue
        scope = fields.get("class") or fields.get("struct") or fields.get("namespace")
        full = f"{scope}::{name}" if scope and not scope.startswith("__anon") else name
        first, last = int(fields["line"]), int(fields["end"])
        yield path, full, first, last - first + 1


def folder_of(path):
    parts = path.split("/")
    if parts[0] in SPLIT_FOLDERS and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--list", type=int, metavar="N")
    ap.add_argument("folders", nargs="*")
    args = ap.parse_args()
    if not shutil.which("ctags"):
        print("function-lengths: needs Universal Ctags (Debian package universal-ctags)",
              file=sys.stderr)
        return 2
    folders = args.folders or list(DEFAULT_FOLDERS)
    found = list(functions(tracked_sources(folders)))
    counts = collections.OrderedDict()
    for path, _, _, length in found:
        row = counts.setdefault(folder_of(path), [0] * len(THRESHOLDS))
        for i, limit in enumerate(THRESHOLDS):
            if length > limit:
                row[i] += 1
    header = "folder".ljust(22) + "".join(f"  >{t:<4}" for t in THRESHOLDS)
    print(header)
    totals = [0] * len(THRESHOLDS)
    for folder in sorted(counts):
        row = counts[folder]
        totals = [a + b for a, b in zip(totals, row)]
        print(folder.ljust(22) + "".join(f"  {n:<5}" for n in row))
    print("total".ljust(22) + "".join(f"  {n:<5}" for n in totals))
    if args.list:
        print()
        for path, name, first, length in sorted(found, key=lambda f: -f[3]):
            if length >= args.list:
                print(f"{length:5}  {path}:{first}  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
