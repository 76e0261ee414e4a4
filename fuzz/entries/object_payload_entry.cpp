#include "fuzz/entries/fuzz_entries.h"

#include "database/document/dbobjectdesc.h"

#include <cstdlib>

int ZvFuzzObjectPayload(const std::uint8_t* data, std::size_t size) {
    const QByteArray payload(reinterpret_cast<const char*>(data), int(size));
    CDBObjectDesc desc;
    if (!CDBObjectDesc::FromPayload(payload, desc))
        return 0;
    // What was taken is a table or query of a sane name in an absolute path,
    // and travels again as the same descriptor.
    const CString& name = desc.GetName();
    if (name.IsEmpty() || name.GetLength() > 64 || name.Find(']') >= 0 ||
        desc.GetDatabasePath().IsEmpty() || desc.GetDatabasePath()[0] != '/')
        std::abort();
    const int kind = desc.GetKind();
    if (kind != 2 && kind != 10 && kind != 12 && kind != 13)
        std::abort();
    CDBObjectDesc again;
    if (!CDBObjectDesc::FromPayload(desc.ToPayload(), again) || again.GetName() != name ||
        again.GetDatabasePath() != desc.GetDatabasePath() || again.GetState() != desc.GetState() ||
        again.GetKind() != kind || again.GetDocumentId() != desc.GetDocumentId())
        std::abort();
    return 0;
}
