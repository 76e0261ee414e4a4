#include "merge_drop_db.h"

#include "database/document/dbdocument.h"
#include "database/document/dbmergelink.h"
#include "database/document/dbmergepayload.h"
#include "document/objects/dbmerge.h"
#include "platform/dao/dao.h"

bool CreateFieldsDatabase(const std::string& path) {
    CDaoWorkspace ws;
    CDaoDatabase db(&ws);
    db.Create(path.c_str());
    for (const char* t : {"alpha", "beta"}) {
        CDaoTableDef td(&db);
        td.Create(t);
        td.CreateField("Name", dbText, 50);
        td.CreateField("Count", dbLong, 4);
        td.Append();
    }
    for (const char* row : {"'a1', 1", "'a2', 2", "'a3', 3"})
        db.Execute((std::string("INSERT INTO alpha VALUES (") + row + ")").c_str());
    db.Close();
    return true;
}

QByteArray FieldsPayload(CDocument* database, const std::string& path, const char* table) {
    auto* doc = dynamic_cast<CDBDocument*>(database);
    if (!doc)
        return QByteArray();
    CDBMergeList source;
    source.SetDatabasePath(path.c_str());
    source.SetTableName(table);
    if (!DBBuildFieldList(source, 0xFFFFFFFF))
        return QByteArray();
    const std::vector<BYTE> bytes = DBWriteMergePayload(*doc, source);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}
