/*
 * Checks what CDBStructInfo answers about the relations and indexes of a real database file built
 * in the temporary directory. It reaches the database and the table definition through the Doc
 * stub, so the test steers it by filling, changing and closing those objects. The same info object
 * is used throughout and has to notice relations and indexes created after it. The closing steps
 * must stay last, because they make the reads fail.
 */
#include "database/engine/dbstructinfo.h"

#include "platform/dao/dao.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Holds plain pointers to objects that the test owns, and counts the reported exceptions so that a
// failed read can be checked.
struct Doc : CDBDocumentBase {
    CDaoDatabase* db = nullptr;
    CDaoTableDef* td = nullptr;
    int reports = 0;
    CString BooleanToText(BOOL v) const override { return v ? "Yes" : "No"; }
    CDaoDatabase* GetDatabase() const override { return db; }
    CDaoTableDef* GetTableDef() const override { return td; }
    void ReportDaoException(CDaoException&) override { ++reports; }
};

TEST(StructInfo, RelationsAndIndexes) {
    // The process id in the name keeps test runs that happen at the same time out of each other's
    // files.
    std::string dir =
        (std::filesystem::temp_directory_path() / ("zvsi-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string path = dir + "/s.zvdb";
    std::filesystem::remove(path);
    CDaoDatabase db;
    db.Create(path.c_str());
    for (const char* t : {"Customers", "Orders", "Loose"}) {
        CDaoTableDef td(&db);
        td.Create(t);
        td.CreateField("ID", dbLong, 4);
        td.CreateField("CustomerID", dbLong, 4);
        td.Append();
    }
    Doc doc;
    doc.db = &db;
    CDBStructInfo info(&doc);
    EXPECT_FALSE(info.IsTableInRelation("Orders"));
    // An unlikely start value shows that a FALSE answer leaves attrs untouched.
    long attrs = -7;
    EXPECT_FALSE(info.IsRelatedField("Orders", "CustomerID", &attrs));
    EXPECT_EQ(attrs, -7);
    db.CreateRelation("R", "Customers", "Orders", dbRelationUpdateCascade, "ID", "CustomerID");
    EXPECT_TRUE(info.IsTableInRelation("Orders"));
    EXPECT_TRUE(info.IsTableInRelation("Customers"));
    EXPECT_FALSE(info.IsTableInRelation("Loose"));
    EXPECT_FALSE(info.IsTableInRelation("orders")); // letter case counts
    EXPECT_TRUE(info.IsRelatedField("Orders", "CustomerID", &attrs));
    EXPECT_EQ(attrs, dbRelationUpdateCascade);
    EXPECT_TRUE(info.IsRelatedField("Customers", "ID", &attrs));
    // The table and the field must match together: ID belongs to the relation on the Customers
    // side, CustomerID on the Orders side.
    EXPECT_FALSE(info.IsRelatedField("Orders", "ID", &attrs));

    CDaoTableDef td(&db);
    td.Open("Customers");
    doc.td = &td;
    CDaoIndexInfo buf;
    EXPECT_FALSE(info.HasUniqueIndex(buf));
    CDaoIndexInfo plain;
    plain.m_strName = "ByCustomer";
    plain.m_fields.push_back({"CustomerID", FALSE});
    td.CreateIndex(plain);
    EXPECT_FALSE(info.HasUniqueIndex(buf));
    EXPECT_TRUE(info.IsIndexedField("CustomerID", buf));
    EXPECT_FALSE(info.IsIndexedField("ID", buf));
    CDaoIndexInfo pk;
    pk.m_strName = "PrimaryKey";
    // Only the primary flag is set, yet the index counts as unique, and buf receives it.
    pk.m_bPrimary = TRUE;
    pk.m_fields.push_back({"ID", FALSE});
    td.CreateIndex(pk);
    EXPECT_TRUE(info.HasUniqueIndex(buf));
    EXPECT_TRUE(buf.m_bPrimary);
    // A table definition that cannot be read refuses the guarded command.
    td.Close();
    EXPECT_TRUE(info.HasUniqueIndex(buf));
    EXPECT_TRUE(info.IsIndexedField("Anything", buf));
    // A relation read failure is reported and answers FALSE.
    db.Close();
    EXPECT_FALSE(info.IsTableInRelation("Orders"));
    EXPECT_EQ(doc.reports, 1);
    std::filesystem::remove_all(dir);
}

} // namespace
