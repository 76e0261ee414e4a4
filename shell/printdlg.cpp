#include "shell/printdlg.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/printers/label_printer_info.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/winapp.h"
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
constexpr DWORD kRadioFeatures = kFeatureColor | kFeatureFourColor | kFeature80 | kFeature100;
constexpr DWORD kPrintModeBits = 0xF000;
// Model capabilities the dialog reads.
constexpr DWORD kCapRanges = 0x10, kCapPrinterCopies = 0x20, kCapNumbering = 0x40,
                kCapMonoDraft = 0x100, kCapFixed80 = 0x800;
constexpr int kDefaultMaxTotal = 5000;

struct RadioFeature {
    DWORD feature;
    int chosen, notChosen;
};
constexpr RadioFeature kRadioTable[] = {
    {kFeatureColor, 12612, 12611},
    {kFeatureFourColor, 12613, 12611},
    {kFeature80, 12614, 12615},
    {kFeature100, 12617, 12616},
};
constexpr int kRadioOrder[] = {12611, 12612, 12613, 12614, 12615, 12617, 12616};

struct CheckOption {
    DWORD option;
    int id;
};
constexpr CheckOption kCheckTable[] = {{0x1, 12651}, {0x4, 12652}, {0x2, 12653}, {0x200, 12654}};

// The option a checked radio chooses.
DWORD RadioOption(int id) {
    switch (id) {
    case 12612:
        return kFeatureColor;
    case 12613:
        return kFeatureFourColor;
    case 12614:
        return kFeature80;
    case 12617:
        return kFeature100;
    default:
        return 0;
    }
}

constexpr int kRangeRadios[] = {12621, 12624, 12622, 12623}; // by range mode

} // namespace

PrintAbortState& PrintAbortState::Get() {
    static PrintAbortState state;
    return state;
}

BOOL PrintAbortProc() {
    PrintAbortState& state = PrintAbortState::Get();
    if (!state.userAbort)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !state.userAbort;
}

CString FormatPrinterStatus(DWORD status) {
    static constexpr DWORD kBits[] = {
        0x800000, 0x1,     0x2,     0x4,      0x8,       0x10,     0x20,   0x40,   0x80,
        0x100,    0x200,   0x400,   0x800,    0x1000000, 0x2000,   0x4000, 0x8000, 0x10000,
        0x20000,  0x40000, 0x80000, 0x100000, 0x200000,  0x400000, 0x1000};
    CString out;
    for (std::size_t i = 0; i < std::size(kBits); ++i) {
        if (!(status & kBits[i]))
            continue;
        CString part;
        part.LoadString(UINT(IDS_PRINTER_STATUS_FIRST + i));
        if (!out.IsEmpty())
            out += "; ";
        out += part;
    }
    if (!(status & 0x80)) {
        CString ready;
        ready.LoadString(IDS_PRINTER_READY);
        if (!out.IsEmpty())
            out += "; ";
        out += ready;
    }
    return out;
}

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

bool PrintTotalWithin(std::int64_t copies, std::int64_t numbering, LONG first, LONG last,
                      std::int64_t maximum) {
    const std::int64_t records = std::llabs(std::int64_t(first) - std::int64_t(last)) + 1;
    std::int64_t total = 0;
    return ComputePrintTotal(copies, records, std::max<std::int64_t>(numbering, 1), maximum,
                             &total);
}

// ---- CPrintDlg

CPrintDlg::CPrintDlg(CWnd* parent) : CDialogHelp(IDD_PRINT, parent) {}

int CPrintDlg::MaxTotal() const {
    const PrinterModelInfo* model = m_pPrinter ? m_pPrinter->GetModelInfo() : nullptr;
    return model && model->maxCopies ? model->maxCopies : kDefaultMaxTotal;
}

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

void CPrintDlg::EnableRange(bool enable) {
    EnableIds({12620, 12621, 12624, 12622, 12623}, enable);
    const bool fromTo = enable && m_nRangeMode == kPrintFromTo;
    EnableIds({12625, 12626, 12627, 12628}, fromTo);
    if (enable && m_options.markedRecords <= 0)
        EnableIds({12622}, false);
}

BOOL CPrintDlg::OnInitDialog() {
    m_nRangeMode = kPrintCurrent;
    m_nFrom = UINT(m_options.firstRecord);
    m_nTo = UINT(m_options.lastRecord);
    m_nNumbering = m_options.numberingCount;
    CDialogHelp::OnInitDialog();
    if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(12632)))
        spin->setRange(1, 9999);
    if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(12642)))
        spin->setRange(0, 9999);
    InitOptions();
    return TRUE;
}

void CPrintDlg::CheckRadioPattern(DWORD features, DWORD state, bool firstOnly) {
    int pattern = 12611;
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

void CPrintDlg::UpdateMonoDraft() {
    const bool colourChosen = IsDlgButtonChecked(12612) || IsDlgButtonChecked(12613);
    EnableIds({9570}, m_bMonoLabel && !colourChosen);
}

void CPrintDlg::LayoutGroups(DWORD features, DWORD caps) {
    // Option radios: those of the printer's features, 12611 alone without any.
    int placed = 0;
    for (int id : kRadioOrder) {
        bool wanted = false;
        for (const RadioFeature& f : kRadioTable)
            if ((features & f.feature) && (id == f.chosen || id == f.notChosen))
                wanted = true;
        if (id == 12611 && !(features & kRadioFeatures))
            wanted = true;
        if (wanted && placed < 4) {
            ShowIds({id}, true);
            EnableIds({id}, true);
            ++placed;
        } else {
            ShowIds({id}, false);
            EnableIds({id}, false);
        }
    }
    if (placed == 1 || (features & kRadioFeatures) == kFeature100 || features == kFeature100)
        for (int id : kRadioOrder)
            EnableIds({id}, false);
    // Option boxes.
    bool anyCheck = false;
    for (const CheckOption& c : kCheckTable) {
        const bool has = (features & c.option) != 0;
        ShowIds({c.id}, has);
        anyCheck = anyCheck || has;
    }
    ShowIds({12650}, anyCheck);

    const PrinterModelInfo* model = m_pPrinter ? m_pPrinter->GetModelInfo() : nullptr;
    const int modelMax = model ? model->maxCopies : 0;
    const int maximum = modelMax ? modelMax : kDefaultMaxTotal;
    m_bCopies = ((caps & kCapPrinterCopies) || modelMax == 0) && maximum > 1;
    m_bNumbering = m_bCopies && (caps & kCapNumbering) && m_options.numberingCount >= 0;
    m_bRange = m_bCopies && (caps & kCapRanges) && m_nFrom > 0 && m_nTo > 0;
    ShowIds({12630, 12633, 12631, 12632}, m_bCopies);
    ShowIds({12640, 12643, 12641, 12642, 12644}, m_bNumbering);
    ShowIds({12620, 12621, 12624, 12622, 12623, 12625, 12626, 12627, 12628}, m_bRange);
    if (!m_bRange)
        ShowIds({12644}, false);
    EnableIds({12630, 12633, 12631, 12632, 12640, 12643, 12641, 12642, 12644}, true);
    EnableRange(m_bRange);
    // Hidden groups close up: the dialog takes the height its layout needs.
    if (QWidget* w = GetDialogWidget())
        w->adjustSize();
}

void CPrintDlg::InitOptions() {
    if (!m_pPrinter)
        return;
    m_chosenAtOpen = m_pPrinter->GetCapsMask();
    const DWORD features = m_pPrinter->GetFeatures();
    const PrinterModelInfo* model = m_pPrinter->GetModelInfo();
    const DWORD caps = model ? model->capabilities : 0;
    LayoutGroups(features, caps);

    std::string name, port;
    SetDlgItemText(12601, m_pPrinter->DisplayName().c_str());
    SetDlgItemText(12602, FormatPrinterStatus(m_pPrinter->GetPrinterStatus()));
    if (m_pPrinter->GetPortName(port))
        SetDlgItemText(12603, port.c_str());

    DWORD state = (features & kFeature80) ? m_pPrinter->GetDriverMask() : m_chosenAtOpen;
    state &= ~kPrintModeBits;
    CheckRadioPattern(features, state, false);
    UpdateMonoDraft();
    if (caps & kCapFixed80) {
        CheckDlgButton(12614, BST_CHECKED);
        EnableIds({12614}, false);
        ShowIds({12615}, false);
    }
    if (!(caps & kCapMonoDraft)) {
        ShowIds({9570}, false);
        CLayoutSheet::s_monoDraft = FALSE;
    } else if (CWnd* box = GetDlgItem(9570); box && box->IsWindowEnabled()) {
        CheckDlgButton(9570, CLayoutSheet::s_monoDraft ? BST_CHECKED : BST_UNCHECKED);
    }
    if (features == kFeature100)
        ShowIds({state == 0 ? 12617 : 12616}, false);
    for (const CheckOption& c : kCheckTable)
        CheckDlgButton(c.id, (state & c.option) ? BST_CHECKED : BST_UNCHECKED);
}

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
    DDX_Check(pDX, 12644, m_nNumberingOption);
    DDX_Radio(pDX, 12621, m_nRangeMode);
    const UINT firstRecord = UINT(std::max<LONG>(m_options.firstRecord, 0));
    const UINT lastRecord = UINT(std::max<LONG>(m_options.lastRecord, 0));
    DDX_Text(pDX, 12625, m_nFrom);
    if (m_nRangeMode == kPrintFromTo)
        DDV_MinMaxUInt(pDX, m_nFrom, firstRecord, lastRecord);
    DDX_Text(pDX, 12626, m_nTo);
    if (m_nRangeMode == kPrintFromTo)
        DDV_MinMaxUInt(pDX, m_nTo, firstRecord, lastRecord);
    const int maximum = MaxTotal();
    if (m_options.numberingCount >= 0) {
        DDX_Text(pDX, 12641, m_nNumbering);
        DDV_MinMaxInt(pDX, m_nNumbering, 0, maximum);
    }
    DDX_Text(pDX, 12631, m_nCopies);
    DDV_MinMaxInt(pDX, m_nCopies, 1, maximum);
    if (!pDX->m_bSaveAndValidate)
        return;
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
    const DWORD options = ComposeOptions();
    if (CWnd* box = GetDlgItem(9570); box && box->IsWindowEnabled()) {
        m_options.monoDraft = IsDlgButtonChecked(9570) ? TRUE : FALSE;
        CLayoutSheet::s_monoDraft = m_options.monoDraft;
    } else {
        m_options.monoDraft = FALSE;
    }
    if (m_pPrinter)
        m_pPrinter->SetCapsMask(options);
    if (m_pDoc)
        m_pDoc->SetMode(int(m_nPrintMode));
    if (!UpdateData(TRUE))
        return;
    if (m_nRangeMode == kPrintFromTo) {
        m_options.from = LONG(std::min(m_nFrom, m_nTo));
        m_options.to = LONG(std::max(m_nFrom, m_nTo));
    }
    m_options.copies = m_nCopies;
    if (m_options.numberingCount >= 0)
        m_options.numberingCount = m_nNumbering;
    m_options.rangeMode = m_nRangeMode;
    m_options.restartNumbering = (m_nNumberingOption || m_nFrom == 0) ? TRUE : FALSE;
    EndDialog(IDOK);
}

void CPrintDlg::OnCancel() {
    CDialogHelp::OnCancel();
    // The printer keeps the options it had when the dialog opened.
    if (m_pPrinter)
        m_pPrinter->SetCapsMask(m_chosenAtOpen);
}

void CPrintDlg::OnRangeChoice(UINT id) {
    for (int mode = 0; mode < 4; ++mode)
        if (kRangeRadios[mode] == int(id))
            m_nRangeMode = mode;
    EnableRange(true);
}

void CPrintDlg::OnDriverSettings() {
    if (!m_pPrinter)
        return;
    m_pPrinter->SetCapsMask(ComposeOptions());
    if (m_pPrinter->Refresh(GetDialogWidget()) != IDOK)
        return;
    if (m_pDoc)
        m_pDoc->ChangeLayout(0);
    const DWORD chosen = m_pPrinter->GetCapsMask();
    m_nPrintMode = chosen & kPrintModeBits;
    const DWORD state = chosen & ~kPrintModeBits;
    const DWORD features = m_pPrinter->GetFeatures();
    CheckRadioPattern(features, state, true);
    UpdateMonoDraft();
    if (CWnd* box = GetDlgItem(9570); box && box->IsWindowEnabled())
        CheckDlgButton(9570, CLayoutSheet::s_monoDraft ? BST_CHECKED : BST_UNCHECKED);
    if (features == kFeature100) {
        ShowIds({state == 0 ? 12617 : 12616}, false);
        EnableIds({state == 0 ? 12617 : 12616}, false);
    }
    for (const CheckOption& c : kCheckTable)
        CheckDlgButton(c.id, (state & c.option) ? BST_CHECKED : BST_UNCHECKED);
    UpdateData(FALSE);
}

BOOL CPrintDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id >= 12611 && id <= 12617 && m_bMonoLabel) {
        const bool colour = id == 12612 || id == 12613;
        EnableIds({9570}, !colour);
    }
    switch (id) {
    case 12621:
    case 12622:
    case 12623:
    case 12624:
        OnRangeChoice(id);
        return TRUE;
    case 12604:
        OnDriverSettings();
        return TRUE;
    default:
        return CDialogHelp::OnCommand(wParam, lParam);
    }
}

// ---- CPrintStatusDlg

CPrintStatusDlg::CPrintStatusDlg(CWnd* owner) : CDialog(IDD_PRINT_STATUS, owner) {
    PrintAbortState::Get().userAbort = FALSE;
}

BOOL CPrintStatusDlg::OnInitDialog() {
    SetWindowText(AfxGetAppName());
    CenterWindow();
    if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItemWidget(9569)))
        bar->setRange(0, 100);
    return CDialog::OnInitDialog();
}

void CPrintStatusDlg::OnCancel() {
    PrintAbortState::Get().userAbort = TRUE;
    DestroyWindow();
}

void CPrintStatusDlg::SetProgress(int percent) {
    if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItemWidget(9569)))
        bar->setValue(std::clamp(percent, 0, 100));
}

// ---- the view's print command

namespace {

// The print mode a label without a stored one is offered: from its areas.
DWORD OfferedPrintMode(CZvDoc& doc, const LabelStatistics& stats) {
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

CString CounterText(UINT format, long a, long b) {
    CString f, text;
    f.LoadString(format);
    text.Format(f, int(a), int(b));
    return text;
}

} // namespace

BOOL RunViewPrintCommand(CWnd* view, CZvDoc& doc, bool askOptions) {
    CLayoutSheet& layout = doc.GetLayout();
    CLabelPrinterInfo* printer = layout.m_pPrinter;
    if (!printer)
        return FALSE;
    layout.Recalc(0x8000021E);
    LabelStatistics stats;
    doc.GetStatistics(stats, TRUE);

    PrintOptions options;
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
    options.from = options.firstRecord;
    options.to = options.lastRecord;
    options.numberingCount = stats.numberingCount ? 0 : -1;

    if (askOptions) {
        CPrintDlg dlg(view);
        dlg.m_nPrintMode = OfferedPrintMode(doc, stats);
        dlg.m_options = options;
        dlg.m_pPrinter = printer;
        dlg.m_pDoc = &doc;
        dlg.m_bMonoLabel = layout.m_bMonochrome;
        if (dlg.DoModal() != IDOK)
            return FALSE;
        options = dlg.m_options;
    }

    CWnd* main = AfxGetMainWnd();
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
    settings.progress = [&](int percent) {
        if (open())
            shown->SetProgress(percent);
    };
    settings.counters = [&](int copy, int copies, int step, int steps, LONG record, LONG recs) {
        if (!open())
            return;
        shown->SetDlgItemText(12852, CounterText(IDS_PRINT_COPY_COUNTER, copy, copies));
        if (options.numberingCount > 0)
            shown->SetDlgItemText(12851, CounterText(IDS_PRINT_NUMBER_COUNTER, step, steps));
        if (options.merge)
            shown->SetDlgItemText(12853, CounterText(IDS_PRINT_RECORD_COUNTER, record, recs));
    };
    const LabelJobResult job = PrintLabelJob(doc, options, settings, printer);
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
