#include "fuzz/entries/fuzz_entries.h"

#include "database/document/dbclipblock.h"
#include "database/document/dbdocument.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A live database document with two stored clipboard records.
CDBDocument* Document() {
    static CDBDocument* doc = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zvrecfuzz-XXXXXX").string();
        std::string dir = mkdtemp(tmpl.data());
        auto* d = new CDBDocument;
        d->m_bAutoDelete = FALSE;
        d->SetPathName((dir + "/x.zvdb").c_str(), FALSE);
        d->OnNewDocument();
        CDaoFieldInfo f;
        f.m_strName = "Name";
        f.m_nType = dbText;
        f.m_lSize = 20;
        d->CreateTable("Items", {f});
        d->OpenTable("Items");
        d->AppendRecord({"a"});
        d->AppendRecord({"b"});
        d->GetRecordIndex().Mark(0, TRUE);
        d->GetRecordIndex().Mark(1, TRUE);
        CDBClipBlock block;
        block.StoreRecords(*d, DBCLIP_STORE_COPY);
        return d;
    }();
    return doc;
}

} // namespace

int ZvFuzzRecordPayload(const std::uint8_t* data, std::size_t size) {
    CDBDocument* doc = Document();
    CDBClipBlock block;
    if (!block.Read(data, size))
        return 0;
    // What a read block may hold.
    if (!block.m_strConnect.IsEmpty() || block.m_ids.size() > 255 || block.m_widths.size() > 255 ||
        (block.GetKind() == DBCLIP_RECORDS && !block.m_ids.empty()))
        std::abort();
    // Whatever else it says, only this program's live document with its
    // current records is ever named as the source.
    CDBDocument* source = block.GetSourceDocument();
    if (source && source != doc)
        std::abort();
    if (source && block.GetKind() == DBCLIP_RECORDS &&
        block.m_nGeneration != doc->GetClipRecords().generation)
        std::abort();
    // The same block stamped with the live document's identity.
    CDBClipBlock stamped;
    if (!stamped.StoreRecords(*doc, DBCLIP_STORE_COPY))
        std::abort();
    block.m_nInstanceLow = stamped.m_nInstanceLow;
    block.m_nInstanceHigh = stamped.m_nInstanceHigh;
    block.m_nDocumentId = stamped.m_nDocumentId;
    block.m_nGeneration = stamped.m_nGeneration;
    block.m_nRecordCount = stamped.m_nRecordCount;
    source = block.GetSourceDocument();
    if (source !=
        (CDBDocument::IsSameFile(block.m_strDatabase, doc->GetDatabasePath()) ? doc : nullptr))
        std::abort();
    return 0;
}
