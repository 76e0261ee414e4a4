/*
 * Shows read-only facts about a database document in a property sheet. AddPages copies them into
 * the pages' strings before the sheet runs, and each page's data exchange then puts its strings
 * into the controls. The database path takes another way: the sheet's OnInitDialog shortens it
 * with DBShortenPath, since that needs the finished control's font and width. The second page is
 * dropped again when its table or query cannot be read.
 */
#include "database/window/dbproperty.h"

#include "database/document/dbdocument.h"
#include "platform/core/codepage.h"
#include "platform/core/dbcs.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"

#include <QFontMetrics>
#include <QLineEdit>

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Byte offsets of the separators of a code-page path, trail bytes skipped.
std::vector<int> Separators(const CString& path) {
    std::vector<int> found;
    const char* start = path.c_str();
    // CharNext steps over whole characters, so a double-byte character whose second byte equals a
    // backslash is not split.
    for (const char* p = start; *p; p = CharNext(p))
        if (IsSeparator(*p))
            found.push_back(int(p - start));
    return found;
}

} // namespace

CString DBShortenPath(const CString& path, const std::function<bool(const CString&)>& fits) {
    if (fits(path))
        return path;
    std::vector<int> seps = Separators(path);
    // A network path keeps "\\server\share\"; any other its first folder mark.
    BOOL network = path.GetLength() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
    // Index into seps of the mark that ends the head. In "\\srv\sh\a\f.mdb" the marks are at 0, 1,
    // 5 and 8, then 10, so index 3 is the one after the share.
    size_t headSep = network ? 3 : 0;
    if (seps.size() <= headSep + 1)
        return path; // nothing between the head and the file name to leave out
    int headEnd = seps[headSep] + 1;
    char sep = path[seps[headSep]];
    CString head = path.Left(headEnd) + "..." + CString(sep);
    CString tail = path.Mid(headEnd);
    CString candidate = head + tail;
    // "C:\a\b\f.mdb" gives head "C:\...\" and tail "a\b\f.mdb". The first candidate leaves nothing
    // out yet; each round then drops one leading folder, giving "C:\...\b\f.mdb" and then
    // "C:\...\f.mdb". When the tail has no mark left the loop ends, even if fits still refuses.
    while (!fits(candidate)) {
        std::vector<int> tailSeps = Separators(tail);
        if (tailSeps.empty())
            break;
        tail = tail.Mid(tailSeps[0] + 1);
        candidate = head + tail;
    }
    return candidate;
}

// ---- pages ----

CDBPropertyPage1::CDBPropertyPage1() : CPropertyPage(IDD_DB_PROPERTY_PAGE1) {}

void CDBPropertyPage1::DoDataExchange(CDataExchange* dx) {
    // The database path has no exchange here, because a full path written by it would replace the
    // shortened one.
    DDX_Text(dx, IDC_DB_PROP_VERSION, m_strVersion);
    DDX_Text(dx, IDC_DB_PROP_FILE_CREATED, m_strCreated);
    DDX_Text(dx, IDC_DB_PROP_FILE_WRITTEN, m_strWritten);
}

CDBPropertyPage2::CDBPropertyPage2(UINT caption) : CPropertyPage(IDD_DB_PROPERTY_PAGE2, caption) {}

void CDBPropertyPage2::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_DB_PROP_NAME, m_strName);
    DDX_Text(dx, IDC_DB_PROP_CREATED, m_strCreated);
    DDX_Text(dx, IDC_DB_PROP_UPDATED, m_strUpdated);
    DDX_Text(dx, IDC_DB_PROP_RECORDS, m_strRecords);
}

// ---- sheet ----

CDBProperty::CDBProperty(CWnd* parent) : CPropertySheet(IDS_DB_PROPERTIES_CAPTION, parent) {
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
}

CDBProperty::~CDBProperty() {
    delete m_pPage1;
    delete m_pPage2;
}

void CDBProperty::AddPages(CDBDocument* document) {
    m_pDocument = document;
    m_pPage1 = new CDBPropertyPage1;
    // Without a document the page is made but not added, so the sheet has no pages and
    // DBRunPropertySheet does not show it.
    if (!document)
        return;
    CDaoDatabase* db = document->GetDatabase();
    // With no database object the path still comes from the document, while the version stays
    // blank.
    m_pPage1->m_strDatabase = db ? db->GetName() : document->GetDatabasePath();
    m_pPage1->m_strVersion = db ? db->GetVersion() : CString();
    m_pPage1->m_strCreated = document->GetFileCreatedText();
    m_pPage1->m_strWritten = document->GetFileWrittenText();
    AddPage(m_pPage1);

    // Kind 1 is read as a table and kind 2 as a query; before the rows are loaded there is no
    // source to describe.
    int kind = document->AreRowsLoaded() ? document->GetSourceKind() : 0;
    if (kind != 1 && kind != 2)
        return;
    m_pPage2 = new CDBPropertyPage2(kind == 1 ? IDS_DB_NEW_NAME : IDS_DB_QUERY_WORD);
    CString name = document->GetSourceName();
    try {
        COleVariant created, updated;
        if (kind == 1) {
            CDaoTableDefInfo info;
            db->GetTableDefInfo(name.c_str(), info, AFX_DAO_SECONDARY_INFO);
            created = COleVariant::Date(info.m_dateCreated);
            updated = COleVariant::Date(info.m_dateLastUpdated);
        } else {
            CDaoQueryDefInfo info;
            db->GetQueryDefInfo(name.c_str(), info, AFX_DAO_SECONDARY_INFO);
            created = COleVariant::Date(info.m_dateCreated);
            updated = COleVariant::Date(info.m_dateLastUpdated);
        }
        // The name is set only after the engine has answered, so an empty name below means that
        // the read failed and the page has to go.
        m_pPage2->m_strName = name;
        m_pPage2->m_strCreated = document->VariantToText(created);
        m_pPage2->m_strUpdated = document->VariantToText(updated);
    } catch (CDaoException& e) {
        document->ReportDaoException(e);
    }
    // A negative record count is shown as 0.
    m_pPage2->m_strRecords.Format("%d", std::max(0, document->GetRecordCount()));
    if (m_pPage2->m_strName.IsEmpty()) {
        delete m_pPage2;
        m_pPage2 = nullptr;
        return;
    }
    AddPage(m_pPage2);
}

BOOL CDBProperty::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    if (!m_pPage1)
        return TRUE;
    // The page is created when first shown: the sheet's first page is.
    auto* edit = qobject_cast<QLineEdit*>(m_pPage1->GetDlgItemWidget(IDC_DB_PROP_DATABASE));
    if (!edit) {
        m_pPage1->SetDlgItemText(IDC_DB_PROP_DATABASE, m_pPage1->m_strDatabase);
        return TRUE;
    }
    QFontMetrics metrics(edit->font());
    int width = edit->contentsRect().width() - 6;
    // The path is measured in the same font and converted text that the edit control shows,
    // against its inner width less 6 pixels.
    CString shown = DBShortenPath(m_pPage1->m_strDatabase, [&](const CString& s) {
        return metrics.horizontalAdvance(Cp932ToQString(s.c_str())) <= width;
    });
    edit->setText(Cp932ToQString(shown.c_str()));
    return TRUE;
}

void DBRunPropertySheet(CDBDocument* document, CWnd* parent) {
    CDBProperty sheet(parent);
    sheet.AddPages(document);
    if (sheet.GetPageCount() > 0)
        sheet.DoModal();
}
