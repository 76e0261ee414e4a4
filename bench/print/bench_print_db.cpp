// The bench's database and data source, in a unit of their own (the data
// layer's headers and the label document's cannot share one).
#include "database/document/dbdocument.h"
#include "database/document/dbmergelink.h"
#include "document/objects/dbmerge.h"

#include <fstream>
#include <memory>
#include <string>

class ILabelDatabaseService;

namespace {

CDaoFieldInfo Field(const char* name, short type, long size = 0) {
    CDaoFieldInfo f;
    f.m_strName = name;
    f.m_nType = type;
    f.m_lSize = size;
    return f;
}

} // namespace

// Record k's name and code (from 1).
std::string BenchName(int k) {
    return "Article " + std::to_string(k);
}
std::string BenchCode(int k) {
    return "ZV-" + std::to_string(100000 + k);
}

// A .zvdb with the table Items (Name, Code) of rows records, and the same
// rows as a CSV file with a header line.
bool BenchCreateDatabase(const std::string& path, const std::string& csv, int rows) {
    std::ofstream out(csv);
    out << "Name,Code\n";
    CDBDocument doc;
    doc.m_bAutoDelete = FALSE;
    doc.SetPathName(path.c_str(), FALSE);
    if (!doc.OnNewDocument() ||
        !doc.CreateTable("Items", {Field("Name", dbText, 40), Field("Code", dbText, 20)}) ||
        !doc.OpenTable("Items"))
        return false;
    for (int k = 1; k <= rows; ++k) {
        if (!doc.AppendRecord({CString(BenchName(k).c_str()), CString(BenchCode(k).c_str())}))
            return false;
        out << BenchName(k) << ',' << BenchCode(k) << '\n';
    }
    const bool closed = doc.CloseSource();
    doc.OnCloseDocument();
    return closed && bool(out);
}

bool BenchBuildSource(CDBMergeList& source, const std::string& path) {
    source.SetDatabasePath(path.c_str());
    source.SetTableName("Items");
    return DBBuildFieldList(source, 0xFFFFFFFF);
}

std::unique_ptr<ILabelDatabaseService> BenchMergeService() {
    return std::make_unique<CDBMergeService>();
}
