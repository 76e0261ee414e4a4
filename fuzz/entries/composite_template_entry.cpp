#include "fuzz/entries/fuzz_entries.h"

#include "database/document/dbcomposite.h"

#include <cstdlib>

// A composite field's template, as a database's hidden settings table stores it:
// parsed leniently and strictly against a small table, rendered and evaluated.
int ZvFuzzCompositeTemplate(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    static const CDBFieldModel model = [] {
        CDBFieldModel m;
        const char* names[] = {"Name", "Zip", "Note", "Field1"};
        for (const char* n : names) {
            DBFieldNode node;
            node.displayName = n;
            node.storedName = n;
            node.info.m_strName = n;
            node.info.m_nType = dbText;
            node.guid = DBNewGuid();
            m.fields.push_back(node);
        }
        return m;
    }();
    const CString text(reinterpret_cast<const char*>(data), int(size));
    CDBCompositeField lenient;
    lenient.ParseTemplate(&model, text, TRUE);
    const CString rendered = lenient.Render(&model);
    const CString value = lenient.Evaluate([](const GUID&) { return CString("v\r\nw "); });
    CDBCompositeField strict;
    if (strict.ParseTemplate(&model, text, FALSE)) {
        // A template that parses strictly renders to one that parses again to the same.
        CDBCompositeField again;
        if (!again.ParseTemplate(&model, strict.Render(&model), FALSE) ||
            again.Render(&model) != strict.Render(&model))
            std::abort();
    }
    (void)rendered;
    (void)value;
    return 0;
}
