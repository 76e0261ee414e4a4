/*
 * Turns failures into exception objects and their causes into readable messages. The throw
 * functions build an object with a cause, GetErrorMessage and what() both take their text from
 * Describe, and the file and archive classes fill a message table with the file name. System error
 * numbers enter through ThrowErrno, which maps them to a cause and passes the original number
 * along.
 */
#include "platform/core/exceptions.h"

#include "platform/core/dbcs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

BOOL CException::GetErrorMessage(LPTSTR buffer, UINT maxChars, UINT* helpContext) const {
    if (helpContext)
        *helpContext = 0;
    CString text = Describe();
    // maxChars counts bytes and includes the terminator. With a null buffer or a maxChars of 0
    // nothing is written, and the return value still tells whether there is a text, not whether it
    // fitted.
    if (buffer && maxChars > 0) {
        size_t n = std::min(size_t(text.GetLength()), size_t(maxChars - 1));
        // Never cut a double-byte character in half (file names may hold them).
        while (n > 0 && n < size_t(text.GetLength())) {
            size_t i = 0;
            while (i < n)
                i += size_t(DbcsCharLength(text.c_str() + i));
            if (i == n)
                break;
            --n;
        }
        std::memcpy(buffer, text.c_str(), n);
        buffer[n] = 0;
    }
    return text.IsEmpty() ? FALSE : TRUE;
}

const char* CException::what() const noexcept {
    try {
        // Kept in a member so that the returned pointer outlives this call; the next call to
        // what() rewrites it. Building the text can throw, and an exception leaving a noexcept
        // function would end the program, hence the fixed fallback.
        m_what = Describe().str();
    } catch (...) {
        return "exception";
    }
    return m_what.c_str();
}

// Several errno values share a cause, so the mapping cannot be reversed. For example EEXIST and
// EISDIR both become accessDenied, and values not listed become genericException.
int CFileException::ErrnoToException(int err) {
    switch (err) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EXDEV:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
        return accessDenied;
    case EBADF:
    case EINVAL:
        return invalidFile;
    case EBUSY:
    case ETXTBSY:
        return sharingViolation;
    case EDEADLK:
    case ENOLCK:
    case EWOULDBLOCK:
        return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    case ESPIPE:
    case EOVERFLOW:
        return badSeek;
    case EIO:
        return hardIO;
    case ENOTEMPTY:
        return removeCurrentDir;
    default:
        return genericException;
    }
}

void CFileException::ThrowErrno(int err, LPCTSTR fileName) {
    throw CFileException(ErrnoToException(err), err, fileName);
}

CString CFileException::Describe() const {
    // Indexed by m_cause, so the order must follow the cause numbers and endOfFile must stay the
    // last entry. A new cause needs its text at the same position.
    static const char* const texts[] = {
        "No error occurred.",
        "An unexpected error occurred while accessing %s.",
        "%s was not found.",
        "%s contains an invalid path.",
        "%s could not be opened because there are too many open files.",
        "Access to %s was denied.",
        "An invalid file handle was associated with %s.",
        "%s could not be removed because it is the current directory.",
        "%s could not be created because the directory is full.",
        "Seek failed on %s.",
        "A hardware I/O error was reported while accessing %s.",
        "A sharing violation occurred while accessing %s.",
        "A locking violation occurred while accessing %s.",
        "Disk full while accessing %s.",
        "An attempt was made to access %s past its end.",
    };
    // A cause outside the table falls back to the general text instead of indexing past it.
    int cause = (m_cause >= 0 && m_cause <= endOfFile) ? m_cause : genericException;
    CString name = m_strFileName.IsEmpty() ? CString("an unnamed file") : m_strFileName;
    CString text;
    text.Format(texts[cause], name.c_str());
    return text;
}

CString CArchiveException::Describe() const {
    // Same scheme as the file table, with badSchema as the last index.
    static const char* const texts[] = {
        "No error occurred.",
        "An unexpected error occurred while reading or writing %s.",
        "%s cannot be written while it is open for reading only.",
        "An attempt was made to read past the end of %s.",
        "%s cannot be read while it is open for writing only.",
        "%s has an unexpected format.",
        "%s contains an unexpected object.",
        "%s contains an incorrect schema.",
    };
    int cause = (m_cause >= 0 && m_cause <= badSchema) ? m_cause : genericException;
    CString name = m_strFileName.IsEmpty() ? CString("an unnamed file") : m_strFileName;
    CString text;
    text.Format(texts[cause], name.c_str());
    return text;
}

// These functions throw by value, so handlers must catch by reference; a handler written for a
// pointer such as CMemoryException* would not match.
void AfxThrowMemoryException() {
    throw CMemoryException();
}
void AfxThrowNotSupportedException() {
    throw CNotSupportedException();
}
void AfxThrowUserException() {
    throw CUserException();
}
void AfxThrowInvalidArgException() {
    throw CInvalidArgException();
}
// Expects a cause already in CFileException's numbering. For a raw errno use
// CFileException::ThrowErrno, which translates it first.
void AfxThrowFileException(int cause, LONG osError, LPCTSTR fileName) {
    throw CFileException(cause, osError, fileName);
}
void AfxThrowArchiveException(int cause, LPCTSTR fileName) {
    throw CArchiveException(cause, fileName);
}
