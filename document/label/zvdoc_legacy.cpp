// Importing an older flat label file into a new, untitled label. The file is
// only read: every length, count and offset in it is checked against the
// bytes the file holds before it is used, and a file that fails such a check
// opens nothing.
#include "document/label/legacy_label.h"
#include "document/label/zvdoc.h"

#include "document/objects/grpobj.h"
#include "document/objects/polyobj.h"
#include "document/objects/zvobj.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/framework/afxres.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns a flat file of little-endian fields into a new label: a header, a chain of blocks each led
// by a layout record, and inside them chains of object records that may nest. ImportLegacyFile
// recognises the file, starts a new document and hands over to ImportLegacyBody, which walks the
// blocks and sets background, objects and sheet. ImportLegacyRecords walks one chain and calls
// itself for groups. The import functions return 1 when done, 0 for a file that is not of this
// kind and -1 for one refused.
DWORD Le32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
WORD Le16(const BYTE* p) {
    return WORD(p[0] | p[1] << 8);
}

// Reads exactly size bytes at position; false on a file error or fewer bytes.
bool ReadAt(CFile& file, DWORD position, void* buffer, UINT size) {
    // The file class reports errors by exception; here they become the same false as a short read.
    try {
        file.Seek(LONG(position), CFile::begin);
        return file.Read(buffer, size) == size;
    } catch (CException&) {
        return false;
    }
}

// The serial class of each object type that a plain constructor makes;
// null for the types made by a factory or not made at all.
const char* LegacyClassName(WORD type) {
    switch (type) {
    case 0:
        return "CTextObj";
    case 1:
        return "CImageObj";
    case 2:
        return "CBcdObj";
    case 3:
        return "CRectObj";
    case 4:
        return "CPolyObj";
    case 5:
        return "CDateTimeObj";
    // Type 9 is a frame only in files later than version 0x10; the record walk changes it to 12
    // before asking here for older ones.
    case 6:
    case 9:
        return "CFrameObj";
    case 7:
        return "CMontageObj";
    case 11:
        return "CPictObj";
    case 12:
        return "CGrpObj";
    // Types 8 and 10 also end here, but the record walk handles them before it asks for a name.
    default:
        return nullptr;
    }
}

// Positions of the file sizes that fit a 32-bit signed seek.
constexpr DWORD kLegacyMaxFileSize = 0x7FFFFFFF;

} // namespace

// Once the size is sufficient the fields are filled even if the mark or version is then refused,
// so out counts only when the result is true.
bool ParseLegacyHeader(const BYTE* b, UINT size, LegacyFileHeader& out) {
    if (!b || size < kLegacyHeaderSize)
        return false;
    out.firstBlock = Le32(b);
    out.mark = Le16(b + 4);
    out.version = Le16(b + 6);
    out.blockCount = Le16(b + 0x3A);
    out.databaseBlockId = Le16(b + 0x3C);
    out.databaseFlag = Le16(b + 0x3E);
    out.resolution = Le32(b + 0x42);
    return out.mark == kLegacyFileMark && out.version <= kLegacyLastVersion;
}

UINT LegacyLayoutSize(UINT version) {
    return version < 0x20 ? 0x52 : version < 0x31 ? 0x5E : 0x7A;
}

// Reads up to offset 0x66 whatever the version, so r must point to a buffer longer than the older
// records; the caller passes a zeroed one of the maximum size. Colours a version did not store are
// then replaced: version 0x25 keeps colors[0] and its paper colour, but colors 1 to 4 become 0.
void ParseLegacyLayout(const BYTE* r, UINT version, LegacyLayout& out) {
    out.blockLength = Le32(r);
    out.kind = Le16(r + 4);
    out.id = Le16(r + 6);
    out.length = Le32(r + 0x3A);
    out.width = Le32(r + 0x3E);
    out.marginTopBottom = Le32(r + 0x42);
    out.marginLeftRight = Le32(r + 0x46);
    out.paper = version < 0x20 ? RGB(255, 255, 255) : COLORREF(Le32(r + 0x4E));
    for (int i = 0; i < 5; ++i)
        out.colors[i] = COLORREF(Le32(r + 0x52 + 4 * i));
    if (version < 0x20)
        out.colors[0] = 0;
    if (version < 0x31)
        for (int i = 1; i < 5; ++i)
            out.colors[i] = 0;
}

BOOL CZvDoc::IsLegacyFile(CFile& file) {
    BYTE h[kLegacyHeaderSize];
    LegacyFileHeader header;
    return ReadAt(file, 0, h, sizeof h) && ParseLegacyHeader(h, sizeof h, header);
}

// Returns 0 before the document is touched, if the file cannot be opened or is of another kind.
// After OnNewDocument has run, a failure is -1 and the old contents are gone. message may be null;
// on -1 it receives a message id, or 0 when there is none to show.
int CZvDoc::ImportLegacyFile(LPCTSTR path, UINT* message) {
    if (message)
        *message = 0;
    CFile file;
    try {
        if (!path || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
            return 0;
    } catch (CException&) {
        return 0;
    }
    if (!IsLegacyFile(file))
        return 0;
    if (!OnNewDocument())
        return -1;
    // The body writes its message without a null test, so it always gets a local to write to.
    UINT why = 0;
    const int result = ImportLegacyBody(file, &why);
    if (result < 0 && message)
        *message = why;
    return result;
}

int CZvDoc::ImportLegacyBody(CFile& file, UINT* message) {
    BYTE h[kLegacyHeaderSize];
    LegacyFileHeader header;
    if (!ReadAt(file, 0, h, sizeof h) || !ParseLegacyHeader(h, sizeof h, header))
        return 0;
    const DWORD fileLength = file.GetLength();
    const UINT version = header.version;
    const UINT layoutSize = LegacyLayoutSize(version);
    // A resolution of 0 cannot scale a single length, and a first block past
    // the end of the file leaves nothing to read: both are damaged files.
    if (header.resolution == 0 || header.resolution > 0x7FFF || fileLength > kLegacyMaxFileSize ||
        header.firstBlock < kLegacyHeaderSize || header.firstBlock > fileLength) {
        *message = AFX_IDP_FAILED_TO_OPEN_DOC;
        return -1;
    }
    const int resolution = int(header.resolution);
    DWORD p = header.firstBlock;
    // Stops at the block count, at the end of the file or at a block of length 0. Where p stops
    // matters: the database part is read from there.
    for (UINT i = 0; p < fileLength && i < header.blockCount; ++i) {
        BYTE raw[kLegacyLayoutMaxSize] = {};
        // The block must hold its own layout record and lie inside the file.
        if (fileLength - p < layoutSize || !ReadAt(file, p, raw, layoutSize)) {
            *message = AFX_IDP_FAILED_TO_OPEN_DOC;
            return -1;
        }
        LegacyLayout layout;
        ParseLegacyLayout(raw, version, layout);
        if (layout.blockLength == 0)
            break;
        // Compared with the bytes left rather than by adding to p, which could wrap. The lower
        // limit also makes p advance with each block.
        if (layout.blockLength < layoutSize || layout.blockLength > fileLength - p) {
            *message = AFX_IDP_FAILED_TO_OPEN_DOC;
            return -1;
        }
        const DWORD blockStart = p;
        // Moved on before the kind test, so a skipped block is still stepped over.
        p += layout.blockLength;
        // Only kind 1 carries a label. With the database flag set, the block must also have the id
        // named in the header.
        if (layout.kind != 1 || (header.databaseFlag && layout.id != header.databaseBlockId))
            continue;
        LegacyLayoutRecord context;
        context.resolution = resolution;
        std::copy(std::begin(layout.colors), std::end(layout.colors), context.colors);
        context.backColor = layout.paper;
        GetBackground()->ImportOldLayout(context);
        if (layout.blockLength > layoutSize) {
            // Records gather in a separate list, so a damaged block adds none of its objects to
            // the document.
            CObList read;
            const bool sound =
                ImportLegacyRecords(file, blockStart + layoutSize, layout.blockLength - layoutSize,
                                    read, version, context, 0);
            if (!sound) {
                while (!read.IsEmpty())
                    static_cast<CZvObj*>(read.RemoveHead())->Remove();
                *message = AFX_IDP_FAILED_TO_OPEN_DOC;
                return -1;
            }
            while (!read.IsEmpty())
                m_contents.objects.AddTail(read.RemoveHead());
        }
        CLayoutSheet& sheet = m_contents.layout;
        // Capped before the cast, since a larger DWORD would turn negative. A width of 600 at 300
        // dpi becomes 1440, two inches.
        sheet.m_nWidth = MulDiv(int(std::min<DWORD>(layout.width, 0x7FFFFFFF)), 720, resolution);
        sheet.m_nLength = MulDiv(int(std::min<DWORD>(layout.length, 0x7FFFFFFF)), 720, resolution);
        sheet.m_bPortrait = FALSE;
        // A stored length of 0 means the length follows the contents.
        sheet.m_bAutoLength = layout.length == 0;
        sheet.m_nRepeat = 1;
        sheet.m_nPaperId = 0;
        const int m1 =
            MulDiv(int(std::min<DWORD>(layout.marginLeftRight, 0x7FFFFFFF)), 720, resolution);
        const int m2 =
            MulDiv(int(std::min<DWORD>(layout.marginTopBottom, 0x7FFFFFFF)), 720, resolution);
        // In this mode the sheet keeps its own margins and the objects are shifted by the
        // difference instead: a left margin of 100 against 60 in the file passes 40.
        if (sheet.m_nTableMode == 10)
            OffsetObjects(sheet.m_margins.left - m1, sheet.m_margins.top - m2);
        else
            sheet.m_margins.SetRect(m1, m2, m1, m2);
        // Comes after the size, repeat and margins are set, as it works from them.
        sheet.Recalc(0x21E);
        sheet.SetMonoColors(layout.paper, layout.colors[0], FALSE);
    }
    const CString path = file.GetFilePath();
    // Bytes left after the blocks are the database part. Without a service the result is 0 and the
    // label opens unlinked; only a negative result refuses the file.
    if (p < fileLength && header.databaseFlag) {
        ILabelDatabaseService* db = GetLabelDatabaseService();
        const int linked =
            db ? db->AddLegacySource(m_contents.merge, path, p, GetDocTemplate() != nullptr) : 0;
        if (linked < 0) {
            *message = 0; // the database side told the user
            return -1;
        }
    }
    RelinkFieldsByName();
    SetModifiedFlag(TRUE);
    CString title = PathNamePart(path);
    const int dot = title.ReverseFind('.');
    // Cuts the last extension only, and keeps a name that begins with its single dot.
    if (dot > 0)
        title = title.Left(dot);
    SetTitle(title);
    m_dwImportFlags |= IMPORTED_LEGACY;
    return 1;
}

// Reads one chain of records from length bytes at start. Bit 2 of a record's flags says another
// follows; flags starts as 2 so that the first is read. On false, list may already hold objects,
// which the caller must dispose of.
bool CZvDoc::ImportLegacyRecords(CFile& file, DWORD start, DWORD length, CObList& list,
                                 UINT version, const LegacyLayoutRecord& context, int depth) {
    const DWORD end = start + length; // the caller checked it against the file
    DWORD pos = start;
    WORD flags = 2;
    while (pos < end && (flags & 2)) {
        BYTE h[kLegacyRecordHeaderSize];
        if (end - pos < sizeof h || !ReadAt(file, pos, h, sizeof h))
            return false;
        const DWORD recordLength = Le32(h);
        WORD type = Le16(h + 4);
        flags = Le16(h + 8);
        // A record shorter than its header would stall the walk, and a longer one than the bytes
        // left would leave the chain.
        if (recordLength < sizeof h || recordLength > end - pos)
            return false;
        if (version <= 0x10 && type == 9)
            type = 12;
        CZvObj* made = nullptr;
        try {
            file.Seek(LONG(pos + sizeof h), CFile::begin);
        } catch (CException&) {
            return false;
        }
        // Types 8 and 10 are handed the list itself and made stays null, so any children after
        // them are stepped over.
        if (type == 8) {
            CPolyObj::CreateFromOld(&file, version, &context, this, &list);
        } else if (type == 10) {
            if (LegacyRecordFactory art = GetLegacyArtFactory())
                art(&file, version, &context, this, &list);
        } else if (const char* name = LegacyClassName(type)) {
            CObject* o = CRuntimeClass::CreateObject(name);
            made = dynamic_cast<CZvObj*>(o);
            if (!made)
                delete o;
        }
        if (made) {
            // An object that reads more or less than its record is dropped.
            if (made->ImportOld(&file, version, &context) + sizeof h == recordLength) {
                made->m_pDocument = this;
                list.AddTail(made);
            } else {
                made->Remove();
                made = nullptr;
            }
        }
        // The next place comes from the stored length, not from what the object read, so one
        // dropped object does not upset the rest.
        DWORD next = pos + recordLength;
        // Bit 4 means a child chain follows, led by its own length. For a record at 100 of length
        // 40 with 60 bytes of children, the chain starts at 144 and the next record at 204.
        if (flags & 4) {
            BYTE n[4];
            if (end - next < 4 || !ReadAt(file, next, n, 4))
                return false;
            const DWORD childLength = Le32(n);
            if (childLength > end - next - 4)
                return false;
            // Children of anything but a group, or of a group that was dropped, are skipped by
            // their length.
            if (auto* group = dynamic_cast<CGrpObj*>(made)) {
                // Bounds the recursion, whose depth the file itself decides.
                if (depth + 1 >= kLegacyMaxNesting)
                    return false;
                CObList members;
                const bool sound = ImportLegacyRecords(file, next + 4, childLength, members,
                                                       version, context, depth + 1);
                // Members join the group even when the chain is damaged, so they go with it when
                // the outer caller empties its list.
                while (!members.IsEmpty())
                    group->AddMember(static_cast<CZvObj*>(members.RemoveHead()));
                if (!sound)
                    return false;
                // Needs all the members in place, so it runs once after the last is added.
                group->RecalcBounds();
            }
            next += 4 + childLength;
        }
        pos = next;
    }
    return true;
}
