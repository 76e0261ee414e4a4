// Helpers of the text engine's tests: byte records and archive round trips.
#pragma once

#include "text/zvstring.h"

#include "platform/core/archive.h"
#include "platform/core/file.h"

#include <cstring>
#include <vector>

using Bytes = std::vector<BYTE>;

// Low byte first, as the archive stores it: 0x82A0 becomes A0 82.
inline void PutWord(Bytes& b, WORD v) {
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
}
inline void PutDword(Bytes& b, DWORD v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(BYTE(v >> (8 * i)));
}

inline FONTREC MakeFontRec(const char* face, LONG point, BYTE charSet = ANSI_CHARSET,
                           LONG effect = 0) {
    // Zeroing the whole record gives the copied face name its terminator and makes two records
    // with equal arguments equal byte for byte.
    FONTREC f{};
    std::strncpy(f.lf.lfFaceName, face, LF_FACESIZE - 1);
    f.lf.lfWeight = FW_NORMAL;
    f.lf.lfCharSet = charSet;
    f.lf.lfPitchAndFamily = VARIABLE_PITCH;
    f.Point = point;
    f.Effect = effect;
    return f;
}

inline Bytes StoreString(CZvString& s) {
    CMemFile file;
    {
        // The archive buffers its output, so it is closed before the file's length is taken.
        CArchive ar(&file, CArchive::store);
        s.Serialize(ar);
        ar.Close();
    }
    Bytes bytes(file.GetLength());
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

// The bytes are taken by value because CMemFile needs a writable buffer that lives until the load
// is over.
inline void LoadString(CZvString& s, Bytes bytes) {
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    s.Serialize(ar);
}
