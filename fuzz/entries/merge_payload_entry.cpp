/*
 * Puts the input behind a genuine payload header and gives the result to the merge payload reader.
 * A refusal is fine; an accepted payload must name a table or query found in the live document.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "database/document/dbdocument.h"
#include "database/document/dbmergepayload.h"
#include "document/objects/dbmerge.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

CDBDocument* Document() {
    // One document serves all inputs of the process, so its "Items" table is created once and is
    // the same for each input.
    static CDBDocument* doc = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zvmergefuzz-XXXXXX").string();
        std::string dir = mkdtemp(tmpl.data());
        auto* d = new CDBDocument;
        // Keeps the framework from deleting the document when it closes, as the static pointer
        // goes on using it.
        d->m_bAutoDelete = FALSE;
        d->SetPathName((dir + "/x.zvdb").c_str(), FALSE);
        d->OnNewDocument();
        CDaoFieldInfo f;
        f.m_strName = "Name";
        f.m_nType = dbText;
        f.m_lSize = 20;
        d->CreateTable("Items", {f});
        return d;
    }();
    return doc;
}

} // namespace

int ZvFuzzMergePayload(const std::uint8_t* data, std::size_t size) {
    CDBDocument* doc = Document();
    CDBMergeList empty;
    std::vector<BYTE> payload = DBWriteMergePayload(*doc, empty);
    // Keep the header (magic, version, instance, document), replace the body.
    payload.resize(18);
    // Input bytes begin at offset 18, so they reach the body reader instead of failing on the
    // header.
    payload.insert(payload.end(), data, data + size);
    CDBMergeList out;
    if (DBReadMergePayload(payload.data(), payload.size(), out) &&
        !doc->FindTableOrQuery(out.GetTableName()))
        std::abort();
    return 0;
}
