/*
 * Turns a merge source into bytes and back within one running process. The writer stores a fixed
 * header, then the source's own serialized form; the reader takes the values in the same order and
 * checks them against the live document that the id names. The two functions must change together,
 * since nothing in the bytes describes their layout.
 */
#include "database/document/dbmergepayload.h"

#include "database/document/dbdocument.h"
#include "document/objects/dbmerge.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"

#include <cstring>
#include <random>

namespace {
constexpr DWORD kMagic = 0x474D565A; // "ZVMG"
constexpr WORD kVersion = 1;
// Magic 4, version 2, process id 8 and document id 4 make 18 bytes; anything shorter is refused
// before parsing.
constexpr size_t kHeader = 4 + 2 + 8 + 4;
} // namespace

unsigned long long DBInstanceId() {
    static const unsigned long long id = [] {
        std::random_device rd;
        unsigned long long v = 0;
        // Zero is drawn again, so a payload with a zeroed id never matches.
        while (v == 0)
            v = (static_cast<unsigned long long>(rd()) << 32) ^ rd();
        return v;
    }();
    return id;
}

std::vector<BYTE> DBWriteMergePayload(const CDBDocument& document, CDBMergeList& source) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << kMagic << kVersion;
        unsigned long long instance = DBInstanceId();
        ar << DWORD(instance & 0xFFFFFFFF) << DWORD(instance >> 32);
        ar << document.GetDocumentId();
        source.Serialize(ar);
        // Closed before the length is taken, so that everything archived has reached the file.
        ar.Close();
    }
    size_t size = size_t(file.GetLength());
    const BYTE* data = file.GetData();
    return std::vector<BYTE>(data, data + size);
}

BOOL DBReadMergePayload(const BYTE* data, size_t size, CDBMergeList& out, DWORD* documentId) {
    // The upper limit keeps the cast to UINT below from cutting the size.
    if (!data || size < kHeader || size > 0x7FFFFFFF)
        return FALSE;
    std::vector<BYTE> copy(data, data + size);
    CMemFile file(copy.data(), UINT(copy.size()));
    CDBMergeList list;
    DWORD id = 0;
    try {
        CArchive ar(&file, CArchive::load);
        DWORD magic = 0, low = 0, high = 0;
        WORD version = 0;
        ar >> magic >> version >> low >> high >> id;
        if (magic != kMagic || version != kVersion ||
            ((static_cast<unsigned long long>(high) << 32) | low) != DBInstanceId())
            return FALSE;
        list.Serialize(ar);
        ar.Close();
    } catch (CArchiveException&) {
        return FALSE;
    } catch (CFileException&) {
        return FALSE;
    }
    CDBDocument* doc = CDBDocument::FromId(id);
    if (!doc || !CDBDocument::IsSameFile(doc->GetDatabasePath(), list.GetDatabasePath()))
        return FALSE;
    int kind = 0;
    if (list.GetTableName().IsEmpty() || !doc->FindTableOrQuery(list.GetTableName(), &kind))
        return FALSE;
    // Assigned only after the last check, which leaves out untouched on every refusal.
    out = list;
    if (documentId)
        *documentId = id;
    return TRUE;
}
