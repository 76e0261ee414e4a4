// The data layer's side of the field-insertion tests: a database file with
// a table of three fields and one record.
#include "database/document/dbdocument.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"

#include <string>

void MakeShopDatabase(const std::string& path) {
    CDaoWorkspace ws;
    CDaoDatabase db(&ws);
    db.Create(path.c_str());
    CDaoTableDef td(&db);
    td.Create("Items");
    td.CreateField("Name", dbText, 50);
    td.CreateField("Count", dbLong, 4);
    td.CreateField("Photo", dbLongBinary, 0);
    // The table joins the database only with Append, so the recordset that fills it is opened
    // afterwards.
    td.Append();
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, "Items");
    rs.AddNew();
    rs.SetFieldValue("Name", "apple");
    rs.SetFieldValue("Count", COleVariant::Long(3));
    // AddNew only prepares the record and Update writes it; closing without Update would lose it.
    // Photo is left without a value.
    rs.Update();
    rs.Close();
    db.Close();
}

bool SameDatabaseFile(const CString& a, const std::string& b) {
    return CDBDocument::IsSameFile(a, b.c_str()) != FALSE;
}

// Handing out the runtime class lets a caller recognise database documents without including the
// database headers.
const CRuntimeClass* DatabaseDocumentClass() {
    return RUNTIME_CLASS(CDBDocument);
}

// Adds to an existing file, so the path must have been created first. The one record sets Article
// and leaves Price without a value.
void AddShopTable(const std::string& path, const char* name) {
    CDaoWorkspace ws;
    CDaoDatabase db(&ws);
    db.Open(path.c_str());
    CDaoTableDef td(&db);
    td.Create(name);
    td.CreateField("Article", dbText, 50);
    td.CreateField("Price", dbCurrency, 8);
    td.Append();
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, name);
    rs.AddNew();
    rs.SetFieldValue("Article", "pear");
    rs.Update();
    rs.Close();
    db.Close();
}

// The query reads Items, so it suits a file from MakeShopDatabase and not one from
// MakeEmptyDatabase, which has no tables.
void AddShopQuery(const std::string& path, const char* name) {
    CDaoWorkspace ws;
    CDaoDatabase db(&ws);
    db.Open(path.c_str());
    CDaoQueryDef qd(&db);
    qd.Create(name, "SELECT * FROM [Items]");
    qd.Append();
    db.Close();
}

void MakeEmptyDatabase(const std::string& path) {
    CDaoWorkspace ws;
    CDaoDatabase db(&ws);
    db.Create(path.c_str());
    db.Close();
}
