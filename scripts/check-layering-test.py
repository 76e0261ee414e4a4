#!/usr/bin/env python3
"""Test of check-layering.py: it passes on a copy of the tree and fails, naming
the culprit, once an upward include or link is planted in the copy."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CHECK = os.path.join(HERE, "check-layering.py")

# (file, text appended, what the report must name)
PLANTS = [
    ("platform/core/cstring.cpp", '#include "document/label/zvdoc.h"\n',
     "platform/core/cstring.cpp: includes document/label/zvdoc.h"),
    ("platform/gdi/dc.h", '#include "platform/print/spooler.h"\n',
     "platform/gdi/dc.h: includes platform/print/spooler.h"),
    ("tests/document/objects/test_object_model.cpp", '#include "document/label/zvdoc.h"\n',
     "tests/document/objects/test_object_model.cpp: includes document/label/zvdoc.h"),
    ("document/objects/zvobj.cpp", '#include "platform/framework/wnd.h"\n',
     "free of widgets"),
    ("platform/core/CMakeLists.txt", "target_link_libraries(zv_core PUBLIC zv_registry)\n",
     "platform/core/CMakeLists.txt: links zv_registry"),
    ("tests/document/objects/CMakeLists.txt",
     "zv_add_test(test_planted SOURCES test_object_model.cpp LIBS zv_objects zv_label)\n",
     "links zv_label from document/label"),
    ("document/printers/CMakeLists.txt", "target_link_libraries(zv_printers PUBLIC Qt6::Widgets)\n",
     "links Qt6::Widgets, but document/printers is free of widgets"),
]


def run(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


def copy_tree(dest):
    ignore = shutil.ignore_patterns(".git", "build", "build-*")
    shutil.copytree(ROOT, dest, ignore=ignore, symlinks=True)


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="zv-layering-") as tmp:
        tree = os.path.join(tmp, "tree")
        copy_tree(tree)
        clean = run(tree)
        if clean.returncode != 0:
            failures.append("the check fails on the unchanged tree:\n" + clean.stdout)
        for path, text, expected in PLANTS:
            target = os.path.join(tree, path)
            with open(target, encoding="utf-8") as f:
                original = f.read()
            with open(target, "a", encoding="utf-8") as f:
                f.write(text)
            try:
                result = run(tree)
                if result.returncode == 0:
                    failures.append(f"planted in {path}: the check passed")
                elif expected not in result.stdout:
                    failures.append(f"planted in {path}: report lacks '{expected}':\n{result.stdout}")
            finally:
                with open(target, "w", encoding="utf-8") as f:
                    f.write(original)
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print(f"ok: passes on the tree, fails on each of {len(PLANTS)} planted upward uses")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
