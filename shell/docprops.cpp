#include "shell/docprops.h"

#include "document/label/zvdoc.h"
#include "platform/storage/summaryinfo.h"

namespace {
const DWORD kSummaryHelp[] = {2200, 0x806807DA, 2201, 0x806807DD, 2202, 0x806807DF,
                              2203, 0x806807DE, 2204, 0x806807DC, 2205, 0x806807E0,
                              2206, 0x806807DB, 0,    0};
const DWORD kStatisticsHelp[] = {2190, 0x806907D0, 2191, 0x806907D5, 2192, 0x806907D2,
                                 2193, 0x806907D1, 2194, 0x806907D8, 2195, 0x806907D6,
                                 2196, 0x806907D7, 2197, 0x806907D4, 2198, 0x806907D3,
                                 2199, 0x806907D9, 0,    0};
} // namespace

BOOL CSummPage::OnInitDialog() {
    CPropertyPageHelp::OnInitDialog();
    return InitDialogWithHelpTable(kSummaryHelp);
}

void CSummPage::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, 2200, m_strAppName);
    DDX_Text(dx, 2201, m_strAuthor);
    DDX_Text(dx, 2202, m_strComments);
    DDX_Text(dx, 2203, m_strKeywords);
    DDX_Text(dx, 2204, m_strSubject);
    DDX_Text(dx, 2205, m_strTemplate);
    DDX_Text(dx, 2206, m_strTitle);
}

BOOL CStatPage::OnInitDialog() {
    CPropertyPageHelp::OnInitDialog();
    return InitDialogWithHelpTable(kStatisticsHelp);
}

void CStatPage::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, 2190, m_strCreated);
    DDX_Text(dx, 2191, m_strEditTime);
    DDX_Text(dx, 2192, m_strPrinted);
    DDX_Text(dx, 2193, m_strSaved);
    DDX_Text(dx, 2194, m_strCharCount);
    DDX_Text(dx, 2195, m_strPageCount);
    DDX_Text(dx, 2196, m_strWordCount);
    DDX_Text(dx, 2197, m_strRevision);
    DDX_Text(dx, 2198, m_strLastAuthor);
    DDX_Text(dx, 2199, m_strPrivate);
}

void FillDocumentPropertyPages(CZvDoc& doc, CSummPage& s, CStatPage& t) {
    doc.SetDefaultSummaryTitle();
    CDocSummaryInfo* info = doc.GetSummaryInfo();
    if (!info)
        return;
    // The statistics page's own value counts the label's objects.
    info->SetPrivateValue(DWORD(doc.GetObjects().GetCount()));
    s.m_strAppName = info->GetAppName();
    s.m_strTitle = info->GetTitle();
    s.m_strSubject = info->GetSubject();
    s.m_strAuthor = info->GetAuthor();
    s.m_strKeywords = info->GetKeywords();
    s.m_strComments = info->GetComments();
    s.m_strTemplate = info->GetTemplate();
    t.m_strLastAuthor = info->GetLastAuthor();
    t.m_strRevision = info->GetRevNumber();
    t.m_strEditTime = info->GetEditTimeText();
    t.m_strPrinted = info->GetPrintedText();
    t.m_strCreated = info->GetCreatedText();
    t.m_strSaved = info->GetSavedText();
    t.m_strPageCount = info->GetPageCountText();
    t.m_strWordCount = info->GetWordCountText();
    t.m_strCharCount = info->GetCharCountText();
    t.m_strPrivate = info->GetPrivateValueText();
}

void ApplySummaryPage(CZvDoc& doc, const CSummPage& s) {
    CDocSummaryInfo* info = doc.GetSummaryInfo();
    if (!info)
        return;
    info->SetAuthor(s.m_strAuthor);
    info->SetKeywords(s.m_strKeywords);
    info->SetSubject(s.m_strSubject);
    info->SetComments(s.m_strComments);
    info->SetTemplate(s.m_strTemplate);
    info->SetTitle(s.m_strTitle);
    doc.SetModifiedFlag(TRUE);
}

BOOL RunDocumentProperties(CZvDoc& doc, CWnd* parent) {
    CSummPage summary;
    CStatPage statistics;
    FillDocumentPropertyPages(doc, summary, statistics);
    CZvPropertySheet sheet(doc.GetTitle(), parent);
    sheet.AddPage(&summary);
    sheet.AddPage(&statistics);
    // The system's properties-title style: "<document> Properties".
    CString title;
    title.Format("%s Properties", doc.GetTitle().c_str());
    sheet.SetTitle(title);
    if (sheet.DoModal() != IDOK)
        return FALSE;
    ApplySummaryPage(doc, summary);
    return TRUE;
}
