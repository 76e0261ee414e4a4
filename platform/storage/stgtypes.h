// Types, flags and result codes of structured storage: the vocabulary that
// compound-file callers are written against (HRESULT codes, STGM_ modes,
// STATSTG, GUIDs and FILETIMEs) and a small reference-counting base.
#pragma once

#include "platform/core/wintypes.h"

#include <cstring>
#include <string>
#include <utility>

using HRESULT = LONG;
using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// Result codes. The numeric values are the documented ones, since callers
// compare and report them.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
constexpr HRESULT E_POINTER = HRESULT(0x80004003);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001);
constexpr HRESULT STG_E_FILENOTFOUND = HRESULT(0x80030002);
constexpr HRESULT STG_E_PATHNOTFOUND = HRESULT(0x80030003);
constexpr HRESULT STG_E_ACCESSDENIED = HRESULT(0x80030005);
constexpr HRESULT STG_E_INVALIDHANDLE = HRESULT(0x80030006);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = HRESULT(0x80030008);
constexpr HRESULT STG_E_INVALIDPOINTER = HRESULT(0x80030009);
constexpr HRESULT STG_E_WRITEFAULT = HRESULT(0x8003001D);
constexpr HRESULT STG_E_READFAULT = HRESULT(0x8003001E);
constexpr HRESULT STG_E_FILEALREADYEXISTS = HRESULT(0x80030050);
constexpr HRESULT STG_E_INVALIDPARAMETER = HRESULT(0x80030057);
constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070);
constexpr HRESULT STG_E_INVALIDHEADER = HRESULT(0x800300FB);
constexpr HRESULT STG_E_INVALIDNAME = HRESULT(0x800300FC);
constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = HRESULT(0x800300FE);
constexpr HRESULT STG_E_INVALIDFLAG = HRESULT(0x800300FF);
constexpr HRESULT STG_E_CANTSAVE = HRESULT(0x80030103);
constexpr HRESULT STG_E_REVERTED = HRESULT(0x80030102);
constexpr HRESULT STG_E_DOCFILECORRUPT = HRESULT(0x80030109);
constexpr HRESULT STG_S_CONVERTED = HRESULT(0x00030200);

// Access and creation modes.
constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
constexpr DWORD STGM_PRIORITY = 0x00040000;
constexpr DWORD STGM_CREATE = 0x00001000;
constexpr DWORD STGM_CONVERT = 0x00020000;
constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
constexpr DWORD STGM_DIRECT = 0x00000000;
constexpr DWORD STGM_TRANSACTED = 0x00010000;
constexpr DWORD STGM_NOSCRATCH = 0x00100000;
constexpr DWORD STGM_NOSNAPSHOT = 0x00200000;
constexpr DWORD STGM_SIMPLE = 0x08000000;
constexpr DWORD STGM_DIRECT_SWMR = 0x00400000;
constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;

constexpr DWORD STGC_DEFAULT = 0;
constexpr DWORD STGC_OVERWRITE = 1;
constexpr DWORD STGC_ONLYIFCURRENT = 2;
constexpr DWORD STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;

constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STGTY_LOCKBYTES = 3;
constexpr DWORD STGTY_PROPERTY = 4;

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;

constexpr DWORD STGMOVE_MOVE = 0;
constexpr DWORD STGMOVE_COPY = 1;

struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
    friend bool operator==(const FILETIME&, const FILETIME&) = default;
};

inline ULONGLONG FileTimeToU64(const FILETIME& ft) {
    return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME U64ToFileTime(ULONGLONG v) {
    return FILETIME{DWORD(v), DWORD(v >> 32)};
}

// A GUID in its in-memory layout; stored little-endian field by field.
struct GUID {
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    BYTE Data4[8] = {};
    friend bool operator==(const GUID& a, const GUID& b) {
        return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
               std::memcmp(a.Data4, b.Data4, 8) == 0;
    }
};
using CLSID = GUID;
using FMTID = GUID;
using IID = GUID;
using REFCLSID = const CLSID&;
using REFFMTID = const FMTID&;
inline constexpr GUID GUID_NULL{};
inline constexpr GUID CLSID_NULL{};

// The 16 stored bytes of a GUID (Data1..3 little-endian, Data4 as is).
void GuidToBytes(const GUID& g, BYTE out[16]);
GUID GuidFromBytes(const BYTE in[16]);

// Now as a FILETIME (100-ns units since 1601-01-01 UTC). Tests may install a
// fixed clock so that stored times are reproducible; nullptr restores the real one.
void CoFileTimeNow(FILETIME* now);
using FileTimeClock = FILETIME (*)();
void SetFileTimeClock(FileTimeClock clock);

// Description of a storage element, as Stat and the element enumerator return it.
struct STATSTG {
    std::u16string pwcsName; // empty with STATFLAG_NONAME
    DWORD type = 0;          // STGTY_
    ULONGLONG cbSize = 0;    // streams: byte size
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode = 0;
    DWORD grfLocksSupported = 0;
    CLSID clsid;
    DWORD grfStateBits = 0;
    DWORD reserved = 0;
};

// Reference-counted base of the storage objects. Objects start with a count
// of 1 owned by whoever created them; Release destroys at 0.
class IUnknown {
public:
    virtual ULONG AddRef() { return ++m_refs; }
    virtual ULONG Release() {
        ULONG r = --m_refs;
        if (r == 0)
            delete this;
        return r;
    }

protected:
    IUnknown() = default;
    virtual ~IUnknown() = default;
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

private:
    ULONG m_refs = 1;
};

// Owning smart pointer over an IUnknown-derived object: releases on destruction.
// Use p.Out() where a function returns an object through T**.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already owns.
    explicit ComPtr(T* owned) : m_p(owned) {}
    ComPtr(const ComPtr& o) : m_p(o.m_p) {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    void Reset() {
        if (m_p)
            std::exchange(m_p, nullptr)->Release();
    }
    T** Out() {
        Reset();
        return &m_p;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
