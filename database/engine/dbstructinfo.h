// CDBStructInfo: answers whether a table or field takes part in relations or
// indexes, so that commands can refuse an edit before the database does.
// Nothing is cached: each question reads the database at the time it is asked.
// Names compare byte for byte (letter case counts).
#pragma once

#include "database/engine/dbdocumentbase.h"
#include "platform/dao/daoinfo.h"

class CDBStructInfo {
public:
    explicit CDBStructInfo(CDBDocumentBase* document) : m_pDocument(document) {}
    virtual ~CDBStructInfo() = default;

    BOOL IsTableInRelation(const char* table);
    // attributesOut: the attributes of the last relation whose table matched.
    BOOL IsRelatedField(const char* table, const char* field, long* attributesOut);
    // A read failure answers TRUE, so that the guarded command is refused.
    BOOL IsIndexedField(const char* field, CDaoIndexInfo& indexInfo);
    BOOL HasUniqueIndex(CDaoIndexInfo& indexInfo);

private:
    CDBDocumentBase* m_pDocument;
};
