/*
 * Adapts a storage stream to CFile's calls. The object owns at most one stream reference: the open
 * and create functions drop the old one and store a new one on success, the data methods forward
 * to it, and Close releases it. Open and create failures return FALSE through Fail, while the data
 * methods throw, with genericException and -1 when no stream is held and through ThrowResult when
 * the storage call fails.
 */
#include "platform/storage/olestreamfile.h"

#include "platform/core/codepage.h"

#include <climits>

IMPLEMENT_DYNAMIC(COleStreamFile, CFile)

std::u16string StgNameFromCp932(LPCTSTR name) {
    // A null name becomes an empty string and never reaches the converter.
    return name ? Cp932ToQString(name).toStdU16String() : std::u16string();
}

COleStreamFile::COleStreamFile(LPSTREAM stream) : m_lpStream(stream) {}

// Virtual calls in a destructor stop at this class, so an override of Abort or Close in a derived
// class does not run here.
COleStreamFile::~COleStreamFile() {
    Abort();
}

// No reference is added for the new stream, so the caller must not release it afterwards.
void COleStreamFile::Attach(LPSTREAM stream) {
    if (m_lpStream)
        m_lpStream->Release();
    m_lpStream = stream;
}

LPSTREAM COleStreamFile::Detach() {
    LPSTREAM s = m_lpStream;
    // Clearing the member without a Release is what keeps Close and the destructor from releasing
    // the caller's reference.
    m_lpStream = nullptr;
    return s;
}

// Several results share one cause, so an existing element and a denied access both give
// accessDenied; m_lOsError still tells them apart.
int COleStreamFile::ResultToCause(HRESULT hr) {
    switch (hr) {
    case STG_E_FILENOTFOUND:
        return CFileException::fileNotFound;
    case STG_E_PATHNOTFOUND:
    case STG_E_INVALIDNAME:
        return CFileException::badPath;
    case STG_E_ACCESSDENIED:
    case STG_E_FILEALREADYEXISTS:
        return CFileException::accessDenied;
    case STG_E_MEDIUMFULL:
        return CFileException::diskFull;
    case STG_E_INVALIDFUNCTION:
        return CFileException::badSeek;
    case STG_E_READFAULT:
    case STG_E_WRITEFAULT:
        return CFileException::hardIO;
    case STG_E_DOCFILECORRUPT:
    case STG_E_INVALIDHEADER:
        return CFileException::invalidFile;
    default:
        return CFileException::genericException;
    }
}

// Memory shortage leaves as a memory exception, so a handler for CFileException alone does not see
// it. Fail makes no such distinction and reports it as genericException.
void COleStreamFile::ThrowResult(HRESULT hr) const {
    if (hr == STG_E_INSUFFICIENTMEMORY || hr == E_OUTOFMEMORY)
        AfxThrowMemoryException();
    AfxThrowFileException(ResultToCause(hr), hr, m_strFileName);
}

namespace {

BOOL Fail(HRESULT hr, CFileException* error) {
    if (error) {
        error->m_cause = COleStreamFile::ResultToCause(hr);
        error->m_lOsError = hr;
    }
    return FALSE;
}

} // namespace

BOOL COleStreamFile::OpenStream(LPSTORAGE storage, std::u16string_view name, DWORD openFlags,
                                CFileException* error) {
    if (!storage)
        return Fail(STG_E_INVALIDPOINTER, error);
    // The null check comes first, so a null storage leaves the current stream open. From here on
    // the old stream is gone, and a failed open leaves the file closed.
    Abort();
    LPSTREAM s = nullptr;
    // Only an existing stream is wanted, so the create bit is removed; the other flags pass
    // through as the storage mode.
    HRESULT hr = storage->OpenStream(name, openFlags & ~DWORD(modeCreate), &s);
    if (FAILED(hr))
        return Fail(hr, error);
    m_lpStream = s;
    return TRUE;
}

BOOL COleStreamFile::OpenStream(LPSTORAGE storage, LPCTSTR name, DWORD openFlags,
                                CFileException* error) {
    // The temporary string lives until the call returns, so the view into it stays valid
    // throughout.
    return OpenStream(storage, std::u16string_view(StgNameFromCp932(name)), openFlags, error);
}

BOOL COleStreamFile::CreateStream(LPSTORAGE storage, std::u16string_view name, DWORD openFlags,
                                  CFileException* error) {
    if (!storage)
        return Fail(STG_E_INVALIDPOINTER, error);
    Abort();
    LPSTREAM s = nullptr;
    HRESULT hr = storage->CreateStream(name, openFlags, &s);
    if (FAILED(hr))
        return Fail(hr, error);
    m_lpStream = s;
    return TRUE;
}

BOOL COleStreamFile::CreateStream(LPSTORAGE storage, LPCTSTR name, DWORD openFlags,
                                  CFileException* error) {
    return CreateStream(storage, std::u16string_view(StgNameFromCp932(name)), openFlags, error);
}

BOOL COleStreamFile::CreateMemoryStream(CFileException* error) {
    ComPtr<IStorage> temp;
    HRESULT hr = StgCreateDocfile(
        nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE, temp.Out());
    if (FAILED(hr))
        return Fail(hr, error);
    // The storage is new and empty, so the fixed name cannot collide with another element.
    return CreateStream(temp.Get(), u"Memory", modeReadWrite | shareExclusive | modeCreate, error);
}

BOOL COleStreamFile::Open(LPCTSTR, UINT, CFileException* error) {
    return Fail(STG_E_INVALIDFUNCTION, error);
}

void COleStreamFile::Close() {
    if (m_lpStream) {
        // Detach empties the member before the Release, so a second Close does nothing. Nothing is
        // committed here; Flush does that.
        LPSTREAM s = Detach();
        s->Release();
    }
}

void COleStreamFile::Abort() {
    Close();
}

void COleStreamFile::Flush() {
    if (!m_lpStream)
        AfxThrowFileException(CFileException::genericException, -1, m_strFileName);
    if (HRESULT hr = m_lpStream->Commit(STGC_DEFAULT); FAILED(hr))
        ThrowResult(hr);
}

UINT COleStreamFile::Read(void* buffer, UINT count) {
    if (!m_lpStream)
        AfxThrowFileException(CFileException::genericException, -1, m_strFileName);
    ULONG got = 0;
    if (HRESULT hr = m_lpStream->Read(buffer, count, &got); FAILED(hr))
        ThrowResult(hr);
    // A short read is no error: the caller must compare the result with count.
    return got;
}

void COleStreamFile::Write(const void* buffer, UINT count) {
    if (!m_lpStream)
        AfxThrowFileException(CFileException::genericException, -1, m_strFileName);
    ULONG put = 0;
    HRESULT hr = m_lpStream->Write(buffer, count, &put);
    if (FAILED(hr))
        ThrowResult(hr);
    // A write can succeed and still store fewer bytes. There is no failing result code to pass on
    // then, hence -1.
    if (put != count)
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

// The origin goes to the stream unchanged, so it must have the STREAM_SEEK values.
LONG COleStreamFile::Seek(LONG offset, UINT from) {
    if (!m_lpStream)
        AfxThrowFileException(CFileException::genericException, -1, m_strFileName);
    ULONGLONG pos = 0;
    if (HRESULT hr = m_lpStream->Seek(offset, from, &pos); FAILED(hr))
        ThrowResult(hr);
    // The result is a signed LONG, so a position above LONG_MAX cannot be returned and raises
    // badSeek.
    if (pos > ULONGLONG(LONG_MAX))
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    return LONG(pos);
}

DWORD COleStreamFile::GetPosition() const {
    if (!m_lpStream)
        AfxThrowFileException(CFileException::genericException, -1, m_strFileName);
    ULONGLONG pos = 0;
    // Moving by 0 from the current place reports the position without changing it.
    if (HRESULT hr = m_lpStream->Seek(0, STREAM_SEEK_CUR, &pos); FAILED(hr))
        ThrowResult(hr);
    return DWORD(pos);
}

DWORD COleStreamFile::GetLength() const {
    if (!m_lpStream)
        AfxThrowFileException(CFileException::genericException, -1, m_strFileName);
    STATSTG st;
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
    if (HRESULT hr = m_lpStream->Stat(&st, STATFLAG_NONAME); FAILED(hr))
        ThrowResult(hr);
    return DWORD(st.cbSize);
}

void COleStreamFile::SetLength(DWORD newLength) {
    if (!m_lpStream)
        AfxThrowFileException(CFileException::genericException, -1, m_strFileName);
    if (HRESULT hr = m_lpStream->SetSize(newLength); FAILED(hr))
        ThrowResult(hr);
}
