// The records an older flat label file carries after its label blocks,
// converted into a new database: one table of up to 20 text or number fields,
// its records, the settings table that gives every field and composite field
// its identity, and the composite fields the old label defined. The merge
// link's alias arrays learn which old name became which new one.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

#include <array>
#include <vector>

class CDBMerge;
class CFile;

constexpr int kLegacyColumnCount = 20;
constexpr UINT kLegacyDbHeaderSize = 12;
constexpr UINT kLegacyColumnSize = 24;
constexpr UINT kLegacyTemplateSize = 92;
constexpr UINT kLegacyTemplateCodes = 44;

// The number rules of the older program for one value: blanks around, one
// optional leading sign, digits and at most one "."; an empty value counts,
// a value of blanks (or of a sign or point without any digit) does not.
bool LegacyValueIsNumber(const char* value, size_t length);
// A whole number within the 16-bit range, blanks around allowed.
bool LegacyValueIsShort(const CString& value);

class CDBLegacyConverter {
public:
    struct Column {
        SHORT position = -1; // place in the new table; negative: not used
        CString oldName;
        CString newName; // set by the conversion
    };
    struct Record {
        std::vector<BYTE> bytes;
        DWORD numeric = 0; // bit i: value i is a number
        DWORD decimal = 0; // bit i: value i holds a "."
        // Value i (empty past the stored values).
        CString Value(int i) const;
        // Twenty NULs: a record without values, which decides no column's type.
        bool IsEmpty() const;
    };

    // merge: the link whose alias arrays are filled (emptied first); may be null.
    explicit CDBLegacyConverter(CDBMerge* merge);
    virtual ~CDBLegacyConverter() = default;
    CDBLegacyConverter(const CDBLegacyConverter&) = delete;
    CDBLegacyConverter& operator=(const CDBLegacyConverter&) = delete;

    // The block is read from the file's position; newPath is taken only when
    // the file's own path has an extension (else the conversion fails).
    void Open(CFile* legacyFile, const CString& newPath);
    // Reads the block; FALSE on any short read (nothing is kept then).
    BOOL ReadFile();
    // Writes the new database complete in a private folder beside the new
    // path and renames it into place; FALSE (data-access failures reported,
    // nothing left at the new path) when it cannot.
    BOOL Convert();
    const CString& GetTableName() const { return m_strTable; }

    // What ReadFile took.
    WORD GetVersion() const { return m_nVersion; }
    const std::array<Column, kLegacyColumnCount>& GetColumns() const { return m_columns; }
    const std::vector<Record>& GetRecords() const { return m_records; }
    // The templates' codes, as read (each up to 44 codes, ended by 0xFFFF).
    const std::vector<std::vector<WORD>>& GetTemplates() const { return m_templates; }
    // The composite-field templates the conversion made, in template order.
    const std::vector<CString>& GetCompositeTemplates() const { return m_composites; }

    // The field type a column gets (dbLong, dbDouble or dbText), by its values.
    short ColumnType(int column) const;

private:
    // The table's fields: names made valid and unique, types by the values.
    void NameColumns();
    void BuildTemplates();
    BOOL WriteDatabase(const CString& path);

    CDBMerge* m_pMerge;
    CFile* m_pFile = nullptr;
    CString m_strLegacyPath;
    CString m_strNewPath;
    CString m_strTable;
    WORD m_nVersion = 0;
    std::array<Column, kLegacyColumnCount> m_columns;
    std::vector<std::vector<WORD>> m_templates;
    std::vector<Record> m_records;
    std::vector<CString> m_composites;
};
