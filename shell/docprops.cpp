#include "shell/docprops.h"

#include "document/label/zvdoc.h"
#include "platform/storage/summaryinfo.h"
#include "resources/zvuitext/zvuitext_ids.h"

namespace {
const DWORD kSummaryHelp[] = {IDC_SUMMARY_APP_NAME,
                              0x806807DA,
                              IDC_SUMMARY_AUTHOR,
                              0x806807DD,
                              IDC_SUMMARY_COMMENTS,
                              0x806807DF,
                              IDC_SUMMARY_KEYWORDS,
                              0x806807DE,
                              IDC_SUMMARY_SUBJECT,
                              0x806807DC,
                              IDC_SUMMARY_TEMPLATE,
                              0x806807E0,
                              IDC_SUMMARY_TITLE,
                              0x806807DB,
                              0,
                              0};
const DWORD kStatisticsHelp[] = {IDC_STAT_CREATED,
                                 0x806907D0,
                                 IDC_STAT_EDIT_TIME,
                                 0x806907D5,
                                 IDC_STAT_PRINTED,
                                 0x806907D2,
                                 IDC_STAT_SAVED,
                                 0x806907D1,
                                 IDC_STAT_CHARS,
                                 0x806907D8,
                                 IDC_STAT_PAGES,
                                 0x806907D6,
                                 IDC_STAT_WORDS,
                                 0x806907D7,
                                 IDC_STAT_REVISION,
                                 0x806907D4,
                                 IDC_STAT_LAST_AUTHOR,
                                 0x806907D3,
                                 IDC_STAT_PRIVATE,
                                 0x806907D9,
                                 0,
                                 0};
} // namespace

BOOL CSummPage::OnInitDialog() {
    CPropertyPageHelp::OnInitDialog();
    return InitDialogWithHelpTable(kSummaryHelp);
}

void CSummPage::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_SUMMARY_APP_NAME, m_strAppName);
    DDX_Text(dx, IDC_SUMMARY_AUTHOR, m_strAuthor);
    DDX_Text(dx, IDC_SUMMARY_COMMENTS, m_strComments);
    DDX_Text(dx, IDC_SUMMARY_KEYWORDS, m_strKeywords);
    DDX_Text(dx, IDC_SUMMARY_SUBJECT, m_strSubject);
    DDX_Text(dx, IDC_SUMMARY_TEMPLATE, m_strTemplate);
    DDX_Text(dx, IDC_SUMMARY_TITLE, m_strTitle);
}

BOOL CStatPage::OnInitDialog() {
    CPropertyPageHelp::OnInitDialog();
    return InitDialogWithHelpTable(kStatisticsHelp);
}

void CStatPage::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_STAT_CREATED, m_strCreated);
    DDX_Text(dx, IDC_STAT_EDIT_TIME, m_strEditTime);
    DDX_Text(dx, IDC_STAT_PRINTED, m_strPrinted);
    DDX_Text(dx, IDC_STAT_SAVED, m_strSaved);
    DDX_Text(dx, IDC_STAT_CHARS, m_strCharCount);
    DDX_Text(dx, IDC_STAT_PAGES, m_strPageCount);
    DDX_Text(dx, IDC_STAT_WORDS, m_strWordCount);
    DDX_Text(dx, IDC_STAT_REVISION, m_strRevision);
    DDX_Text(dx, IDC_STAT_LAST_AUTHOR, m_strLastAuthor);
    DDX_Text(dx, IDC_STAT_PRIVATE, m_strPrivate);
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
