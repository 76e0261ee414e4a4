// Composite fields: computed columns of a table made from a text template
// that mixes literal text, references to the table's fields (a field's
// display name in square brackets) and line breaks (backslash n). A label
// object links to a composite field as it links to a table field, by a
// field identity that survives renames; the templates and identities of a
// table live in its hidden settings table (dbjoint.h).
//
// CDBFieldModel is the table's field list as the composite fields and the
// settings see it: each field's display name, stored name, description and
// identity.
#pragma once

#include "platform/core/cstring.h"
#include "platform/dao/daoinfo.h"
#include "platform/storage/stgtypes.h"

#include <functional>
#include <memory>
#include <vector>

class CDaoRecordset;
class CDaoTableDef;
class CDBMergeField;

// A new random identity.
GUID DBNewGuid();

struct DBFieldNode {
    CString displayName;
    CString storedName;
    CDaoFieldInfo info;
    GUID guid;
};

class CDBFieldModel {
public:
    std::vector<DBFieldNode> fields;
    // The fields of a table definition, in order, each with a new identity.
    void Load(CDaoTableDef& table);
    // The fields of an open recordset (a query's), the same way.
    void Load(CDaoRecordset& records);
    int GetCount() const { return int(fields.size()); }
    // Indexes, -1 when none (names compare byte for byte).
    int FindByGuid(const GUID& guid) const;
    int FindByDisplayName(const CString& name) const;
    int FindByStoredName(const CString& name) const;
    // Fields a template may refer to: those edited as text, and AutoNumber.
    // Yes/No, GUID and binary fields are not.
    BOOL IsReferable(int index) const;
};

class CDBTemplateToken {
public:
    enum Kind { Field = 0, Literal = 1, LineBreak = 2 };
    CDBTemplateToken(const CString& text, int kind) : m_text(text), m_nKind(kind) {}
    CDBTemplateToken(const GUID& guid, int kind) : m_guid(guid), m_nKind(kind) {}
    // A field token shows the field's display name in brackets, or nothing
    // when the model has no such field any more.
    CString Render(const CDBFieldModel* model);
    const CString& GetText() const { return m_text; }
    int GetKind() const { return m_nKind; }
    const GUID& GetGuid() const { return m_guid; }

private:
    GUID m_guid;
    CString m_text;
    int m_nKind;
};

class CDBCompositeField {
public:
    CDBCompositeField() = default;
    // Parsed leniently: references to unknown fields are dropped.
    CDBCompositeField(const CDBFieldModel* model, const CString& templateText);
    CDBCompositeField(const CDBCompositeField& other) { *this = other; }
    CDBCompositeField& operator=(const CDBCompositeField& other);

    // FALSE when the template does not parse; a strict parse then leaves
    // the field as it was, a lenient one keeps the tokens made so far.
    BOOL ParseTemplate(const CDBFieldModel* model, const CString& templateText, BOOL lenient);
    // The template as the model names its fields now; sets the empty flag.
    CString Render(const CDBFieldModel* model);
    // The value for one record: fieldText gives the display text of the
    // record's value of a field (by identity); field texts are trimmed,
    // line breaks become "\r\n".
    CString Evaluate(const std::function<CString(const GUID&)>& fieldText) const;

    const GUID& GetGuid() const { return m_guid; }
    void SetGuid(const GUID& guid) { m_guid = guid; }
    const CString& GetTemplate() const { return m_template; }
    BOOL IsBlank() const { return m_bBlank; }
    BOOL IsEmpty() const { return m_bEmpty; }
    const std::vector<CDBTemplateToken>& GetTokens() const { return m_tokens; }

    // The one blank field of the program: what look-ups past the end give.
    // It cannot be changed.
    static const CDBCompositeField& Blank();

private:
    GUID m_guid;
    CString m_template;
    BOOL m_bBlank = TRUE;
    BOOL m_bEmpty = FALSE;
    std::vector<CDBTemplateToken> m_tokens;
};

// The composite fields of one table. Columns for the merge side are the
// model's fields first, then the composite fields, empty ones included.
class CDBCompositeFields {
public:
    CDBCompositeFields() = default;
    CDBCompositeFields(const CDBCompositeFields&) = delete;
    CDBCompositeFields& operator=(const CDBCompositeFields&) = delete;

    int AddRef() { return ++m_nRefs; }
    int Release() { return --m_nRefs; }
    BOOL IsReferenced() const { return m_nRefs > 0; }
    BOOL IsOwnedByDocument() const { return m_bOwnedByDocument; }
    // A manager built for another table of the database: it owns its model.
    void TakeModel(std::unique_ptr<CDBFieldModel> model);

    void Load(const CDBFieldModel* model, const std::vector<CString>* templates);
    void RenderAll();
    const CDBFieldModel* GetModel() const { return m_pModel; }

    int GetCount() const { return int(m_current.size()); }
    int GetColumnCount() const;
    CDBCompositeField* GetEntry(int i);
    const CDBCompositeField& GetAtOrBlank(int i) const;
    // The i-th non-empty composite field, or null.
    CDBCompositeField* GetAt(int i);
    CDBCompositeField* FindByGuid(const GUID& guid);

    BOOL GetColumnFieldInfo(int column, CDaoFieldInfo& info) const;
    BOOL FillMergeField(int column, CDBMergeField* field) const;
    CString GetColumnName(CDBMergeField* field) const;

    // Strict parse; null (nothing changed) when the template is refused.
    CDBCompositeField* Add(const CString& templateText);
    CDBCompositeField* InsertAfter(int index, const CString& templateText);
    void RemoveAt(int i);
    void Swap(int i, int j);

    void SaveState();
    BOOL DiffersFromSaved() const;
    void Backup() { m_backup = m_current; }
    void RestoreBackup() { m_current = m_backup; }

    void SetModified(BOOL state) { m_bModified = state; }
    BOOL IsModified() const { return m_bModified; }
    // Set when a label links to a field of the table: the identities must
    // reach the settings table even when the templates did not change.
    void SetLinkMarks() { m_bLinkMark1 = m_bLinkMark2 = TRUE; }
    BOOL HasLinkMarks() const { return m_bLinkMark1 && m_bLinkMark2; }
    void ClearSecondLinkMark() { m_bLinkMark2 = FALSE; }

private:
    friend class CDBDocument;
    int m_nRefs = 1;
    BOOL m_bOwnedByDocument = TRUE;
    BOOL m_bModified = FALSE;
    const CDBFieldModel* m_pModel = nullptr;
    std::unique_ptr<CDBFieldModel> m_ownedModel;
    std::vector<CDBCompositeField> m_current, m_saved, m_backup;
    BOOL m_bLinkMark1 = FALSE;
    BOOL m_bLinkMark2 = FALSE;
};
