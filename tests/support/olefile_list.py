"""Lists a compound file with the independent olefile reader.

Usage: olefile_list.py FILE
Prints one line per element: "stream<TAB>path<TAB>size<TAB>sha256" or
"storage<TAB>path<TAB>clsid"; paths joined with '/', names escaped as
Python unicode-escape. Exits 2 when olefile refuses the file.
"""
import hashlib
import sys

import olefile


def main():
    path = sys.argv[1]
    if not olefile.isOleFile(path):
        sys.exit(2)
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    for entry in ole.listdir(streams=True, storages=True):
        name = "/".join(e.encode("unicode_escape").decode("ascii") for e in entry)
        if ole.get_type(entry) == olefile.STGTY_STREAM:
            data = ole.openstream(entry).read()
            print("stream\t%s\t%d\t%s" % (name, len(data), hashlib.sha256(data).hexdigest()))
        else:
            print("storage\t%s\t%s" % (name, ole.getclsid(entry)))


if __name__ == "__main__":
    main()
