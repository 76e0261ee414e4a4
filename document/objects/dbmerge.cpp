/*
 * Holds the database link of a label and moves it to and from the archive. A CDBMerge holds its
 * sources by value and a source holds counted references to its fields, so copying a source shares
 * the fields, and the last Release deletes them. Storing and loading both run from merge to source
 * to field, each level calling the next one's Serialize directly, so the two branches must keep
 * the same order. Outside the link a field is named by a one-based index into the last source.
 */
#include "document/objects/dbmerge.h"

#include "platform/core/archive.h"

#include <QUuid>

#include <algorithm>

IMPLEMENT_DYNAMIC(CGuidHolder, CObject)
IMPLEMENT_SERIAL(CDBMergeField, CObject, 1)
IMPLEMENT_SERIAL(CDBMergeList, CObject, 1)
IMPLEMENT_SERIAL(CDBMerge, CObject, 1)

namespace {
constexpr WORD kMergeVersion = 1;
} // namespace

void SerializeGuid(CArchive& ar, GUID& guid) {
    // The integers go through the archive operators and the last eight bytes as a raw block, 16
    // bytes in all. EnsureRead throws on a short read, so a partial GUID is not accepted.
    if (ar.IsStoring()) {
        ar << guid.Data1 << guid.Data2 << guid.Data3;
        ar.Write(guid.Data4, 8);
    } else {
        ar >> guid.Data1 >> guid.Data2 >> guid.Data3;
        ar.EnsureRead(guid.Data4, 8);
    }
}

void CGuidHolder::Serialize(CArchive& ar) {
    SerializeGuid(ar, m_guid);
}

void CGuidHolder::CreateNew() {
    const QUuid u = QUuid::createUuid();
    m_guid.Data1 = u.data1;
    m_guid.Data2 = u.data2;
    m_guid.Data3 = u.data3;
    std::copy(std::begin(u.data4), std::end(u.data4), m_guid.Data4);
}

// --- CDBMergeField

void CDBMergeField::Release() {
    // A field is created with one reference, so a single call deletes one that nobody else has
    // taken. The pointer must not be used afterwards.
    if (--m_nRefs <= 0)
        delete this;
}

// The reference count stays out because the target's holders do not change with its contents. Both
// identities are copied, so IsSameField is true between the two afterwards.
void CDBMergeField::Assign(const CDBMergeField& o) {
    m_strName = o.m_strName;
    m_nType = o.m_nType;
    m_lSize = o.m_lSize;
    m_lAttributes = o.m_lAttributes;
    m_nOrdinalPosition = o.m_nOrdinalPosition;
    m_bRequired = o.m_bRequired;
    m_bAllowZeroLength = o.m_bAllowZeroLength;
    m_lCollatingOrder = o.m_lCollatingOrder;
    m_strForeignName = o.m_strForeignName;
    m_strSourceField = o.m_strSourceField;
    m_strSourceTable = o.m_strSourceTable;
    m_strValidationRule = o.m_strValidationRule;
    m_strValidationText = o.m_strValidationText;
    m_strDefaultValue = o.m_strDefaultValue;
    m_nKind = o.m_nKind;
    m_linkId = o.m_linkId;
    m_fieldId = o.m_fieldId;
    m_nLinkCount = o.m_nLinkCount;
}

void CDBMergeField::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strName << m_nType << m_lAttributes << m_nOrdinalPosition << DWORD(m_bRequired)
           << DWORD(m_bAllowZeroLength) << m_lCollatingOrder;
        ar << m_strForeignName << m_strSourceField << m_strSourceTable << m_strValidationRule
           << m_strValidationText << m_strDefaultValue;
        ar << m_nKind << m_nLinkCount;
    } else {
        DWORD required, allowZero;
        ar >> m_strName >> m_nType >> m_lAttributes >> m_nOrdinalPosition >> required >>
            allowZero >> m_lCollatingOrder;
        m_bRequired = BOOL(required);
        m_bAllowZeroLength = BOOL(allowZero);
        ar >> m_strForeignName >> m_strSourceField >> m_strSourceTable >> m_strValidationRule >>
            m_strValidationText >> m_strDefaultValue;
        ar >> m_nKind >> m_nLinkCount;
        m_linkId = CGuidHolder();
    }
    SerializeGuid(ar, m_fieldId);
}

// --- CDBMergeList

CDBMergeList::CDBMergeList(const CDBMergeList& other) : CObject() {
    *this = other;
}

CDBMergeList& CDBMergeList::operator=(const CDBMergeList& other) {
    // Without this test RemoveAllFields would empty the very list that is about to be copied.
    if (this == &other)
        return *this;
    RemoveAllFields();
    m_pOwner = other.m_pOwner;
    m_bAttached = other.m_bAttached;
    m_strDatabase = other.m_strDatabase;
    m_strTable = other.m_strTable;
    m_bBorrowed = FALSE;
    for (CDBMergeField* f : other.m_fields) {
        // Each list owns a reference of its own: a field at 1 stands at 2 after the copy and
        // returns to 1 when one of the lists lets go.
        f->AddRef();
        m_fields.push_back(f);
    }
    return *this;
}

CDBMergeList::~CDBMergeList() {
    if (m_bBorrowed)
        return;
    RemoveAllFields();
}

void CDBMergeList::RemoveAllFields() {
    std::vector<CDBMergeField*> fields;
    // The list is emptied before the first release, so it never holds a pointer to a deleted
    // field.
    fields.swap(m_fields);
    for (CDBMergeField* f : fields)
        f->Release();
}

void CDBMergeList::AddField(CDBMergeField* field) {
    m_fields.push_back(field);
}

void CDBMergeList::RemoveField(CDBMergeField* field) {
    auto it = std::find(m_fields.begin(), m_fields.end(), field);
    if (it == m_fields.end())
        return;
    // Erased before Release, which may delete the field. If the field is listed twice, just the
    // first entry goes, with its one reference.
    m_fields.erase(it);
    field->Release();
}

CString CDBMergeList::GetFieldName(const CDBMergeField* field) const {
    return field ? field->m_strName : CString();
}

WORD CDBMergeList::GetFieldType(const CDBMergeField* field) const {
    return field ? field->m_nType : WORD(0);
}

void CDBMergeList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strDatabase << m_strTable << WORD(m_fields.size());
        for (CDBMergeField* f : m_fields)
            f->Serialize(ar);
        return;
    }
    ar >> m_strDatabase >> m_strTable;
    WORD count = 0;
    ar >> count;
    RemoveAllFields();
    for (WORD i = 0; i < count; ++i) {
        auto* f = new CDBMergeField;
        try {
            f->Serialize(ar);
        } catch (...) {
            // The field is not in the list yet, so nothing else would free it; its count is 1 and
            // this call deletes it.
            f->Release();
            throw;
        }
        m_fields.push_back(f);
    }
}

// --- CDBMerge

void CDBMerge::Reset() {
    // The table or query name and the current record stay: a source of the
    // same name taken next goes on from the same record.
    m_sources.clear();
    m_strDatabase.Empty();
    m_strOpenSource.Empty();
}

CString CDBMerge::AliasOf(const CString& columnName) const {
    CString alias;
    // The search does not stop at a match: with new names A, B, A and old names x, y, z, the alias
    // of A is z.
    for (size_t i = 0; i < m_aliasNew.size() && i < m_aliasOld.size(); ++i)
        if (m_aliasNew[i] == columnName)
            alias = m_aliasOld[i];
    return alias;
}

void CDBMerge::Swap(CDBMerge& other) {
    std::swap(m_strDatabase, other.m_strDatabase);
    std::swap(m_strOpenSource, other.m_strOpenSource);
    std::swap(m_strTable, other.m_strTable);
    m_sources.swap(other.m_sources);
    std::swap(m_nCurrentRecord, other.m_nCurrentRecord);
    std::swap(m_bLinkCheck, other.m_bLinkCheck);
    m_aliasOld.swap(other.m_aliasOld);
    m_aliasNew.swap(other.m_aliasNew);
    // Swapping the vectors leaves the sources pointing at their former merge, so the owner
    // pointers on both sides are set again.
    for (auto& s : m_sources)
        s.m_pOwner = this;
    for (auto& s : other.m_sources)
        s.m_pOwner = &other;
}

void CDBMerge::AddSource(const CDBMergeList& source) {
    m_sources.push_back(source);
    // The copy arrives with the owner and flag of the original; both are set on the stored copy,
    // and the argument stays as it was.
    m_sources.back().m_pOwner = this;
    m_sources.back().m_bAttached = TRUE;
}

void CDBMerge::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        const BOOL empty = IsEmpty();
        ar << kMergeVersion << DWORD(empty);
        if (empty)
            return;
        ar << m_strDatabase << m_strOpenSource << m_strTable << int(m_nCurrentRecord)
           << WORD(m_sources.size());
        for (CDBMergeList& source : m_sources)
            source.Serialize(ar);
        return;
    }
    WORD version = 0;
    DWORD empty = 0;
    ar >> version;
    // Checked before the rest is read, while the merge is still unchanged.
    if (version != kMergeVersion)
        AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    ar >> empty;
    if (empty) {
        Reset();
        return;
    }
    CString database, openSource, table;
    int record = -1;
    WORD count = 0;
    ar >> database >> openSource >> table >> record >> count;
    std::vector<CDBMergeList> sources;
    sources.reserve(count);
    for (WORD i = 0; i < count; ++i) {
        CDBMergeList source;
        source.Serialize(ar);
        source.m_pOwner = this;
        // The vector takes a copy, raising each field to two references; the local source drops
        // its own at the end of the pass, leaving one.
        sources.push_back(source);
    }
    // Taken only once the whole record has been read.
    m_strDatabase = database;
    m_strOpenSource = openSource;
    m_strTable = table;
    m_nCurrentRecord = record;
    // The former sources end up in the local vector and release their fields when it goes. The
    // aliases and the link check are not in the record and keep their values.
    m_sources.swap(sources);
}

DWORD CDBMerge::FieldIndexOf(const CDBMergeField* field) const {
    if (!field || m_sources.empty())
        return 0;
    const auto& fields = m_sources.back().GetFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        // Compares m_fieldId rather than pointers, so another copy of the field is found too. The
        // third entry gives 3, and FieldFromIndex(3) reads fields[2].
        if (fields[i]->IsSameField(*field))
            return DWORD(i + 1);
    }
    return 0;
}

CDBMergeField* CDBMerge::FieldFromIndex(DWORD index) const {
    if (index == 0 || m_sources.empty())
        return nullptr;
    const auto& fields = m_sources.back().GetFields();
    // No reference is added: a caller that keeps the pointer longer than the source does must call
    // AddRef.
    return index <= fields.size() ? fields[index - 1] : nullptr;
}
