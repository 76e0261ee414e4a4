/*
 * Asks the user how a label should be printed, runs the print job and shows its progress in a
 * status window. RunViewPrintCommand drives it: it gathers the label's statistics and merge
 * records into a PrintOptions, lets CPrintDlg edit a copy, then hands the result to PrintLabelJob.
 * CPrintDlg arranges its controls from the printer's feature and capability bits, and on OK packs
 * the checked ones back into one option mask for the printer. The status window, the abort
 * callback and the job's callbacks share PrintAbortState: Cancel sets the flag there, and the
 * callbacks consult it before they go on or touch the window.
 */
#include "shell/printdlg.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/printers/label_printer_info.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/winapp.h"
#include "platform/print/spooler.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/printing/label_merge_source.h"
#include "shell/printing/page_render.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QProgressBar>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Printer features the dialog offers (the printer's chosen options).
constexpr DWORD kFeatureColor = 0x8, kFeatureFourColor = 0x40, kFeature80 = 0x80,
                kFeature100 = 0x100;
// The radio bits combine to 0x1C8 and those of kCheckTable to 0x207. The two sets must stay
// disjoint from each other and from kPrintModeBits, because ComposeOptions ORs all three into one
// mask.
constexpr DWORD kRadioFeatures = kFeatureColor | kFeatureFourColor | kFeature80 | kFeature100;
// The label's print mode travels in the same mask as the options. It is split off into
// m_nPrintMode, and OfferedPrintMode picks its values from these bits.
constexpr DWORD kPrintModeBits = 0xF000;
// Model capabilities the dialog reads.
constexpr DWORD kCapRanges = 0x10, kCapPrinterCopies = 0x20, kCapNumbering = 0x40,
                kCapMonoDraft = 0x100, kCapFixed80 = 0x800;
// Stands in when there is no printer, no model or a model maximum of 0. It limits the single
// counts as well as the total over all records.
constexpr int kDefaultMaxTotal = 5000;

// Ties a feature bit to the radio that stands for it and the one that stands for its absence.
struct RadioFeature {
    DWORD feature;
    int chosen, notChosen;
};
// The order of the rows matters to CheckRadioPattern, which stops at the first supported row or
// lets the last one decide. IDC_PRINT_MONOCHROME is the counterpart of both colour features.
constexpr RadioFeature kRadioTable[] = {
    {kFeatureColor, IDC_PRINT_COLOUR, IDC_PRINT_MONOCHROME},
    {kFeatureFourColor, IDC_PRINT_FOUR_COLOUR, IDC_PRINT_MONOCHROME},
    {kFeature80, IDC_PRINT_HIGH_QUALITY, IDC_PRINT_STANDARD_QUALITY},
    {kFeature100, IDC_PRINT_MIRROR, IDC_PRINT_NO_MIRROR},
};
// LayoutGroups shows at most four radios and takes them in this order, so the position here
// decides which one is dropped when a printer would need more.
constexpr int kRadioOrder[] = {
    IDC_PRINT_MONOCHROME,       IDC_PRINT_COLOUR, IDC_PRINT_FOUR_COLOUR, IDC_PRINT_HIGH_QUALITY,
    IDC_PRINT_STANDARD_QUALITY, IDC_PRINT_MIRROR, IDC_PRINT_NO_MIRROR};

// An option bit that can be set independently of the others, with the box that shows it.
struct CheckOption {
    DWORD option;
    int id;
};
constexpr CheckOption kCheckTable[] = {{0x1, IDC_PRINT_HALF_CUT},
                                       {0x4, IDC_PRINT_CHAIN},
                                       {0x2, IDC_PRINT_CUT},
                                       {0x200, IDC_PRINT_SPECIAL_TAPE}};

// The option a checked radio chooses.
DWORD RadioOption(int id) {
    // The radios that mean "without the feature" (monochrome, standard quality, no mirror) have no
    // bit of their own and fall to 0.
    switch (id) {
    case IDC_PRINT_COLOUR:
        return kFeatureColor;
    case IDC_PRINT_FOUR_COLOUR:
        return kFeatureFourColor;
    case IDC_PRINT_HIGH_QUALITY:
        return kFeature80;
    case IDC_PRINT_MIRROR:
        return kFeature100;
    default:
        return 0;
    }
}

// The index is the value kept in m_nRangeMode, and OnRangeChoice stores it directly, so the order
// has to follow the range mode constants.
constexpr int kRangeRadios[] = {IDC_PRINT_RANGE_ALL, IDC_PRINT_RANGE_CURRENT,
                                IDC_PRINT_RANGE_MARKED, IDC_PRINT_RANGE_FROM_TO}; // by range mode

} // namespace

// One state serves the whole process, which means that only one print job can be watched at a
// time.
PrintAbortState& PrintAbortState::Get() {
    static PrintAbortState state;
    return state;
}

// Returns FALSE once the user has cancelled. Until then it handles waiting events for up to 5 ms,
// which is how a click on the status window's Cancel gets through during the job. The flag is read
// again afterwards because those events may have just set it.
BOOL PrintAbortProc() {
    PrintAbortState& state = PrintAbortState::Get();
    if (!state.userAbort)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !state.userAbort;
}

// Lists the texts of all set bits, separated by "; ". The ready text follows unless the printer is
// offline, so a status of 0 gives the ready text alone.
CString FormatPrinterStatus(DWORD status) {
    // The texts of the status bits, in the order they are listed.
    static constexpr struct {
        DWORD bit;
        UINT text;
    } kBits[] = {
        {PRINTER_STATUS_SERVER_UNKNOWN, IDS_PRINTER_STATUS_UNKNOWN},
        {PRINTER_STATUS_PAUSED, IDS_PRINTER_STATUS_PAUSED},
        {PRINTER_STATUS_ERROR, IDS_PRINTER_STATUS_ERROR},
        {PRINTER_STATUS_PENDING_DELETION, IDS_PRINTER_STATUS_DELETING},
        {PRINTER_STATUS_PAPER_JAM, IDS_PRINTER_STATUS_PAPER_JAM},
        {PRINTER_STATUS_PAPER_OUT, IDS_PRINTER_STATUS_PAPER_OUT},
        {PRINTER_STATUS_MANUAL_FEED, IDS_PRINTER_STATUS_MANUAL_FEED},
        {PRINTER_STATUS_PAPER_PROBLEM, IDS_PRINTER_STATUS_PAPER_PROBLEM},
        {PRINTER_STATUS_OFFLINE, IDS_PRINTER_STATUS_OFFLINE},
        {PRINTER_STATUS_IO_ACTIVE, IDS_PRINTER_STATUS_WORKING},
        {PRINTER_STATUS_BUSY, IDS_PRINTER_STATUS_BUSY},
        {PRINTER_STATUS_PRINTING, IDS_PRINTER_STATUS_PRINTING},
        {PRINTER_STATUS_OUTPUT_BIN_FULL, IDS_PRINTER_STATUS_OUTPUT_BIN_FULL},
        {PRINTER_STATUS_DRIVER_UPDATE_NEEDED, IDS_PRINTER_STATUS_DRIVER_UPDATE},
        {PRINTER_STATUS_WAITING, IDS_PRINTER_STATUS_WAITING},
        {PRINTER_STATUS_PROCESSING, IDS_PRINTER_STATUS_PROCESSING},
        {PRINTER_STATUS_INITIALIZING, IDS_PRINTER_STATUS_INITIALIZING},
        {PRINTER_STATUS_WARMING_UP, IDS_PRINTER_STATUS_WARMING_UP},
        {PRINTER_STATUS_TONER_LOW, IDS_PRINTER_STATUS_TONER_LOW},
        {PRINTER_STATUS_NO_TONER, IDS_PRINTER_STATUS_NO_TONER},
        {PRINTER_STATUS_PAGE_PUNT, IDS_PRINTER_STATUS_PAGE_PUNT},
        {PRINTER_STATUS_USER_INTERVENTION, IDS_PRINTER_STATUS_USER_INTERVENTION},
        {PRINTER_STATUS_OUT_OF_MEMORY, IDS_PRINTER_STATUS_OUT_OF_MEMORY},
        {PRINTER_STATUS_DOOR_OPEN, IDS_PRINTER_STATUS_DOOR_OPEN},
        {PRINTER_STATUS_NOT_AVAILABLE, IDS_PRINTER_STATUS_NOT_AVAILABLE},
    };
    CString out;
    for (const auto& entry : kBits) {
        if (!(status & entry.bit))
            continue;
        CString part;
        part.LoadString(entry.text);
        if (!out.IsEmpty())
            out += "; ";
        out += part;
    }
    if (!(status & PRINTER_STATUS_OFFLINE)) {
        CString ready;
        ready.LoadString(IDS_PRINTER_READY);
        if (!out.IsEmpty())
            out += "; ";
        out += ready;
    }
    return out;
}

// Gives the bounds used for counting records, not their position in the data: the current record
// is 1 to 1 wherever it stands. For a typed range the bounds come back as entered, and first may
// be greater than end.
void PrintRangeBounds(int rangeMode, LONG last, LONG marked, LONG from, LONG to, LONG& first,
                      LONG& end) {
    switch (rangeMode) {
    case kPrintCurrent:
        first = end = 1;
        break;
    case kPrintMarked:
        first = 1;
        end = marked;
        break;
    case kPrintFromTo:
        first = from;
        end = to;
        break;
    default:
        first = 1;
        end = last;
        break;
    }
}

// Tells whether the whole job stays within the maximum. The range counts both ends and may run
// backwards: 5 to 2 is |5 - 2| + 1 = 4 records. Widening before the subtraction keeps extreme LONG
// values from overflowing, and a numbering count of 0 is taken as 1.
bool PrintTotalWithin(std::int64_t copies, std::int64_t numbering, LONG first, LONG last,
                      std::int64_t maximum) {
    const std::int64_t records = std::llabs(std::int64_t(first) - std::int64_t(last)) + 1;
    std::int64_t total = 0;
    return ComputePrintTotal(copies, records, std::max<std::int64_t>(numbering, 1), maximum,
                             &total);
}

// ---- CPrintDlg

CPrintDlg::CPrintDlg(CWnd* parent) : CDialogHelp(IDD_PRINT, parent) {}

// A model's maxCopies of 0 means that it sets no limit, and the default applies.
int CPrintDlg::MaxTotal() const {
    const PrinterModelInfo* model = m_pPrinter ? m_pPrinter->GetModelInfo() : nullptr;
    return model && model->maxCopies ? model->maxCopies : kDefaultMaxTotal;
}

// Ids that the dialog template lacks are skipped. SW_SHOWNA shows a control without activating it.
void CPrintDlg::ShowIds(std::initializer_list<int> ids, bool show) {
    for (int id : ids)
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
}

void CPrintDlg::EnableIds(std::initializer_list<int> ids, bool enable) {
    for (int id : ids)
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(enable);
}

// The from and to fields follow the range mode as well as the group, so m_nRangeMode must be
// current before the call. The radio for marked records is switched off last, since the first step
// has just enabled it together with the others.
void CPrintDlg::EnableRange(bool enable) {
    EnableIds({IDC_PRINT_RANGE_GROUP, IDC_PRINT_RANGE_ALL, IDC_PRINT_RANGE_CURRENT,
               IDC_PRINT_RANGE_MARKED, IDC_PRINT_RANGE_FROM_TO},
              enable);
    const bool fromTo = enable && m_nRangeMode == kPrintFromTo;
    EnableIds({IDC_PRINT_FROM, IDC_PRINT_TO, IDC_PRINT_FROM_LABEL, IDC_PRINT_TO_LABEL}, fromTo);
    if (enable && m_options.markedRecords <= 0)
        EnableIds({IDC_PRINT_RANGE_MARKED}, false);
}

BOOL CPrintDlg::OnInitDialog() {
    // These members are set before the base call and InitOptions: LayoutGroups reads m_nFrom and
    // m_nTo to decide whether the range group is shown, and EnableRange reads the mode.
    m_nRangeMode = kPrintCurrent;
    m_nFrom = UINT(m_options.firstRecord);
    m_nTo = UINT(m_options.lastRecord);
    m_nNumbering = m_options.numberingCount;
    CDialogHelp::OnInitDialog();
    // The spin ranges are fixed and know nothing of the model. The printer's own maximum is
    // enforced in DoDataExchange.
    if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(IDC_PRINT_COPIES_SPIN)))
        spin->setRange(1, 9999);
    if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(IDC_PRINT_NUMBERING_SPIN)))
        spin->setRange(0, 9999);
    InitOptions();
    return TRUE;
}

bool OptionRadiosFixed(DWORD features, int placed) {
    // A lone radio, or the two of a printer whose only feature is 0x100, only
    // show the state; with any other feature beside 0x100 the user chooses.
    return placed == 1 || features == kFeature100;
}

// Leaves exactly one radio of kRadioOrder checked and clears the rest. A printer with none of the
// radio features gets IDC_PRINT_MONOCHROME.
void CPrintDlg::CheckRadioPattern(DWORD features, DWORD state, bool firstOnly) {
    int pattern = IDC_PRINT_MONOCHROME;
    for (const RadioFeature& f : kRadioTable) {
        if (!(features & f.feature))
            continue;
        pattern = (state & kRadioFeatures) ? f.chosen : f.notChosen;
        if (firstOnly)
            break;
    }
    for (int id : kRadioOrder)
        CheckDlgButton(id, id == pattern ? BST_CHECKED : BST_UNCHECKED);
}

// Reads the radios as they stand, so it has to run after CheckRadioPattern. The box is available
// only for a monochrome label with no colour radio checked.
void CPrintDlg::UpdateMonoDraft() {
    const bool colourChosen =
        IsDlgButtonChecked(IDC_PRINT_COLOUR) || IsDlgButtonChecked(IDC_PRINT_FOUR_COLOUR);
    EnableIds({IDC_PRINT_MONO_DRAFT}, m_bMonoLabel && !colourChosen);
}

// Decides from the printer's features and the model's capabilities which controls appear. It runs
// before any control is checked, and it sets m_bCopies, m_bNumbering and m_bRange on the way.
void CPrintDlg::LayoutGroups(DWORD features, DWORD caps) {
    // Option radios: those of the printer's features, IDC_PRINT_MONOCHROME alone without any.
    int placed = 0;
    for (int id : kRadioOrder) {
        bool wanted = false;
        for (const RadioFeature& f : kRadioTable)
            if ((features & f.feature) && (id == f.chosen || id == f.notChosen))
                wanted = true;
        if (id == IDC_PRINT_MONOCHROME && !(features & kRadioFeatures))
            wanted = true;
        // With colour (0x8) and 0x80 the four places go to monochrome, colour, high quality and
        // standard quality. Radios that are not placed are disabled as well as hidden.
        if (wanted && placed < 4) {
            ShowIds({id}, true);
            EnableIds({id}, true);
            ++placed;
        } else {
            ShowIds({id}, false);
            EnableIds({id}, false);
        }
    }
    if (OptionRadiosFixed(features, placed))
        for (int id : kRadioOrder)
            EnableIds({id}, false);
    // Option boxes.
    bool anyCheck = false;
    for (const CheckOption& c : kCheckTable) {
        const bool has = (features & c.option) != 0;
        ShowIds({c.id}, has);
        anyCheck = anyCheck || has;
    }
    ShowIds({IDC_PRINT_CHECK_GROUP}, anyCheck);

    const PrinterModelInfo* model = m_pPrinter ? m_pPrinter->GetModelInfo() : nullptr;
    const int modelMax = model ? model->maxCopies : 0;
    const int maximum = modelMax ? modelMax : kDefaultMaxTotal;
    // Numbering and range both depend on the copies group. A model with maxCopies 1 hides all
    // three even if it has the copies capability, as 1 > 1 fails; a maxCopies of 0 shows the
    // copies, because the default of 5000 applies. A numberingCount of -1 keeps the numbering
    // group hidden.
    m_bCopies = ((caps & kCapPrinterCopies) || modelMax == 0) && maximum > 1;
    m_bNumbering = m_bCopies && (caps & kCapNumbering) && m_options.numberingCount >= 0;
    m_bRange = m_bCopies && (caps & kCapRanges) && m_nFrom > 0 && m_nTo > 0;
    ShowIds(
        {IDC_PRINT_COPIES_GROUP, IDC_PRINT_COPIES_LABEL, IDC_PRINT_COPIES, IDC_PRINT_COPIES_SPIN},
        m_bCopies);
    ShowIds({IDC_PRINT_NUMBERING_GROUP, IDC_PRINT_NUMBERING_LABEL, IDC_PRINT_NUMBERING,
             IDC_PRINT_NUMBERING_SPIN, IDC_PRINT_RESTART_NUMBERING},
            m_bNumbering);
    ShowIds({IDC_PRINT_RANGE_GROUP, IDC_PRINT_RANGE_ALL, IDC_PRINT_RANGE_CURRENT,
             IDC_PRINT_RANGE_MARKED, IDC_PRINT_RANGE_FROM_TO, IDC_PRINT_FROM, IDC_PRINT_TO,
             IDC_PRINT_FROM_LABEL, IDC_PRINT_TO_LABEL},
            m_bRange);
    // The restart box was shown with the numbering group just above, but it needs a range too, so
    // this must come after that step.
    if (!m_bRange)
        ShowIds({IDC_PRINT_RESTART_NUMBERING}, false);
    EnableIds({IDC_PRINT_COPIES_GROUP, IDC_PRINT_COPIES_LABEL, IDC_PRINT_COPIES,
               IDC_PRINT_COPIES_SPIN, IDC_PRINT_NUMBERING_GROUP, IDC_PRINT_NUMBERING_LABEL,
               IDC_PRINT_NUMBERING, IDC_PRINT_NUMBERING_SPIN, IDC_PRINT_RESTART_NUMBERING},
              true);
    EnableRange(m_bRange);
    // Hidden groups close up: the dialog takes the height its layout needs.
    if (QWidget* w = GetDialogWidget())
        w->adjustSize();
}

void CPrintDlg::InitOptions() {
    if (!m_pPrinter)
        return;
    // Kept for OnCancel. OnDriverSettings writes to the printer while the dialog is still open, so
    // this has to be read before anything else changes the mask.
    m_chosenAtOpen = m_pPrinter->GetCapsMask();
    const DWORD features = m_pPrinter->GetFeatures();
    const PrinterModelInfo* model = m_pPrinter->GetModelInfo();
    const DWORD caps = model ? model->capabilities : 0;
    LayoutGroups(features, caps);

    std::string name, port;
    SetDlgItemText(IDC_PRINT_PRINTER_NAME, m_pPrinter->DisplayName().c_str());
    SetDlgItemText(IDC_PRINT_PRINTER_STATUS, FormatPrinterStatus(m_pPrinter->GetPrinterStatus()));
    if (m_pPrinter->GetPortName(port))
        SetDlgItemText(IDC_PRINT_PORT, port.c_str());

    // Printers with feature 0x80 take their state from the driver's mask, the others from the
    // chosen options. The mode bits are then removed so that only options remain: 0x2005 becomes
    // 0x0005, which checks half cut (0x1) and chain (0x4).
    DWORD state = (features & kFeature80) ? m_pPrinter->GetDriverMask() : m_chosenAtOpen;
    state &= ~kPrintModeBits;
    CheckRadioPattern(features, state, false);
    UpdateMonoDraft();
    // Must follow CheckRadioPattern, which sets every radio and would undo the check made here.
    if (caps & kCapFixed80) {
        CheckDlgButton(IDC_PRINT_HIGH_QUALITY, BST_CHECKED);
        EnableIds({IDC_PRINT_HIGH_QUALITY}, false);
        ShowIds({IDC_PRINT_STANDARD_QUALITY}, false);
    }
    // s_monoDraft is static and outlives the dialog. It is reset for a model without the
    // capability so that a choice made earlier for another printer does not carry over.
    if (!(caps & kCapMonoDraft)) {
        ShowIds({IDC_PRINT_MONO_DRAFT}, false);
        CLayoutSheet::s_monoDraft = FALSE;
    } else if (CWnd* box = GetDlgItem(IDC_PRINT_MONO_DRAFT); box && box->IsWindowEnabled()) {
        CheckDlgButton(IDC_PRINT_MONO_DRAFT,
                       CLayoutSheet::s_monoDraft ? BST_CHECKED : BST_UNCHECKED);
    }
    // With 0x100 as the only feature the two radios just display the state, so the one that does
    // not apply is hidden.
    if (features == kFeature100)
        ShowIds({state == 0 ? IDC_PRINT_MIRROR : IDC_PRINT_NO_MIRROR}, false);
    for (const CheckOption& c : kCheckTable)
        CheckDlgButton(c.id, (state & c.option) ? BST_CHECKED : BST_UNCHECKED);
}

// Builds the mask for the printer from the mode, the checked radio and the boxes: mode 0x2000 with
// colour (0x8) and cut (0x2) gives 0x200A. Hidden boxes count too. They were checked from the
// printer's state, so an option that is not on display keeps its value.
DWORD CPrintDlg::ComposeOptions() const {
    DWORD options = m_nPrintMode;
    DWORD radio = 0;
    for (int id : kRadioOrder)
        if (IsDlgButtonChecked(id))
            radio = RadioOption(id);
    options |= radio;
    for (const CheckOption& c : kCheckTable)
        if (IsDlgButtonChecked(c.id))
            options |= c.option;
    return options;
}

void CPrintDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogHelp::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_PRINT_RESTART_NUMBERING, m_nNumberingOption);
    // The range mode is exchanged before the numbers because the record limits below are applied
    // only when a from-to range is chosen.
    DDX_Radio(pDX, IDC_PRINT_RANGE_ALL, m_nRangeMode);
    // Negative record numbers become 0 here; converted straight to UINT they would turn into huge
    // limits.
    const UINT firstRecord = UINT(std::max<LONG>(m_options.firstRecord, 0));
    const UINT lastRecord = UINT(std::max<LONG>(m_options.lastRecord, 0));
    DDX_Text(pDX, IDC_PRINT_FROM, m_nFrom);
    if (m_nRangeMode == kPrintFromTo)
        DDV_MinMaxUInt(pDX, m_nFrom, firstRecord, lastRecord);
    DDX_Text(pDX, IDC_PRINT_TO, m_nTo);
    if (m_nRangeMode == kPrintFromTo)
        DDV_MinMaxUInt(pDX, m_nTo, firstRecord, lastRecord);
    const int maximum = MaxTotal();
    // A numberingCount of -1 marks a label without numbering, whose field is neither read nor
    // checked.
    if (m_options.numberingCount >= 0) {
        DDX_Text(pDX, IDC_PRINT_NUMBERING, m_nNumbering);
        DDV_MinMaxInt(pDX, m_nNumbering, 0, maximum);
    }
    DDX_Text(pDX, IDC_PRINT_COPIES, m_nCopies);
    DDV_MinMaxInt(pDX, m_nCopies, 1, maximum);
    if (!pDX->m_bSaveAndValidate)
        return;
    // Each value can pass its own check and the job still be too large: 5000 copies are within the
    // default maximum, but not necessarily over several records. The total is therefore tested
    // once all the values are in, and only when reading from the controls.
    LONG first = 1, last = 1;
    PrintRangeBounds(m_nRangeMode, m_options.lastRecord, m_options.markedRecords, LONG(m_nFrom),
                     LONG(m_nTo), first, last);
    if (!PrintTotalWithin(m_nCopies, m_options.numberingCount >= 0 ? m_nNumbering : 1, first, last,
                          maximum)) {
        CString format, text;
        format.LoadString(IDS_PRINT_TOO_MANY);
        text.Format(format, maximum);
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}

void CPrintDlg::OnOK() {
    // The typed values are checked before anything changes: a refused value
    // keeps the dialog open, and a Cancel then must find the printer and the
    // label's print mode as they were.
    if (!UpdateData(TRUE))
        return;
    const DWORD options = ComposeOptions();
    // A disabled box means no mono draft for this job, but s_monoDraft keeps the last choice for a
    // label that can use it.
    if (CWnd* box = GetDlgItem(IDC_PRINT_MONO_DRAFT); box && box->IsWindowEnabled()) {
        m_options.monoDraft = IsDlgButtonChecked(IDC_PRINT_MONO_DRAFT) ? TRUE : FALSE;
        CLayoutSheet::s_monoDraft = m_options.monoDraft;
    } else {
        m_options.monoDraft = FALSE;
    }
    if (m_pPrinter)
        m_pPrinter->SetCapsMask(options);
    if (m_pDoc)
        m_pDoc->SetMode(int(m_nPrintMode));
    // A range typed backwards is accepted and turned round: 9 to 3 is stored as 3 to 9. In the
    // other modes from and to stay as the caller set them.
    if (m_nRangeMode == kPrintFromTo) {
        m_options.from = LONG(std::min(m_nFrom, m_nTo));
        m_options.to = LONG(std::max(m_nFrom, m_nTo));
    }
    m_options.copies = m_nCopies;
    // The -1 of a label without numbering must survive, since it is a marker and not a count.
    if (m_options.numberingCount >= 0)
        m_options.numberingCount = m_nNumbering;
    m_options.rangeMode = m_nRangeMode;
    // Numbering also restarts when m_nFrom is 0, whatever the box says.
    m_options.restartNumbering = (m_nNumberingOption || m_nFrom == 0) ? TRUE : FALSE;
    EndDialog(IDOK);
}

void CPrintDlg::OnCancel() {
    CDialogHelp::OnCancel();
    // The printer keeps the options it had when the dialog opened.
    if (m_pPrinter)
        m_pPrinter->SetCapsMask(m_chosenAtOpen);
}

// Takes the mode from the clicked id instead of calling UpdateData, so half-typed numbers are not
// checked at this point. EnableRange reads the mode and therefore comes second.
void CPrintDlg::OnRangeChoice(UINT id) {
    for (int mode = 0; mode < 4; ++mode)
        if (kRangeRadios[mode] == int(id))
            m_nRangeMode = mode;
    EnableRange(true);
}

void CPrintDlg::OnDriverSettings() {
    if (!m_pPrinter)
        return;
    // The printer gets the choices made so far before Refresh runs with this dialog as its parent.
    // Any result but IDOK leaves the controls untouched, and a later Cancel restores the mask
    // saved in m_chosenAtOpen.
    m_pPrinter->SetCapsMask(ComposeOptions());
    if (m_pPrinter->Refresh(GetDialogWidget()) != IDOK)
        return;
    if (m_pDoc)
        m_pDoc->ChangeLayout(0);
    // The mask is read back and split as at opening: the mode goes to m_nPrintMode, from where
    // ComposeOptions adds it again, and the rest sets the radios and boxes.
    const DWORD chosen = m_pPrinter->GetCapsMask();
    m_nPrintMode = chosen & kPrintModeBits;
    const DWORD state = chosen & ~kPrintModeBits;
    const DWORD features = m_pPrinter->GetFeatures();
    CheckRadioPattern(features, state, true);
    UpdateMonoDraft();
    if (CWnd* box = GetDlgItem(IDC_PRINT_MONO_DRAFT); box && box->IsWindowEnabled())
        CheckDlgButton(IDC_PRINT_MONO_DRAFT,
                       CLayoutSheet::s_monoDraft ? BST_CHECKED : BST_UNCHECKED);
    if (features == kFeature100) {
        ShowIds({state == 0 ? IDC_PRINT_MIRROR : IDC_PRINT_NO_MIRROR}, false);
        EnableIds({state == 0 ? IDC_PRINT_MIRROR : IDC_PRINT_NO_MIRROR}, false);
    }
    for (const CheckOption& c : kCheckTable)
        CheckDlgButton(c.id, (state & c.option) ? BST_CHECKED : BST_UNCHECKED);
    UpdateData(FALSE);
}

BOOL CPrintDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Keeps the mono draft box in step with the radios by the clicked id. The test relies on the
    // radio ids being numbered in sequence from IDC_PRINT_MONOCHROME to IDC_PRINT_MIRROR. The
    // click then goes on to the switch below.
    if (id >= IDC_PRINT_MONOCHROME && id <= IDC_PRINT_MIRROR && m_bMonoLabel) {
        const bool colour = id == IDC_PRINT_COLOUR || id == IDC_PRINT_FOUR_COLOUR;
        EnableIds({IDC_PRINT_MONO_DRAFT}, !colour);
    }
    switch (id) {
    case IDC_PRINT_RANGE_ALL:
    case IDC_PRINT_RANGE_MARKED:
    case IDC_PRINT_RANGE_FROM_TO:
    case IDC_PRINT_RANGE_CURRENT:
        OnRangeChoice(id);
        return TRUE;
    case IDC_PRINT_DRIVER_SETTINGS:
        OnDriverSettings();
        return TRUE;
    default:
        return CDialogHelp::OnCommand(wParam, lParam);
    }
}

// ---- CPrintStatusDlg

CPrintStatusDlg::CPrintStatusDlg(CWnd* owner) : CDialog(IDD_PRINT_STATUS, owner) {
    // Clears the flag left by a job cancelled earlier; otherwise PrintAbortProc would stop the new
    // one at once. The window must therefore be constructed before its job starts.
    PrintAbortState::Get().userAbort = FALSE;
}

BOOL CPrintStatusDlg::OnInitDialog() {
    SetWindowText(AfxGetAppName());
    CenterWindow();
    if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItemWidget(IDC_PRINT_STATUS_PROGRESS)))
        bar->setRange(0, 100);
    return CDialog::OnInitDialog();
}

void CPrintStatusDlg::OnCancel() {
    // The flag goes up before the window is destroyed, as it is what tells the job's callbacks not
    // to touch the window any more.
    PrintAbortState::Get().userAbort = TRUE;
    DestroyWindow();
}

// Values outside the bar's range of 0 to 100 are clamped to its ends.
void CPrintStatusDlg::SetProgress(int percent) {
    if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItemWidget(IDC_PRINT_STATUS_PROGRESS)))
        bar->setValue(std::clamp(percent, 0, 100));
}

// ---- the view's print command

namespace {

// The print mode a label without a stored one is offered: from its areas.
DWORD OfferedPrintMode(CZvDoc& doc, const LabelStatistics& stats) {
    // A mode stored with the label wins over the areas. Otherwise, with a label area of 100, a
    // colour area of 300 gives 0x4000 (150 > 100), and one of 50 gives 0x2000 if there is plain
    // area and 0x4000 if there is none.
    if (doc.GetMode() != 0)
        return DWORD(doc.GetMode());
    if (stats.colorArea == 0)
        return 0x1000;
    if (stats.colorArea / 2 > stats.labelArea)
        return 0x4000;
    if (stats.plainArea > 0)
        return 0x2000;
    return 0x4000;
}

// The resource string must take two int arguments, which is why the longs are converted before
// they are passed to Format.
CString CounterText(UINT format, long a, long b) {
    CString f, text;
    f.LoadString(format);
    text.Format(f, int(a), int(b));
    return text;
}

} // namespace

// Returns TRUE only for a job that ran to completion. FALSE covers a missing printer, a cancelled
// dialog, a job that did not start and one that was broken off; of these, only the failed start is
// reported here.
BOOL RunViewPrintCommand(CWnd* view, CZvDoc& doc, bool askOptions) {
    CLayoutSheet& layout = doc.GetLayout();
    CLabelPrinterInfo* printer = layout.m_pPrinter;
    if (!printer)
        return FALSE;
    layout.Recalc(0x8000021E);
    LabelStatistics stats;
    doc.GetStatistics(stats, TRUE);

    PrintOptions options;
    // Owns the records that options.merge points to. It is declared outside the block so that it
    // lives until the job has finished.
    std::unique_ptr<CLabelMergeSource> records;
    if (stats.mergedCount && CLabelMergeSource::HasRecords(doc)) {
        records = std::make_unique<CLabelMergeSource>(doc);
        if (records->GetRecordCount() > 0) {
            DBPrintRange all{DBPrintRange::All};
            DBPrintRange marked{DBPrintRange::Marked};
            options.firstRecord = 1;
            options.lastRecord = records->GetPrintCount(&all);
            options.markedRecords = records->GetPrintCount(&marked);
            options.merge = records.get();
        }
    }
    // Without the dialog the whole record range is printed; with it, these are the values the
    // dialog starts from.
    options.from = options.firstRecord;
    options.to = options.lastRecord;
    // 0 says that the label has numbering but no count has been chosen yet, and -1 that it has
    // none. The dialog tests the sign to decide whether to offer the field.
    options.numberingCount = stats.numberingCount ? 0 : -1;

    if (askOptions) {
        CPrintDlg dlg(view);
        dlg.m_nPrintMode = OfferedPrintMode(doc, stats);
        dlg.m_options = options;
        dlg.m_pPrinter = printer;
        dlg.m_pDoc = &doc;
        dlg.m_bMonoLabel = layout.m_bMonochrome;
        // Cancel leaves before the main window is disabled and the status window created, so
        // nothing needs to be undone here.
        if (dlg.DoModal() != IDOK)
            return FALSE;
        options = dlg.m_options;
    }

    CWnd* main = AfxGetMainWnd();
    // PrintAbortProc lets events through while the job runs. With the main window enabled, the
    // user could change the label or start another print in the middle of it.
    if (main)
        main->EnableWindow(FALSE);
    auto status = std::make_unique<CPrintStatusDlg>(view);
    status->Create(IDD_PRINT_STATUS, view);
    const CString title = doc.GetTitle();
    status->SetDlgItemText(201, title);
    status->SetDlgItemText(202, printer->DisplayName().c_str());
    std::string port;
    if (printer->GetPortName(port)) {
        CString format, text;
        format.LoadString(IDS_PRINT_ON_PORT);
        text.Format(format, port.c_str());
        status->SetDlgItemText(203, text);
    }
    CPrintStatusDlg* shown = status.get();
    // A cancelled status window has closed itself.
    auto open = [] { return !PrintAbortState::Get().userAbort; };
    LabelJobSettings settings;
    settings.title = static_cast<const char*>(title);
    settings.abortProc = [] { return bool(PrintAbortProc()); };
    // The callbacks hold references to locals of this function, so they may be used only while
    // PrintLabelJob runs. Each asks open() first, because a Cancel handled in between destroys the
    // window.
    settings.progress = [&](int percent) {
        if (open())
            shown->SetProgress(percent);
    };
    settings.counters = [&](int copy, int copies, int step, int steps, LONG record, LONG recs) {
        if (!open())
            return;
        shown->SetDlgItemText(IDC_PRINT_STATUS_COPY_COUNTER,
                              CounterText(IDS_PRINT_COPY_COUNTER, copy, copies));
        if (options.numberingCount > 0)
            shown->SetDlgItemText(IDC_PRINT_STATUS_NUMBERING_COUNTER,
                                  CounterText(IDS_PRINT_NUMBER_COUNTER, step, steps));
        if (options.merge)
            shown->SetDlgItemText(IDC_PRINT_STATUS_RECORD_COUNTER,
                                  CounterText(IDS_PRINT_RECORD_COUNTER, record, recs));
    };
    const LabelJobResult job = PrintLabelJob(doc, options, settings, printer);
    // Enabled again before the status window closes and before a message may appear, so that there
    // is a window ready to become active.
    if (main)
        main->EnableWindow(TRUE);
    if (open())
        status->DestroyWindow();
    if (!job.started) {
        AfxMessageBox(IDS_PRINT_FAILED);
        return FALSE;
    }
    if (view)
        view->Invalidate();
    return job.completed ? TRUE : FALSE;
}
