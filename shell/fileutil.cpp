/*
 * Reads, writes and probes files, splits and builds paths, moves rectangles, and drives scroll
 * bars and owner-drawn buttons. Names arrive as code-page strings and go through ToLocalPath
 * before a system call, while the path functions work on the strings themselves. CFileBuffer keeps
 * the block from ReadWholeFile and CopyData hands out separate blocks, so each side frees its own.
 * The button painter takes its picture from LoadBitmapReplacingColor and owns it while drawing.
 * The free functions keep no state between calls.
 */
#include "shell/fileutil.h"

#include "platform/core/dbcs.h"
#include "platform/core/paths.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/syscolors.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using zvfw::ToLocalPath;

namespace {
bool IsSep(char c) {
    return c == '\\' || c == '/';
}

// Index of the last separator or drive colon, stepping by characters; -1 when
// none. Plain folder separators are the core's PathNameStart.
int LastSeparatorOrColon(const char* s) {
    int last = -1;
    for (const char* p = s; *p; p = CharNext(p))
        if (IsSep(*p) || *p == ':')
            last = int(p - s);
    return last;
}

// Index of the last folder separator; -1 when none.
int LastSeparator(const char* s) {
    return PathNameStart(s) - 1;
}

// The result is an index into s, not an offset from `from`. `from` must be at the start of a
// character, or the walk could take a trail byte for a lead byte.
int LastDot(const char* s, int from) {
    int last = -1;
    for (const char* p = s + from; *p; p = CharNext(p))
        if (*p == '.')
            last = int(p - s);
    return last;
}
} // namespace

// --- files ---------------------------------------------------------------------------------

DWORD GetFileLength(LPCTSTR name) {
    struct stat st {};
    // Zero stands for a missing name, a folder and an empty file alike, so callers cannot tell
    // these apart by the length.
    if (!name || ::stat(ToLocalPath(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    // A size beyond 32 bits is held at the largest DWORD instead of wrapping round to a small
    // number.
    return st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : DWORD(st.st_size);
}

DWORD GetFileLengthStr(const CString& name) {
    return GetFileLength(name);
}

BYTE* ReadWholeFile(LPCTSTR name) {
    if (!name)
        return nullptr;
    std::ifstream in(ToLocalPath(name), std::ios::binary);
    if (!in)
        return nullptr;
    in.seekg(0, std::ios::end);
    std::streamoff len = in.tellg();
    // A failed tellg gives -1 and is turned away here together with empty files and those above 2
    // GB.
    if (len <= 0 || len > 0x7FFFFFFF)
        return nullptr;
    in.seekg(0);
    auto* block = static_cast<BYTE*>(std::calloc(size_t(len), 1));
    if (!block)
        return nullptr;
    if (!in.read(reinterpret_cast<char*>(block), len)) {
        std::free(block);
        return nullptr;
    }
    return block;
}

BOOL WriteWholeFile(LPCTSTR name, const void* data, DWORD size) {
    if (!name || (!data && size))
        return FALSE;
    try {
        CSafeSaveFile save(name);
        // Opened without O_CREAT, so the temporary file must already exist once the CSafeSaveFile
        // is constructed.
        int fd = ::open(save.NativeTempPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            return FALSE;
        const char* p = static_cast<const char*>(data);
        size_t left = size;
        bool ok = true;
        while (left > 0) {
            // A write may take only part of the data, so the loop moves on by what was accepted; a
            // call interrupted by a signal is simply repeated.
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            p += n;
            left -= size_t(n);
        }
        // close comes first in the expression so that it runs even after a failed write. Its
        // result counts because some file systems report a write error only here.
        ok = ::close(fd) == 0 && ok;
        return ok && save.Commit();
    } catch (CFileException&) {
        return FALSE;
    }
}

BOOL RemoveFile(LPCTSTR name) {
    return name && ::unlink(ToLocalPath(name).c_str()) == 0;
}

int CountFilesInFolder(LPCTSTR pattern, LPCTSTR folder) {
    // Counted without changing the process's current folder.
    QString dir = folder && *folder ? zvfw::ToQString(folder) : QDir::currentPath();
    QDir d(dir);
    if (!d.exists() || !d.isReadable())
        return -1;
    // Subfolders and hidden entries are counted as well as files; "." and ".." are not.
    return int(
        d.entryList({zvfw::ToQString(pattern ? pattern : "*")},
                    QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
            .size());
}

BOOL FolderExists(LPCTSTR path) {
    struct stat st {};
    // Search permission is required too: a folder that exists but cannot be entered counts as
    // absent.
    return path && *path && ::stat(ToLocalPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(ToLocalPath(path).c_str(), X_OK) == 0;
}

BOOL FileExists(LPCTSTR path) {
    if (!path || !*path)
        return FALSE;
    glob_t g{};
    int r = ::glob(ToLocalPath(path).c_str(), GLOB_NOSORT, nullptr, &g);
    bool found = r == 0 && g.gl_pathc > 0;
    ::globfree(&g);
    return found;
}

CFileBuffer::CFileBuffer(LPCTSTR name, CFileBufferProgress* progress) : m_progress(progress) {
    m_data = ReadWholeFile(name);
    // The length stays 0 whenever there is no block, so the two members agree that nothing was
    // read.
    m_length = m_data ? GetFileLength(name) : 0;
}

CFileBuffer::~CFileBuffer() {
    std::free(m_data);
}

BYTE* CFileBuffer::CopyData() {
    if (m_data && m_length >= 4) {
        // The word is put together from the lowest byte up, whatever the machine's byte order:
        // bytes 1, 0, 0, 0 give 1.
        DWORD type = DWORD(m_data[0]) | DWORD(m_data[1]) << 8 | DWORD(m_data[2]) << 16 |
                     DWORD(m_data[3]) << 24;
        if (type == 1) {
            auto* copy = static_cast<BYTE*>(std::calloc(m_length, 1));
            if (!copy) {
                if (m_progress)
                    m_progress->ReportError(IDP_PICTURE_NO_MEMORY);
                return nullptr;
            }
            std::memcpy(copy, m_data, m_length);
            if (m_progress)
                m_progress->ReportProgress(100);
            return copy;
        }
    }
    if (m_progress)
        m_progress->ReportError(m_data && m_length ? IDP_PICTURE_NOT_EMF : IDP_PICTURE_READ_FAILED);
    return nullptr;
}

// Reads bytes 24 to 39 without a length check, so the caller must pass at least 40 bytes.
void GetEnhMetaFrame(RECT& out, const BYTE* h) {
    auto rd = [h](int off) {
        return LONG(DWORD(h[off]) | DWORD(h[off + 1]) << 8 | DWORD(h[off + 2]) << 16 |
                    DWORD(h[off + 3]) << 24);
    };
    // Record type, record size and the bounds (four values) come first.
    out = {rd(24), rd(28), rd(32), rd(36)};
}

CTempFile::CTempFile(LPCTSTR fileName, const void* data, DWORD size) {
    std::string base = std::filesystem::temp_directory_path().string() + "/zvtmp-XXXXXX";
    // mkdtemp replaces the X characters inside base itself, so base holds the real folder name
    // from here on.
    if (!::mkdtemp(base.data()))
        throw std::system_error(errno, std::generic_category(), "temporary folder");
    // Only the last part of the name is kept, which puts the file directly in the new folder
    // whatever folders the caller's name carried.
    CString name = GetPathFileName(fileName ? fileName : "");
    if (name.IsEmpty())
        name = "data";
    std::string path = base + "/" + ToLocalPath(name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // errno is saved first because rmdir may overwrite it. The destructor does not run for an
        // object whose constructor throws, so each failure path cleans up by hand.
        int e = errno;
        ::rmdir(base.c_str());
        throw std::system_error(e, std::generic_category(), "temporary file");
    }
    const char* p = static_cast<const char*>(data);
    size_t left = data ? size : 0;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            ::unlink(path.c_str());
            ::rmdir(base.c_str());
            // A write that returns 0 need not set errno; EIO stands in when there is no code to
            // report.
            throw std::system_error(e ? e : EIO, std::generic_category(), "temporary file");
        }
        p += n;
        left -= size_t(n);
    }
    ::close(fd);
    m_folder = zvfw::FromLocalPath(base);
    m_path = zvfw::FromLocalPath(path);
    m_size = size;
}

CTempFile::~CTempFile() {
    // The file goes before the folder, since rmdir removes only empty folders.
    if (!m_path.IsEmpty())
        ::unlink(ToLocalPath(m_path).c_str());
    if (!m_folder.IsEmpty())
        ::rmdir(ToLocalPath(m_folder).c_str());
}

CFolderDialog::CFolderDialog(CWnd* owner) : m_owner(owner) {
    m_title.LoadString(IDS_CHOOSE_FOLDER);
}

INT_PTR CFolderDialog::DoModal() {
    if (m_path.IsEmpty())
        m_path = zvfw::FromQString(QDir::currentPath());
    return AfxBrowseForFolder(m_owner, m_title, m_path);
}

// --- paths -------------------------------------------------------------------------------------

char* GetFileNamePart(char* buffer) {
    // Drive colons count here, so "A:x.bmp" yields "x.bmp". The result points into the caller's
    // buffer and is valid only as long as that is.
    int sep = LastSeparatorOrColon(buffer);
    return buffer + sep + 1;
}

BOOL SetFileExtension(char* buffer, LPCTSTR ext, int bufferSize) {
    // Searching from the name on keeps dots in folder names out of play. The name is cut at its
    // first dot, so "a.b.c" with "bmp" becomes "a.bmp"; `ext` comes without a dot of its own.
    char* name = GetFileNamePart(buffer);
    char* p = name;
    for (; *p; p += DbcsCharLength(p)) {
        if (*p == '.')
            break;
        if (*p == '\t' || *p == '\n')
            break; // overwritten by the dot
    }
    int at = int(p - buffer);
    if (at + 1 >= bufferSize)
        return TRUE; // no room even for the dot
    buffer[at] = '.';
    // Two bytes are set aside for the dot and the terminator. With "label" in a buffer of 8, at is
    // 5 and room is 1, so "bmp" shrinks to "b" and the result fills the 8 bytes exactly.
    int room = bufferSize - at - 2;
    int len = DbcsSafeLength(ext ? ext : "", int(std::strlen(ext ? ext : "")), room);
    std::memcpy(buffer + at + 1, ext, size_t(len));
    buffer[at + 1 + len] = '\0';
    return TRUE;
}

CString GetPathFileName(const CString& path) {
    int sep = LastSeparator(path.c_str());
    return sep < 0 ? path : path.Mid(sep + 1);
}

CString GetPathTitle(const CString& path) {
    CString name = GetPathFileName(path);
    int dot = LastDot(name.c_str(), 0);
    // A name that starts with its only dot gives an empty title here: ".cfg" becomes "".
    // GetFileTitleNoExt returns such a name whole.
    return dot < 0 ? name : name.Left(dot);
}

CString GetPathExtension(const CString& path) {
    // The dot is looked for in the file name, so a dot in a folder name
    // never passes for an extension.
    int start = LastSeparator(path.c_str()) + 1;
    int dot = LastDot(path.c_str(), start);
    // The dot belongs to the result: "a.bmp" gives ".bmp", unlike the form SetFileExtension takes.
    return dot < 0 ? CString() : path.Mid(dot);
}

CString GetFileTitleNoExt(LPCTSTR name) {
    CString n = GetPathFileName(name ? name : "");
    int dot = LastDot(n.c_str(), 0);
    // Greater than 0, not at least 0: a leading dot is part of the name and does not start an
    // extension.
    return dot > 0 ? n.Left(dot) : n;
}

CString CombinePath(LPCTSTR folder, LPCTSTR name, LPCTSTR ext) {
    CString f(folder ? folder : ""), n(name ? name : "");
    CString r = f;
    if (!f.IsEmpty()) {
        // CharPrev steps back a whole character, so a trail byte equal to "\" at the folder's end
        // is not taken for a separator.
        const char* last = CharPrev(f.c_str(), f.c_str() + f.GetLength());
        // The added separator follows the folder's own style: "C:\labels" gets "\", while
        // "/home/labels" and a plain "labels" get "/".
        if (!IsSep(*last))
            r += (f.Find('/') < 0 && f.Find('\\') >= 0) ? '\\' : '/';
    }
    r += n;
    // At most 254 bytes plus the terminator go on, which keeps the copy into buf within its 260
    // bytes and still leaves room for a dot and a four-byte extension.
    r = r.Left(DbcsSafeLength(r.c_str(), r.GetLength(), 254));
    if (ext) {
        char buf[ZV_MAX_PATH];
        std::memcpy(buf, r.c_str(), size_t(r.GetLength()) + 1);
        SetFileExtension(buf, ext, ZV_MAX_PATH);
        r = buf;
    }
    return r;
}

CString GetFolderPart(const CString& path) {
    const char* s = path.c_str();
    int sep = LastSeparator(s);
    // Without a separator the path itself comes back, not an empty string, so callers must not
    // take the result as proof of a folder.
    if (sep < 0)
        return path;
    const char* at = s + sep;
    if (sep > 0 && IsSep(*CharPrev(s, at)))
        return path; // "\\" pairs are kept whole
    if (sep == 0)
        return path.Left(1); // the root stays the root
    return path.Left(sep);
}

// --- geometry
// ---------------------------------------------------------------------------------------

void CenterRectOn(const RECT& f, RECT& r) {
    // Both edges move by the distance between the midpoints, so the size is kept: 10..30 centred
    // on 0..100 moves by 30 to 40..60.
    int dx = (f.left + f.right) / 2 - (r.left + r.right) / 2;
    int dy = (f.top + f.bottom) / 2 - (r.top + r.bottom) / 2;
    r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
}

// Shrinks the longer side to the shorter one about its centre. A rectangle 100 wide and 40 high
// with left 0 ends up with left 30 and right 70.
void MakeSquare(RECT& r) {
    int w = r.right - r.left, h = r.bottom - r.top;
    int aw = std::abs(w), ah = std::abs(h);
    if (aw > ah) {
        int cx = (r.left + r.right) / 2, half = ah / 2;
        // The sign keeps a mirrored rectangle mirrored: left 100 and right 0 become 70 and 30, not
        // 30 and 70.
        int sx = w >= 0 ? 1 : -1;
        r.left = cx - sx * half;
        // Measured from the new left edge and not from the centre, so an odd side does not lose a
        // unit to the halving.
        r.right = r.left + sx * ah;
    } else if (ah > aw) {
        int cy = (r.top + r.bottom) / 2, half = aw / 2;
        int sy = h >= 0 ? 1 : -1;
        r.top = cy - sy * half;
        r.bottom = r.top + sy * aw;
    }
}

void KeepRectInside(const RECT& b, RECT& r) {
    int dx = 0, dy = 0;
    // The left and top edges win when the rectangle is larger than the bound: -10..120 in 0..100
    // becomes 0..130. One that fits is only shifted, as 90..120 to 70..100.
    if (r.left < b.left)
        dx = b.left - r.left;
    else if (r.right > b.right)
        dx = b.right - r.right;
    if (r.top < b.top)
        dy = b.top - r.top;
    else if (r.bottom > b.bottom)
        dy = b.bottom - r.bottom;
    r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
}

// --- controls
// ---------------------------------------------------------------------------------------

int HandlePageScroll(CWnd* wnd, int bar, UINT code, int thumb, CWnd* counter, int line, int page) {
    if (!wnd)
        return -1;
    int pos = wnd->GetScrollPos(bar), lo = 0, hi = 0;
    wnd->GetScrollRange(bar, &lo, &hi);
    int n;
    switch (code) {
    case SB_LINEUP:
        n = pos - line;
        break;
    case SB_LINEDOWN:
        n = pos + line;
        break;
    case SB_PAGEUP:
        n = pos - page;
        break;
    case SB_PAGEDOWN:
        n = pos + page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        n = thumb;
        break;
    case SB_TOP:
        n = lo;
        break;
    case SB_BOTTOM:
        n = hi;
        break;
    default:
        return -1;
    }
    // Steps past an end stop at it: position 8 with a page of 5 in the range 0 to 9 gives 9, not
    // 13.
    n = std::max(lo, std::min(hi, n));
    // At an end of the range nothing moves, so neither the bar nor the counter is touched.
    if (n == pos)
        return -1;
    wnd->SetScrollPos(bar, n, TRUE);
    if (counter) {
        CString t;
        t.Format("%d/%d", n, hi);
        counter->SetWindowText(t);
    }
    return n;
}

HBITMAP LoadBitmapReplacingColor(UINT id, COLORREF from, COLORREF to) {
    CResourceLibrary* lib = AfxGetResourceHandle();
    if (!lib)
        return nullptr;
    QImage img = lib->LoadBitmap(id);
    if (img.isNull())
        return nullptr;
    if (img.depth() == 1)
        return CreateBitmapFromImage(img);
    // COLORREF and QRgb store red and blue in opposite places, so the colours are rebuilt channel
    // by channel. The masks below leave alpha out of the comparison.
    QRgb f = qRgb(GetRValue(from), GetGValue(from), GetBValue(from));
    QRgb t = qRgb(GetRValue(to), GetGValue(to), GetBValue(to));
    if (img.colorCount() > 0) {
        QVector<QRgb> table = img.colorTable();
        // Changing one table entry recolours every pixel that refers to it. A second entry of the
        // same colour keeps its value.
        for (auto& c : table)
            if ((c & 0xFFFFFF) == (f & 0xFFFFFF)) {
                c = t;
                break;
            }
        img.setColorTable(table);
        return CreateBitmapFromImage(img);
    }
    // The conversion makes each pixel one 32-bit value, which the cast of the scan line below
    // relies on.
    img = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (f & 0xFFFFFF))
                line[x] = t;
    }
    return CreateBitmapFromImage(img);
}

BOOL DrawBitmapButton(UINT bitmapId, const DRAWITEMSTRUCT* item) {
    if (!item || !item->hDC)
        return FALSE;
    CDC* dc = item->hDC;
    const bool focus = (item->itemState & ODS_FOCUS) != 0;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    const bool disabled = (item->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    CRect rc(item->rcItem);
    if (focus) {
        dc->DrawFrameControl(&rc, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_MONO);
        // The button moves in by one pixel so that the frame just drawn stays visible around it.
        rc.DeflateRect(1, 1);
    }
    dc->DrawFrameControl(&rc, DFC_BUTTON,
                         DFCS_BUTTONPUSH | (pressed ? DFCS_FLAT : 0) |
                             (disabled ? DFCS_INACTIVE : 0));
    CRect area = rc;
    area.DeflateRect(4, 4);
    if (pressed)
        area.OffsetRect(1, 1);
    BOOL result = FALSE;
    CBitmap bitmap;
    // CBitmap takes over the new bitmap and deletes it when it goes out of scope. If loading
    // fails, the button frame and the focus frame are still drawn and FALSE is returned.
    if (bitmap.Attach(
            LoadBitmapReplacingColor(bitmapId, RGB(192, 192, 192), GetSysColor(COLOR_BTNFACE)))) {
        BITMAP bm{};
        bitmap.GetBitmap(&bm);
        CPoint at(area.left + (area.Width() - bm.bmWidth) / 2,
                  area.top + (area.Height() - bm.bmHeight) / 2);
        result = dc->DrawState(at, CSize(bm.bmWidth, bm.bmHeight), &bitmap,
                               DST_BITMAP | (disabled ? DSS_DISABLED : DSS_NORMAL));
    }
    if (focus) {
        // Built from the shifted area, so the focus frame moves along with the picture while the
        // button is pressed.
        CRect frame = area;
        frame.left -= 2;
        frame.top -= 2;
        dc->DrawFocusRect(&frame);
    }
    return result;
}
