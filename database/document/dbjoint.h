// The hidden tables that keep the settings of a database's tables: the
// control table "~#Jointctrl" maps each user table to its settings table
// ("~#Joint$", "~#Joint$0", "~#Joint$1", ...), which holds the identities of
// the table's fields and its composite fields. Both are hidden objects: the
// user never sees them in the table list.
#pragma once

#include "database/document/dbcomposite.h"
#include "database/document/dbsettingstable.h"
#include "platform/core/cstring.h"

#include <functional>
#include <memory>
#include <vector>

class CDaoDatabase;
class COleVariant;

constexpr char kDBJointControlTable[] = "~#Jointctrl";
constexpr char kDBJointPrefix[] = "~#Joint$";
// Attributes of the hidden tables: system object, hidden.
constexpr long kDBHiddenTableAttributes = 0x10001;

// Whether a name is one the manager makes for settings tables.
BOOL DBIsJointTableName(const CString& name);
// Whether the open database has a table of this name (hidden ones included).
BOOL DBHasTable(CDaoDatabase* database, const CString& name);

class CDBJointManager {
public:
    // objectExists: whether the database has a table or query of a name (the
    // document's look-up). readOnly: the editor never writes the control table.
    CDBJointManager(CDaoDatabase* database, BOOL readOnly,
                    std::function<BOOL(const CString&)> objectExists);

    // The settings table of a user table; with create, a new mapping when it
    // has none. "" when there is none.
    CString GetSettingsTable(const CString& tableName, BOOL create);
    // The settings table the last control row of the table names.
    CString FindSettingsTable(const CString& tableName);
    // A new mapping; "" when the control table cannot be written.
    CString AddTable(const CString& tableName);
    // -1 read-only, 0 a row found but not removable, 1 otherwise. The settings
    // table is dropped only when its name is one the manager makes.
    int RemoveTable(const CString& tableName);
    // -1 read-only, 0 a row found but not writable, 1 otherwise. Data-access
    // failures reach the caller.
    int RenameTable(const CString& oldName, const CString& newName);
    BOOL CreateControlTable();
    BOOL HasControlTable() const;
    BOOL IsReadOnly() const { return m_bReadOnly; }

    // Writes the control table with one row into a database without a
    // document (the converter of older files); settingsTable becomes the
    // first settings-table name.
    static BOOL CreateJointControl(CDaoDatabase* database, const CString& tableName,
                                   CString& settingsTable);

private:
    BOOL IsTaken(const CString& name) const;
    CDaoDatabase* m_pDatabase;
    BOOL m_bReadOnly;
    std::function<BOOL(const CString&)> m_objectExists;
    std::vector<CString> m_known;
};

// The composite fields of a table with its own model, read without a
// document and without writing anything: a table without settings gets new
// field identities and no composite fields. Null when the table cannot be read.
std::unique_ptr<CDBCompositeFields> DBLoadCompositeFields(CDaoDatabase* database,
                                                          const CString& table);
