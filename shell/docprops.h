// The document properties of a label (File > Properties): the summary page,
// which edits title, subject, author, keywords, comments and template, and
// the statistics page, which shows the stored times, revision and counts.
#pragma once

#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/dialoghelp.h"

class CZvDoc;

class CSummPage : public CPropertyPageHelp {
public:
    CSummPage() : CPropertyPageHelp(IDD_SUMMARY_PAGE) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    CString m_strAppName, m_strAuthor, m_strComments, m_strKeywords, m_strSubject, m_strTemplate,
        m_strTitle;
};

class CStatPage : public CPropertyPageHelp {
public:
    CStatPage() : CPropertyPageHelp(IDD_STATISTICS_PAGE) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    CString m_strCreated, m_strEditTime, m_strPrinted, m_strSaved, m_strCharCount, m_strPageCount,
        m_strWordCount, m_strRevision, m_strLastAuthor, m_strPrivate;
};

// The pages' fields from the document's summary information.
void FillDocumentPropertyPages(CZvDoc& doc, CSummPage& summary, CStatPage& statistics);
// The editable fields back into the summary; the document is marked modified.
void ApplySummaryPage(CZvDoc& doc, const CSummPage& summary);
// The sheet with both pages; TRUE when the user pressed OK.
BOOL RunDocumentProperties(CZvDoc& doc, CWnd* parent);
