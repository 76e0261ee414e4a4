// The bench's database and data source, in a unit of their own (the data
// layer's headers and the label document's cannot share one).
#include "database/document/dbdocument.h"
#include "database/document/dbmergelink.h"
#include "database/window/dbtextimport.h"
#include "document/objects/dbmerge.h"
#include "platform/dao/dao.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

class ILabelDatabaseService;

// Record k's name and code (from 1).
std::string BenchName(int k) {
    return "Article " + std::to_string(k);
}
std::string BenchCode(int k) {
    return "ZV-" + std::to_string(100000 + k);
}

// A .zvdb with the table Items (Name, Code) of rows records, and the same
// rows as a CSV file with a header line. The database is the CSV file brought
// in by the text import: a million rows take seconds, where appending record by
// record (a transaction each) would take hours.
bool BenchCreateDatabase(const std::string& path, const std::string& csv, int rows) {
    {
        std::ofstream out(csv);
        out << "Name,Code\n";
        for (int k = 1; k <= rows; ++k)
            out << BenchName(k) << ',' << BenchCode(k) << '\n';
        if (!out)
            return false;
    }
    std::remove(path.c_str());
    CDaoWorkspace ws;
    CDaoDatabase database(&ws);
    database.Create(path.c_str());
    CDBTextImport import{DBImportSettings()};
    DBImportReport report;
    const bool imported = import.ImportFile(&database, CString(csv.c_str()), "Items", report) &&
                          report.records == rows;
    database.Close();
    return imported;
}

bool BenchBuildSource(CDBMergeList& source, const std::string& path) {
    source.SetDatabasePath(path.c_str());
    source.SetTableName("Items");
    return DBBuildFieldList(source, 0xFFFFFFFF);
}

std::unique_ptr<ILabelDatabaseService> BenchMergeService() {
    return std::make_unique<CDBMergeService>();
}
