// Reading one record of the older flat label format in order: exactly as many bytes as
// asked, never more than the file still holds, and a count of all that was taken (the
// import accepts a record only when that count matches the record's stated length).
#pragma once

#include "platform/core/exceptions.h"
#include "platform/core/file.h"

#include <algorithm>

class OldRecordReader {
public:
    explicit OldRecordReader(CFile* file) : m_file(file) {}

    bool Read(void* to, UINT n) {
        try {
            if (m_file->Read(to, n) != n)
                return false;
        } catch (CException&) {
            return false;
        }
        m_total += n;
        return true;
    }
    bool ReadDword(DWORD& out) {
        BYTE b[4];
        if (!Read(b, 4))
            return false;
        out = DWORD(b[0] | b[1] << 8 | b[2] << 16 | DWORD(b[3]) << 24);
        return true;
    }
    // Passes over n bytes; false, nothing read, when the file holds fewer.
    bool Skip(DWORD n) {
        if (n > Remaining())
            return false;
        BYTE chunk[256];
        while (n > 0) {
            const UINT step = UINT(std::min<DWORD>(n, sizeof chunk));
            if (!Read(chunk, step))
                return false;
            n -= step;
        }
        return true;
    }
    DWORD Remaining() const {
        const DWORD len = m_file->GetLength(), pos = m_file->GetPosition();
        return len > pos ? len - pos : 0;
    }
    UINT Total() const { return m_total; }

private:
    CFile* m_file;
    UINT m_total = 0;
};
