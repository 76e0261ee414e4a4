/*
 * Runs the modal print setup: a printer page and an optional page setup page edit one working copy
 * of a label's layout, held by the sheet. The printer page points that layout at a printer object,
 * taken from the printer list or made and owned by the page; the setup page reads the model of
 * that printer each time it becomes active. Cancel puts the caller's layout back. After OK the
 * caller uses Apply or AdoptChosenPrinter while the sheet still exists, because printer objects
 * still owned by the page are destroyed with it.
 */
#include "shell/printsetup.h"

#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/printers/printer_list.h"
#include "platform/core/editor_services.h"
#include "platform/framework/frame.h"
#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/childfrm.h"
#include "shell/docks/dock_models.h"
#include "shell/panelmsg.h"
#include "shell/propsheet/shell_host.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

using zvfw::FromQString;
using zvfw::ToQString;

namespace {

// Context help: the template's base plus the control id.
constexpr DWORD kDriverHelpBase = 0xB19C0000u;
constexpr DWORD kSetupHelpBase = 0xB2000000u;
constexpr int kDriverHelpIds[] = {IDC_PRINTER_MAKER_RADIO, IDC_PRINTER_OTHER_RADIO,
                                  IDC_PRINTER_MAKER_LIST,  IDC_PRINTER_MAKER_PROPERTIES,
                                  IDC_PRINTER_OTHER_LIST,  IDC_PRINTER_OTHER_PROPERTIES,
                                  IDC_PRINTER_MAKE_DEFAULT};
constexpr int kSetupHelpIds[] = {
    IDC_SETUP_ORIENTATION_GROUP, IDC_SETUP_PORTRAIT,    IDC_SETUP_LANDSCAPE,
    IDC_SETUP_TAPE_GROUP,        IDC_SETUP_TAPE_LIST,   IDC_SETUP_SOURCE_LIST,
    IDC_SETUP_LENGTH_GROUP,      IDC_SETUP_AUTO_LENGTH, IDC_SETUP_LENGTH,
    IDC_SETUP_LENGTH_SPIN,       IDC_SETUP_WIDTH_LIST,  IDC_SETUP_MARGIN_GROUP,
    IDC_SETUP_MARGIN_LEFT,       IDC_SETUP_MARGIN_TOP,  IDC_SETUP_MARGIN_RIGHT,
    IDC_SETUP_MARGIN_BOTTOM};

// Builds pairs of control id and help id, closed by a pair of zeros. The array length comes from
// the argument, so a new id only has to be added to its list.
template <std::size_t N> std::vector<DWORD> HelpTable(const int (&ids)[N], DWORD base) {
    std::vector<DWORD> table;
    for (int id : ids) {
        table.push_back(DWORD(id));
        table.push_back(base + DWORD(id));
    }
    table.push_back(0);
    table.push_back(0);
    return table;
}

// Item roles of the tape list: the item's value and whether it is a media entry.
constexpr int kMediaRole = Qt::UserRole + 1;

// The fallback keeps a control labelled when the string resource cannot be loaded.
CString LoadOr(UINT id, const char* fallback) {
    CString text;
    if (!text.LoadString(id))
        text = fallback;
    return text;
}

// The flags go unchanged to the enumeration; the printer page asks with 0x2 for its first list and
// 0x1 for its second.
std::vector<std::string> Names(DWORD flags) {
    std::vector<InstalledPrinter> entries;
    EnumInstalledPrinters(flags, &entries);
    std::vector<std::string> names;
    for (const InstalledPrinter& e : entries)
        names.push_back(e.name);
    return names;
}

// Compares addresses, not names: AdoptChosenPrinter must know whether this very object belongs to
// the list, and an equal name on another object would not tell.
bool ListHolds(const CLabelPrinterInfo* printer) {
    if (!printer)
        return false;
    for (CLabelPrinterInfo* p : GetPrinterList().GetPrinters())
        if (p == printer)
            return true;
    return false;
}

// Answers 0 both without a printer and for a printer without model data.
DWORD ModelCodeOf(const CLabelPrinterInfo* printer) {
    const PrinterModelInfo* model = printer ? printer->GetModelInfo() : nullptr;
    return model ? model->modelCode : 0;
}

} // namespace

// ---- the printer page

CZvPrintDriverPage::CZvPrintDriverPage() : CPropertyPageHelp(IDD_PRINT_DRIVER_PAGE) {}

CZvPrintDriverPage::~CZvPrintDriverPage() {
    FreeOwned();
}

// The slots are cleared while m_owned still holds the objects, since Owns could not recognise them
// afterwards. Slots that point into the printer list stay as they are. The working layout is not
// touched, so it must already point elsewhere or be about to go.
void CZvPrintDriverPage::FreeOwned() {
    for (auto& p : m_owned)
        p->Reset();
    if (m_pMaker && Owns(m_pMaker))
        m_pMaker = nullptr;
    if (m_pOther && Owns(m_pOther))
        m_pOther = nullptr;
    m_owned.clear();
}

// Only addresses are compared and the printer is never dereferenced; null is not owned.
bool CZvPrintDriverPage::Owns(const CLabelPrinterInfo* printer) const {
    return printer && std::any_of(m_owned.begin(), m_owned.end(),
                                  [printer](const auto& p) { return p.get() == printer; });
}

// Moves ownership from the page to the caller. A null result means the page does not own the
// object, as with one of the printer list, and the caller must not free it.
std::unique_ptr<CLabelPrinterInfo> CZvPrintDriverPage::Release(CLabelPrinterInfo* printer) {
    for (auto it = m_owned.begin(); it != m_owned.end(); ++it)
        if (it->get() == printer) {
            std::unique_ptr<CLabelPrinterInfo> out = std::move(*it);
            m_owned.erase(it);
            return out;
        }
    return nullptr;
}

// A slot object the list does not hold is freed; one of the list stays.
void CZvPrintDriverPage::Drop(CLabelPrinterInfo*& slot) {
    // The object is destroyed when this if ends, so other pointers to it, the layout's above all,
    // must have moved on before the call. The slot is a reference: called with a local variable,
    // Drop clears that variable and not the member.
    if (std::unique_ptr<CLabelPrinterInfo> own = Release(slot))
        own->Reset();
    slot = nullptr;
}

// Null when the control is missing or is not a combo box; callers test for it.
QComboBox* CZvPrintDriverPage::List(int id) const {
    return qobject_cast<QComboBox*>(GetDlgItemWidget(id));
}

// The list's object of that name, else a new one of the page's own; nullptr
// when the printer cannot be selected.
CLabelPrinterInfo* CZvPrintDriverPage::ObjectFor(const std::string& name) {
    if (CLabelPrinterInfo* known = CZvDocTemplate::FindPrinter(name, 0))
        return known;
    auto fresh = std::make_unique<CLabelPrinterInfo>();
    if (!fresh->SelectPrinter(name, 0))
        return nullptr;
    // Only a printer that could be selected joins m_owned. The vector holds pointers, so its
    // growth does not move the objects and the addresses kept in the slots and the layout stay
    // valid.
    m_owned.push_back(std::move(fresh));
    return m_owned.back().get();
}

// Fills the list of one kind (0 maker, 1 other) and preselects an entry. Finding the current
// printer here also makes this the active kind, and only the active kind gets a printer object and
// adjusts the layout. The other list just shows a preselection until the user turns to it.
void CZvPrintDriverPage::FillList(int kind, const std::vector<std::string>& names,
                                  const std::string& current,
                                  const std::vector<std::string>& fallbacks) {
    QComboBox* list = KindList(kind);
    if (!list)
        return;
    list->clear();
    for (const std::string& n : names)
        list->addItem(QString::fromLocal8Bit(n.c_str()));
    const int before = kind == 0 ? IDC_PRINTER_MAKER_RADIO : IDC_PRINTER_OTHER_RADIO,
              after = kind == 0 ? IDC_PRINTER_MAKER_PROPERTIES : IDC_PRINTER_OTHER_PROPERTIES;
    // A kind without printers has its radio button, list and properties button disabled together,
    // and its slot is left alone.
    if (names.empty()) {
        for (int id : {before, kind == 0 ? IDC_PRINTER_MAKER_LIST : IDC_PRINTER_OTHER_LIST, after})
            if (CWnd* w = GetDlgItem(id))
                w->EnableWindow(FALSE);
        return;
    }
    auto find = [&](const std::string& n) {
        // An empty name, such as that of a layout without a printer, counts as not found.
        return n.empty() ? -1 : list->findText(QString::fromLocal8Bit(n.c_str()));
    };
    int index = find(current);
    if (index >= 0) {
        m_nKind = kind;
    } else {
        // The first fallback present in the list wins, then entry 0. Neither changes m_nKind,
        // because a fallback is only a suggestion.
        for (const std::string& f : fallbacks)
            if ((index = find(f)) >= 0)
                break;
        if (index < 0)
            index = 0;
    }
    list->setCurrentIndex(index);
    if (m_nKind != kind)
        return;
    CLabelPrinterInfo*& slot = kind == 0 ? m_pMaker : m_pOther;
    slot = ObjectFor(std::string(static_cast<const char*>(FromQString(list->currentText()))));
    ShowPrinterData(slot);
}

BOOL CZvPrintDriverPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Built once and kept for the life of the program, because the dialog is handed a bare pointer
    // into the table.
    static const std::vector<DWORD> help = HelpTable(kDriverHelpIds, kDriverHelpBase);
    InitDialogWithHelpTable(help.data());
    CLabelPrinterInfo* printer = m_pLayout ? m_pLayout->m_pPrinter : nullptr;
    m_current = printer ? printer->DisplayName() : std::string();
    m_keptModel = ModelCodeOf(printer);
    CEditorServices& env = EditorServices();
    // The order matters for a name found in both lists: the second call sets m_nKind last, so the
    // printer counts as kind 1. The radio buttons are therefore set after both calls.
    FillList(0, Names(0x2), m_current, {env.GetProfileString("Settings", "DefZvPrn")});
    std::string systemDefault;
    CPrinterList::GetSystemDefault(systemDefault);
    FillList(1, Names(0x1), m_current, {env.GetProfileString("Settings", "DefPrn"), systemDefault});
    CheckDlgButton(IDC_PRINTER_MAKER_RADIO, m_nKind == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_PRINTER_OTHER_RADIO, m_nKind == 1 ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// The working layout takes the printer's paper: the media settings when the
// layout's paper is one of the printer's media, else every paper value.
void CZvPrintDriverPage::ShowPrinterData(CLabelPrinterInfo* printer) {
    if (!m_pLayout || !printer)
        return;
    const PrinterModelInfo* model = printer->GetModelInfo();
    bool media = false;
    if (model)
        for (const MediaEntry& m : model->media)
            media = media || m.id == m_pLayout->m_nPaperId;
    m_pLayout->Recalc(media ? 0x118 : 0x1F);
}

// Takes over the kind the radio buttons show. No printer is selected yet; that waits for
// SelectChosenPrinter, when the page is left or a button needs the printer.
void CZvPrintDriverPage::OnPrinterKind() {
    const int previous = m_nKind;
    const int kind = IsDlgButtonChecked(IDC_PRINTER_OTHER_RADIO) ? 1 : 0;
    QComboBox* list = KindList(kind);
    if (!list || list->count() == 0) {
        // The kind without printers cannot be chosen.
        m_nKind = previous;
        CheckDlgButton(IDC_PRINTER_MAKER_RADIO, previous == 0 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_PRINTER_OTHER_RADIO, previous == 1 ? BST_CHECKED : BST_UNCHECKED);
        return;
    }
    m_nKind = kind;
}

// The slot of the kind takes the printer chosen in its list; the working
// layout follows when that is another printer. FALSE when the chosen printer
// cannot be selected (slot and layout keep their printer).
BOOL CZvPrintDriverPage::SelectChosenPrinter(int kind) {
    QComboBox* list = KindList(kind);
    if (!list || list->count() == 0)
        return FALSE;
    // A reference to the member, so the assignment below changes the page's slot itself.
    CLabelPrinterInfo*& slot = kind == 0 ? m_pMaker : m_pOther;
    const std::string chosen =
        std::string(static_cast<const char*>(FromQString(list->currentText())));
    const std::string old = slot ? slot->DisplayName() : std::string();
    BOOL ok = TRUE;
    // The list knows only names, so names decide whether the choice changed. An unchanged name
    // keeps the object and with it the settings made on it.
    if (old != chosen) {
        CLabelPrinterInfo* next = ObjectFor(chosen);
        if (next) {
            CLabelPrinterInfo* previous = slot;
            slot = next;
            // The old object goes unless the working layout still prints on it.
            if (previous && previous != next && (!m_pLayout || m_pLayout->m_pPrinter != previous))
                Drop(previous);
        } else {
            ok = FALSE;
        }
    }
    // The layout moves only to a printer of another name; one that already prints on a different
    // object of the chosen name keeps that object.
    if (slot && m_pLayout && m_pLayout->m_pPrinter != slot &&
        (!m_pLayout->m_pPrinter || m_pLayout->m_pPrinter->DisplayName() != chosen)) {
        CLabelPrinterInfo* leaving = m_pLayout->m_pPrinter;
        m_pLayout->m_pPrinter = slot;
        // The margins were set for the printer being left, so they are emptied before the
        // recalculation for the new one.
        m_pLayout->m_margins.SetRectEmpty();
        m_pLayout->Recalc(0x1E);
        // An object of the page that neither slot holds any more is freed.
        if (leaving && leaving != m_pMaker && leaving != m_pOther)
            Drop(leaving);
    }
    return ok;
}

// Leaving the page is what turns the list choice into a printer for the layout. A printer that
// cannot be selected does not hold the page back; the base class alone decides the answer.
BOOL CZvPrintDriverPage::OnKillActive() {
    if (m_nKind >= 0)
        SelectChosenPrinter(m_nKind);
    return CPropertyPageHelp::OnKillActive();
}

void CZvPrintDriverPage::OnPrinterProperties() {
    QComboBox* list = List(IDC_PRINTER_MAKER_LIST);
    if (!list || list->count() == 0)
        return;
    // Brings m_pMaker in line with the list first, so that the properties belong to the printer
    // the user sees chosen.
    SelectChosenPrinter(0);
    if (!m_pMaker)
        return;
    // The properties are edited on a clone, so leaving the driver's dialog without OK changes
    // neither the slot nor the layout.
    std::unique_ptr<CLabelPrinterInfo> copy = m_pMaker->Clone();
    const LONG length = m_pLayout ? m_pLayout->m_nLength : 0;
    DWORD options = copy->GetCapsMask();
    if (CZvDoc* doc = CZvDocTemplate::GetActiveLabelDoc(); doc && doc->GetMode() == 0) {
        LabelStatistics stats;
        doc->GetStatistics(stats, TRUE);
        // The colour share picks one mode. On a label area of 100, colour 0 gives 0x1000; colour
        // 30 gives 0x2000 when some plain area exists, as 60 is within 100; colour 60 keeps
        // 0x4000, as 120 is beyond it.
        DWORD mode = 0x4000;
        if (stats.colorArea == 0)
            mode = 0x1000;
        else if (stats.colorArea * 2 <= stats.labelArea && stats.plainArea > 0)
            mode = 0x2000;
        // The four mode bits are replaced as a group, so exactly one of them is set and the other
        // capability bits survive.
        options = (options & ~0xF000u) | mode;
    }
    copy->SetCapsMask(options);
    if (copy->Refresh(GetWidget()) != IDOK) {
        copy->Reset();
        return;
    }
    if (copy->DisplayName() != m_pMaker->DisplayName()) {
        // The driver switched the special-tape mode: the printer has its other name.
        const QString name = QString::fromLocal8Bit(copy->DisplayName().c_str());
        const int index = list->findText(name);
        list->setCurrentIndex(index >= 0 ? index : 0);
        // The old object is held until the new name has produced one. If that fails the slot
        // returns to it; if it succeeds the old one is dropped here, unless the layout still
        // prints on it, which the block below settles.
        CLabelPrinterInfo* old = m_pMaker;
        m_pMaker = ObjectFor(copy->DisplayName());
        if (!m_pMaker)
            m_pMaker = old;
        else if (old != m_pMaker && (!m_pLayout || m_pLayout->m_pPrinter != old))
            Drop(old);
        *m_pMaker = *copy;
        // The layout is turned to the new object before the one it leaves is dropped; the reverse
        // order would leave it pointing at a destroyed printer for a moment.
        if (m_pLayout) {
            CLabelPrinterInfo* leaving = m_pLayout->m_pPrinter;
            m_pLayout->m_pPrinter = m_pMaker;
            if (leaving && leaving != m_pMaker && leaving != m_pOther)
                Drop(leaving);
        }
    } else {
        // With the name unchanged the same object takes the new settings, so the pointers to it
        // stay valid.
        m_pMaker->Reset();
        *m_pMaker = *copy;
    }
    if (m_pLayout) {
        // Automatic length is off during the recalculation, so the result can be compared with the
        // length before the dialog. It comes back only within 2 units: 1000 turning into 1002
        // stays automatic, 1003 becomes a fixed length.
        const BOOL wasAuto = m_pLayout->m_bAutoLength;
        m_pLayout->m_bAutoLength = FALSE;
        m_pLayout->Recalc(0);
        if (wasAuto && std::abs(m_pLayout->m_nLength - length) <= 2)
            m_pLayout->m_bAutoLength = TRUE;
    }
    copy->Reset();
}

void CZvPrintDriverPage::OnSetupChanged() {
    QComboBox* list = List(IDC_PRINTER_OTHER_LIST);
    if (!list || list->count() == 0)
        return;
    SelectChosenPrinter(1);
    // Unlike the maker's properties, these are edited on the slot's object itself, without a
    // clone. The layout is recalculated only when the dialog ends with OK.
    if (m_pOther && m_pOther->Refresh(GetWidget()) == IDOK && m_pLayout)
        m_pLayout->Recalc(0);
}

// Makes the chosen printer the application's current one. The name comes from the list and the
// model code from the slot, so SelectChosenPrinter should have brought the two together first.
// Nothing happens without an active kind, a printer object or a list.
void CZvPrintDriverPage::ApplyPrinter(BOOL remember) {
    if (m_nKind < 0)
        return;
    CLabelPrinterInfo* printer = m_nKind == 0 ? m_pMaker : m_pOther;
    QComboBox* list = KindList(m_nKind);
    if (!printer || !list)
        return;
    const CString name = FromQString(list->currentText());
    if (remember) {
        CEditorServices& env = EditorServices();
        // A maker printer is written under both names, any other only under DefPrn. These are the
        // entries OnInitDialog reads back as fallbacks for the two lists.
        if (m_nKind == 0)
            env.WriteString("Settings", "DefZvPrn", name);
        env.WriteString("Settings", "DefPrn", name);
    }
    CZvDocTemplate::SetCurrentPrinter(std::string(static_cast<const char*>(name)),
                                      ModelCodeOf(printer));
}

void CZvPrintDriverPage::OnOK() {
    // The object of the kind not chosen goes, unless the layout prints on it.
    CLabelPrinterInfo*& other = m_nKind == 0 ? m_pOther : m_pMaker;
    if (other && (!m_pLayout || m_pLayout->m_pPrinter != other))
        Drop(other);
    // OK changes the current printer without storing it as a default; only the make-default button
    // does that.
    ApplyPrinter(FALSE);
}

void CZvPrintDriverPage::OnCancel() {
    // The sheet gives the working layout the caller's printer again; the
    // page's own objects go with the page.
    m_pMaker = m_pOther = nullptr;
}

BOOL CZvPrintDriverPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case IDC_PRINTER_MAKER_RADIO:
    case IDC_PRINTER_OTHER_RADIO:
        OnPrinterKind();
        return TRUE;
    case IDC_PRINTER_MAKER_LIST:
    case IDC_PRINTER_OTHER_LIST:
        // Choosing in a list also chooses its kind. The radio buttons are set first because
        // OnPrinterKind reads the kind from them.
        if (code == CBN_SELCHANGE) {
            CheckDlgButton(IDC_PRINTER_MAKER_RADIO,
                           id == IDC_PRINTER_MAKER_LIST ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(IDC_PRINTER_OTHER_RADIO,
                           id == IDC_PRINTER_OTHER_LIST ? BST_CHECKED : BST_UNCHECKED);
            OnPrinterKind();
        }
        return TRUE;
    case IDC_PRINTER_MAKER_PROPERTIES:
        OnPrinterProperties();
        return TRUE;
    case IDC_PRINTER_OTHER_PROPERTIES:
        OnSetupChanged();
        return TRUE;
    case IDC_PRINTER_MAKE_DEFAULT:
        // Selects the printer shown in the list before it is stored, so the name and the slot
        // agree.
        OnKillActive();
        ApplyPrinter(TRUE);
        return TRUE;
    default:
        return CPropertyPageHelp::OnCommand(wParam, lParam);
    }
}

// ---- the page setup page

CZvPrintSetupPage::CZvPrintSetupPage() : CPropertyPageHelp(IDD_PRINT_SETUP_PAGE) {}

// Asked anew at each use and not kept, because the printer page can change the layout's printer
// between two visits. Null without a layout, a printer or model data.
const PrinterModelInfo* CZvPrintSetupPage::Model() const {
    return m_pLayout && m_pLayout->m_pPrinter ? m_pLayout->m_pPrinter->GetModelInfo() : nullptr;
}

QComboBox* CZvPrintSetupPage::List(int id) const {
    return qobject_cast<QComboBox*>(GetDlgItemWidget(id));
}

// Does what is needed once per dialog: help, unit and signal connections. Everything that depends
// on the printer waits for OnSetActive, so the spin's range here is provisional.
BOOL CZvPrintSetupPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    static const std::vector<DWORD> help = HelpTable(kSetupHelpIds, kSetupHelpBase);
    InitDialogWithHelpTable(help.data());
    m_nDisplayUnit = CZvDocTemplate::GetDisplayUnit(FALSE);
    if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(IDC_SETUP_LENGTH_SPIN))) {
        spin->setRange(0, 100);
        // Without keyboard tracking the spin reports a typed number once it is complete, not after
        // each digit.
        spin->setKeyboardTracking(false);
        // Setting the value from code raises this signal too, so m_bShowing keeps the page's own
        // updates from being taken as a user's step. With the spin as context the connection ends
        // with the control.
        QObject::connect(spin, &QSpinBox::valueChanged, spin, [this](int position) {
            if (!m_bShowing)
                OnLengthSpin(position);
        });
    }
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_SETUP_LENGTH)))
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this] { OnLengthUpdate(); });
    return TRUE;
}

// Rebuilds the whole page at each activation, since the printer page may have changed the printer.
// The unit and the longest length come first because the lists and texts use them, and m_bShowing
// stays set so that filling the controls triggers no handler.
BOOL CZvPrintSetupPage::OnSetActive() {
    m_bShowing = true;
    m_unit.Set(m_nDisplayUnit, 720);
    const PrinterModelInfo* model = Model();
    m_nMaxLength =
        model ? PagePanelMaxLength(model->maxLength, model->yResolution) : PagePanelMaxLength(0, 0);
    if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(IDC_SETUP_LENGTH_SPIN)))
        spin->setRange(0, m_unit.ToSpin(int(m_nMaxLength)));
    m_nMode =
        model ? GetPagePanelMode(model->modelCode, model->tableMode, model->capabilities) : 12;
    // Mode 4 shows the length group and puts the continuous entry before the media; mode 8 hides
    // the paper sources. Other values do neither, and so does the 12 used without a model.
    m_bMediaMode = m_nMode == 4;
    ShowLengthControls(m_bMediaMode, m_nMode == 8);
    FillTapeList(m_bMediaMode);
    FillPaperSources(m_nMode == 8);
    FillWidthList(m_bMediaMode);
    // Has to follow the calls above: it reads whether the length group is shown and which medium
    // the tape list has chosen.
    ShowLength(FALSE);
    ShowOrientation();
    m_bShowing = false;
    return CPropertyPageHelp::OnSetActive();
}

// The length group shows in media mode only; the layout closes up around it.
void CZvPrintSetupPage::ShowLengthControls(BOOL shown, BOOL sourceHidden) {
    // Compared with the remembered state, so windows are touched only when the mode really changes
    // the group.
    if (shown != m_bLengthShown) {
        m_bLengthShown = shown;
        for (int id :
             {IDC_SETUP_LENGTH_GROUP, IDC_SETUP_LENGTH_LABEL, IDC_SETUP_WIDTH_LABEL,
              IDC_SETUP_AUTO_LENGTH, IDC_SETUP_LENGTH, IDC_SETUP_LENGTH_SPIN, IDC_SETUP_WIDTH_LIST})
            if (CWnd* w = GetDlgItem(id)) {
                w->EnableWindow(shown);
                w->ShowWindow(shown ? SW_SHOWNA : SW_HIDE);
            }
    }
    if (sourceHidden != m_bSourceHidden) {
        m_bSourceHidden = sourceHidden;
        for (int id : {IDC_SETUP_SOURCE_LIST, IDC_SETUP_SOURCE_LABEL})
            if (CWnd* w = GetDlgItem(id)) {
                w->EnableWindow(!sourceHidden);
                w->ShowWindow(sourceHidden ? SW_HIDE : SW_SHOWNA);
            }
    }
}

// The item data depends on the entry. A medium carries its index in the model's media with
// kMediaRole set, a tape its id without that role, and the continuous entry of media mode carries
// -1. A reader must check which kind it has, as an index and an id can be the same number.
void CZvPrintSetupPage::FillTapeList(BOOL mediaMode) {
    QComboBox* list = List(IDC_SETUP_TAPE_LIST);
    if (!list || !m_pLayout)
        return;
    list->clear();
    const PrinterModelInfo* model = Model();
    auto name = [this](const char* mm, const char* inch) {
        return QString::fromLocal8Bit(m_nDisplayUnit == ZV_UNIT_MM ? mm : inch);
    };
    auto addMedia = [&] {
        if (!model)
            return;
        for (std::size_t i = 0; i < model->media.size(); ++i) {
            const MediaEntry& m = model->media[i];
            list->addItem(name(m.mmName, m.inchName), int(i));
            list->setItemData(list->count() - 1, true, kMediaRole);
            // Entry 0 or no entry counts as not yet chosen, so the first medium matching the
            // layout's paper wins and a tape chosen further down is not replaced.
            if (m.id == m_pLayout->m_nPaperId && list->currentIndex() <= 0)
                list->setCurrentIndex(list->count() - 1);
        }
    };
    if (mediaMode) {
        list->addItem(ToQString(LoadOr(IDS_SETUP_NO_MEDIA, "Continuous")), -1);
        list->setCurrentIndex(0);
        addMedia();
    } else {
        if (model)
            for (const TapeRecord& t : model->tapes) {
                list->addItem(name(t.mmName, t.inchName), int(t.id));
                if (t.id == m_pLayout->m_nPaperId)
                    list->setCurrentIndex(list->count() - 1);
            }
        if (list->currentIndex() < 0 && list->count() > 0)
            list->setCurrentIndex(0);
        const int tapes = list->count();
        addMedia();
        // Outside media mode a medium is no starting choice while there are tapes: with 5 tapes
        // the media begin at index 5, so an index of 5 or more goes back to the first tape.
        if (tapes > 0 && list->currentIndex() >= tapes)
            list->setCurrentIndex(0);
    }
    // Remembered so that OnTapeList can tell a real change from choosing the same entry again.
    m_nTapeChoice = list->currentIndex();
}

// The paper sources are shown for information; the printer's tapes decide
// the paper.
void CZvPrintSetupPage::FillPaperSources(BOOL hidden) {
    QComboBox* list = List(IDC_SETUP_SOURCE_LIST);
    if (!list || hidden)
        return;
    list->clear();
    if (m_pLayout && m_pLayout->m_pPrinter)
        for (const std::string& name : m_pLayout->m_pPrinter->GetBinNames())
            list->addItem(ToQString(name.c_str()));
    if (list->count() > 0)
        list->setCurrentIndex(0);
    list->setEnabled(list->count() > 0);
}

void CZvPrintSetupPage::FillWidthList(BOOL mediaMode) {
    QComboBox* list = List(IDC_SETUP_WIDTH_LIST);
    if (!list || !m_pLayout)
        return;
    list->clear();
    const PrinterModelInfo* model = Model();
    // Outside media mode the width follows from the tape, so the list holds one entry with the
    // layout's width and, as its data, the paper id.
    if (!mediaMode || !model) {
        list->addItem(ToQString(m_unit.Format(int(m_pLayout->m_nWidth), TRUE)),
                      int(m_pLayout->m_nPaperId));
        list->setCurrentIndex(0);
        return;
    }
    // The paper id may name a medium, while this list holds tapes. A medium is therefore
    // translated to the tape it is cut from, so that its width is selected.
    int tapeId = int(m_pLayout->m_nPaperId);
    for (const MediaEntry& m : model->media)
        if (m.id == m_pLayout->m_nPaperId)
            tapeId = m.tapeId;
    for (const TapeRecord& t : model->tapes) {
        list->addItem(QString::fromLocal8Bit(m_nDisplayUnit == ZV_UNIT_MM ? t.mmName : t.inchName),
                      int(t.id));
        if (t.id == tapeId)
            list->setCurrentIndex(list->count() - 1);
    }
    if (list->currentIndex() < 0 && list->count() > 0)
        list->setCurrentIndex(0);
}

// Null means that a tape or the continuous entry is chosen. The result points into the model's own
// media, so it should not be kept across a change of printer.
const MediaEntry* CZvPrintSetupPage::ChosenMedia() const {
    QComboBox* list = List(IDC_SETUP_TAPE_LIST);
    const PrinterModelInfo* model = Model();
    if (!list || !model || list->currentIndex() < 0)
        return nullptr;
    // In media mode only the continuous entry is no medium and its -1 tells it apart; in the mixed
    // list the role must decide, since tape ids are not negative markers.
    const bool media =
        m_bMediaMode ? list->currentData().toInt() >= 0 : list->currentData(kMediaRole).toBool();
    // The index is checked against the current model, so an entry that does not fit it yields no
    // medium.
    const int index = list->currentData().toInt();
    if (!media || index < 0 || std::size_t(index) >= model->media.size())
        return nullptr;
    return &model->media[std::size_t(index)];
}

// Converts the medium's length from printer dots to the layout's 720 units per inch: 600 dots at
// 300 dots per inch give 600 * 720 / 300 = 1440. An unknown resolution gives 0 instead of a
// division by zero. Needs a layout.
LONG CZvPrintSetupPage::MediaLength(const MediaEntry& m) const {
    SIZE res{};
    m_pLayout->GetResolution(res);
    return res.cy > 0 ? MulDiv(m.length, 720, res.cy) : 0;
}

// Answers the tape id of the chosen width, or the layout's paper id when nothing is chosen. Needs
// a layout.
int CZvPrintSetupPage::WidthListId() const {
    QComboBox* list = List(IDC_SETUP_WIDTH_LIST);
    return list && list->currentIndex() >= 0 ? list->currentData().toInt()
                                             : int(m_pLayout->m_nPaperId);
}

// Drops a chosen medium by going to entry 0, which is the continuous entry in media mode.
// m_nTapeChoice moves along, so choosing the earlier medium again counts as a change.
void CZvPrintSetupPage::SelectFirstTape() {
    if (QComboBox* list = List(IDC_SETUP_TAPE_LIST); list && list->count() > 0) {
        list->setCurrentIndex(0);
        m_nTapeChoice = 0;
    }
}

void CZvPrintSetupPage::ShowLength(BOOL fromSpin) {
    if (!m_pLayout)
        return;
    // The earlier state is put back at the end rather than cleared, because OnSetActive calls this
    // while it is still filling the page.
    const bool showing = m_bShowing;
    m_bShowing = true;
    const PrinterModelInfo* model = Model();
    bool paperIsMedia = false;
    if (model)
        for (const MediaEntry& m : model->media)
            paperIsMedia = paperIsMedia || m.id == m_pLayout->m_nPaperId;
    // A fixed length that no medium dictates is recalculated first, so the page shows the length
    // the layout really keeps.
    if (!m_pLayout->m_bAutoLength && !paperIsMedia)
        m_pLayout->Recalc(CHANGE_LENGTH);
    if (m_bLengthShown) {
        // The chosen medium decides about automatic length and overrides the layout's flag. A
        // handler that wants the other setting must drop the medium before it calls ShowLength.
        if (const MediaEntry* m = ChosenMedia())
            m_pLayout->m_bAutoLength = m->autoLength != 0;
        CheckDlgButton(IDC_SETUP_AUTO_LENGTH,
                       m_pLayout->m_bAutoLength ? BST_CHECKED : BST_UNCHECKED);
        for (int id : {IDC_SETUP_LENGTH, IDC_SETUP_LENGTH_SPIN})
            if (CWnd* w = GetDlgItem(id))
                w->EnableWindow(!m_pLayout->m_bAutoLength);
    }
    if (m_pLayout->m_bAutoLength) {
        SetDlgItemText(IDC_SETUP_LENGTH, LoadOr(IDS_SETUP_AUTO_LENGTH, "Auto"));
    } else {
        // When the change came from the spin its value already stands; writing the converted
        // length back could move it by rounding.
        if (!fromSpin)
            if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(IDC_SETUP_LENGTH_SPIN)))
                spin->setValue(m_unit.ToSpin(int(m_pLayout->m_nLength)));
        SetDlgItemText(IDC_SETUP_LENGTH, m_unit.Format(int(m_pLayout->m_nLength), TRUE));
    }
    ShowMargins();
    m_bShowing = showing;
}

namespace {
// The layout keeps margins in the printer's orientation: the edits' sides
// turn with a landscape label. Index 0 left, 1 top, 2 right, 3 bottom.
constexpr int kPortraitEdits[4] = {IDC_SETUP_MARGIN_LEFT, IDC_SETUP_MARGIN_TOP,
                                   IDC_SETUP_MARGIN_RIGHT, IDC_SETUP_MARGIN_BOTTOM};
constexpr int kLandscapeEdits[4] = {IDC_SETUP_MARGIN_BOTTOM, IDC_SETUP_MARGIN_LEFT,
                                    IDC_SETUP_MARGIN_TOP, IDC_SETUP_MARGIN_RIGHT};

// Returns a reference so that one index serves for reading and writing a side. Any index other
// than 0 to 2 means the bottom.
LONG& Side(CRect& r, int side) {
    switch (side) {
    case 0:
        return r.left;
    case 1:
        return r.top;
    case 2:
        return r.right;
    default:
        return r.bottom;
    }
}
} // namespace

void CZvPrintSetupPage::ShowMargins() {
    if (!m_pLayout)
        return;
    // On a landscape label the layout's left margin shows in the bottom edit and its top margin in
    // the left one. OnMarginEdit uses the same tables to find the way back.
    const int* edits = m_pLayout->m_bPortrait ? kPortraitEdits : kLandscapeEdits;
    for (int side = 0; side < 4; ++side)
        SetDlgItemText(edits[side], m_unit.Format(int(Side(m_pLayout->m_margins, side)), TRUE));
}

void CZvPrintSetupPage::ShowOrientation() {
    if (!m_pLayout)
        return;
    const bool portrait = m_pLayout->m_bPortrait != 0;
    if (auto* picture = qobject_cast<QLabel*>(GetDlgItemWidget(IDC_SETUP_ORIENTATION_PICTURE)))
        if (CResourceLibrary* lib = AfxGetResourceHandle()) {
            const QIcon icon = lib->LoadIcon(portrait ? IDI_SETUP_PORTRAIT : IDI_SETUP_LANDSCAPE);
            picture->setPixmap(icon.pixmap(32, 32));
        }
    CheckDlgButton(IDC_SETUP_PORTRAIT, portrait ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_SETUP_LANDSCAPE, portrait ? BST_UNCHECKED : BST_CHECKED);
    const PrinterModelInfo* model = Model();
    // The buttons can be used only when the model lists orientation among its changeable settings;
    // without a model they are disabled.
    const bool turnable = model && (model->changeMask & CHANGE_ORIENTATION);
    for (int id : {IDC_SETUP_PORTRAIT, IDC_SETUP_LANDSCAPE})
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(turnable);
}

// Runs when a margin edit loses the focus. The edit's id is turned into a side of the stored
// margins, and an id that is no margin edit is ignored.
void CZvPrintSetupPage::OnMarginEdit(int id) {
    if (!m_pLayout)
        return;
    const int* edits = m_pLayout->m_bPortrait ? kPortraitEdits : kLandscapeEdits;
    int side = -1;
    for (int s = 0; s < 4; ++s)
        if (edits[s] == id)
            side = s;
    if (side < 0)
        return;
    const CString text = GetDlgItemText(id);
    // Works on a copy, with value referring into it, so the layout gets the request through
    // ClampMargins and not directly.
    CRect requested = m_pLayout->m_margins;
    LONG& value = Side(requested, side);
    // Only a changed text is parsed. The shown text is rounded, so reading it back unchanged could
    // shift a margin the user never edited.
    if (text != m_unit.Format(int(value), TRUE)) {
        const LONG parsed = ParsePanelLength(text, m_unit.GetUnit(), value, false);
        value = std::clamp<LONG>(parsed, 0, m_nMaxLength);
    }
    m_pLayout->ClampMargins(requested);
    // All four edits are written again, so the user sees the margins the layout accepted and not
    // the ones typed.
    ShowMargins();
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItemWidget(id)))
        edit->selectAll();
}

void CZvPrintSetupPage::OnLengthEdit() {
    if (!m_pLayout || m_pLayout->m_bAutoLength)
        return;
    const CString text = GetDlgItemText(IDC_SETUP_LENGTH);
    // An untouched text is left alone, so passing through the field does not round the stored
    // length.
    if (text == m_unit.Format(int(m_pLayout->m_nLength), TRUE))
        return;
    m_pLayout->m_nLength = std::min(
        ParsePanelLength(text, m_unit.GetUnit(), m_pLayout->m_nLength, true), m_nMaxLength);
    ShowLength(FALSE);
}

// Runs at each keystroke but stores no length; that waits until the field loses the focus. Its one
// task is to notice that the typed length has left the chosen medium.
void CZvPrintSetupPage::OnLengthUpdate() {
    if (m_bShowing || !m_bMediaMode || !m_pLayout)
        return;
    const MediaEntry* m = ChosenMedia();
    if (!m)
        return;
    const CString text = GetDlgItemText(IDC_SETUP_LENGTH);
    const LONG typed = ParsePanelLength(text, m_unit.GetUnit(), m_pLayout->m_nLength, true);
    if (typed != MediaLength(*m)) {
        // Another length than the media's: the label is no longer that media.
        SelectFirstTape();
        // The tape list no longer names a medium, so the paper becomes the tape chosen in the
        // width list.
        m_pLayout->m_nPaperId = WidthListId();
    }
}

// Takes a spin step as the new length, kept between 0 and the longest length. Does nothing while
// the length is automatic.
void CZvPrintSetupPage::OnLengthSpin(int position) {
    if (!m_pLayout || m_pLayout->m_bAutoLength)
        return;
    const CString text = GetDlgItemText(IDC_SETUP_LENGTH);
    if (text != m_unit.Format(int(m_pLayout->m_nLength), TRUE)) {
        // A typed length is taken first; the spin's step is dropped.
        m_pLayout->m_nLength = std::min(
            ParsePanelLength(text, m_unit.GetUnit(), m_pLayout->m_nLength, true), m_nMaxLength);
        ShowLength(FALSE);
        return;
    }
    m_pLayout->m_nLength = std::clamp<LONG>(m_unit.FromSpin(position, 0), 0, m_nMaxLength);
    // TRUE leaves the spin at the position the user just gave it.
    ShowLength(TRUE);
}

void CZvPrintSetupPage::OnAutoLength() {
    if (!m_pLayout)
        return;
    // The flag in the layout is turned over and the check box is not read; ShowLength then sets
    // the box to match.
    m_pLayout->m_bAutoLength = !m_pLayout->m_bAutoLength;
    if (const MediaEntry* m = ChosenMedia();
        m && (m->autoLength != 0) != (m_pLayout->m_bAutoLength != 0)) {
        // The medium must go first. Otherwise ShowLength would take the flag from the medium again
        // and undo the user's click.
        SelectFirstTape();
        m_pLayout->m_nPaperId = WidthListId();
    }
    ShowLength(FALSE);
}

// Applies a newly chosen entry to the layout. In media mode the continuous entry changes only the
// paper id, while a medium also brings its length and width. In the mixed list a tape replaces the
// whole paper; a medium there leaves the layout unchanged.
void CZvPrintSetupPage::OnTapeList() {
    QComboBox* list = List(IDC_SETUP_TAPE_LIST);
    if (!list || !m_pLayout || list->currentIndex() < 0)
        return;
    if (list->currentIndex() == m_nTapeChoice)
        return;
    m_nTapeChoice = list->currentIndex();
    const int data = list->currentData().toInt();
    const bool isMedia = list->currentData(kMediaRole).toBool();
    const PrinterModelInfo* model = Model();
    SIZE res{};
    m_pLayout->GetResolution(res);
    if (data == -1 && m_bMediaMode) {
        m_pLayout->m_nPaperId = WidthListId();
    } else if (m_bMediaMode) {
        const MediaEntry* m = ChosenMedia();
        if (!m)
            return;
        // Length and paper id are set before ShowLength, which checks the paper against the media
        // and writes the length into the controls.
        m_pLayout->m_nLength = MediaLength(*m);
        m_pLayout->m_nPaperId = m->id;
        ShowLength(FALSE);
        if (QComboBox* widths = List(IDC_SETUP_WIDTH_LIST)) {
            const int before = widths->currentIndex();
            const int index = widths->findData(int(m->tapeId));
            if (index >= 0)
                widths->setCurrentIndex(index);
            // The side margins belong to the old width, so they are cleared only when the medium's
            // tape really changes it.
            if (widths->currentIndex() != before)
                m_pLayout->m_margins.left = m_pLayout->m_margins.right = 0;
        }
        m_pLayout->Recalc(CHANGE_MEDIA | CHANGE_MARGINS);
    } else if (!isMedia && model && res.cx > 0 && res.cy > 0) {
        // A model exists only together with a printer, so the printer needs no test of its own
        // here. An id of 0 means there is no such tape, and the layout stays as it was.
        TapeRecord t = m_pLayout->m_pPrinter->FindTape(data);
        if (t.id == 0)
            return;
        // Length uses the vertical and width the horizontal resolution, which may differ: 1200
        // dots at 300 per inch become 2880 units, at 600 per inch 1440.
        m_pLayout->m_nLength = MulDiv(t.length, 720, res.cy);
        m_pLayout->m_nWidth = MulDiv(t.width, 720, res.cx);
        m_pLayout->m_nPaperId = t.id;
        m_pLayout->m_margins.SetRectEmpty();
        m_pLayout->Recalc(CHANGE_PAPER | CHANGE_MARGINS);
        // The texts and the width list are written by the page itself, so the handlers are held
        // off meanwhile.
        m_bShowing = true;
        SetDlgItemText(IDC_SETUP_LENGTH, m_unit.Format(int(m_pLayout->m_nLength), TRUE));
        FillWidthList(FALSE);
        m_bShowing = false;
    }
    ShowMargins();
    ShowOrientation();
}

void CZvPrintSetupPage::OnWidthList() {
    if (!m_pLayout)
        return;
    const int id = WidthListId();
    // A medium already cut from the chosen width stays chosen; with any other width it no longer
    // fits, and the label goes to the plain tape.
    if (const MediaEntry* m = ChosenMedia()) {
        if (m->tapeId == id)
            return;
        SelectFirstTape();
    } else if (m_pLayout->m_nPaperId == id) {
        return;
    }
    m_pLayout->m_nPaperId = id;
    // Only the side margins depend on the width; top and bottom are kept for the recalculation.
    m_pLayout->m_margins.left = m_pLayout->m_margins.right = 0;
    m_pLayout->Recalc(CHANGE_PAPER | CHANGE_MARGINS);
    ShowMargins();
}

// The flag must change before ShowMargins runs, because it decides which edit shows which side.
void CZvPrintSetupPage::OnOrientation() {
    if (!m_pLayout)
        return;
    m_pLayout->m_bPortrait = IsDlgButtonChecked(IDC_SETUP_PORTRAIT) ? TRUE : FALSE;
    m_pLayout->Recalc(CHANGE_MARGINS | CHANGE_ORIENTATION);
    ShowMargins();
    ShowOrientation();
}

BOOL CZvPrintSetupPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // Notifications that arrive while the page writes its own controls go to the base class, so a
    // displayed value is not read back as input.
    if (m_bShowing)
        return CPropertyPageHelp::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_SETUP_PORTRAIT:
    case IDC_SETUP_LANDSCAPE:
        OnOrientation();
        return TRUE;
    case IDC_SETUP_MARGIN_LEFT:
    case IDC_SETUP_MARGIN_TOP:
    case IDC_SETUP_MARGIN_RIGHT:
    case IDC_SETUP_MARGIN_BOTTOM:
        // A margin is taken when the edit loses the focus and not at each key, so a half-typed
        // number is never applied. Other notifications of the edit are swallowed.
        if (code == EN_KILLFOCUS)
            OnMarginEdit(id);
        return TRUE;
    case IDC_SETUP_LENGTH:
        if (code == EN_KILLFOCUS)
            OnLengthEdit();
        return TRUE;
    case IDC_SETUP_AUTO_LENGTH:
        OnAutoLength();
        return TRUE;
    case IDC_SETUP_TAPE_LIST:
        if (code == CBN_SELCHANGE)
            OnTapeList();
        return TRUE;
    case IDC_SETUP_WIDTH_LIST:
        if (code == CBN_SELCHANGE)
            OnWidthList();
        return TRUE;
    default:
        return CPropertyPageHelp::OnCommand(wParam, lParam);
    }
}

// ---- the sheet

CZvPrintSetupSheet::CZvPrintSetupSheet(UINT nIDCaption, CWnd* parent, UINT firstPage)
    : CZvPropertySheet(nIDCaption, parent, firstPage) {}

CZvPrintSetupSheet::~CZvPrintSetupSheet() {
    // The working layout may print on an object of the printer page, which
    // goes with the page.
    if (m_printerPage.Owns(m_layout.m_pPrinter))
        m_layout.m_pPrinter = nullptr;
}

// Both pages work on the sheet's copy through a pointer, so the caller's layout object is not
// written to. After IDOK the choices stay in m_layout until Apply or AdoptChosenPrinter uses them.
INT_PTR CZvPrintSetupSheet::DoSetupModal(const CLayoutSheet& layout, BOOL withPageSetup) {
    m_layout = layout;
    m_printerPage.m_pLayout = &m_layout;
    m_setupPage.m_pLayout = &m_layout;
    // A second call on the same sheet would otherwise add its pages to those of the first.
    while (GetPageCount() > 0)
        RemovePage(0);
    AddPage(&m_printerPage);
    if (withPageSetup)
        AddPage(&m_setupPage);
    const INT_PTR answer = DoModal();
    if (answer != IDOK) {
        // The printer takes the caller's settings again; objects the page made
        // are no longer used by anyone.
        m_layout = layout;
        m_layout.Recalc(DWORD(-1));
        // Comes after the layout has its old printer back, since until then it may point at one of
        // the objects destroyed here.
        m_printerPage.FreeOwned();
    }
    return answer;
}

// Makes sure the layout's printer belongs to the printer list, so it outlives the sheet. Has to be
// called before the sheet is destroyed; a second call finds the printer in the list and changes
// nothing. Null when the layout has no printer.
CLabelPrinterInfo* CZvPrintSetupSheet::AdoptChosenPrinter() {
    CLabelPrinterInfo* printer = m_layout.m_pPrinter;
    if (!printer)
        return nullptr;
    // The list learns the very object the layout uses; a look-up by name or
    // model could answer another object and leave this one to be freed with
    // the page while the label still prints on it.
    if (!ListHolds(printer)) {
        // An object the page owns passes to the list. If the page does not own it either, the list
        // gets a clone and the layout is turned to that clone, which is taken to be the last entry
        // after adding.
        std::unique_ptr<CLabelPrinterInfo> own = m_printerPage.Release(printer);
        CZvDocTemplate::AddPrinter(own ? own.release() : printer->Clone().release());
        if (!own)
            m_layout.m_pPrinter = GetPrinterList().GetPrinters().back();
    }
    return m_layout.m_pPrinter;
}

// Answers 0 when there is no printer to adopt, else 1. Without a view only the printer list is
// updated.
int CZvPrintSetupSheet::Apply(CWnd* view) {
    if (!AdoptChosenPrinter())
        return 0;
    if (!view)
        return 1;
    // The view owns the copy it is sent.
    auto copy = std::make_unique<CLayoutSheet>(m_layout);
    view->SendMessage(WM_PANEL_PAGE, WPARAM(ZV_PAGE_WHOLE),
                      reinterpret_cast<LPARAM>(copy.release()));
    // A media entry goes through the view's media handler as well, which
    // gives the label the side margins of a media.
    const PrinterModelInfo* model =
        m_layout.m_pPrinter ? m_layout.m_pPrinter->GetModelInfo() : nullptr;
    // Sent after the whole layout, so that the media handler works on a label that already has the
    // new printer and paper.
    if (model && std::any_of(model->media.begin(), model->media.end(),
                             [this](const MediaEntry& m) { return m.id == m_layout.m_nPaperId; }))
        view->SendMessage(WM_PANEL_PAGE, WPARAM(ZV_PAGE_MEDIA), LPARAM(m_layout.m_nPaperId));
    return 1;
}

// The window given as notify is both the sheet's parent and the receiver of the result; the
// document's layout is only read here. Without that window OK still adds the printer to the list,
// but no layout is sent. FALSE means the user cancelled.
BOOL RunLabelPrintSetup(CZvDoc& doc, CWnd* notify) {
    CZvPrintSetupSheet sheet(IDS_PRINT_SETUP_CAPTION, notify);
    if (sheet.DoSetupModal(doc.GetLayout(), TRUE) != IDOK)
        return FALSE;
    sheet.Apply(notify);
    // The active label window measures its scroll sizes and rulers again.
    if (CWnd* main = AfxGetMainWnd())
        if (auto* frame = dynamic_cast<CMDIFrameWnd*>(main))
            if (auto* child = dynamic_cast<CChildFrame*>(frame->MDIGetActive())) {
                // The zoom is set to the value just read; the call is made for the measuring it
                // brings, not for a new zoom.
                int zx = 0, zy = 0;
                child->GetZoom(zx, zy);
                child->SetZoom(zx, zy);
            }
    return TRUE;
}

// Chooses the application's printer without a document. A scratch layout on the current printer
// stands in for a label's, and the page setup page is left out. Cancel leaves the current printer
// as it is.
BOOL RunAppPrintSetup() {
    CLayoutSheet scratch(CZvDocTemplate::GetCurrentPrinter());
    scratch.Recalc(0);
    CZvPrintSetupSheet sheet;
    if (sheet.DoSetupModal(scratch, FALSE) != IDOK)
        return FALSE;
    // The printer must belong to the list before it becomes current, because the page's own
    // objects end with the local sheet.
    CLabelPrinterInfo* printer = sheet.AdoptChosenPrinter();
    if (!printer)
        return FALSE;
    GetPrinterList().SetCurrent(printer);
    // The dock gets the address of the sheet's own layout, not a copy to keep as the view does in
    // Apply; it is valid only until this function returns.
    SendToPropertyDock(WM_PANEL_PAGE, WPARAM(ZV_PAGE_DEFAULTS),
                       reinterpret_cast<LPARAM>(&sheet.m_layout));
    return TRUE;
}
