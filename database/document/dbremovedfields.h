// Fields taken out of the record list of the open table and not yet dropped
// from it. A cut or clear of fields takes them out of the list only: they
// stay in the table, out of sight, until the table is committed, when they
// are dropped in one transaction. Until then the removal can be undone and a
// cut pasted from the fields' own values.
#pragma once

#include "database/document/dbcomposite.h"
#include "platform/core/cstring.h"

#include <vector>

struct DBRemovedField {
    DBFieldNode node;
    // Cut, and no paste has taken its values yet: dropping it is asked.
    BOOL unpasted = FALSE;
};

// The removed fields of one table, in the order they were removed. A plain
// value: a step that fails puts back a copy taken before it.
class CDBRemovedFields {
public:
    const std::vector<DBRemovedField>& GetFields() const { return m_fields; }
    BOOL IsEmpty() const { return m_fields.empty(); }
    // The table the fields were removed from.
    const CString& GetTable() const { return m_table; }
    // Whether the fields are the named table's (by the engine's name rules).
    BOOL AreOf(const CString& table) const;
    BOOL Contains(const CString& storedName) const;
    const DBRemovedField* Find(const GUID& guid) const;

    void Add(const CString& table, const DBFieldNode& node, BOOL cut);
    // Takes a field out of the list; FALSE when it is not there.
    BOOL Take(const CString& storedName, DBFieldNode& node);
    void Clear();

    // A paste took the field's values: dropping it goes unasked.
    void MarkPasted(const CString& storedName);
    void MarkAllPasted();
    // The stored names of the cut fields no paste took, joined by ", ".
    CString UnpastedNames() const;
    // The stored names of the model's fields that are not removed, in order.
    std::vector<CString> Remaining(const CDBFieldModel& model) const;

private:
    std::vector<DBRemovedField> m_fields;
    CString m_table;
};
