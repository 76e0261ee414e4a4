#include "database/document/dbcomposite.h"

#include "database/engine/dbfieldtypes.h"
#include "database/engine/dbstring.h"
#include "document/objects/dbmerge.h"
#include "platform/core/dbcs.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"

#include <algorithm>

namespace {

// The byte offset of the first ch at or after start, walking whole
// characters, so that a trail byte of a double-byte character never counts;
// -1 when none.
int FindChar(const CString& text, char ch, int start = 0) {
    const char* base = text.c_str();
    for (const char* p = base + start; *p; p = CharNext(p))
        if (*p == ch)
            return int(p - base);
    return -1;
}

// Line feed then carriage return: the separator DBMarkTemplateLineBreaks makes.
constexpr char kSeparator[] = "\n\r";

} // namespace

GUID DBNewGuid() {
    CGuidHolder holder;
    holder.CreateNew();
    return holder.m_guid;
}

// ---- CDBFieldModel ----

namespace {

// One node per field of a table definition or a recordset (a query's result), each
// under its stored name with a new identity.
template <class Source> std::vector<DBFieldNode> FieldNodes(Source& source) {
    std::vector<DBFieldNode> nodes;
    const short n = source.GetFieldCount();
    for (short i = 0; i < n; ++i) {
        DBFieldNode node;
        source.GetFieldInfo(i, node.info, AFX_DAO_ALL_INFO);
        node.displayName = node.info.m_strName;
        node.storedName = node.info.m_strName;
        node.guid = DBNewGuid();
        nodes.push_back(std::move(node));
    }
    return nodes;
}

} // namespace

void CDBFieldModel::Load(CDaoTableDef& table) {
    fields = FieldNodes(table);
}

void CDBFieldModel::Load(CDaoRecordset& records) {
    fields = FieldNodes(records);
}

int CDBFieldModel::FindByGuid(const GUID& guid) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].guid == guid)
            return int(i);
    return -1;
}

int CDBFieldModel::FindByDisplayName(const CString& name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].displayName.str() == name.str())
            return int(i);
    return -1;
}

int CDBFieldModel::FindByStoredName(const CString& name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].storedName.str() == name.str())
            return int(i);
    return -1;
}

BOOL CDBFieldModel::IsReferable(int index) const {
    if (index < 0 || index >= GetCount())
        return FALSE;
    const CDaoFieldInfo& info = fields[size_t(index)].info;
    if (DBIsAutoNumber(info))
        return TRUE;
    switch (info.m_nType) {
    case dbBoolean:
    case dbGUID:
    case dbLongBinary:
    case dbBinary:
        return FALSE;
    default:
        return TRUE;
    }
}

// ---- CDBTemplateToken ----

CString CDBTemplateToken::Render(const CDBFieldModel* model) {
    if (m_nKind != Field)
        return m_text;
    int i = model ? model->FindByGuid(m_guid) : -1;
    m_text = i < 0 ? CString() : "[" + model->fields[size_t(i)].displayName + "]";
    return m_text;
}

// ---- CDBCompositeField ----

CDBCompositeField::CDBCompositeField(const CDBFieldModel* model, const CString& templateText) {
    ParseTemplate(model, templateText, TRUE);
}

CDBCompositeField& CDBCompositeField::operator=(const CDBCompositeField& other) {
    if (this == &other)
        return *this;
    m_guid = other.m_guid;
    m_bBlank = other.m_bBlank;
    m_bEmpty = other.m_bEmpty;
    if (!other.m_bBlank) {
        m_template = other.m_template;
        m_tokens = other.m_tokens;
    }
    return *this;
}

const CDBCompositeField& CDBCompositeField::Blank() {
    static const CDBCompositeField blank;
    return blank;
}

BOOL CDBCompositeField::ParseTemplate(const CDBFieldModel* model, const CString& templateText,
                                      BOOL lenient) {
    m_bBlank = FALSE;
    CString oldTemplate = m_template;
    std::vector<CDBTemplateToken> oldTokens = std::move(m_tokens);
    m_template = templateText;
    m_tokens.clear();
    auto fail = [&]() {
        if (!lenient) {
            m_template = oldTemplate;
            m_tokens = std::move(oldTokens);
        }
        return FALSE;
    };

    CString marked = DBMarkTemplateLineBreaks(templateText);
    std::vector<CString> lines;
    for (int start = 0;;) {
        int sep = marked.Find(kSeparator, start);
        if (sep < 0) {
            lines.push_back(marked.Mid(start));
            break;
        }
        lines.push_back(marked.Mid(start, sep - start));
        start = sep + 2;
    }
    for (size_t l = 0; l < lines.size(); ++l) {
        CString rest = lines[l];
        while (!rest.IsEmpty()) {
            int open = FindChar(rest, '[');
            if (open < 0) {
                m_tokens.emplace_back(rest, CDBTemplateToken::Literal);
                break;
            }
            CString literal = rest.Left(open);
            rest = rest.Mid(open + 1);
            int close = FindChar(rest, ']');
            if (close < 0)
                return fail();
            CString name = rest.Left(close);
            rest = rest.Mid(close + 1);
            int field = model ? model->FindByDisplayName(name) : -1;
            if (field < 0) {
                if (!lenient)
                    return fail();
                continue; // the reference goes, with the literal text before it
            }
            if (!model->IsReferable(field))
                return fail();
            if (!literal.IsEmpty())
                m_tokens.emplace_back(literal, CDBTemplateToken::Literal);
            m_tokens.emplace_back(model->fields[size_t(field)].guid, CDBTemplateToken::Field);
        }
        if (l + 1 < lines.size())
            m_tokens.emplace_back(CString("\\n"), CDBTemplateToken::LineBreak);
    }
    return TRUE;
}

CString CDBCompositeField::Render(const CDBFieldModel* model) {
    CString text;
    for (CDBTemplateToken& token : m_tokens)
        text += token.Render(model);
    m_template = text;
    m_bEmpty = text.IsEmpty();
    return text;
}

CString CDBCompositeField::Evaluate(const std::function<CString(const GUID&)>& fieldText) const {
    CString value;
    for (const CDBTemplateToken& token : m_tokens) {
        switch (token.GetKind()) {
        case CDBTemplateToken::Field: {
            CString text = fieldText(token.GetGuid());
            text.TrimLeft(' ');
            text.TrimRight(' ');
            value += text;
            break;
        }
        case CDBTemplateToken::Literal:
            value += token.GetText();
            break;
        default:
            value += "\r\n";
            break;
        }
    }
    return value;
}

// ---- CDBCompositeFields ----

void CDBCompositeFields::TakeModel(std::unique_ptr<CDBFieldModel> model) {
    m_ownedModel = std::move(model);
    m_pModel = m_ownedModel.get();
    m_bOwnedByDocument = FALSE;
}

void CDBCompositeFields::Load(const CDBFieldModel* model, const std::vector<CString>* templates) {
    m_pModel = model;
    m_current.clear();
    if (!templates)
        return;
    for (const CString& text : *templates)
        m_current.emplace_back(model, text);
}

void CDBCompositeFields::RenderAll() {
    for (CDBCompositeField& field : m_current)
        field.Render(m_pModel);
}

int CDBCompositeFields::GetColumnCount() const {
    return (m_pModel ? m_pModel->GetCount() : 0) + GetCount();
}

CDBCompositeField* CDBCompositeFields::GetEntry(int i) {
    return i >= 0 && i < GetCount() ? &m_current[size_t(i)] : nullptr;
}

const CDBCompositeField& CDBCompositeFields::GetAtOrBlank(int i) const {
    return i >= 0 && i < GetCount() ? m_current[size_t(i)] : CDBCompositeField::Blank();
}

CDBCompositeField* CDBCompositeFields::GetAt(int i) {
    if (i < 0)
        return nullptr;
    for (CDBCompositeField& field : m_current) {
        if (field.IsBlank())
            break;
        if (field.IsEmpty())
            continue;
        if (i-- == 0)
            return &field;
    }
    return nullptr;
}

CDBCompositeField* CDBCompositeFields::FindByGuid(const GUID& guid) {
    for (CDBCompositeField& field : m_current)
        if (field.GetGuid() == guid)
            return &field;
    return nullptr;
}

BOOL CDBCompositeFields::GetColumnFieldInfo(int column, CDaoFieldInfo& info) const {
    int fieldCount = m_pModel ? m_pModel->GetCount() : 0;
    if (column < fieldCount) {
        if (column < 0)
            return FALSE;
        info = m_pModel->fields[size_t(column)].info;
        return TRUE;
    }
    const CDBCompositeField& field = GetAtOrBlank(column - fieldCount);
    info.m_strName = field.GetTemplate();
    info.m_nType = dbMemo;
    info.m_lSize = field.GetTemplate().GetLength();
    return TRUE;
}

BOOL CDBCompositeFields::FillMergeField(int column, CDBMergeField* field) const {
    int fieldCount = m_pModel ? m_pModel->GetCount() : 0;
    if (!field || column < 0)
        return FALSE;
    if (column < fieldCount) {
        const DBFieldNode& node = m_pModel->fields[size_t(column)];
        const CDaoFieldInfo& f = node.info;
        field->m_strName = node.displayName;
        field->m_nType = WORD(f.m_nType);
        field->m_lSize = f.m_lSize;
        field->m_lAttributes = DWORD(f.m_lAttributes);
        field->m_nOrdinalPosition = WORD(f.m_nOrdinalPosition);
        field->m_bRequired = f.m_bRequired;
        field->m_bAllowZeroLength = f.m_bAllowZeroLength;
        field->m_lCollatingOrder = DWORD(f.m_lCollatingOrder);
        field->m_strForeignName = f.m_strForeignName;
        field->m_strSourceField = f.m_strSourceField;
        field->m_strSourceTable = f.m_strSourceTable;
        field->m_strValidationRule = f.m_strValidationRule;
        field->m_strValidationText = f.m_strValidationText;
        field->m_strDefaultValue = f.m_strDefaultValue;
        field->m_nKind = 0;
        field->m_fieldId = node.guid;
        return TRUE;
    }
    const CDBCompositeField& composite = GetAtOrBlank(column - fieldCount);
    field->m_strName = composite.GetTemplate();
    field->m_nType = dbMemo;
    field->m_lSize = 0;
    field->m_nKind = 1;
    field->m_fieldId = composite.GetGuid();
    return TRUE;
}

CString CDBCompositeFields::GetColumnName(CDBMergeField* field) const {
    if (!field)
        return CString();
    CString name;
    int i = m_pModel ? m_pModel->FindByGuid(field->m_fieldId) : -1;
    if (i >= 0) {
        name = m_pModel->fields[size_t(i)].displayName;
    } else {
        auto it = std::find_if(m_current.begin(), m_current.end(),
                               [&](const auto& c) { return c.GetGuid() == field->m_fieldId; });
        if (it == m_current.end())
            return CString();
        name = it->GetTemplate();
    }
    field->m_strName = name;
    return name;
}

CDBCompositeField* CDBCompositeFields::Add(const CString& templateText) {
    return InsertAfter(GetCount(), templateText);
}

CDBCompositeField* CDBCompositeFields::InsertAfter(int index, const CString& templateText) {
    CDBCompositeField field;
    if (!field.ParseTemplate(m_pModel, templateText, FALSE))
        return nullptr;
    field.SetGuid(DBNewGuid());
    size_t at = index < 0 || index >= GetCount() ? m_current.size() : size_t(index) + 1;
    return &*m_current.insert(m_current.begin() + long(at), std::move(field));
}

void CDBCompositeFields::RemoveAt(int i) {
    CDBCompositeField* field = GetAt(i);
    if (field)
        m_current.erase(m_current.begin() + (field - m_current.data()));
}

void CDBCompositeFields::Swap(int i, int j) {
    if (i == j || i < 0 || j < 0 || i >= GetCount() || j >= GetCount())
        return;
    std::swap(m_current[size_t(i)], m_current[size_t(j)]);
}

void CDBCompositeFields::SaveState() {
    m_saved = m_current;
    RenderAll();
}

BOOL CDBCompositeFields::DiffersFromSaved() const {
    if (m_current.size() != m_saved.size())
        return TRUE;
    for (size_t i = 0; i < m_current.size(); ++i)
        if (m_current[i].GetTemplate().str() != m_saved[i].GetTemplate().str())
            return TRUE;
    return FALSE;
}
