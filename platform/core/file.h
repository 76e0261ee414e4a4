// Files: CFile over a POSIX descriptor, CMemFile over a growable memory block
// and CStdioFile for text lines. File names are code-page strings (CP932) and
// are converted to the file system's UTF-8 here (NativePath).
//
// Errors raise CFileException with the cause that matches errno; Open instead
// returns FALSE and fills the optional exception. Read returns the number of
// bytes read (0 at the end); a short count only happens at the end of a file.
// The share modes are accepted and ignored: the file system has no mandatory
// sharing, and programs that must not interleave lock the file themselves.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/exceptions.h"
#include "platform/core/object.h"
#include "platform/core/timeval.h"

#include <cstdio>

struct CFileStatus {
    CTime m_ctime; // status change time (no creation time on this file system)
    CTime m_mtime;
    CTime m_atime;
    LONG m_size = 0;
    BYTE m_attribute = 0; // CFile::Attribute bits
    CString m_szFullName;
};

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum Attribute : BYTE {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
    static constexpr int hFileNull = -1;

    CFile() = default;
    // Opens the file or raises CFileException.
    CFile(LPCTSTR fileName, UINT openFlags);
    // Closes the file; errors on closing are ignored here (call Close to see them).
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr);
    virtual void Close();
    // Closes without raising exceptions.
    virtual void Abort();
    virtual void Flush();

    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    // Returns the new position; a position before the start raises badSeek.
    virtual LONG Seek(LONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    DWORD SeekToEnd() { return DWORD(Seek(0, end)); }
    virtual DWORD GetPosition() const;
    virtual DWORD GetLength() const;
    virtual void SetLength(DWORD newLength);

    virtual CString GetFileName() const;  // name with extension, no folder
    virtual CString GetFileTitle() const; // name without the extension
    virtual CString GetFilePath() const { return m_strFileName; }
    virtual void SetFilePath(LPCTSTR path) { m_strFileName = path; }
    BOOL GetStatus(CFileStatus& status) const;

    bool IsOpen() const { return m_hFile != hFileNull; }

    static void Rename(LPCTSTR oldName, LPCTSTR newName);
    static void Remove(LPCTSTR fileName);
    static BOOL GetStatus(LPCTSTR fileName, CFileStatus& status);

    int m_hFile = hFileNull;

protected:
    [[noreturn]] void ThrowErrno(int err) const;
    CString m_strFileName;
    bool m_bCloseOnDelete = true;
};

// A file in memory. The block grows by growBytes steps; a block attached with
// growBytes 0 cannot grow and writing past its end raises CMemoryException.
class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT growBytes = 1024);
    CMemFile(BYTE* buffer, UINT size, UINT growBytes = 0);
    ~CMemFile() override;

    // Uses a caller's block (not freed by the file). With growBytes 0 its
    // whole size is data; otherwise it starts empty and grows into new memory.
    void Attach(BYTE* buffer, UINT size, UINT growBytes = 0);
    // Gives the block to the caller, who frees it with free(); the file is empty afterwards.
    BYTE* Detach();
    // The current contents (valid until the next write).
    const BYTE* GetData() const { return m_buffer; }

    BOOL Open(LPCTSTR, UINT, CFileException* = nullptr) override { return FALSE; }
    void Close() override;
    void Abort() override;
    void Flush() override {}
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    LONG Seek(LONG offset, UINT from) override;
    DWORD GetPosition() const override { return m_position; }
    DWORD GetLength() const override { return m_fileSize; }
    void SetLength(DWORD newLength) override;

protected:
    void GrowFile(DWORD newSize);
    void FreeBlock();

    UINT m_growBytes;
    DWORD m_position = 0;
    DWORD m_bufferSize = 0;
    DWORD m_fileSize = 0;
    BYTE* m_buffer = nullptr;
    bool m_autoDelete = true;
};

// A buffered file with text lines. Unless typeBinary is given the file is in
// text mode, as on the original platform: WriteString writes "\n" as "\r\n"
// and ReadString takes "\r\n" or "\n" as the end of a line, so text files keep
// the form other programs of the system expect. Read and Write pass bytes unchanged.
class CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile() = default;
    CStdioFile(LPCTSTR fileName, UINT openFlags);
    ~CStdioFile() override;

    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
    void Close() override;
    void Abort() override;
    void Flush() override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    LONG Seek(LONG offset, UINT from) override;
    DWORD GetPosition() const override;
    DWORD GetLength() const override;

    // Reads the next line without its line end; FALSE at the end of the file.
    virtual BOOL ReadString(CString& line);
    // Reads up to maxChars - 1 bytes of the next line, keeping its "\n" (as fgets).
    virtual LPTSTR ReadString(LPTSTR buffer, UINT maxChars);
    virtual void WriteString(LPCTSTR text);

    FILE* m_pStream = nullptr;

private:
    bool m_text = true;
};
