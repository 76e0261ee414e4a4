"""Lists a compound file with the independent olefile reader.

Usage: olefile_dump.py FILE OUTDIR
Writes OUTDIR/listing.txt with one line per element, "stream<TAB>path<TAB>size"
or "storage<TAB>path<TAB>clsid" (paths joined with '/', names escaped as
Python unicode-escape), and each stream's bytes to OUTDIR/<n>.bin where n is
the line number (from 0). Exits 2 when olefile refuses the file.
"""
import os
import sys

import olefile


def main():
    path, outdir = sys.argv[1], sys.argv[2]
    if not olefile.isOleFile(path):
        sys.exit(2)
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    lines = []
    for entry in ole.listdir(streams=True, storages=True):
        name = "/".join(e.encode("unicode_escape").decode("ascii") for e in entry)
        kind = ole.get_type(entry)
        if kind == olefile.STGTY_STREAM:
            data = ole.openstream(entry).read()
            with open(os.path.join(outdir, "%d.bin" % len(lines)), "wb") as f:
                f.write(data)
            lines.append("stream\t%s\t%d" % (name, len(data)))
        else:
            lines.append("storage\t%s\t%s" % (name, ole.getclsid(entry)))
    with open(os.path.join(outdir, "listing.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


main()
