/*
 * Gives dialogs, property pages and sheets their pop-up help and holds two drawing helpers for the
 * pages. Initialisation builds or attaches a table of control and help ids, the help and
 * context-menu handlers pass it to AfxWinHelp, and destroying the window frees it. Dialogs and
 * pages each own their table through m_pHelpTable, so the same steps appear in both classes.
 */
#include "shell/dialoghelp.h"

#include "platform/framework/msgbox.h"
#include "platform/framework/winapp.h"
#include "platform/gdi/dc.h"

#include <QBitmap>
#include <QPixmap>
#include <QWidget>

// --- CHelpIdTable -----------------------------------------------------------------------

CHelpIdTable::CHelpIdTable(CWnd* wnd) {
    // The default content is the closing (0, 0) pair. It has to go first, or Find would stop there
    // and never reach the pairs added after it.
    m_owned.clear();
    if (wnd && wnd->GetWidget())
        for (QWidget* w : wnd->GetWidget()->findChildren<QWidget*>()) {
            // A widget without these properties yields 0 for them and is left out.
            DWORD help = DWORD(w->property("helpId").toULongLong());
            int id = w->property("ctrlId").toInt();
            if (help && id) {
                m_owned.push_back(DWORD(id));
                m_owned.push_back(help);
            }
        }
    m_owned.push_back(0);
    m_owned.push_back(0);
}

void CHelpIdTable::Attach(const DWORD* table) {
    m_table = table;
}

DWORD CHelpIdTable::Find(int ctrlId) const {
    if (ctrlId == IDOK || ctrlId == IDCANCEL)
        return DWORD(ctrlId);
    for (const DWORD* p = GetTable(); p[0] || p[1]; p += 2)
        if (int(p[0]) == ctrlId)
            return p[1];
    return 0;
}

// The name starts after the last separator of either kind: "C:\app\edit.hlp" becomes
// "C:\app\Qedit.hlp". Without a separator the index is -1, and the "Q" goes in front of the whole
// text.
CString GetPopupHelpPath() {
    CWinApp* app = AfxGetApp();
    CString path = app ? app->m_pszHelpFilePath : CString();
    int sep = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    return path.Left(sep + 1) + "Q" + path.Mid(sep + 1);
}

namespace {

// Returns TRUE even when no help is shown, so the request counts as handled. OK and Cancel pass
// the check without an entry, as Find returns their own ids.
BOOL HelpOnControl(const CHelpIdTable* table, HELPINFO* info) {
    if (!info || info->iContextType != HELPINFO_WINDOW || !table)
        return TRUE;
    if (table->Find(info->iCtrlId) == 0)
        return TRUE;
    AfxWinHelp(info->hItemHandle, GetPopupHelpPath(), HELP_WM_HELP, DWORD_PTR(table->GetTable()));
    return TRUE;
}

} // namespace

// --- CDialogHelp ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogHelp, CDialog)
ON_WM_HELPINFO()
ON_WM_CONTEXTMENU()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogHelp::~CDialogHelp() {
    delete m_pHelpTable;
}

BOOL CDialogHelp::OnInitDialog() {
    CDialog::OnInitDialog();
    // Initialisation can run more than once for a window, so a former table is freed first.
    delete m_pHelpTable;
    m_pHelpTable = new CHelpIdTable(this);
    return TRUE;
}

BOOL CDialogHelp::InitDialogWithHelpTable(const DWORD* table) {
    CDialog::OnInitDialog();
    delete m_pHelpTable;
    m_pHelpTable = new CHelpIdTable;
    m_pHelpTable->Attach(table);
    return TRUE;
}

BOOL CDialogHelp::OnHelpInfo(HELPINFO* info) {
    return HelpOnControl(m_pHelpTable, info);
}

void CDialogHelp::OnContextMenu(CWnd* wnd, CPoint) {
    if (wnd && wnd != this && m_pHelpTable)
        AfxWinHelp(wnd, GetPopupHelpPath(), HELP_CONTEXTMENU, DWORD_PTR(m_pHelpTable->GetTable()));
}

// The pointer is cleared so that the destructor does not free the table again and later help
// requests find none.
void CDialogHelp::OnDestroy() {
    delete m_pHelpTable;
    m_pHelpTable = nullptr;
}

// --- CPropertyPageHelp --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropertyPageHelp, CPropertyPage)
ON_WM_HELPINFO()
ON_WM_CONTEXTMENU()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPropertyPageHelp::~CPropertyPageHelp() {
    delete m_pHelpTable;
}

BOOL CPropertyPageHelp::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    delete m_pHelpTable;
    m_pHelpTable = new CHelpIdTable(this);
    return TRUE;
}

// Stands in for the widget scan: the base page is initialised and the given array attached, which
// has to outlive the page.
BOOL CPropertyPageHelp::InitDialogWithHelpTable(const DWORD* table) {
    CPropertyPage::OnInitDialog();
    delete m_pHelpTable;
    m_pHelpTable = new CHelpIdTable;
    m_pHelpTable->Attach(table);
    return TRUE;
}

BOOL CPropertyPageHelp::OnHelpInfo(HELPINFO* info) {
    return HelpOnControl(m_pHelpTable, info);
}

void CPropertyPageHelp::OnContextMenu(CWnd* wnd, CPoint) {
    if (wnd && wnd != this && m_pHelpTable)
        AfxWinHelp(wnd, GetPopupHelpPath(), HELP_CONTEXTMENU, DWORD_PTR(m_pHelpTable->GetTable()));
}

void CPropertyPageHelp::OnDestroy() {
    delete m_pHelpTable;
    m_pHelpTable = nullptr;
}

// --- CZvPropertySheet
// -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZvPropertySheet, CPropertySheet)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

BOOL CZvPropertySheet::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    if (m_pWidget)
        m_pWidget->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    return TRUE;
}

void CZvPropertySheet::ClearPageHelp() {
    for (int i = 0; i < GetPageCount(); ++i)
        GetPage(i)->m_psp.dwFlags &= ~PSP_HASHELP;
}

// The flags are changed before the base class runs the sheet, and only pages added by then lose
// theirs.
INT_PTR CZvPropertySheet::DoModal() {
    ClearPageHelp();
    m_psh.dwFlags &= ~PSH_HASHELP;
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    return CPropertySheet::DoModal();
}

// The Help button goes to the default handling; any other control gets a table without entries.
BOOL CZvPropertySheet::OnHelpInfo(HELPINFO* info) {
    if (!info || info->iContextType != HELPINFO_WINDOW)
        return TRUE;
    if (info->iCtrlId == IDHELP)
        return BOOL(CWnd::DefWindowProc(WM_HELP, 0, LPARAM(info)));
    static const DWORD empty[] = {0, 0};
    AfxWinHelp(info->hItemHandle, "", HELP_WM_HELP, DWORD_PTR(empty));
    return TRUE;
}

QIcon MakeButtonIcon(const QImage& picture, COLORREF transparent) {
    if (picture.isNull())
        return QIcon();
    QImage colour = picture.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked out of the comparison below, so only red, green and blue have to match, and
    // they must do so exactly.
    const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
    // Transparent pixels become black and fully see-through.
    for (int y = 0; y < colour.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(colour.scanLine(y));
        for (int x = 0; x < colour.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                line[x] = qRgba(0, 0, 0, 0);
    }
    return QIcon(QPixmap::fromImage(colour));
}

BOOL CreateLabelUnitDC(CDC& dc, QImage& image, CRect& box) {
    // Starts from the screen's data for its resolution, but with the picture's size. At 96 dpi, 96
    // pixels span 720 units, so a picture 200 pixels wide gives a box of 1500. Both extents are
    // positive, so y grows downwards.
    DeviceInfo info = ScreenDeviceInfo();
    info.width = image.width();
    info.height = image.height();
    if (!dc.CreateImageDC(&image, &info))
        return FALSE;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(720, 720);
    dc.SetViewportExt(info.dpiX, info.dpiY);
    box = CRect(0, 0, image.width(), image.height());
    dc.DPtoLP(&box);
    box.NormalizeRect();
    return TRUE;
}
