// CArchive: the class library's binary archive, byte for byte, since label
// files, clipboard payloads and merge records are stored in it.
//
// Format (all integers little-endian):
//  - BYTE/WORD/LONG/DWORD/float/double as 1/2/4/4/4/8 bytes; int is a LONG.
//  - Counts: WORD below 0xFFFF, else WORD 0xFFFF then DWORD.
//  - CString: length byte (below 255), or 0xFF + WORD (below 0xFFFE), or
//    0xFF, 0xFFFF + DWORD; then the code-page bytes without a terminator.
//  - Object references: WORD tag 0x0000 null; 0xFFFF new class followed by
//    WORD schema, WORD name length, name, then the object's record;
//    0x8000|n an object of the known class n, then its record; n an object
//    written before; 0x7FFF followed by a DWORD (0x80000000|class or object
//    index) once indexes pass 0x7FFE. Indexes start at 1 and are shared by
//    classes and objects in order of first appearance, per archive.
//
// Reading is defensive: no length or count is trusted beyond the bytes that
// are actually there; a stream that ends early raises CArchiveException
// (endOfFile), an unknown or unexpected class badClass, a schema mismatch of
// a non-versionable class badSchema and a bad reference badIndex. Objects
// created before a failure belong to whatever the caller already linked them
// into; the archive frees nothing it handed out.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/exceptions.h"
#include "platform/core/object.h"

#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

class CFile;
class CDocument;

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // The archive neither owns nor closes the file.
    CArchive(CFile* file, UINT mode, int bufSize = 4096, void* buf = nullptr);
    // Flushes a storing archive unless bNoFlushOnDelete was given; errors at
    // this point are swallowed (call Close to see them).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsByteSwapping() const { return FALSE; }
    BOOL IsBufferEmpty() const;
    CFile* GetFile() const { return m_pFile; }

    // Writes out buffered bytes and detaches the file.
    void Close();
    // Detaches the file, dropping buffered bytes; never throws.
    void Abort();
    void Flush();

    // Raw bytes. Read returns the number read, short only at the end of the stream.
    UINT Read(void* buffer, UINT count);
    // Reads exactly count bytes or raises CArchiveException(endOfFile).
    void EnsureRead(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);

    // Text lines (not the archived string form): WriteString writes the text
    // as it is; ReadString reads up to "\n" and drops it and a "\r" before it.
    void WriteString(LPCTSTR text);
    BOOL ReadString(CString& line);
    LPTSTR ReadString(LPTSTR buffer, UINT maxChars);

    // Object references.
    void WriteObject(const CObject* object);
    // Reads a reference. With expected != nullptr the object must be of that
    // class or derived from it (also for back references), else badClass.
    CObject* ReadObject(const CRuntimeClass* expected);
    // For readers that read an object only to drop it: GetLoadMark before the read,
    // MadeSince tells an object this read made (the reader's to free) from a reference
    // to one read before (owned elsewhere), and ForgetObjectsSince makes later
    // references to the objects read since the mark read as null once they are freed.
    size_t GetLoadMark() const { return m_loadArray.size(); }
    bool MadeSince(size_t mark, const CObject* object) const;
    void ForgetObjectsSince(size_t mark);
    void WriteClass(const CRuntimeClass* cls);
    // Reads a class tag. Returns nullptr when the tag is an object reference
    // instead (its index goes to *objectTag); *schema gets the stored schema.
    CRuntimeClass* ReadClass(const CRuntimeClass* expected = nullptr, UINT* schema = nullptr,
                             DWORD* objectTag = nullptr);
    // WriteClass when storing, ReadClass (checked against cls) when loading.
    void SerializeClass(const CRuntimeClass* cls);
    // Gives an object an index without writing or reading it, so that later
    // references to it resolve (both sides must map the same objects in order).
    void MapObject(const CObject* object);
    // The schema stored for the object being read; valid once inside its
    // Serialize (the next call returns (UINT)-1). Storing: (UINT)-1.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

    DWORD ReadCount();
    void WriteCount(DWORD count);

    // Accepted for source compatibility; the maps size themselves.
    void SetStoreParams(UINT = 2053, UINT = 128) {}
    void SetLoadParams(UINT = 1024) {}

    CArchive& operator<<(BYTE v);
    CArchive& operator<<(char v) { return *this << BYTE(v); }
    CArchive& operator<<(signed char v) { return *this << BYTE(v); }
    CArchive& operator<<(WORD v);
    CArchive& operator<<(short v) { return *this << WORD(v); }
    CArchive& operator<<(int v) { return *this << DWORD(v); } // LONG
    CArchive& operator<<(DWORD v);                            // also UINT
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    // Widths that differ between platforms (bool, long, size_t, 64-bit) must
    // be cast to one of the archive's types first.
    CArchive& operator<<(bool) = delete;
    CArchive& operator<<(long) = delete;
    CArchive& operator<<(unsigned long) = delete;
    CArchive& operator<<(const CObject* object) {
        WriteObject(object);
        return *this;
    }

    CArchive& operator>>(BYTE& v);
    CArchive& operator>>(char& v) { return ReadAs<BYTE>(v); }
    CArchive& operator>>(signed char& v) { return ReadAs<BYTE>(v); }
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(short& v) { return ReadAs<WORD>(v); }
    CArchive& operator>>(int& v) { return ReadAs<DWORD>(v); }
    CArchive& operator>>(DWORD& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(bool&) = delete;
    CArchive& operator>>(long&) = delete;
    CArchive& operator>>(unsigned long&) = delete;
    CArchive& operator>>(CObject*& object) {
        object = ReadObject(RUNTIME_CLASS(CObject));
        return *this;
    }
    CArchive& operator>>(const CObject*& object) {
        object = ReadObject(RUNTIME_CLASS(CObject));
        return *this;
    }

    // Archived strings (length prefix, then bytes).
    friend CArchive& operator<<(CArchive& ar, const CString& s);
    friend CArchive& operator>>(CArchive& ar, CString& s);
    friend CArchive& operator<<(CArchive& ar, const char* s) { return ar << CString(s); }

    // The document being read or written; objects take it as their owner.
    CDocument* m_pDocument = nullptr;
    // Named in the exceptions this archive raises.
    CString m_strFileName;

    // Nesting of objects read inside objects is limited, so that a malicious
    // stream cannot exhaust the stack; deeper nesting raises genericException.
    static constexpr int kMaxObjectDepth = 1000;
    // The most indexes one archive may assign (the format's limit).
    static constexpr DWORD kMaxMapCount = 0x3FFFFFFE;

private:
    template <typename S, typename T> CArchive& ReadAs(T& v) {
        S s;
        *this >> s;
        v = T(s);
        return *this;
    }
    [[noreturn]] void Throw(int cause) const;
    void CheckLoading() const;
    void CheckStoring() const;
    void FillBuffer();
    void FlushBuffer();
    void WriteTag(DWORD index, bool isClass);
    DWORD NextIndex();

    struct LoadEntry {
        CRuntimeClass* cls = nullptr; // set for class entries
        CObject* object = nullptr;    // set for object entries
    };

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_buf;
    size_t m_bufSize;
    size_t m_cur = 0; // loading: next byte in m_buf
    size_t m_lim = 0; // loading: bytes valid in m_buf; storing: bytes buffered
    bool m_eof = false;

    DWORD m_nMapCount = 1;
    std::unordered_map<const void*, DWORD> m_storeMap; // classes and objects
    std::vector<LoadEntry> m_loadArray;                // index 0 is null
    std::unordered_map<const CRuntimeClass*, UINT> m_schemaMap;
    UINT m_nObjectSchema = UINT(-1);
    int m_depth = 0;
};

// Element helpers for the template collections: raw little-endian values for
// plain types, the archived form for strings and object references.
template <typename T> void SerializeElements(CArchive& ar, T* elements, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>, "give this element type its own overload");
    // Pointers have no stored form (CPtrList, CPtrArray, pointer maps).
    if constexpr (std::is_pointer_v<T>)
        AfxThrowNotSupportedException();
    if (ar.IsStoring())
        ar.Write(elements, UINT(count * sizeof(T)));
    else
        ar.EnsureRead(elements, UINT(count * sizeof(T)));
}
void SerializeElements(CArchive& ar, CString* elements, size_t count);
void SerializeElements(CArchive& ar, CObject** elements, size_t count);
