/*
 * Carries out file access in three ways: direct descriptor calls, a growable memory block with the
 * same interface, and a stdio stream over a descriptor. CFile::Open converts the name, maps the
 * flags and refuses directories; CStdioFile then wraps the descriptor it gets, so m_hFile and
 * m_pStream are set and cleared together. Reading, writing and seeking on a closed descriptor or
 * stream raise EBADF, while Close, Abort and Flush do nothing. CMemFile works without a
 * descriptor, on its buffer, capacity, length and position.
 */
#include "platform/core/file.h"

#include "platform/core/codepage.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {
// Uses only the access, create and no-truncate bits. modeCreate | modeWrite, 0x1001, gives
// O_WRONLY | O_CREAT | O_TRUNC; adding modeNoTruncate keeps an existing file's contents.
int OpenFlagsToPosix(UINT flags) {
    int f = O_CLOEXEC;
    switch (flags & 3) {
    case CFile::modeWrite:
        f |= O_WRONLY;
        break;
    case CFile::modeReadWrite:
        f |= O_RDWR;
        break;
    default:
        f |= O_RDONLY;
        break;
    }
    if (flags & CFile::modeCreate) {
        f |= O_CREAT;
        if (!(flags & CFile::modeNoTruncate))
            f |= O_TRUNC;
    }
    return f;
}

// fdopen never truncates or creates; it only has to match the descriptor's access.
const char* StdioMode(UINT flags) {
    switch (flags & 3) {
    case CFile::modeWrite:
        return "w";
    case CFile::modeReadWrite:
        return "r+";
    default:
        return "r";
    }
}

CString NamePart(const CString& path) {
    // Both separators are accepted: paths may come from stored Windows files.
    // Search by characters so that a trail byte 0x5C is never taken for a separator.
    int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    // Without a separator slash is -1 and Mid(0) gives the whole path; "a/b.txt" has slash 1 and
    // gives "b.txt".
    return path.Mid(slash + 1);
}
} // namespace

CFile::CFile(LPCTSTR fileName, UINT openFlags) {
    CFileException e;
    if (!Open(fileName, openFlags, &e))
        throw e;
}

// In a destructor this call reaches CFile::Abort, not an override, so a derived class must release
// its own resources first.
CFile::~CFile() {
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        Abort();
}

void CFile::ThrowErrno(int err) const {
    CFileException::ThrowErrno(err, m_strFileName);
}

// A failure leaves the object closed, with the earlier file gone and m_strFileName already holding
// the new name.
BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error) {
    if (m_hFile != hFileNull)
        Abort();
    m_strFileName = fileName;
    std::string native = NativePath(fileName);
    int fd = native.empty() ? -1 : ::open(native.c_str(), OpenFlagsToPosix(openFlags), 0666);
    if (fd < 0) {
        int err = native.empty() ? ENOENT : errno;
        if (error)
            *error = CFileException(CFileException::ErrnoToException(err), err, fileName);
        return FALSE;
    }
    struct stat st;
    // open accepts a directory for reading, so the type is checked before the descriptor is kept.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = CFileException(CFileException::accessDenied, EISDIR, fileName);
        return FALSE;
    }
    m_hFile = fd;
    return TRUE;
}

void CFile::Close() {
    if (m_hFile == hFileNull)
        return;
    int fd = m_hFile;
    // Cleared before close, so that after an exception a second Close cannot hit a descriptor
    // number that was given out again.
    m_hFile = hFileNull;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowErrno(errno);
}

void CFile::Abort() {
    if (m_hFile != hFileNull) {
        ::close(m_hFile);
        m_hFile = hFileNull;
    }
}

void CFile::Flush() {
    // fsync fails with EINVAL or EROFS on descriptors that cannot be synchronised, such as pipes;
    // that is no error here.
    if (m_hFile != hFileNull && ::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
        ThrowErrno(errno);
}

// One read may deliver less than asked, so the loop runs until count is reached or read returns 0.
// Given 4 of 10 bytes, it asks for 6 more at p + 4.
UINT CFile::Read(void* buffer, UINT count) {
    if (m_hFile == hFileNull)
        ThrowErrno(EBADF);
    UINT done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(m_hFile, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (n == 0)
            break;
        done += UINT(n);
    }
    return done;
}

// Returns only when the whole count is written; if an exception is raised, part of the data may
// already be in the file.
void CFile::Write(const void* buffer, UINT count) {
    if (m_hFile == hFileNull)
        ThrowErrno(EBADF);
    UINT done = 0;
    auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(m_hFile, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing taken and no error would make the loop ask for ever.
        if (n <= 0)
            ThrowErrno(n < 0 ? errno : ENOSPC);
        done += UINT(n);
    }
}

LONG CFile::Seek(LONG offset, UINT from) {
    if (m_hFile == hFileNull)
        ThrowErrno(EBADF);
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    off_t pos = ::lseek(m_hFile, off_t(offset), whence);
    if (pos < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFileName);
    if (pos > LONG_MAX)
        throw CFileException(CFileException::badSeek, EOVERFLOW, m_strFileName);
    return LONG(pos);
}

DWORD CFile::GetPosition() const {
    if (m_hFile == hFileNull)
        ThrowErrno(EBADF);
    off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
    if (pos < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFileName);
    return DWORD(pos);
}

DWORD CFile::GetLength() const {
    if (m_hFile == hFileNull)
        ThrowErrno(EBADF);
    struct stat st;
    if (::fstat(m_hFile, &st) != 0)
        ThrowErrno(errno);
    // A size beyond 32 bits is reported as 0xFFFFFFFF instead of wrapping to a small number.
    return st.st_size > off_t(0xFFFFFFFF) ? 0xFFFFFFFFu : DWORD(st.st_size);
}

void CFile::SetLength(DWORD newLength) {
    if (m_hFile == hFileNull)
        ThrowErrno(EBADF);
    if (::ftruncate(m_hFile, off_t(newLength)) != 0)
        ThrowErrno(errno);
}

CString CFile::GetFileName() const {
    return NamePart(m_strFileName);
}

// Only the last dot counts: "a.tar.gz" gives "a.tar" and ".profile" gives an empty title.
CString CFile::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot >= 0 ? name.Left(dot) : name;
}

// An existing newName is replaced, as POSIX rename does.
void CFile::Rename(LPCTSTR oldName, LPCTSTR newName) {
    if (::rename(NativePath(oldName).c_str(), NativePath(newName).c_str()) != 0)
        CFileException::ThrowErrno(errno, oldName);
}

void CFile::Remove(LPCTSTR fileName) {
    if (::unlink(NativePath(fileName).c_str()) != 0)
        CFileException::ThrowErrno(errno, fileName);
}

// ---------------------------------------------------------------- CMemFile

CMemFile::CMemFile(UINT growBytes) : m_growBytes(growBytes ? growBytes : 1024) {}

CMemFile::CMemFile(BYTE* buffer, UINT size, UINT growBytes) : m_growBytes(0) {
    Attach(buffer, size, growBytes);
}

CMemFile::~CMemFile() {
    FreeBlock();
}

// Keeps m_growBytes and m_autoDelete. After a caller's block is dropped, m_autoDelete can be false
// with a null buffer, which GrowFile allows for.
void CMemFile::FreeBlock() {
    if (m_buffer && m_autoDelete)
        std::free(m_buffer);
    m_buffer = nullptr;
    m_bufferSize = m_fileSize = m_position = 0;
}

// With size 100 and growBytes 50, the first 100 bytes go into the caller's block; writing 120
// moves the data to a new block of 150.
void CMemFile::Attach(BYTE* buffer, UINT size, UINT growBytes) {
    FreeBlock();
    m_growBytes = growBytes;
    m_buffer = buffer;
    m_bufferSize = buffer ? size : 0;
    m_fileSize = growBytes == 0 ? m_bufferSize : 0;
    m_position = 0;
    m_autoDelete = false;
}

BYTE* CMemFile::Detach() {
    BYTE* block = m_buffer;
    m_buffer = nullptr;
    m_bufferSize = m_fileSize = m_position = 0;
    // The next block will be the file's own, and a step of 0 would keep it from growing.
    m_autoDelete = true;
    if (m_growBytes == 0)
        m_growBytes = 1024;
    return block;
}

void CMemFile::Close() {
    FreeBlock();
}
void CMemFile::Abort() {
    FreeBlock();
}

// Raises the capacity in whole steps; the length is left to the caller. From 1024 with step 1024,
// newSize 3000 gives 2048, then 3072. Members change only once the allocation has succeeded, so a
// failure keeps the contents.
void CMemFile::GrowFile(DWORD newSize) {
    if (newSize <= m_bufferSize)
        return;
    if (m_growBytes == 0)
        AfxThrowMemoryException();
    // In 64 bits the sum cannot wrap below newSize, and the cap below still covers the largest
    // DWORD.
    ULONGLONG target = m_bufferSize;
    while (target < newSize)
        target += m_growBytes;
    if (target > 0xFFFFFFFFull)
        target = 0xFFFFFFFFull;
    BYTE* block;
    if (m_autoDelete) {
        block = static_cast<BYTE*>(std::realloc(m_buffer, size_t(target)));
    } else {
        // A caller's block is never reallocated; its contents move to a block we own.
        block = static_cast<BYTE*>(std::malloc(size_t(target)));
        if (block && m_buffer)
            std::memcpy(block, m_buffer, m_fileSize);
    }
    if (!block)
        AfxThrowMemoryException();
    m_buffer = block;
    m_bufferSize = DWORD(target);
    m_autoDelete = true;
}

UINT CMemFile::Read(void* buffer, UINT count) {
    // Seek can leave the position past the end, where the unsigned subtraction below would wrap to
    // a huge count.
    if (m_position >= m_fileSize)
        return 0;
    UINT n = std::min<DWORD>(count, m_fileSize - m_position);
    std::memcpy(buffer, m_buffer + m_position, n);
    m_position += n;
    return n;
}

void CMemFile::Write(const void* buffer, UINT count) {
    if (count == 0)
        return;
    ULONGLONG end = ULONGLONG(m_position) + count;
    if (end > 0xFFFFFFFFull)
        throw CFileException(CFileException::diskFull, -1, m_strFileName);
    // Comes before the copying because it may replace m_buffer; if it throws, position and length
    // are still unchanged.
    GrowFile(DWORD(end));
    if (m_position > m_fileSize) // a seek past the end leaves a zero-filled gap
        std::memset(m_buffer + m_fileSize, 0, m_position - m_fileSize);
    std::memcpy(m_buffer + m_position, buffer, count);
    m_position = DWORD(end);
    if (m_position > m_fileSize)
        m_fileSize = m_position;
}

// Moves only the position; past the end is allowed, and the block grows at the next write.
LONG CMemFile::Seek(LONG offset, UINT from) {
    LONGLONG base = from == current ? m_position : from == end ? m_fileSize : 0;
    LONGLONG pos = base + offset;
    if (pos < 0 || pos > LONG_MAX)
        throw CFileException(CFileException::badSeek, -1, m_strFileName);
    m_position = DWORD(pos);
    return LONG(pos);
}

void CMemFile::SetLength(DWORD newLength) {
    GrowFile(newLength);
    // These bytes may hold old data from before an earlier shortening, which keeps the block.
    if (newLength > m_fileSize)
        std::memset(m_buffer + m_fileSize, 0, newLength - m_fileSize);
    m_fileSize = newLength;
    if (m_position > m_fileSize)
        m_position = m_fileSize;
}

// -------------------------------------------------------------- CStdioFile

CStdioFile::CStdioFile(LPCTSTR fileName, UINT openFlags) {
    CFileException e;
    if (!Open(fileName, openFlags, &e))
        throw e;
}

CStdioFile::~CStdioFile() {
    // Also resets m_hFile, so that the base destructor does not close the same descriptor a second
    // time.
    if (m_pStream)
        Abort();
}

BOOL CStdioFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error) {
    if (m_pStream)
        Abort();
    // Open through CFile for the creation rules, then wrap the descriptor.
    if (!CFile::Open(fileName, openFlags, error))
        return FALSE;
    m_pStream = ::fdopen(m_hFile, StdioMode(openFlags));
    if (!m_pStream) {
        // Saved because closing may change errno. The base Abort is called by name, since this
        // class's own does nothing without a stream.
        int err = errno;
        CFile::Abort();
        if (error)
            *error = CFileException(CFileException::ErrnoToException(err), err, fileName);
        return FALSE;
    }
    m_text = !(openFlags & typeBinary);
    return TRUE;
}

void CStdioFile::Close() {
    if (!m_pStream)
        return;
    // fclose writes out the buffer and closes the descriptor too, so an error from earlier writes
    // may appear only here.
    FILE* f = m_pStream;
    m_pStream = nullptr;
    m_hFile = hFileNull;
    if (std::fclose(f) != 0)
        ThrowErrno(errno);
}

void CStdioFile::Abort() {
    if (m_pStream) {
        std::fclose(m_pStream);
        m_pStream = nullptr;
        m_hFile = hFileNull;
    }
}

void CStdioFile::Flush() {
    if (m_pStream && std::fflush(m_pStream) != 0)
        ThrowErrno(errno);
}

UINT CStdioFile::Read(void* buffer, UINT count) {
    if (!m_pStream)
        ThrowErrno(EBADF);
    size_t n = std::fread(buffer, 1, count, m_pStream);
    if (n < count && std::ferror(m_pStream)) {
        // A flag left set would make a later short read at the end look like an error.
        std::clearerr(m_pStream);
        ThrowErrno(EIO);
    }
    return UINT(n);
}

void CStdioFile::Write(const void* buffer, UINT count) {
    if (!m_pStream)
        ThrowErrno(EBADF);
    if (std::fwrite(buffer, 1, count, m_pStream) != count) {
        int err = errno ? errno : EIO;
        std::clearerr(m_pStream);
        ThrowErrno(err);
    }
}

LONG CStdioFile::Seek(LONG offset, UINT from) {
    if (!m_pStream)
        ThrowErrno(EBADF);
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    if (std::fseek(m_pStream, offset, whence) != 0)
        throw CFileException(CFileException::badSeek, errno, m_strFileName);
    return LONG(std::ftell(m_pStream));
}

DWORD CStdioFile::GetPosition() const {
    if (!m_pStream)
        ThrowErrno(EBADF);
    long pos = std::ftell(m_pStream);
    if (pos < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFileName);
    return DWORD(pos);
}

DWORD CStdioFile::GetLength() const {
    // fstat does not see bytes still in the stdio buffer, so they are written out first.
    if (m_pStream)
        std::fflush(m_pStream);
    return CFile::GetLength();
}

// The any flag tells a blank line from the end of the file: "\n" alone gives an empty line and
// TRUE. A last line without "\n" is returned too.
BOOL CStdioFile::ReadString(CString& line) {
    line.Empty();
    if (!m_pStream)
        ThrowErrno(EBADF);
    std::string& s = line.str();
    int c;
    bool any = false;
    while ((c = std::getc(m_pStream)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        s += char(c);
    }
    if (std::ferror(m_pStream)) {
        std::clearerr(m_pStream);
        ThrowErrno(EIO);
    }
    if (m_text && !s.empty() && s.back() == '\r')
        s.pop_back();
    return any ? TRUE : FALSE;
}

// In text mode "ab\r\n" is stored as "ab\n". A line longer than the buffer comes back in pieces
// over several calls.
LPTSTR CStdioFile::ReadString(LPTSTR buffer, UINT maxChars) {
    if (!m_pStream)
        ThrowErrno(EBADF);
    if (!buffer || maxChars == 0)
        return nullptr;
    UINT n = 0;
    int c = EOF;
    while (n + 1 < maxChars && (c = std::getc(m_pStream)) != EOF) {
        buffer[n++] = char(c);
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
    if (m_text && n >= 2 && buffer[n - 1] == '\n' && buffer[n - 2] == '\r') {
        buffer[n - 2] = '\n';
        buffer[n - 1] = 0;
    }
    return n == 0 ? nullptr : buffer;
}

// In text mode "a\nb" goes out as the four bytes a, \r, \n, b, in one Write.
void CStdioFile::WriteString(LPCTSTR text) {
    if (!text)
        AfxThrowInvalidArgException();
    if (!m_text) {
        Write(text, UINT(std::strlen(text)));
        return;
    }
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n')
            out += '\r';
        out += *p;
    }
    Write(out.data(), UINT(out.size()));
}

namespace {
// readOnly reflects the owner's write bit, not what the caller may do, and hidden means that the
// last part of the name starts with a dot.
void FillStatus(const struct stat& st, const CString& name, CFileStatus& status) {
    status.m_ctime = CTime(st.st_ctime);
    status.m_mtime = CTime(st.st_mtime);
    status.m_atime = CTime(st.st_atime);
    status.m_size = st.st_size > off_t(LONG_MAX) ? LONG_MAX : LONG(st.st_size);
    status.m_attribute = 0;
    if (S_ISDIR(st.st_mode))
        status.m_attribute |= CFile::directory;
    if (!(st.st_mode & S_IWUSR))
        status.m_attribute |= CFile::readOnly;
    CString file = NamePart(name);
    if (file.GetLength() > 0 && file[0] == '.')
        status.m_attribute |= CFile::hidden;
    status.m_szFullName = name;
}
} // namespace

BOOL CFile::GetStatus(CFileStatus& status) const {
    struct stat st;
    if (m_hFile == hFileNull || ::fstat(m_hFile, &st) != 0)
        return FALSE;
    FillStatus(st, m_strFileName, status);
    return TRUE;
}

// stat follows symbolic links, so size, times and type are the target's, while the hidden bit
// comes from the given name.
BOOL CFile::GetStatus(LPCTSTR fileName, CFileStatus& status) {
    struct stat st;
    if (::stat(NativePath(fileName).c_str(), &st) != 0)
        return FALSE;
    FillStatus(st, CString(fileName), status);
    return TRUE;
}
