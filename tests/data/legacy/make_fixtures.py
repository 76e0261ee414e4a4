#!/usr/bin/env python3
"""Builds the older-format label files the import tests read.

No file of the older flat format exists here, so these are made from its byte
layouts: a 98-byte header, blocks of a layout record and object records, and a
database section after the blocks. Beside each label goes NAME.expected, one
line per object as the tests compare it ("key=value" pairs; text in hex of its
CP932 bytes).

Bytes the format leaves open, and what this script puts there:
  - header bytes 0x08-0x39, 0x40-0x41 and 0x46-0x61: 0x00
  - layout record bytes 0x08-0x39 and 0x6E-0x79: 0x00; 0x4A and 0x66: 0
  - object record header word at 0x06: 0x0000
  - the 8 bytes before the common header of text, date/time and image
    records: 0x00
  - common header bytes the import does not read (1, 3, 6-7, 16-23): 0x00
  - database block header bytes 0-5: 0x00; the 8 extension bytes: 0x00;
    the 4 bytes before each template's codes: 0x00; codes after 0xFFFF: 0xFFFF
  - column names are padded with 0x00 to 22 bytes

Run it from anywhere; it writes next to itself. The files are committed, so
the tests never run this script.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DPI = 180


def scale(v):
    # Label units are 1/720 inch; the import scales with integer truncation.
    return int(v * 720 / DPI)


def u16(v):
    return struct.pack('<H', v & 0xFFFF)


def s16(v):
    return struct.pack('<h', v)


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def common_header(rect, first=0, flags=0, color=0):
    l, t, r, b = rect
    h = u16(first) + bytes([flags, 0]) + s16(color) + b'\0\0'
    h += s16(l) + s16(t) + s16(r) + s16(b)
    return h + bytes(24 - len(h))


def font_block(face=b'Sans', point=12, charset=0, weight=400):
    d = bytearray(154)
    d[0:2] = s16(-point)
    d[8:10] = s16(weight)
    d[13] = charset
    d[18:18 + len(face)] = face
    d[146:148] = s16(point)
    return bytes(d)


END = 0x80000002


def text_body(text, rect, linked=False, font=None, version=0x31):
    """Object type 0: 8 bytes, header, body, tagged blocks, end tag."""
    flags = 0x20 if linked else 0
    body = bytearray(204 if version == 1 else 210)
    body[14:16] = s16(0)  # align
    fat = 18 if version == 1 else 24
    body[fat:fat + 154] = font or font_block()
    lat = 174 if version == 1 else 180
    body[lat:lat + 2] = s16(len(text))
    out = bytes(8) + common_header(rect, flags=flags) + bytes(body)
    out += u32(0x80000011) + u32(len(text)) + text
    out += u32(END)
    return out


def rect_body(rect, shape=0, pen_style=0, pen_width=4, pattern=0, hollow=0, color=0):
    """Type 3: header, then shape, pen style, pen width, pattern, hollow."""
    rec = s16(shape) + s16(pen_style) + s16(pen_width) + s16(pattern) + s16(hollow)
    return common_header(rect, color=color) + rec + bytes(14 - len(rec))


def poly_body(rect, kind=2, first=4):
    """Type 4: header (first word 4: the points are its corners), 14 bytes."""
    rec = s16(kind) + s16(0) + s16(2)
    return common_header(rect, first=first) + rec + bytes(14 - len(rec))


def polygon_body(rect, points, frame):
    """Type 8: header, 30 bytes (pen, frame at 14, count at 24), points."""
    rec = bytearray(30)
    rec[2:4] = s16(0)
    rec[4:6] = s16(2)
    l, t, r, b = frame
    rec[14:22] = s16(l) + s16(t) + s16(r) + s16(b)
    rec[24:26] = s16(len(points))
    out = common_header(rect) + bytes(rec)
    for x, y in points:
        out += s16(x) + s16(y)
    return out


def datetime_body(rect, mode=0, index=0, fixed=0, data=b'', version=0x31):
    """Type 5: 8 bytes, header, body (mode, index, fixed at 18, font at 24),
    DWORD, DWORD n, n bytes, tagged blocks, end tag."""
    modern = version >= 2
    body = bytearray(210 if modern else 204)
    at = 18 if modern else 12
    body[at:at + 6] = s16(mode) + s16(index) + s16(fixed)
    body[at + 6:at + 6 + 154] = font_block()
    out = bytes(8) + common_header(rect) + bytes(body)
    out += u32(0) + u32(len(data)) + data + u32(END)
    return out


def image_body(rect):
    """Type 1: 8 bytes, header, DWORD, DWORD length, block: 4 bytes, clip x,
    clip y, DWORD bits size, 40-byte info header, 2 palette entries, bits."""
    w, h = 8, 8
    bits = bytes([0xAA, 0, 0, 0, 0x55, 0, 0, 0] * 4)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 1, 0, len(bits), 0, 0, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    block = bytes(4) + s16(0) + s16(0) + u32(len(bits)) + info + palette + bits
    return bytes(8) + common_header(rect) + u32(0) + u32(len(block)) + block


def barcode_body(rect, protocol, data):
    """Type 2: header, WORD protocol, 113 bytes (width, length, ..., data at 18)."""
    r = bytearray(113)
    r[0:2] = s16(2)
    r[4:6] = s16(0)
    r[18:18 + len(data)] = data
    return common_header(rect) + u16(protocol) + bytes(r)


def art_body(rect, kind, variant, parts):
    """Type 10: tag 0x0101, header, 44-byte group header (count at 10, layout
    kind at 12, variant at 14), then 240 bytes per part (text at 6, orientation
    code at 56, reverse order at 60, font at 76)."""
    g = bytearray(44)
    g[10:12] = s16(len(parts))
    g[12:14] = s16(kind)
    g[14:16] = s16(variant)
    out = u16(0x0101) + common_header(rect) + bytes(g)
    for text, orientation, reverse in parts:
        p = bytearray(240)
        p[6:6 + len(text)] = text
        p[56] = orientation
        p[60] = reverse
        p[76:76 + 154] = font_block(b'Serif', 10)
        out += bytes(p)
    return out


def art_rects(rect, slices, count):
    """The parts' rectangles in label units: a slice in percent, or None for a
    band across the record (integer arithmetic as the import's)."""
    l, t, r, b = (scale(v) for v in rect)
    w, h = r - l, b - t
    out = []
    for j, sl in enumerate(slices):
        if sl is None:
            step = h // count - h // (2 * count)
            out.append((l, t + step * j, r, b - step * (count - 1 - j)))
        else:
            a, bb, c, d = sl
            out.append((l + a * w // 100, t + bb * h // 100, l + c * w // 100, t + d * h // 100))
    return out


def group_body(rect):
    """Types 9 and 12: the common header only."""
    return common_header(rect)


def record(obj_type, body, more=True, children=None):
    flags = (2 if more else 0) | (4 if children is not None else 0)
    out = u32(10 + len(body)) + u16(obj_type) + u16(0) + u16(flags) + body
    if children is not None:
        out += u32(len(children)) + children
    return out


def layout_record(version, block_length, kind=1, block_id=1, width=0, length=0,
                  margin_tb=0, margin_lr=0, paper=0xFFFFFF, ink=0):
    size = 0x52 if version < 0x20 else (0x5E if version < 0x31 else 0x7A)
    r = bytearray(0x7A)
    r[0:4] = u32(block_length)
    r[4:6] = u16(kind)
    r[6:8] = u16(block_id)
    r[0x3A:0x3E] = u32(length)
    r[0x3E:0x42] = u32(width)
    r[0x42:0x46] = u32(margin_tb)
    r[0x46:0x4A] = u32(margin_lr)
    r[0x4E:0x52] = u32(paper)
    r[0x52:0x56] = u32(ink)
    return bytes(r[:size])


def layout_size(version):
    return 0x52 if version < 0x20 else (0x5E if version < 0x31 else 0x7A)


def block(version, records, **kw):
    n = layout_size(version) + len(records)
    return layout_record(version, n, **kw) + records


def label_file(version, blocks, db_flag=0, db_block=0, database=b''):
    h = bytearray(98)
    h[0:4] = u32(98)
    h[4:6] = u16(0x524F)
    h[6:8] = u16(version)
    h[0x3A:0x3C] = u16(len(blocks))
    h[0x3C:0x3E] = u16(db_block)
    h[0x3E:0x40] = u16(db_flag)
    h[0x42:0x46] = u32(DPI)
    return bytes(h) + b''.join(blocks) + database


def database_block(version, columns, templates, records):
    """columns: 20 (position, name bytes); templates: lists of codes;
    records: lists of value bytes (up to 20), or None for an empty record."""
    out = bytes(6) + u16(version) + u16(len(records)) + u16(len(templates))
    for pos, name in columns:
        out += s16(pos) + name + bytes(22 - len(name))
    if version >= 2:
        out += bytes(8)
    for codes in templates:
        words = list(codes) + [0xFFFF] * (44 - len(codes))
        out += bytes(4) + b''.join(u16(c) for c in words)
    for values in records:
        if values is None:
            data = bytes(20)
        else:
            data = b''.join(v + b'\0' for v in values)
        out += u16(len(data)) + data
    return out


class Expect:
    def __init__(self):
        self.lines = []

    def add(self, cls, rect, scaled=False, **kw):
        l, t, r, b = rect if scaled else (scale(v) for v in rect)
        parts = ['class=' + cls, 'rect=%d,%d,%d,%d' % (l, t, r, b)]
        for k, v in kw.items():
            if isinstance(v, bytes):
                v = v.hex()
            parts.append('%s=%s' % (k, v))
        self.lines.append(' '.join(parts))

    def write(self, name, header_lines):
        with open(os.path.join(HERE, name + '.expected'), 'w') as f:
            for line in header_lines:
                f.write(line + '\n')
            for line in self.lines:
                f.write(line + '\n')


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


JAPANESE = '日本語ラベル'.encode('cp932')


def kinds():
    """Every object kind in one block of a version 0x31 file."""
    e = Expect()
    recs = b''
    r = (10, 10, 200, 60)
    recs += record(0, text_body(b'Hello', r))
    e.add('CTextObj', r, text=b'Hello')
    r = (10, 70, 300, 120)
    recs += record(0, text_body(JAPANESE, r, font=font_block(b'Gothic', 14, charset=128)))
    e.add('CTextObj', r, text=JAPANESE)
    r = (220, 10, 300, 60)
    recs += record(1, image_body(r))
    e.add('CImageObj', r, picture='8x8')
    r = (10, 130, 400, 200)
    recs += record(2, barcode_body(r, 2, b'12345678'))
    e.add('CBcdObj', r, protocol=2, data=b'12345678')
    r = (320, 10, 400, 60)
    recs += record(3, rect_body(r, shape=1, hollow=1))
    e.add('CRectObj', r, shape='ellipse')
    r = (410, 10, 500, 60)
    recs += record(4, poly_body(r))
    e.add('CPolyObj', r, points=2)
    r = (10, 210, 200, 260)
    recs += record(5, datetime_body(r))
    e.add('CDateTimeObj', r, mode=0)
    # Type 6 (frame) has no older reader: the record is dropped by its length.
    recs += record(6, common_header((0, 0, 10, 10)))
    # Type 8: the polygon factory makes a polyline of the points.
    r = (420, 100, 520, 200)
    recs += record(8, polygon_body(r, [(0, 0), (100, 0), (100, 100)], (0, 0, 100, 100)))
    e.add('CPolyObj', r, points=3)
    # Type 10: one arranged text per part. Layout kind 0, variant 2: parts 0 and
    # 1 take the arch (style 4), part 2 has no entry (style 0, a band); part 1
    # is turned by 180 degrees; orientation code 4 gives orientation 2.
    r = (10, 300, 410, 500)
    parts = [(b'ARCH', 0, 0), (JAPANESE, 4, 1), (b'plain', 1, 0)]
    recs += record(10, art_body(r, 0, 2, parts))
    rects = art_rects(r, [(0, 0, 100, 50), (0, 50, 100, 100), None], 3)
    for (text, orientation, reverse), pr, style, rot, orient in zip(
            parts, rects, (4, 4, 0), (0, 180, 0), (0, 2, 0)):
        e.add('CArtObj', pr, scaled=True, text=text, style=style, rotation=rot,
              orientation=orient, reverse=reverse)
    # Type 13 and above: skipped, the walk goes on.
    recs += record(13, bytes(16))
    # A group (type 12) with two members in its child list.
    kids = record(3, rect_body((520, 10, 560, 50))) + \
        record(3, rect_body((570, 20, 620, 70)), more=False)
    recs += record(12, group_body((0, 0, 1, 1)), more=False, children=kids)
    e.add('CGrpObj', (520, 10, 620, 70), members=2)
    data = label_file(0x31, [block(0x31, recs, width=640, length=900, margin_tb=18,
                                   margin_lr=36, paper=0xFFFFFF, ink=0x0000FF)])
    write('kinds.lbl', data)
    e.write('kinds', ['width=%d' % scale(640), 'length=%d' % scale(900), 'autolength=0',
                      'margins=%d,%d' % (scale(36), scale(18)), 'ink=0000ff'])


def versions():
    """Type 9 is a group up to version 0x10 and a frame from 0x11 on; a
    label length of 0 means automatic length."""
    for version, name in ((0x10, 'v10'), (0x11, 'v11')):
        e = Expect()
        kids = record(3, rect_body((20, 20, 60, 60)), more=False)
        recs = record(9, group_body((0, 0, 1, 1)), more=False, children=kids)
        if version == 0x10:
            e.add('CGrpObj', (20, 20, 60, 60), members=1)
        write(name + '.lbl', label_file(version, [block(version, recs, width=360, length=0)]))
        e.write(name, ['width=%d' % scale(360), 'length=0', 'autolength=1'])
    # A version the format does not know is not an older label at all.
    write('v32.lbl', label_file(0x32, [block(0x31, b'', width=360)]))


COLUMNS = [
    (0, b'Name'),        # text
    (1, b'Qty'),         # small whole numbers, some empty, some negative: Long
    (2, b'Price'),       # a decimal point: Double
    (3, b'Big'),         # beyond the 16-bit range: Double
    (4, b'Code'),        # a letter among digits: Text
    (5, b'Empty'),       # no value anywhere: Text
    (6, b'Name'),        # the same name again: "Name1"
    (7, '品名'.encode('cp932')),
] + [(-1, b'')] * 12


def database_records():
    recs = []
    for k in range(1, 6):
        recs.append([b'item %d' % k, b'-%d' % k if k % 2 else b'%d' % k if k != 4 else b'',
                     b'%d.5' % k, b'%d' % (40000 + k), b'A%d' % k if k == 3 else b'%d' % k,
                     b'', b'twin %d' % k, JAPANESE + b'%d' % k])
    recs.insert(2, None)  # an empty record: 20 NULs
    return recs


def database_label():
    """Version 0x31, two blocks, the database flag naming block 2: only
    block 2 is imported, then its database section is converted."""
    e = Expect()
    block1 = block(0x31, record(3, rect_body((0, 0, 50, 50)), more=False), block_id=1,
                   width=360)
    r1 = (10, 10, 300, 60)
    r2 = (10, 70, 300, 120)
    r3 = (10, 130, 300, 180)
    recs = record(0, text_body(b'Name', r1, linked=True))
    recs += record(0, text_body(b'Price', r2, linked=True))
    recs += record(0, text_body(b'Name-Qty', r3, linked=True), more=False)
    e.add('CTextObj', r1, field='Name')
    e.add('CTextObj', r2, field='Price')
    e.add('CTextObj', r3, field='[Name]-[Qty]')
    block2 = block(0x31, recs, block_id=2, width=360, length=720)
    templates = [[0, 0x712D, 1]]  # Name, "-", Qty
    db = database_block(2, COLUMNS, templates, database_records())
    write('database.lbl', label_file(0x31, [block1, block2], db_flag=1, db_block=2,
                                     database=db))
    e.write('database', ['width=%d' % scale(360), 'length=%d' % scale(720), 'records=6'])
    # The same records in a version-1 block: no extension bytes.
    db1 = database_block(1, COLUMNS, templates, database_records())
    write('database-v1.lbl', label_file(0x31, [block2], db_flag=1, db_block=2, database=db1))
    return block2, db


def damaged(block2, db):
    """Files whose lengths, counts or offsets reach past the bytes present."""
    os.makedirs(os.path.join(HERE, 'damaged'), exist_ok=True)
    good = label_file(0x31, [block2], db_flag=1, db_block=2, database=db)
    cases = {}
    # The file cut inside its only block.
    cases['cut-block.lbl'] = good[:98 + 0x7A + 20]
    # The first block's offset past the end of the file.
    bad = bytearray(good)
    bad[0:4] = u32(len(good) + 10)
    cases['first-block-past-end.lbl'] = bytes(bad)
    # A block length past the end of the file.
    bad = bytearray(good)
    bad[98:102] = u32(len(good))
    cases['block-past-end.lbl'] = bytes(bad)
    # An object record longer than its block.
    bad = bytearray(good)
    at = 98 + 0x7A
    bad[at:at + 4] = u32(0x10000)
    cases['record-past-block.lbl'] = bytes(bad)
    # A record length below its own header.
    bad = bytearray(good)
    bad[at:at + 4] = u32(3)
    cases['record-too-short.lbl'] = bytes(bad)
    # A child list longer than its block.
    kids = record(3, rect_body((20, 20, 60, 60)), more=False)
    grp = record(12, group_body((0, 0, 1, 1)), more=False, children=kids)
    grp = grp[:len(grp) - len(kids) - 4] + u32(0x7FFF) + kids
    cases['children-past-block.lbl'] = label_file(0x31, [block(0x31, grp, width=360)])
    # No resolution.
    bad = bytearray(good)
    bad[0x42:0x46] = u32(0)
    cases['no-resolution.lbl'] = bytes(bad)
    # The database section cut short (a record count beyond the records).
    cases['database-cut.lbl'] = good[:-7]
    # A template count beyond the bytes present.
    bad = bytearray(good)
    dbat = len(good) - len(db)
    bad[dbat + 10:dbat + 12] = u16(900)
    cases['database-templates-past-end.lbl'] = bytes(bad)
    for name, data in cases.items():
        write(os.path.join('damaged', name), data)


def main():
    kinds()
    versions()
    block2, db = database_label()
    damaged(block2, db)


if __name__ == '__main__':
    main()
