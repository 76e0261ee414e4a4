// File, path, geometry and control utilities shared by the editor.
//
// Paths are code-page strings. Both "\" and "/" separate folders: this
// system's own paths use "/", names stored by older label files may carry
// "\". Walks step over double-byte characters, so a trail byte equal to "\"
// never counts as a separator.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/geometry.h"
#include "platform/framework/wnd.h"
#include "platform/gdi/gdiobj.h"

#include <QImage>

#include <string>

constexpr int ZV_MAX_PATH = 260;

// --- files -----------------------------------------------------------------------
// The whole file in a zero-filled block from the general allocator (free it
// with free()); NULL when the file cannot be read, is empty or memory is short.
BYTE* ReadWholeFile(LPCTSTR name);
DWORD GetFileLength(LPCTSTR name);
DWORD GetFileLengthStr(const CString& name);
// Writes the file through a temporary file in the same folder that replaces
// the old one only when everything was written; FALSE on any error.
BOOL WriteWholeFile(LPCTSTR name, const void* data, DWORD size);
BOOL RemoveFile(LPCTSTR name);
// Entries of the folder (the current folder when empty) whose names match
// the wildcard pattern; -1 when the folder cannot be read.
int CountFilesInFolder(LPCTSTR pattern, LPCTSTR folder);
BOOL FolderExists(LPCTSTR path);
// Files and folders alike; wildcards in the last part match.
BOOL FileExists(LPCTSTR path);

// Reports of the picture importer that reads files through CFileBuffer.
class CFileBufferProgress {
public:
    virtual ~CFileBufferProgress() = default;
    virtual void ReportProgress(int percent) = 0;
    virtual void ReportError(UINT stringId) = 0;
};

class CFileBuffer {
public:
    CFileBuffer(LPCTSTR name, CFileBufferProgress* progress);
    ~CFileBuffer();
    CFileBuffer(const CFileBuffer&) = delete;
    CFileBuffer& operator=(const CFileBuffer&) = delete;
    // A zero-filled copy (free with free()) when the data is an enhanced
    // metafile (first 32-bit word 1); else NULL with error IDP_PICTURE_NOT_EMF (other data),
    // IDP_PICTURE_READ_FAILED (no data) or IDP_PICTURE_NO_MEMORY (memory short).
    BYTE* CopyData();
    DWORD GetLength() const { return m_length; }
    const BYTE* GetData() const { return m_data; }

private:
    CFileBufferProgress* m_progress;
    DWORD m_length = 0;
    BYTE* m_data = nullptr;
};

// The frame rectangle of an enhanced-metafile header (hundredths of a millimetre).
void GetEnhMetaFrame(RECT& out, const BYTE* header);

// A file written at once into a private folder of the temporary folder and
// removed with the object. The folder's name cannot be predicted and only
// this user can open it. Throws std::system_error when writing fails.
class CTempFile {
public:
    CTempFile(LPCTSTR fileName, const void* data, DWORD size);
    ~CTempFile();
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    const CString& GetPath() const { return m_path; }
    DWORD GetSize() const { return m_size; }

private:
    CString m_path;
    CString m_folder;
    DWORD m_size = 0;
};

class CFolderDialog {
public:
    explicit CFolderDialog(CWnd* owner = nullptr);
    void SetPath(LPCTSTR path) { m_path = path ? path : ""; }
    const CString& GetPath() const { return m_path; }
    // IDOK with the chosen folder in the path, or IDCANCEL with the path emptied.
    INT_PTR DoModal();

    CString m_title;

private:
    CWnd* m_owner;
    CString m_path;
};

// --- paths ------------------------------------------------------------------------------
char* GetFileNamePart(char* buffer);
// buffer holds bufferSize bytes; the result never overflows it (a long
// extension is cut at a character boundary).
BOOL SetFileExtension(char* buffer, LPCTSTR ext, int bufferSize = ZV_MAX_PATH);
CString GetPathFileName(const CString& path);
CString GetPathTitle(const CString& path);
CString GetPathExtension(const CString& path);
CString GetFileTitleNoExt(LPCTSTR name);
CString CombinePath(LPCTSTR folder, LPCTSTR name, LPCTSTR ext = nullptr);
CString GetFolderPart(const CString& path);

// --- geometry ------------------------------------------------------------------------------
// MapRect, RotatePoints (document/obj_geometry.h), ScaleRect and
// FitRectKeepAspect (document/rect_fit.h) live with the document; these are
// the shell's own.
void CenterRectOn(const RECT& frame, RECT& rect);
void MakeSquare(RECT& rect);
void KeepRectInside(const RECT& bound, RECT& rect);

// --- controls ------------------------------------------------------------------------------
// Moves a scroll bar by a scroll code; returns the new position, or -1 when
// the code is not a move or the position does not change.
int HandlePageScroll(CWnd* wnd, int bar, UINT code, int thumb, CWnd* counter, int line, int page);
// The bitmap resource with its first colour-table entry equal to `from`
// replaced by `to` (every pixel of that colour for images without a colour
// table); monochrome bitmaps unchanged. A new bitmap of the drawing layer that
// the caller deletes (DeleteObject, or a CBitmap it is attached to); NULL when
// the id is unknown.
HBITMAP LoadBitmapReplacingColor(UINT id, COLORREF from, COLORREF to);
// Paints an owner-drawn push button (WM_DRAWITEM of an "ownerDraw" button):
// its frame, pressed while selected; the bitmap resource centred with light
// grey shown as the button face, one pixel down and right while pressed,
// embossed while disabled; a focus frame while it has the focus. Returns the
// result of drawing the bitmap (FALSE when it could not be loaded).
BOOL DrawBitmapButton(UINT bitmapId, const DRAWITEMSTRUCT* item);
