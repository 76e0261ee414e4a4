// COleStreamFile: a CFile over a storage stream, so that a CArchive can read
// and write a compound file's stream (the label document's "Contents").
// The open flags are CFile's, whose access, share and create bits have the
// same values as the storage modes. Failures raise CFileException whose
// m_lOsError holds the storage result code; the Open functions instead
// return FALSE and fill the optional exception.
#pragma once

#include "platform/core/file.h"
#include "platform/storage/storage.h"

#include <string_view>

// A storage element name from a code-page (CP932) string.
std::u16string StgNameFromCp932(LPCTSTR name);

class COleStreamFile : public CFile {
    DECLARE_DYNAMIC(COleStreamFile)
public:
    // Takes over the caller's reference to stream (may be null).
    explicit COleStreamFile(LPSTREAM stream = nullptr);
    ~COleStreamFile() override;

    // Takes over a reference; the file must not hold a stream yet.
    void Attach(LPSTREAM stream);
    // Hands the reference back to the caller; the file is closed afterwards.
    LPSTREAM Detach();
    LPSTREAM GetStream() const { return m_lpStream; }

    BOOL OpenStream(LPSTORAGE storage, std::u16string_view name,
                    DWORD openFlags = modeReadWrite | shareExclusive,
                    CFileException* error = nullptr);
    BOOL OpenStream(LPSTORAGE storage, LPCTSTR name,
                    DWORD openFlags = modeReadWrite | shareExclusive,
                    CFileException* error = nullptr);
    BOOL CreateStream(LPSTORAGE storage, std::u16string_view name,
                      DWORD openFlags = modeReadWrite | shareExclusive | modeCreate,
                      CFileException* error = nullptr);
    BOOL CreateStream(LPSTORAGE storage, LPCTSTR name,
                      DWORD openFlags = modeReadWrite | shareExclusive | modeCreate,
                      CFileException* error = nullptr);
    // A stream in a temporary in-memory storage.
    BOOL CreateMemoryStream(CFileException* error = nullptr);

    // Compound-file streams are opened through a storage, never by file name.
    BOOL Open(LPCTSTR, UINT, CFileException* error = nullptr) override;
    void Close() override;
    void Abort() override;
    void Flush() override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    LONG Seek(LONG offset, UINT from) override;
    DWORD GetPosition() const override;
    DWORD GetLength() const override;
    void SetLength(DWORD newLength) override;

    // The CFileException cause that matches a storage result code.
    static int ResultToCause(HRESULT hr);

protected:
    [[noreturn]] void ThrowResult(HRESULT hr) const;
    LPSTREAM m_lpStream = nullptr;
};
