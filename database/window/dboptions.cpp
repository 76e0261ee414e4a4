/*
 * Lets the user choose the Yes/No words and the number format, and asks for a database password.
 * The option page writes each click straight into its sheet's two public fields, and the sheet
 * compares these with the values it opened with to enable OK. DBRunOptionSheet fills the fields
 * before the sheet runs, and after OK it stores them and has the open database documents reload.
 * The password dialog is reached through a callback that DBInstallPasswordPrompt hands to the
 * document layer.
 */
#include "database/window/dboptions.h"

#include "database/document/dbdocument.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbstring.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/winapp.h"

#include <cstring>

// ---- CDBOptionPage ----

BEGIN_MESSAGE_MAP(CDBOptionPage, CPropertyPage)
ON_LBN_SELCHANGE(IDC_DB_OPTION_WORDS, &CDBOptionPage::OnWordsChanged)
ON_BN_CLICKED(IDC_DB_OPTION_LOCALE, &CDBOptionPage::OnLocaleClicked)
END_MESSAGE_MAP()

CDBOptionPage::CDBOptionPage(CDBOption* sheet)
    : CPropertyPage(IDD_DB_OPTIONS_PAGE), m_pSheet(sheet) {}

BOOL CDBOptionPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_DB_OPTION_WORDS));
    CListBox words;
    // Without a list box object already attached to the control, a local one is bound to it for
    // the length of this method, and it must be unbound again before it goes out of scope.
    if (!list && words.SubclassDlgItem(IDC_DB_OPTION_WORDS, this))
        list = &words;
    if (list) {
        // One choice per line of string 17616; a final line feed adds none.
        CString text;
        text.LoadString(IDS_DB_YESNO_WORDS);
        std::string s = text.c_str();
        int index = 0;
        size_t start = 0;
        while (start <= s.size()) {
            size_t end = s.find('\n', start);
            // For "A\nB\n" the breaks at 1 and 3 insert "A" and "B"; start is then 4, the text's
            // size, so nothing more is inserted. An empty line in the middle would still become an
            // entry, which keeps the list positions equal to the line numbers.
            if (end == std::string::npos) {
                if (start < s.size())
                    list->InsertString(index++, s.substr(start).c_str());
                break;
            }
            list->InsertString(index++, s.substr(start, end - start).c_str());
            start = end + 1;
        }
        list->SetCurSel(m_pSheet->m_nWordIndex);
        if (list == &words)
            words.UnsubclassWindow();
    }
    CheckDlgButton(IDC_DB_OPTION_LOCALE, m_pSheet->m_nLocaleCheck ? 1 : 0);
    return TRUE;
}

void CDBOptionPage::OnWordsChanged() {
    CListBox words;
    if (words.SubclassDlgItem(IDC_DB_OPTION_WORDS, this)) {
        m_pSheet->m_nWordIndex = words.GetCurSel();
        words.UnsubclassWindow();
    }
    m_pSheet->UpdateOk();
}

void CDBOptionPage::OnLocaleClicked() {
    m_pSheet->m_nLocaleCheck = IsDlgButtonChecked(IDC_DB_OPTION_LOCALE) ? 1 : 0;
    m_pSheet->UpdateOk();
}

// ---- CDBOption ----

CDBOption::CDBOption(CWnd* parent)
    : CPropertySheet(IDS_DB_OPTIONS_CAPTION, parent), m_pPage(new CDBOptionPage(this)) {
    // With no Apply button, OK is the one way for a choice to get back to DBRunOptionSheet.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    AddPage(m_pPage);
}

CDBOption::~CDBOption() {
    delete m_pPage;
}

BOOL CDBOption::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    // The caller must have set both values before DoModal, because the starting point is taken
    // here.
    m_nStartWordIndex = m_nWordIndex;
    m_nStartLocaleCheck = m_nLocaleCheck;
    UpdateOk();
    return TRUE;
}

void CDBOption::UpdateOk() {
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(m_nWordIndex != m_nStartWordIndex ||
                         m_nLocaleCheck != m_nStartLocaleCheck);
}

BOOL DBRunOptionSheet(CWnd* parent) {
    DBDisplayOptions& options = DBCurrentDisplayOptions();
    CDBOption sheet(parent);
    sheet.m_nWordIndex = options.optionType;
    // The box shows the reverse of the stored number: 0 ticks it, anything else clears it. The way
    // back gives 0 for a ticked box and 1 for a clear one.
    sheet.m_nLocaleCheck = options.optionLocale == 0 ? 1 : 0;
    const int type = options.optionType, locale = options.optionLocale;
    if (sheet.DoModal() != IDOK)
        return FALSE;
    const int newLocale = sheet.m_nLocaleCheck ? 0 : 1;
    if (sheet.m_nWordIndex == type && newLocale == locale)
        return FALSE;
    options.optionType = sheet.m_nWordIndex;
    options.optionLocale = newLocale;
    SaveDisplayOptions();
    // Saving alone does not touch documents that are already open, so each database document among
    // the templates' documents is told to reload.
    if (CWinApp* app = AfxGetApp())
        if (CDocManager* manager = app->m_pDocManager)
            for (CDocTemplate* t : manager->GetTemplates())
                for (CDocument* d : t->GetDocuments())
                    if (auto* db = dynamic_cast<CDBDocument*>(d))
                        db->ReloadOptions();
    return TRUE;
}

// ---- CDBPasswordDlg ----

CDBPasswordDlg::CDBPasswordDlg(CWnd* parent) : CDialog(IDD_DB_PASSWORD, parent) {}

CDBPasswordDlg::~CDBPasswordDlg() {
    if (!m_strPassword.IsEmpty()) {
        std::string& s = const_cast<std::string&>(m_strPassword.str());
        std::memset(s.data(), 0, s.size());
    }
}

void CDBPasswordDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_DB_PASSWORD, m_strPassword);
}

void DBInstallPasswordPrompt() {
    SetDBPasswordPrompt([](CString& password) -> BOOL {
        CDBPasswordDlg dialog(AfxGetMainWnd());
        if (dialog.DoModal() != IDOK)
            return FALSE;
        // The caller's password is written only after OK; a cancelled dialog leaves it as it was.
        password = dialog.m_strPassword;
        return TRUE;
    });
}
