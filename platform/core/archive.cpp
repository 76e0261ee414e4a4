/*
 * Moves values between memory and a CFile through one byte buffer, in a fixed little-endian form,
 * and on top of that writes and rebuilds graphs of objects. The typed operators all end in Write
 * or EnsureRead, which work on the buffer. Objects go through WriteObject and ReadObject: each
 * writes or reads a class tag first, then lets the object's own Serialize call back into the
 * archive. Both directions number classes and objects in one shared sequence, so they must
 * register entries in the same order; otherwise later references resolve to the wrong entry.
 */
#include "platform/core/archive.h"

#include "platform/core/file.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Element arrays are stored as raw bytes (SerializeElements).
static_assert(std::endian::native == std::endian::little, "the archive format is little-endian");

namespace {
constexpr WORD kNullTag = 0x0000;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u;
// Class names longer than this are refused, as the original reader did.
constexpr WORD kMaxClassName = 63;
// Large strings and element arrays are read in pieces of this size, so that
// a forged length never makes us allocate more than the stream holds.
constexpr size_t kReadChunk = 64 * 1024;
} // namespace

CArchive::CArchive(CFile* file, UINT mode, int bufSize, void*)
    : m_pFile(file), m_nMode(mode), m_bufSize(size_t(std::max(bufSize, 128))) {
    // The 128-byte minimum guarantees that the primitives fit in the buffer, whatever size the
    // caller asks for.
    m_buf.resize(m_bufSize);
    // With this entry the array's size equals m_nMapCount, which starts at 1. Every later
    // NextIndex while loading is paired with one push_back, so an index read from the stream is
    // directly a position in the array.
    m_loadArray.emplace_back(); // index 0: null
    if (file)
        m_strFileName = file->GetFilePath();
}

CArchive::~CArchive() {
    if (!m_pFile)
        return;
    if (IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
        // A destructor must not throw, so a failed write ends here and the archive just lets go of
        // the file.
        try {
            Close();
        } catch (...) {
            Abort();
        }
    } else {
        Abort();
    }
}

void CArchive::Throw(int cause) const {
    AfxThrowArchiveException(cause, m_strFileName);
}

void CArchive::CheckLoading() const {
    if (!IsLoading())
        Throw(CArchiveException::writeOnly);
    if (!m_pFile)
        Throw(CArchiveException::genericException);
}

void CArchive::CheckStoring() const {
    if (!IsStoring())
        Throw(CArchiveException::readOnly);
    if (!m_pFile)
        Throw(CArchiveException::genericException);
}

// For a loading archive, empty means that no unread byte is left in memory; the file may still
// hold more.
BOOL CArchive::IsBufferEmpty() const {
    return IsLoading() ? (m_cur >= m_lim ? TRUE : FALSE) : (m_lim == 0 ? TRUE : FALSE);
}

void CArchive::Close() {
    if (!m_pFile)
        return;
    if (IsStoring())
        FlushBuffer();
    m_pFile = nullptr;
}

void CArchive::Abort() {
    m_pFile = nullptr;
    m_cur = m_lim = 0;
}

void CArchive::Flush() {
    if (IsStoring() && m_pFile) {
        FlushBuffer();
        m_pFile->Flush();
    }
}

void CArchive::FlushBuffer() {
    if (m_lim > 0) {
        size_t n = m_lim;
        // Cleared before the write: if Write throws, the same bytes are not sent a second time by
        // a later Close or by the destructor.
        m_lim = 0;
        m_pFile->Write(m_buf.data(), UINT(n));
    }
}

void CArchive::FillBuffer() {
    // Keep unread bytes, then top the buffer up from the file.
    if (m_cur > 0) {
        // Read calls this only once everything is consumed, so the move then copies nothing and
        // the two offsets simply return to the start.
        std::memmove(m_buf.data(), m_buf.data() + m_cur, m_lim - m_cur);
        m_lim -= m_cur;
        m_cur = 0;
    }
    if (m_eof || m_lim == m_buf.size())
        return;
    UINT n = m_pFile->Read(m_buf.data() + m_lim, UINT(m_buf.size() - m_lim));
    if (n == 0)
        m_eof = true;
    m_lim += n;
}

UINT CArchive::Read(void* buffer, UINT count) {
    CheckLoading();
    auto* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_cur == m_lim) {
            if (m_eof)
                break;
            // Large reads bypass the buffer.
            if (count - done >= m_buf.size()) {
                // Reached only with a drained buffer, so stream order is kept. With a 4096-byte
                // buffer holding 10 unread bytes, a read of 5000 copies those 10 first, then takes
                // the remaining 4990 straight from the file.
                UINT n = m_pFile->Read(out + done, count - done);
                if (n == 0)
                    m_eof = true;
                done += n;
                continue;
            }
            FillBuffer();
            continue;
        }
        size_t n = std::min(size_t(count - done), m_lim - m_cur);
        std::memcpy(out + done, m_buf.data() + m_cur, n);
        m_cur += n;
        done += UINT(n);
    }
    return done;
}

void CArchive::EnsureRead(void* buffer, UINT count) {
    if (Read(buffer, count) != count)
        Throw(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, UINT count) {
    CheckStoring();
    auto* in = static_cast<const BYTE*>(buffer);
    if (count >= m_buf.size()) {
        // Earlier small writes are still in the buffer and must reach the file before this block.
        FlushBuffer();
        m_pFile->Write(in, count);
        return;
    }
    // The count is below the buffer size here, so after a flush it always fits.
    if (m_lim + count > m_buf.size())
        FlushBuffer();
    std::memcpy(m_buf.data() + m_lim, in, count);
    m_lim += count;
}

// ------------------------------------------------------------- primitives

CArchive& CArchive::operator<<(BYTE v) {
    Write(&v, 1);
    return *this;
}
CArchive& CArchive::operator<<(WORD v) {
    BYTE b[2] = {BYTE(v), BYTE(v >> 8)};
    Write(b, 2);
    return *this;
}
CArchive& CArchive::operator<<(DWORD v) {
    BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    Write(b, 4);
    return *this;
}
CArchive& CArchive::operator<<(float v) {
    DWORD d;
    // Copies the bit pattern, not the numeric value, so the float passes through the integer form
    // unchanged.
    std::memcpy(&d, &v, 4);
    return *this << d;
}
CArchive& CArchive::operator<<(double v) {
    ULONGLONG q;
    std::memcpy(&q, &v, 8);
    *this << DWORD(q);
    return *this << DWORD(q >> 32);
}

CArchive& CArchive::operator>>(BYTE& v) {
    EnsureRead(&v, 1);
    return *this;
}
CArchive& CArchive::operator>>(WORD& v) {
    BYTE b[2];
    // Read into a local first: if the stream ends early, the exception leaves v untouched.
    EnsureRead(b, 2);
    v = WORD(b[0] | (b[1] << 8));
    return *this;
}
CArchive& CArchive::operator>>(DWORD& v) {
    BYTE b[4];
    EnsureRead(b, 4);
    v = DWORD(b[0]) | (DWORD(b[1]) << 8) | (DWORD(b[2]) << 16) | (DWORD(b[3]) << 24);
    return *this;
}
CArchive& CArchive::operator>>(float& v) {
    DWORD d;
    *this >> d;
    std::memcpy(&v, &d, 4);
    return *this;
}
CArchive& CArchive::operator>>(double& v) {
    DWORD lo, hi;
    *this >> lo >> hi;
    ULONGLONG q = ULONGLONG(lo) | (ULONGLONG(hi) << 32);
    std::memcpy(&v, &q, 8);
    return *this;
}

// Undoes WriteCount: 65534 is stored as FE FF, while 65535 already needs the long form, FF FF
// followed by FF FF 00 00, because the WORD 0xFFFF is the escape.
DWORD CArchive::ReadCount() {
    WORD w;
    *this >> w;
    if (w != 0xFFFF)
        return w;
    DWORD d;
    *this >> d;
    return d;
}

void CArchive::WriteCount(DWORD count) {
    if (count < 0xFFFF) {
        *this << WORD(count);
    } else {
        *this << WORD(0xFFFF);
        *this << count;
    }
}

// Examples of the prefix: length 254 gives FE, 255 gives FF FF 00, 300 gives FF 2C 01, and 65534
// gives FF FF FF followed by FE FF 00 00.
CArchive& operator<<(CArchive& ar, const CString& s) {
    DWORD len = DWORD(s.GetLength());
    if (len < 0xFF) {
        ar << BYTE(len);
    } else if (len < 0xFFFE) {
        ar << BYTE(0xFF) << WORD(len);
    } else {
        ar << BYTE(0xFF) << WORD(0xFFFF) << len;
    }
    ar.Write(s.c_str(), len);
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& s) {
    BYTE b;
    ar >> b;
    DWORD len = b;
    if (b == 0xFF) {
        WORD w;
        ar >> w;
        len = w;
        if (w == 0xFFFF)
            ar >> len;
    }
    // Read in pieces: the length may be forged, the bytes decide.
    std::string text;
    text.reserve(std::min<size_t>(len, kReadChunk));
    while (text.size() < len) {
        size_t n = std::min<size_t>(len - text.size(), kReadChunk);
        size_t old = text.size();
        text.resize(old + n);
        ar.EnsureRead(text.data() + old, UINT(n));
    }
    // The target is replaced only after all bytes have arrived, so a truncated string leaves its
    // old value.
    s = CString(std::move(text));
    return ar;
}

void CArchive::WriteString(LPCTSTR text) {
    if (text)
        Write(text, UINT(std::strlen(text)));
}

BOOL CArchive::ReadString(CString& line) {
    line.Empty();
    std::string& s = line.str();
    BYTE c;
    // Tells an empty line, which returns TRUE with empty text, from the end of the stream, which
    // returns FALSE.
    bool any = false;
    while (Read(&c, 1) == 1) {
        any = true;
        if (c == '\n')
            break;
        s += char(c);
    }
    if (!s.empty() && s.back() == '\r')
        s.pop_back();
    return any ? TRUE : FALSE;
}

// Unlike the CString overload this keeps the newline. The terminator counts towards maxChars, so
// at most maxChars - 1 characters are read; a longer line continues with the next call.
LPTSTR CArchive::ReadString(LPTSTR buffer, UINT maxChars) {
    if (!buffer || maxChars == 0)
        return nullptr;
    UINT n = 0;
    BYTE c;
    while (n + 1 < maxChars && Read(&c, 1) == 1) {
        buffer[n++] = char(c);
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
    return n == 0 ? nullptr : buffer;
}

// ------------------------------------------------------------ object tags

DWORD CArchive::NextIndex() {
    if (m_nMapCount >= kMaxMapCount)
        Throw(CArchiveException::badIndex);
    return m_nMapCount++;
}

// Index 0x7FFF must take the long form: as an object it would equal the escape tag, and as a class
// 0x8000|0x7FFF would equal the new-class tag 0xFFFF.
void CArchive::WriteTag(DWORD index, bool isClass) {
    if (index < kBigObjectTag) {
        *this << WORD(isClass ? (kClassTag | index) : index);
    } else {
        *this << kBigObjectTag;
        *this << DWORD(isClass ? (kBigClassTag | index) : index);
    }
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
    CheckStoring();
    if (!cls || !cls->IsSerializable())
        Throw(CArchiveException::badClass);
    auto it = m_storeMap.find(cls);
    if (it != m_storeMap.end()) {
        WriteTag(it->second, true);
        return;
    }
    *this << kNewClassTag;
    cls->Store(*this);
    m_storeMap.emplace(cls, NextIndex());
}

// For two objects of one class, the first writes 0xFFFF and the class record, making the class 1
// and the object 2. The second writes 0x8001 and becomes 3. Writing the first again gives just
// 0x0002.
void CArchive::WriteObject(const CObject* object) {
    CheckStoring();
    if (!object) {
        *this << kNullTag;
        return;
    }
    auto it = m_storeMap.find(object);
    if (it != m_storeMap.end()) {
        WriteTag(it->second, false);
        return;
    }
    WriteClass(object->GetRuntimeClass());
    // Registered before Serialize, so an object that refers back to itself, directly or through
    // others, is stored as a reference instead of recursing forever.
    m_storeMap.emplace(object, NextIndex());
    // Serialize is not const; storing does not change the object.
    const_cast<CObject*>(object)->Serialize(*this);
}

// No bytes pass through the stream; the object only takes the next index.
void CArchive::MapObject(const CObject* object) {
    if (IsStoring()) {
        if (object && m_storeMap.find(object) == m_storeMap.end())
            m_storeMap.emplace(object, NextIndex());
    } else {
        NextIndex();
        LoadEntry e;
        e.object = const_cast<CObject*>(object);
        m_loadArray.push_back(e);
    }
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, UINT* schema, DWORD* objectTag) {
    CheckLoading();
    WORD tag;
    *this >> tag;
    DWORD obTag;
    if (tag == kBigObjectTag)
        *this >> obTag;
    else if (tag == kNewClassTag)
        obTag = kBigClassTag;
    else
        obTag = (tag & kClassTag) ? (kBigClassTag | (tag & ~kClassTag)) : tag;

    if (!(obTag & kBigClassTag)) {
        if (objectTag)
            *objectTag = obTag;
        else
            Throw(CArchiveException::badClass); // a class was required
        return nullptr;
    }

    CRuntimeClass* cls;
    UINT stored;
    if (tag == kNewClassTag) {
        cls = CRuntimeClass::Load(*this, &stored);
        if (!cls)
            Throw(CArchiveException::badClass);
        if (stored != cls->GetSchema()) {
            if (!cls->IsVersionable())
                Throw(CArchiveException::badSchema);
            // Later short tags carry no schema, so the stored one is kept. If the class is now at
            // 2 and the stream says 1, every further object of it also reports 1.
            m_schemaMap[cls] = stored;
        }
        NextIndex();
        LoadEntry e;
        e.cls = cls;
        m_loadArray.push_back(e);
    } else {
        DWORD index = obTag & ~kBigClassTag;
        // Index 0 is the null entry, and an entry without a class belongs to an object; neither
        // can be named by a class tag.
        if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].cls)
            Throw(CArchiveException::badIndex);
        cls = m_loadArray[index].cls;
        auto it = m_schemaMap.find(cls);
        stored = it != m_schemaMap.end() ? it->second : cls->GetSchema();
    }
    if (expected && !cls->IsDerivedFrom(expected))
        Throw(CArchiveException::badClass);
    if (schema)
        *schema = stored;
    return cls;
}

void CArchive::SerializeClass(const CRuntimeClass* cls) {
    if (IsStoring())
        WriteClass(cls);
    else
        ReadClass(cls);
}

UINT CArchive::GetObjectSchema() {
    UINT s = m_nObjectSchema;
    m_nObjectSchema = UINT(-1);
    return s;
}

CObject* CArchive::ReadObject(const CRuntimeClass* expected) {
    CheckLoading();
    UINT schema = 0;
    DWORD obTag = 0;
    CRuntimeClass* cls = ReadClass(expected, &schema, &obTag);
    if (!cls) {
        // A reference to an object read before (or null).
        if (obTag == 0)
            return nullptr;
        // The reverse check: an object reference must not land on a class entry.
        if (obTag >= m_loadArray.size() || m_loadArray[obTag].cls)
            Throw(CArchiveException::badIndex);
        CObject* object = m_loadArray[obTag].object;
        if (object && expected && !object->IsKindOf(expected))
            Throw(CArchiveException::badClass);
        return object;
    }
    if (m_depth >= kMaxObjectDepth)
        Throw(CArchiveException::genericException);
    CObject* object = cls->CreateObject();
    if (!object)
        Throw(CArchiveException::badClass);
    NextIndex();
    LoadEntry e;
    e.object = object;
    // A position rather than a reference, because nested reads append to the array and may move
    // its storage.
    const size_t slot = m_loadArray.size();
    m_loadArray.push_back(e);

    // Nested objects overwrite the pending schema. Restoring it lets an outer Serialize still ask
    // for its own after reading a member object.
    UINT saved = m_nObjectSchema;
    m_nObjectSchema = schema;
    ++m_depth;
    try {
        object->Serialize(*this);
    } catch (...) {
        --m_depth;
        m_nObjectSchema = saved;
        // Nobody else holds the half-read object: free it, and forget it so that a
        // later back-reference in this (abandoned) read cannot reach it. Objects it
        // read before failing are its own and go with it; containers refuse to own
        // objects that existed before their own read began.
        m_loadArray[slot].object = nullptr;
        delete object;
        throw;
    }
    --m_depth;
    m_nObjectSchema = saved;
    return object;
}

bool CArchive::MadeSince(size_t mark, const CObject* object) const {
    for (size_t i = mark; i < m_loadArray.size(); ++i)
        if (object && m_loadArray[i].object == object)
            return true;
    return false;
}

// The entries stay in place with a null object, so the indexes of everything read afterwards do
// not shift.
void CArchive::ForgetObjectsSince(size_t mark) {
    for (size_t i = mark; i < m_loadArray.size(); ++i)
        m_loadArray[i].object = nullptr;
}

// ---------------------------------------------------------- class records

void CRuntimeClass::Store(CArchive& ar) const {
    WORD len = WORD(std::strlen(m_lpszClassName));
    ar << WORD(m_wSchema) << len;
    ar.Write(m_lpszClassName, len);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pSchema) {
    WORD schema, len;
    ar >> schema >> len;
    if (len > kMaxClassName)
        AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    char name[kMaxClassName + 1];
    ar.EnsureRead(name, len);
    name[len] = 0;
    // A zero inside the name would cut it short for FromName: four stored bytes "AB", zero, "C"
    // would look up "AB".
    if (std::memchr(name, 0, len))
        return nullptr;
    if (pSchema)
        *pSchema = schema;
    CRuntimeClass* cls = FromName(name);
    // Only serializable classes may be created from a stream.
    return cls && cls->IsSerializable() ? cls : nullptr;
}

// ------------------------------------------------------- element helpers

void SerializeElements(CArchive& ar, CString* elements, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (ar.IsStoring())
            ar << elements[i];
        else
            ar >> elements[i];
    }
}

// Each pointer goes through the object references, so an object held twice is stored once and both
// elements point to it again after loading. Loading overwrites the old pointers without freeing
// what they pointed to, and accepts any CObject class.
void SerializeElements(CArchive& ar, CObject** elements, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (ar.IsStoring())
            ar << elements[i];
        else
            ar >> elements[i];
    }
}
