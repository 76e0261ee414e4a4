#!/usr/bin/python3
"""Compares a converted database with what mdbtools prints for the Jet file.

Usage: compare_jet.py FILE.mdb CONVERTED.zvdb
Prints OK, or one line per difference. The reference is mdb-tables,
mdb-schema, mdb-export and mdb-queries; the converted file is read with python's sqlite3.
"""
import csv
import datetime
import io
import re
import sqlite3
import subprocess
import sys
from decimal import Decimal

mdb, conv = sys.argv[1], sys.argv[2]
DATE_FMT = "%Y-%m-%d %H:%M:%S"
TYPES = {"Text": "VARCHAR", "Byte": "TINYINT", "Integer": "SMALLINT", "Long Integer": "INTEGER",
         "Double": "DOUBLE", "Single": "FLOAT", "DateTime": "DATETIME", "Currency": "CURRENCY",
         "Boolean": "BOOLEAN", "Memo/Hyperlink": "TEXT",
         "Replication ID": "GUID", "OLE": "LONGBLOB"}
problems = []


def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout.decode("utf-8")


def digits(text):
    whole, _, frac = text.lstrip("-+").partition(".")
    return len((whole + frac.rstrip("0")).lstrip("0"))


def ole_text(d):
    whole = int(d)
    secs = round(abs(d - whole) * 86400)
    return (datetime.datetime(1899, 12, 30) + datetime.timedelta(days=whole, seconds=secs)).strftime(DATE_FMT)


def guid_text(b):
    h = b.hex().upper()
    g = h[6:8] + h[4:6] + h[2:4] + h[0:2] + "-" + h[10:12] + h[8:10] + "-" + h[14:16] + h[12:14] + "-" + h[16:20] + "-" + h[20:]
    return "{" + g + "}"


db = sqlite3.connect(conv)
tables = [t for t in run("mdb-tables", "-1", mdb).split("\n") if t]
ours = [r[0] for r in db.execute("SELECT name FROM zvsys_tables ORDER BY rowid")]
if sorted(tables) != sorted(ours):
    problems.append("tables %r != %r" % (tables, ours))
for table in tables:
    schema = run("mdb-schema", "-T", table, mdb)
    cols = re.findall(r"^\s*\[([^\]]+)\]\s+([A-Za-z /]+?)\s*(?:\((\d+)(?:, *(\d+))?\))?\s*(?:NOT NULL)?,?\s*$", schema, re.M)
    info = list(db.execute("PRAGMA table_info(\"%s\")" % table.replace('"', '""')))
    if [c[0] for c in cols] != [i[1] for i in info]:
        problems.append("%s: columns %r != %r" % (table, [c[0] for c in cols], [i[1] for i in info]))
        continue
    export = run("mdb-export", "-D", DATE_FMT, "-T", DATE_FMT, "-b", "hex", mdb, table)
    rows = list(csv.reader(io.StringIO(export, newline="")))
    header, rows = rows[0], rows[1:]
    kinds = []
    for c, ((name, jtype, size, scale), i) in enumerate(zip(cols, info)):
        jtype = jtype.strip()
        want = TYPES.get(jtype, "?")
        if want == "VARCHAR":
            want = "VARCHAR(%s)" % size
        if jtype == "Numeric":
            # A decimal takes the narrowest exact type; a wide one stays Double
            # unless a value has more than the 15 digits a Double keeps.
            p, s = int(size), int(scale or 0)
            if s == 0 and p <= 9:
                want = "INTEGER"
            elif s <= 4 and p - s <= 14:
                want = "CURRENCY"
            elif p > 15 and any(digits(r[c]) > 15 for r in rows if r[c] != ""):
                want = "VARCHAR(%d)" % min(255, p + 2)
            else:
                want = "DOUBLE"
        if i[2] != want:
            problems.append("%s.%s: type %s (%s) != %s" % (table, name, i[2], jtype, want))
        kinds.append(i[2])
    quoted = ",".join('"%s"' % c[0].replace('"', '""') for c in cols)
    got = list(db.execute("SELECT %s FROM \"%s\" ORDER BY rowid" % (quoted, table.replace('"', '""'))))
    if len(rows) != len(got):
        problems.append("%s: %d rows != %d" % (table, len(rows), len(got)))
        continue
    for r, (ref, row) in enumerate(zip(rows, got)):
        for c, (a, b) in enumerate(zip(ref, row)):
            k = kinds[c]
            if b is None:
                ok = a == ""
            elif k == "BOOLEAN":
                ok = (a in ("1", "-1")) == (b != 0)
            elif k in ("TINYINT", "SMALLINT", "INTEGER"):
                ok = int(a) == b
            elif k == "CURRENCY":
                ok = Decimal(a) * 10000 == b
            elif k in ("DOUBLE", "FLOAT"):
                ok = abs(float(a) - b) <= 1e-9 * max(1.0, abs(b))
            elif k == "DATETIME":
                ok = a == ole_text(b)
            elif k == "GUID":
                ok = a.upper() == guid_text(b)
            elif k == "LONGBLOB":
                ok = a.upper() == b.hex().upper()
            else:
                ok = a == b
            if not ok:
                problems.append("%s row %d col %s: %r != %r" % (table, r, cols[c][0], a, b))
# Relations between converted tables, as MSysRelationships lists them.
rel = list(csv.reader(io.StringIO(run("mdb-export", mdb, "MSysRelationships"), newline="")))[1:]
want = sorted(set((r[0], r[6], r[4], int(r[1]) & ~4) for r in rel if r[4] in ours and r[6] in ours))
got = sorted(db.execute("SELECT name, table_name, foreign_table, attributes FROM zvsys_relations"))
if want != got:
    problems.append("relations %r != %r" % (want, got))

# Query definitions: every query mdb-queries lists but the engine's own ("~sq_...").
queries = [q for q in run("mdb-queries", "-L", "-1", mdb).split("\n") if q and not q.startswith("~")]
got = [r[0] for r in db.execute("SELECT name FROM zvsys_queries ORDER BY rowid")]
if sorted(queries) != sorted(got):
    problems.append("queries %r != %r" % (queries, got))
print("\n".join(problems[:20]) if problems else "OK")
