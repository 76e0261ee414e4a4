"""Prints the summary information of a compound file as olefile reads it.

Usage: olefile_meta.py FILE
One "key=value" line each for title, subject, author, keywords, comments,
template, last_saved_by, revision_number, total_edit_time, create_time,
last_saved_time, last_printed, num_pages, num_words, num_chars,
creating_application, codepage (times as seconds since 1970, or None).
"""
import calendar
import sys

import olefile

FIELDS = ["codepage", "title", "subject", "author", "keywords", "comments", "template",
          "last_saved_by", "revision_number", "total_edit_time", "last_printed",
          "create_time", "last_saved_time", "num_pages", "num_words", "num_chars",
          "creating_application"]


def show(v):
    if v is None:
        return "None"
    if isinstance(v, bytes):
        return v.decode("latin-1")
    if hasattr(v, "timetuple"):
        return str(calendar.timegm(v.timetuple()))
    return str(v)


ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
meta = ole.get_metadata()
for name in FIELDS:
    print("%s=%s" % (name, show(getattr(meta, name))))
