#!/usr/bin/env python3
"""Test of resource_ids.py and check-resource-ids.py on a copy of the tree.

The names checker must refuse a library whose names break a rule, naming the
place; the literal check must pass on the copy and fail, naming the culprit,
once a numeric id is planted in code or an allow-list entry matches nothing."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
NAMES = os.path.join(HERE, "resource_ids.py")
CHECK = os.path.join(HERE, "check-resource-ids.py")
FRAMEWORK = ["platform/framework/afxres.h", "platform/core/wintypes.h"]

# (file in resources/zvuitext, text appended, what the report must say)
BAD_NAMES = [
    ("strings/shell.txt", "1299 A text without a name\n", "string 1299 has no name"),
    ("strings/shell.txt", "Ids_Lower 1299 text\n", "'Ids_Lower' is not an upper-case C identifier"),
    ("strings/shell.txt", "IDS_ZOOM_BAR_CAPTION 1299 text\n", "IDS_ZOOM_BAR_CAPTION is 1299 here but 1300"),
    ("strings/shell.txt", "IDS_OTHER_NAME 1300 text\n", "1300 is named IDS_OTHER_NAME here but IDS_ZOOM_BAR_CAPTION"),
    ("strings/shell.txt", "ID_FILE_NEW 1299 text\n", "ID_FILE_NEW is 1299 here but 57600 in the class library"),
    ("strings/shell.txt", "just words\n", "not a 'NAME id text' line"),
    ("strings/text.txt", "IDS_ZOOM_BAR_CAPTION 1300 Zoom\n", "string 1300 is in a table already"),
    ("names.txt", "IDB_MISSING bitmap/4711.bmp\n", "bitmap/4711.bmp does not exist"),
]

# (file, text appended, what the report must name)
PLANTS = [
    ("shell/zoom.cpp", "int planted() { return 9103; }\n", "shell/zoom.cpp:"),
    ("tests/shell/test_units.cpp", "static const unsigned kPlanted = 0xE100u;\n",
     "0xE100 is a resource id; write ID_FILE_NEW"),
    ("monitor/monitor_core.cpp", "static int planted = 1004;\n", "write IDC_STATUS_TEXT"),
    ("scripts/resource-ids-allow.txt", "shell/no-such-file.cpp 9103 planted\n",
     "matches nothing any more"),
]
# Not numeric ids: in a comment, in a string, a float, below 1000, hex below 0xE000.
HARMLESS = ("shell/zoom.cpp",
            '// 9103\nstatic const char* kPlanted = "9103";\nstatic double kF = 9103.0;\n'
            "static int kSmall = 153;\nstatic int kMask = 0x2000;\n")


def run(args):
    return subprocess.run([sys.executable] + args, capture_output=True, text=True)


def copy_tree(dest):
    ignore = shutil.ignore_patterns(".git", "build", "build-*")
    shutil.copytree(ROOT, dest, ignore=ignore, symlinks=True)


def planted(path, text, action):
    with open(path, encoding="utf-8") as f:
        original = f.read()
    with open(path, "a", encoding="utf-8") as f:
        f.write(text)
    try:
        return action()
    finally:
        with open(path, "w", encoding="utf-8") as f:
            f.write(original)


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="zv-resource-ids-") as tmp:
        tree = os.path.join(tmp, "tree")
        copy_tree(tree)
        library = os.path.join(tree, "resources", "zvuitext")
        header = os.path.join(tmp, "ids.h")
        names = [NAMES, library, header] + [os.path.join(tree, f) for f in FRAMEWORK]
        clean = run(names)
        if clean.returncode != 0:
            failures.append("the names of the unchanged library are refused:\n" + clean.stderr)
        for path, text, expected in BAD_NAMES:
            result = planted(os.path.join(library, path), text, lambda: run(names))
            if result.returncode == 0 or expected not in result.stderr:
                failures.append(f"{path} + {text!r}: expected '{expected}', got:\n{result.stderr}")

        check = [os.path.join(tree, "scripts", "check-resource-ids.py"), tree]
        clean = run(check)
        if clean.returncode != 0:
            failures.append("the check fails on the unchanged tree:\n" + clean.stdout)
        for path, text, expected in PLANTS:
            result = planted(os.path.join(tree, path), text, lambda: run(check))
            if result.returncode == 0 or expected not in result.stdout:
                failures.append(f"planted in {path}: expected '{expected}', got:\n{result.stdout}")
        path, text = HARMLESS
        result = planted(os.path.join(tree, path), text, lambda: run(check))
        if result.returncode != 0:
            failures.append("numbers that are no ids were reported:\n" + result.stdout)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
