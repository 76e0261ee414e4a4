/*
 * Turns a postal code into an address, or an address into a postal code, with a library loaded at
 * run time. Lookup is the entry: it parses the text, searches, and either composes a lone hit
 * directly or runs the dialog. In the dialog a choice in one of the upper lists is passed to the
 * search, refills the next list and runs that level's handler, down to ComposeFromLists.
 * forceSearch carries a change down this chain and is cleared at its end.
 */
#include "shell/bcdaddressdlg.h"

#include "platform/core/codepage.h"
#include "platform/core/editor_services.h"
#include "platform/core/paths.h"
#include "platform/framework/msgbox.h"
#include "platform/ipc/shared_library.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

constexpr LPCTSTR kSection = "Objects\\Barcode\\SearchAddress";
constexpr LPCTSTR kPostDisp = "PostDisp";
constexpr int kLevelLists[4] = {IDC_BCD_ADDR_LEVEL0, IDC_BCD_ADDR_LEVEL1, IDC_BCD_ADDR_LEVEL2,
                                IDC_BCD_ADDR_LEVEL3};

} // namespace

BEGIN_MESSAGE_MAP(CBcdAddressDlg, CDialogHelp)
ON_CONTROL(LBN_SELCHANGE, IDC_BCD_ADDR_LEVEL0, &CBcdAddressDlg::OnSelChangeLevel0)
ON_CONTROL(LBN_SELCHANGE, IDC_BCD_ADDR_LEVEL1, &CBcdAddressDlg::OnSelChangeLevel1)
ON_CONTROL(LBN_SELCHANGE, IDC_BCD_ADDR_LEVEL2, &CBcdAddressDlg::OnSelChangeLevel2)
ON_CONTROL(LBN_SELCHANGE, IDC_BCD_ADDR_LEVEL3, &CBcdAddressDlg::OnSelChangeLevel3)
ON_BN_CLICKED(IDC_BCD_ADDR_POSTDISP, &CBcdAddressDlg::OnPostDisp)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CBcdAddressDlg::CBcdAddressDlg(CWnd* parent) : CDialogHelp(IDD_BCD_ADDRESS, parent) {
    LoadSettings();
}

CBcdAddressDlg::~CBcdAddressDlg() = default;

void CBcdAddressDlg::LoadSettings() {
    PostDisp = EditorServices().GetInt(kSection, kPostDisp, 1) != 0;
}

void CBcdAddressDlg::SaveSettings() const {
    EditorServices().WriteInt(kSection, kPostDisp, PostDisp ? 1 : 0);
}

void CBcdAddressDlg::ShowMessage(UINT id) {
    AfxMessageBox(id, MB_OK | MB_ICONEXCLAMATION);
}

BOOL CBcdAddressDlg::OnInitDialog() {
    CDialogHelp::OnInitDialog();
    CheckDlgButton(IDC_BCD_ADDR_POSTDISP, PostDisp ? 1 : 0);
    FillLevelList(0);
    OnSelChangeLevel0();
    return TRUE;
}

void CBcdAddressDlg::OnDestroy() {
    SaveSettings();
    CDialogHelp::OnDestroy();
}

void CBcdAddressDlg::SelectLevel(int level) {
    auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(kLevelLists[level]));
    const int s = list ? list->currentRow() : -1;
    if (s < 0)
        return;
    // FillLevelList preselects LevelSelection(level), so further down the chain s equals the
    // stored row even when the parent has changed. Setting forceSearch makes the lower levels
    // search again: after a new choice at level 0, level 1 may still be at row 0 but under another
    // parent.
    if (forceSearch || s != LevelSelection(level)) {
        forceSearch = TRUE;
        CBcdAddressSearch::SelectLevel(level, s, TRUE);
    }
}

void CBcdAddressDlg::FillLevelList(int level) {
    auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(kLevelLists[level]));
    if (!list)
        return;
    // clear() and setCurrentRow() emit change signals, which must not start the handlers: the
    // callers continue the chain themselves.
    const QSignalBlocker quiet(list);
    list->clear();
    for (int i = 0; i < LevelCount(level); ++i) {
        const ZipDBEntry* e = LevelEntry(level, i);
        CString text;
        if (PostDisp && level >= 2)
            text = CString(e->hasCode ? e->code : "********") + "  ";
        text += e->name;
        list->addItem(Cp932ToQString(text.str()));
    }
    if (LevelCount(level) > 0)
        list->setCurrentRow(LevelSelection(level));
}

void CBcdAddressDlg::OnSelChangeLevel0() {
    SelectLevel(0);
    FillLevelList(1);
    OnSelChangeLevel1();
}

void CBcdAddressDlg::OnSelChangeLevel1() {
    SelectLevel(1);
    FillLevelList(2);
    OnSelChangeLevel2();
}

void CBcdAddressDlg::OnSelChangeLevel2() {
    SelectLevel(2);
    if (auto* ok = qobject_cast<QPushButton*>(GetDlgItemWidget(IDOK)))
        ok->setEnabled(true);
    if (LevelCount(3) > 0) {
        FillLevelList(3);
    } else if (auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_BCD_ADDR_LEVEL3))) {
        const QSignalBlocker quiet(list);
        list->clear();
    }
    ComposeFromLists();
}

void CBcdAddressDlg::OnSelChangeLevel3() {
    ComposeFromLists();
}

void CBcdAddressDlg::OnPostDisp() {
    PostDisp = IsDlgButtonChecked(IDC_BCD_ADDR_POSTDISP) != 0;
    // Codes are shown at levels 2 and 3, so the chain restarts at level 1, whose handler refills
    // the lists below it. forceSearch is needed because no row has changed.
    forceSearch = TRUE;
    OnSelChangeLevel1();
}

void CBcdAddressDlg::ComposeFromLists() {
    int chosen[4] = {};
    for (int l = 0; l < 4; ++l) {
        auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(kLevelLists[l]));
        chosen[l] = list ? std::max(list->currentRow(), 0) : 0;
    }
    ComposeAddress(chosen);
    SetDlgItemText(IDC_BCD_ADDR_CODE, postalCode);
    SetDlgItemText(IDC_BCD_ADDR_TEXT, address);
    forceSearch = FALSE;
}

void CBcdAddressDlg::OnOK() {
    // The edits may have been changed by hand: they hold the answer.
    if (GetDlgItemWidget(IDC_BCD_ADDR_CODE))
        postalCode = GetDlgItemText(IDC_BCD_ADDR_CODE);
    if (GetDlgItemWidget(IDC_BCD_ADDR_TEXT))
        address = GetDlgItemText(IDC_BCD_ADDR_TEXT);
    CDialogHelp::OnOK();
}

BOOL CBcdAddressDlg::IsLibraryPresent() {
    // Found once and remembered for the run.
    static int state = -1;
    // -1 means not looked for yet, 0 absent, 1 found. A name with a slash counts as absent without
    // being resolved.
    if (state < 0) {
        const CString name = PostalLibraryName();
        state = 0;
        if (!name.IsEmpty() && name.Find('/') < 0)
            state = !zv::ipc::SharedLibrary::Resolve(name.str()).empty();
    }
    return state == 1;
}

// Returns FALSE and leaves *text alone when text is null, the library does not load, the search
// fails or the dialog is cancelled.
BOOL CBcdAddressDlg::Lookup(CString* text, CWnd* parent) {
    if (!text)
        return FALSE;
    CWaitCursor wait;
    const CString& t = *text;
    // Length of the leading run of digits and hyphens. "123-4567" gives 8 and the code "1234567".
    // Text that starts with another character gives 0 and is searched as an address, so the postal
    // code is what comes back.
    const int lead = int(t.str().find_first_not_of("0123456789-") == std::string::npos
                             ? t.GetLength()
                             : t.str().find_first_not_of("0123456789-"));
    const bool wantsCode = lead == 0 && !t.IsEmpty();
    CString code;
    bool more = false;
    if (lead > 0) {
        for (int i = 0; i < lead; ++i)
            if (t[i] != '-')
                code += t[i];
        // Extra input, such as "123-4567 abc" or an eighth digit, opens the dialog even for a
        // single hit. The code searched for is cut to seven digits.
        more = t.GetLength() > lead || code.GetLength() > 7;
        code = code.Left(7);
    }
    auto library = zv::ipc::SharedLibrary::Load(PostalLibraryName().str());
    if (!library)
        return FALSE;
    CBcdAddressDlg dlg(parent);
    dlg.Attach(library.get());
    BOOL result = FALSE;
    if (dlg.Search(code.IsEmpty() ? t : code, FALSE)) {
        bool single = true;
        for (int l = 0; l < 4; ++l)
            single = single && dlg.LevelCount(l) <= 1;
        bool ok = true;
        if (single && !more)
            dlg.ComposeAddress(nullptr);
        else
            ok = dlg.DoModal() == IDOK;
        if (ok) {
            *text = wantsCode ? dlg.GetPostalCode() : dlg.GetAddress();
            result = TRUE;
        }
    }
    // dlg holds the raw library pointer, so it is detached while library is still alive. A return
    // added between Attach and here would skip this.
    dlg.Detach();
    return result;
}
