// The class library's exceptions. They are thrown and caught by value
// (reference): "catch (CArchiveException& e)". Delete() exists for code written
// in the pointer style and does nothing. Every exception is also a
// std::exception, so a last-resort handler can catch everything.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/object.h"

#include <exception>
#include <string>

class CException : public CObject, public std::exception {
    DECLARE_DYNAMIC(CException)
public:
    CException() = default;
    // Nothing to free: exceptions are values.
    void Delete() {}
    // A short English description; false when there is none.
    virtual BOOL GetErrorMessage(LPTSTR buffer, UINT maxChars, UINT* helpContext = nullptr) const;
    const char* what() const noexcept override;

protected:
    virtual CString Describe() const { return CString("An unexpected error occurred."); }

private:
    mutable std::string m_what;
};

class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
protected:
    CString Describe() const override { return CString("Out of memory."); }
};

class CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
protected:
    CString Describe() const override { return CString("The operation is not supported."); }
};

// Raised to abandon an operation after the user was already told why.
class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
protected:
    CString Describe() const override { return CString(); }
};

class CInvalidArgException : public CException {
    DECLARE_DYNAMIC(CInvalidArgException)
protected:
    CString Describe() const override { return CString("Invalid argument."); }
};

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    // The numeric values are those the class library documents.
    enum {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };
    explicit CFileException(int cause = none, LONG osError = -1, LPCTSTR fileName = nullptr)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

    // The cause that matches an errno value.
    static int ErrnoToException(int err);
    static int OsErrorToException(LONG osError) { return ErrnoToException(int(osError)); }
    [[noreturn]] static void ThrowErrno(int err, LPCTSTR fileName = nullptr);
    [[noreturn]] static void ThrowOsError(LONG osError, LPCTSTR fileName = nullptr) {
        ThrowErrno(int(osError), fileName);
    }

    int m_cause;
    LONG m_lOsError; // errno, or -1
    CString m_strFileName;

protected:
    CString Describe() const override;
};

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    // The numeric values are those the class library documents; stored-format
    // readers raise them by number (5 bad index, 7 bad schema).
    enum {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };
    explicit CArchiveException(int cause = none, LPCTSTR fileName = nullptr)
        : m_cause(cause), m_strFileName(fileName) {}

    int m_cause;
    CString m_strFileName;

protected:
    CString Describe() const override;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, LPCTSTR fileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, LPCTSTR fileName = nullptr);
