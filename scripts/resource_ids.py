#!/usr/bin/env python3
"""Reads the names of a resource library's numeric identifiers and writes them
as a C++ header.

Each library under resources/ names its identifiers itself (resources/README.md
tells where); this script only collects the names, checks them and writes

    constexpr int ID_DB_FIND = 44009;

lines. It fails, naming file and line, when an entry has no name, when a name
is not an upper-case C identifier, when one name stands for two numbers, or
when one number carries two names where the program looks it up by number
alone (strings and commands share one such space; so do the files of one
kind, and the controls of one dialog), or when two string tables give one
number two texts (the later table would win unseen). Names the class library defines itself
(platform/framework/afxres.h, platform/core/wintypes.h) must keep their value
there and are not written again.

Usage: resource_ids.py <library folder> <header to write> [<framework header>...]
The header is rewritten only when its text changes, so that a changed string
text recompiles nothing.
"""
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

NAME = re.compile(r"[A-Z][A-Z0-9_]*\Z")
NUMBER = r"0[xX][0-9A-Fa-f]+|\d+"
# A string table line: "NAME id text" (the text after one blank).
STRING_LINE = re.compile(r"(?:([A-Za-z_]\w*)[ \t]+)?(" + NUMBER + r")(?:[ \t](.*))?\Z")
# A names table line: "NAME kind/file".
NAMES_LINE = re.compile(r"([A-Za-z_]\w*)[ \t]+(\S+)\Z")
FRAMEWORK_CONSTANT = re.compile(r"constexpr\s+\w+\s+([A-Z][A-Z0-9_]*)\s*=\s*(" + NUMBER + r")\s*;")

# Resources kept one to a file, the file named by its number, in these folders.
FILE_KINDS = ("dialog", "menu", "accel", "toolbar", "bitmap", "icon", "cursor")
NAMES_TABLE = "names.txt"
# Control numbers a dialog uses without naming them: none, the static text
# (-1, also written 0xFFFF) and the class library's standard buttons.
UNNAMED_CONTROLS = {0, -1, 0xFFFF, 1, 2, 3, 4, 5, 6, 7, 9}


class Entry:
    def __init__(self, kind, name, number, where, scope):
        self.kind = kind  # "string", "command", "control" or one of FILE_KINDS
        self.name = name
        self.number = number
        self.where = where  # "file:line" for messages
        self.scope = scope  # the dialog file of a control


class Library:
    def __init__(self, folder):
        self.folder = folder
        self.name = os.path.basename(os.path.normpath(folder))
        self.entries = []
        self.references = []  # (number, where): toolbar buttons, named elsewhere
        self.errors = []

    def add(self, kind, name, number, where, scope=None):
        if name is None:
            self.errors.append(f"{where}: {kind} {number} has no name")
            return
        if not NAME.match(name):
            self.errors.append(f"{where}: '{name}' is not an upper-case C identifier")
            return
        self.entries.append(Entry(kind, name, number, where, scope))

    def numbers(self):
        return {e.number for e in self.entries} | {n for n, _ in self.references}


def number_of(text):
    return int(text, 0)


def read_strings(lib, rel, path):
    with open(path, encoding="utf-8") as f:
        for line_no, line in enumerate(f, 1):
            stripped = line.rstrip("\r\n").lstrip(" \t")
            if not stripped or stripped.startswith("#"):
                continue
            where = f"{rel}:{line_no}"
            match = STRING_LINE.match(stripped)
            if not match:
                lib.errors.append(f"{where}: not a 'NAME id text' line")
                continue
            lib.add("string", match.group(1), number_of(match.group(2)), where)


def walk_menu(lib, items, where):
    for item in items:
        if "items" in item:
            walk_menu(lib, item["items"], where)
        elif "id" in item:
            lib.add("command", item.get("name"), int(item["id"]), where)


def read_json(lib, rel, path):
    with open(path, encoding="utf-8") as f:
        try:
            data = json.load(f)
        except ValueError as e:
            lib.errors.append(f"{rel}: {e}")
            return
    kind = rel.split("/")[0]
    if kind == "menu":
        walk_menu(lib, data, rel)
    elif kind == "accel":
        for key in data:
            lib.add("command", key.get("name"), int(key["id"]), f"{rel} ({key.get('key')})")
    elif kind == "toolbar":
        for button in data.get("buttons", []):
            if button:
                lib.references.append((int(button), rel))


def read_dialog(lib, rel, path):
    try:
        tree = ET.parse(path)
    except ET.ParseError as e:
        lib.errors.append(f"{rel}: {e}")
        return
    for widget in tree.iter("widget"):
        props = {p.get("name"): p for p in widget.findall("property")}
        if "ctrlId" not in props:
            continue
        value = props["ctrlId"].find("number")
        number = int(value.text)
        name_prop = props.get("ctrlName")
        name = name_prop.find("string").text if name_prop is not None else None
        where = f"{rel} ({widget.get('name')})"
        if name is None and number in UNNAMED_CONTROLS:
            continue
        lib.add("control", name, number, where, scope=rel)


def read_names_table(lib):
    """The names of resources kept one to a file; returns the files named."""
    named = {}
    path = os.path.join(lib.folder, NAMES_TABLE)
    if not os.path.exists(path):
        return named
    with open(path, encoding="utf-8") as f:
        for line_no, line in enumerate(f, 1):
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            where = f"{NAMES_TABLE}:{line_no}"
            match = NAMES_LINE.match(stripped)
            if not match:
                lib.errors.append(f"{where}: not a 'NAME kind/file' line")
                continue
            name, rel = match.groups()
            kind, _, file_name = rel.partition("/")
            stem = os.path.splitext(file_name)[0]
            if kind not in FILE_KINDS or not stem.isdigit():
                lib.errors.append(f"{where}: {rel} is not a numbered {'/'.join(FILE_KINDS)} file")
                continue
            if not os.path.isfile(os.path.join(lib.folder, rel)):
                lib.errors.append(f"{where}: {rel} does not exist")
                continue
            if rel in named:
                lib.errors.append(f"{where}: {rel} is named twice")
                continue
            named[rel] = name
            lib.add(kind, name, int(stem), where)
    return named


def read_library(folder):
    lib = Library(folder)
    named_files = read_names_table(lib)
    for sub, dirs, files in os.walk(folder):
        dirs.sort()
        for file_name in sorted(files):
            path = os.path.join(sub, file_name)
            rel = os.path.relpath(path, folder).replace(os.sep, "/")
            kind = rel.split("/")[0]
            stem, ext = os.path.splitext(file_name)
            if kind in FILE_KINDS and stem.isdigit() and rel not in named_files:
                lib.errors.append(f"{rel}: has no line in {NAMES_TABLE}")
            if kind == "strings" and ext == ".txt":
                read_strings(lib, rel, path)
            elif kind in ("menu", "accel", "toolbar") and ext == ".json":
                read_json(lib, rel, path)
            elif kind == "dialog" and ext == ".ui":
                read_dialog(lib, rel, path)
    return lib


def read_framework(headers):
    names = {}
    for header in headers:
        with open(header, encoding="utf-8") as f:
            for name, value in FRAMEWORK_CONSTANT.findall(f.read()):
                names[name] = number_of(value)
    return names


def space_of(entry):
    """Entries of one space are looked up by number alone: one name each."""
    if entry.kind in ("string", "command"):
        return "strings and commands"
    if entry.kind == "control":
        return "controls of " + entry.scope
    return entry.kind + " files"


def check(lib, framework):
    errors = list(lib.errors)
    by_name = {}
    by_number = {}
    for e in lib.entries:
        first = by_name.setdefault(e.name, e)
        if first.number != e.number:
            errors.append(f"{e.where}: {e.name} is {e.number} here but {first.number} at {first.where}")
        if e.name in framework and framework[e.name] != e.number:
            errors.append(f"{e.where}: {e.name} is {e.number} here but {framework[e.name]}"
                          " in the class library")
        other = by_number.setdefault((space_of(e), e.number), e)
        if other.name != e.name:
            errors.append(f"{e.where}: {e.number} is named {e.name} here but {other.name}"
                          f" at {other.where} ({space_of(e)})")
    texts = {}
    for e in lib.entries:
        if e.kind == "string":
            first = texts.setdefault(e.number, e)
            if first is not e:
                errors.append(f"{e.where}: string {e.number} is in a table already at {first.where}")
    commands = {e.number for e in lib.entries if e.kind in ("string", "command")}
    for number, where in lib.references:
        if number not in commands:
            errors.append(f"{where}: button {number} has no name (name it in a string table)")
    return errors


SECTIONS = [
    ("Commands and their prompts", ("command",)),
    ("Strings", ("string",)),
    ("Dialogs", ("dialog",)),
    ("Menus, accelerators and toolbars", ("menu", "accel", "toolbar")),
    ("Bitmaps, icons and cursors", ("bitmap", "icon", "cursor")),
]


def header_text(lib, framework):
    lines = [
        f"// Names of the numeric identifiers of the resource library {lib.name}, written by",
        f"// scripts/resource_ids.py from resources/{lib.name}: edit the names there.",
        "#pragma once",
    ]
    written = set(framework)
    command_numbers = {e.number for e in lib.entries if e.kind == "command"}

    def emit(title, entries):
        entries = sorted(entries, key=lambda e: (e.number, e.name))
        body = []
        for e in entries:
            if e.name in written:
                continue
            written.add(e.name)
            body.append(f"constexpr int {e.name} = {e.number};")
        if body:
            lines.append("")
            lines.append(f"// {title}")
            lines.extend(body)

    for title, kinds in SECTIONS:
        chosen = [e for e in lib.entries if e.kind in kinds]
        if kinds == ("command",):
            chosen += [e for e in lib.entries if e.kind == "string" and e.number in command_numbers]
        emit(title, chosen)
    dialogs = {e.number: e.name for e in lib.entries if e.kind == "dialog"}
    scopes = sorted({e.scope for e in lib.entries if e.kind == "control"},
                    key=lambda s: (0, int(os.path.basename(s).split(".")[0]))
                    if os.path.basename(s).split(".")[0].isdigit() else (1, s))
    for scope in scopes:
        stem = os.path.basename(scope).split(".")[0]
        title = dialogs.get(int(stem), scope) if stem.isdigit() else scope
        emit(f"Controls of {title}", [e for e in lib.entries if e.scope == scope])
    return "\n".join(lines) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    lib = read_library(argv[1])
    framework = read_framework(argv[3:])
    errors = check(lib, framework)
    if errors:
        for e in errors:
            print(f"resources/{lib.name}/{e}", file=sys.stderr)
        sys.exit(f"resource_ids: {len(errors)} problem(s) in the names of {lib.name}")
    write_if_changed(argv[2], header_text(lib, framework))


if __name__ == "__main__":
    main(sys.argv)
