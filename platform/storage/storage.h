// Structured storage over compound files: storages (folders) holding streams
// (byte sequences) and further storages, with the calling shape of the
// system's storage interfaces (HRESULT results, out parameters, reference
// counts through AddRef/Release; hold objects in ComPtr).
//
// Model: a root storage keeps the whole element tree in memory. Opening a file
// reads and validates it completely; changes are made in memory and reach the
// disk when the root storage is committed, which writes a fresh file beside
// the old one, flushes it and renames it over the old one, so a failed save
// never destroys the previous file. A root opened in direct mode (no
// STGM_TRANSACTED) that still has changes commits them when its last
// reference is released; call Commit to learn whether saving worked.
// Storages and streams opened from a root share its tree: what one writes,
// the others see at once. Commit and Revert on sub-storages and streams do
// nothing (the root decides what is kept).
#pragma once

#include "platform/storage/stgtypes.h"

#include <string_view>

class IStream : public IUnknown {
public:
    // Reads up to cb bytes at the cursor; *pcbRead (optional) gets the count.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    // Writes cb bytes at the cursor, growing the stream as needed.
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
    // Moves the cursor (STREAM_SEEK_SET/CUR/END); a position before the start
    // fails with STG_E_INVALIDFUNCTION. Positions past the end are allowed;
    // a write there fills the gap with zeros.
    virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) = 0;
    virtual HRESULT SetSize(ULONGLONG newSize) = 0;
    // Copies cb bytes from this cursor to the other stream's cursor.
    virtual HRESULT CopyTo(IStream* dest, ULONGLONG cb, ULONGLONG* pcbRead,
                           ULONGLONG* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT Stat(STATSTG* statstg, DWORD grfStatFlag) = 0;
    // A second cursor on the same stream, starting at this cursor's position.
    virtual HRESULT Clone(IStream** ppstm) = 0;
};

class IEnumSTATSTG : public IUnknown {
public:
    // Fills up to celt entries; S_FALSE when fewer than celt were left.
    virtual HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATSTG** ppenum) = 0;
};

class IStorage : public IUnknown {
public:
    // Creates a stream; an existing element of that name is replaced with
    // STGM_CREATE and is an error (STG_E_FILEALREADYEXISTS) otherwise.
    virtual HRESULT CreateStream(std::u16string_view name, DWORD grfMode, IStream** ppstm) = 0;
    virtual HRESULT OpenStream(std::u16string_view name, DWORD grfMode, IStream** ppstm) = 0;
    virtual HRESULT CreateStorage(std::u16string_view name, DWORD grfMode, IStorage** ppstg) = 0;
    virtual HRESULT OpenStorage(std::u16string_view name, DWORD grfMode, IStorage** ppstg) = 0;
    // Copies every element of this storage into dest (which may belong to
    // another file), byte for byte; elements of dest with the same names are
    // replaced (storages are merged), others are kept.
    virtual HRESULT CopyTo(IStorage* dest) = 0;
    // Copies or moves one element into dest under newName.
    virtual HRESULT MoveElementTo(std::u16string_view name, IStorage* dest,
                                  std::u16string_view newName, DWORD grfFlags) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    // Root only: throws away the changes since the last commit or open.
    virtual HRESULT Revert() = 0;
    // Enumerates the elements in the container's name order.
    virtual HRESULT EnumElements(IEnumSTATSTG** ppenum) = 0;
    virtual HRESULT DestroyElement(std::u16string_view name) = 0;
    virtual HRESULT RenameElement(std::u16string_view oldName, std::u16string_view newName) = 0;
    virtual HRESULT SetElementTimes(std::u16string_view name, const FILETIME* pctime,
                                    const FILETIME* patime, const FILETIME* pmtime) = 0;
    virtual HRESULT SetClass(REFCLSID clsid) = 0;
    virtual HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
    virtual HRESULT Stat(STATSTG* statstg, DWORD grfStatFlag) = 0;
};

using LPSTREAM = IStream*;
using LPSTORAGE = IStorage*;
using LPENUMSTATSTG = IEnumSTATSTG*;

// File names are code-page (CP932) strings, as everywhere in the system.
//
// Creates a compound file at path, or a temporary one
// held in memory only when path is null (it disappears when released).
// Without STGM_CREATE an existing file is an error (STG_E_FILEALREADYEXISTS);
// with it, the existing file is replaced at the first commit.
HRESULT StgCreateDocfile(const char* path, DWORD grfMode, IStorage** ppstgOpen);

// Opens an existing compound file. A file that is not a compound file gives
// STG_E_FILEALREADYEXISTS; one that is damaged, STG_E_DOCFILECORRUPT; a
// missing one, STG_E_FILENOTFOUND.
HRESULT StgOpenStorage(const char* path, DWORD grfMode, IStorage** ppstgOpen);

// S_OK for a file that carries the compound-file signature, S_FALSE for
// another file, STG_E_FILENOTFOUND when it cannot be opened.
HRESULT StgIsStorageFile(const char* path);

// The text of the last open failure in this thread (for messages and logs).
const char* StgLastErrorText();
