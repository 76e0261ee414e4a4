/*
 * Makes and changes small databases for the merge tests and reads back what a database document
 * shows. CreateMergeDatabase and ShownDatabase each drive a CDBDocument they own themselves, so
 * they turn off its self-deletion and close the source before the document. The helpers that
 * change a file by path go through DAO and turn its exceptions into false. The Shown functions
 * take any document and answer with an empty name or -1 when it is not a database document.
 */
#include "merge_database.h"

#include "database/document/dbdocument.h"
#include "database/document/dbmergelink.h"
#include "document/objects/dbmerge.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/winapp.h"

namespace {

CDaoFieldInfo Field(const char* name, short type, long size = 0) {
    CDaoFieldInfo f;
    f.m_strName = name;
    f.m_nType = type;
    f.m_lSize = size;
    return f;
}

} // namespace

bool CreateMergeDatabase(const std::string& path, int rows) {
    CDBDocument doc;
    // OnCloseDocument deletes a document whose m_bAutoDelete is set, which must not happen to one
    // on the stack.
    doc.m_bAutoDelete = FALSE;
    doc.SetPathName(path.c_str(), FALSE);
    if (!doc.OnNewDocument())
        return false;
    if (!doc.CreateTable("Items", {Field("Name", dbText, 40), Field("Qty", dbLong)}) ||
        !doc.CreateTable("Other", {Field("Code", dbText, 10)}))
        return false;
    if (!doc.OpenTable("Items"))
        return false;
    // Rows count from 1 and both values are passed as text: i = 3 appends "item 3" and "300".
    for (int i = 1; i <= rows; ++i) {
        CString name, qty;
        name.Format("item %d", i);
        qty.Format("%d", i * 100);
        if (!doc.AppendRecord({name, qty}))
            return false;
    }
    if (!doc.OpenTable("Other") || !doc.AppendRecord({CString("X1")}))
        return false;
    // The result of closing is returned, so the creation counts as failed when the source does not
    // close, even though the rows were appended.
    const bool closed = doc.CloseSource();
    doc.OnCloseDocument();
    return closed;
}

bool AddMergeQuery(const std::string& path, const std::string& name, const std::string& sql) {
    try {
        CDaoWorkspace ws;
        CDaoDatabase db(&ws);
        db.Open(path.c_str());
        CDaoQueryDef query(&db);
        query.Create(name.c_str(), sql.c_str());
        query.Append();
        db.Close();
        return true;
    } catch (CDaoException&) {
        return false;
    }
}

namespace {
// Gives null for a null pointer as well as for another kind of document, so each caller tests the
// result before using it.
CDBDocument* AsDatabase(CDocument* d) {
    return dynamic_cast<CDBDocument*>(d);
}
} // namespace

std::string ShownSourceName(CDocument* d) {
    return AsDatabase(d) ? std::string(AsDatabase(d)->GetSourceName().c_str()) : std::string();
}
long ShownCurrentRecord(CDocument* d) {
    return AsDatabase(d) ? AsDatabase(d)->GetCurrentRecord() : -1;
}
long ShownRecordCount(CDocument* d) {
    return AsDatabase(d) ? AsDatabase(d)->GetRecordCount() : -1;
}
long ShownMarkCount(CDocument* d) {
    return AsDatabase(d) ? long(AsDatabase(d)->GetRecordIndex().GetMarkCount()) : -1;
}

int OpenDatabaseCount() {
    int count = 0;
    // Without an application or a document manager the count stays 0.
    if (CWinApp* app = AfxGetApp(); app && app->m_pDocManager)
        for (CDocTemplate* t : app->m_pDocManager->GetTemplates())
            for (CDocument* d : t->GetDocuments())
                count += AsDatabase(d) ? 1 : 0;
    return count;
}

bool CompactShownDatabase(CDocument* d) {
    return AsDatabase(d) && AsDatabase(d)->CompactDatabase();
}

bool SetMergeDatabasePassword(const std::string& path, const std::string& password) {
    try {
        CDaoWorkspace ws;
        CDaoDatabase db(&ws);
        db.Open(path.c_str());
        db.SetPassword("", password.c_str());
        db.Close();
        return true;
    } catch (CDaoException&) {
        return false;
    }
}

void AnswerDatabasePassword(std::vector<std::string> answers, int& asked) {
    asked = 0;
    // The answers are copied into the prompt but asked is held by reference, so the caller's
    // variable must live as long as the prompt is installed. With two answers asked goes from 0 to
    // 2; a third prompt returns FALSE and leaves it at 2.
    SetDBPasswordPrompt([answers, &asked](CString& out) -> BOOL {
        if (size_t(asked) >= answers.size())
            return FALSE;
        out = answers[size_t(asked++)].c_str();
        return TRUE;
    });
}

bool DropMergeTable(const std::string& path, const std::string& table) {
    try {
        CDaoWorkspace ws;
        CDaoDatabase db(&ws);
        db.Open(path.c_str());
        db.DeleteTableDef(table.c_str());
        db.Close();
        return true;
    } catch (CDaoException&) {
        return false;
    }
}

bool BuildMergeSource(CDBMergeList& source, const std::string& path, const std::string& table) {
    source.SetDatabasePath(path.c_str());
    source.SetTableName(table.c_str());
    return DBBuildFieldList(source, 0xFFFFFFFF);
}

std::unique_ptr<ILabelDatabaseService> NewMergeService() {
    return std::make_unique<CDBMergeService>();
}

struct ShownDatabase::Impl {
    CDBDocument doc;
    bool open = false;
};

ShownDatabase::ShownDatabase(const std::string& path, const std::vector<long>& marked, long current)
    : m(std::make_unique<Impl>()) {
    // The document is a member of Impl, so it must not delete itself on closing. If opening fails
    // below, open stays false, IsOpen reports it and the destructor closes nothing.
    m->doc.m_bAutoDelete = FALSE;
    if (!m->doc.OnOpenDocument(path.c_str()) || !m->doc.OpenTable("Items"))
        return;
    m->doc.SelectListRow(current, 0);
    // Clearing first makes the rows in marked the only marked ones. Both they and current count
    // from 0.
    m->doc.GetRecordIndex().ClearMarks();
    for (long row : marked)
        m->doc.GetRecordIndex().Mark(row, TRUE);
    m->open = true;
}

ShownDatabase::~ShownDatabase() {
    if (m->open) {
        m->doc.CloseSource();
        m->doc.OnCloseDocument();
    }
}

bool ShownDatabase::IsOpen() const {
    return m->open;
}
