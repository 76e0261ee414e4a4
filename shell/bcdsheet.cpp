#include "shell/bcdsheet.h"

#include "shell/bcdaddressdlg.h"
#include "shell/inserts.h"
#include "text/textobj.h"

#include "graphics/barcode/bcdobj.h"
#include "graphics/barcode/bcdpanel.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

constexpr int kProtocolCustomer = BCD_PROTOCOL_CUSTOMER;
constexpr int kProtocolPdf417 = BCD_PROTOCOL_PDF417;
constexpr int kProtocolQrcode = BCD_PROTOCOL_QRCODE;

bool IsTwoD(int protocol) {
    return (protocol & 0x200) != 0;
}

QString Local(const CString& s) {
    return QString::fromLocal8Bit(s.c_str());
}

CString LoadText(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// The size fields of the position page (edits and their up-down controls).
constexpr int kSizeControls[] = {IDC_POS_WIDTH, IDC_POS_WIDTH_SPIN, IDC_POS_HEIGHT,
                                 IDC_POS_HEIGHT_SPIN};

} // namespace

// ------------------------------------------------------------------ the pages' base

void CBcdPageBase::BindSpin(int edit, int spin, int lo, int hi, int value) {
    auto* box = qobject_cast<QSpinBox*>(GetDlgItemWidget(spin));
    if (!box)
        return;
    const QSignalBlocker block(box);
    box->setRange(lo, hi);
    box->setValue(std::clamp(value, lo, hi));
    QObject::connect(box, &QSpinBox::valueChanged, box, [this, edit](int v) {
        SetDlgItemText(edit, CString(std::to_string(v)).c_str());
    });
}

void CBcdPageBase::Show(int id, bool shown) {
    if (QWidget* w = GetDlgItemWidget(id))
        w->setVisible(shown);
}

void CBcdPageBase::Enable(int id, bool enabled) {
    if (QWidget* w = GetDlgItemWidget(id))
        w->setEnabled(enabled);
}

// ------------------------------------------------------------------ data page

BOOL CBcdInputDlg::OnInitDialog() {
    // The data edit is put in place before the page's values are shown in it.
    m_edit = std::make_unique<CBcdDataEdit>(this);
    m_edit->Recreate(sheet->models.data->protocol);
    CBcdPageBase::OnInitDialog();
    m_palette = std::make_unique<CBcdCtrlCharDlg>(this);
    if (!m_palette->CreateHidden())
        m_palette.reset();
    UpdateControls();
    return TRUE;
}

void CBcdInputDlg::OnOK() {
    UpdateData(TRUE);
    CBcdDataPage& m = *sheet->models.data;
    if (!sheet->mergeLinked && m.protocol == 6 && m.startStop >= 1 && m.startStop <= 4) {
        const char letter = char('A' + m.startStop - 1);
        m.text = CString(std::string(1, letter) + m.text.str() + letter);
    }
}

void CBcdInputDlg::SetEditFont() {
    QWidget* edit = m_edit ? m_edit->GetWidget() : nullptr;
    if (!edit || !GetWidget())
        return;
    const CBcdDataPage& m = *sheet->models.data;
    if ((m.protocol & 0x100) || sheet->mergeLinked) {
        QFont font(QString::fromLatin1(m.font.lfFaceName));
        font.setPixelSize(std::max(1, std::abs(int(m.font.lfHeight))));
        font.setFixedPitch(true);
        edit->setFont(font);
    } else {
        edit->setFont(GetWidget()->font());
    }
}

CString CBcdInputDlg::EditText() const {
    if (m_edit && m_edit->GetWidget())
        return m_edit->GetText();
    return sheet->models.data->text;
}

void CBcdInputDlg::SetEditText(const CString& text) {
    if (m_edit && m_edit->GetWidget())
        m_edit->SetText(text);
}

void CBcdInputDlg::OnPaletteButton() {
    if (!m_palette)
        return;
    if (IsDlgButtonChecked(IDC_BCD_PALETTE)) {
        QWidget* edit = GetDlgItemWidget(IDC_BCD_DATA);
        QWidget* palette = m_palette->GetWidget();
        if (m_paletteNotPlaced && edit && palette) {
            palette->move(edit->mapToGlobal(QPoint(0, edit->height())));
            m_paletteNotPlaced = false;
        }
        m_palette->ShowWindow(SW_SHOW);
    } else {
        m_palette->ShowWindow(SW_HIDE);
        FocusDataEdit();
    }
}

void CBcdInputDlg::SetPaletteCheck(BOOL on) {
    CheckDlgButton(IDC_BCD_PALETTE, on ? 1 : 0);
}

void CBcdInputDlg::FocusDataEdit() {
    if (QWidget* edit = GetDlgItemWidget(IDC_BCD_DATA))
        edit->setFocus();
}

void CBcdInputDlg::InsertCode(int code) {
    if (!m_edit || !m_edit->GetWidget())
        return;
    CBcdDataPage& m = *sheet->models.data;
    m.text = m_edit->GetText();
    int first = 0, end = 0;
    m_edit->GetSelection(&first, &end);
    int caret = 0;
    if (!m.InsertCode(code, first, end, &caret))
        return;
    m_edit->SetText(m.text, false);
    m_edit->SetSelection(caret, caret);
    m_edit->OnUpdate();
}

void CBcdInputDlg::ShowCharName() {
    CBcdDataPage& m = *sheet->models.data;
    CString name;
    if (m_edit && m_edit->GetWidget()) {
        CBcdDataPage probe = m;
        probe.text = m_edit->GetText();
        int first = 0, caret = 0;
        m_edit->GetSelection(&first, &caret);
        const int index = probe.CharNameIndex(caret);
        if (index >= 0 && m_palette)
            name = m_palette->GetCodeName(index);
    }
    AfxFormatString1(m.charName, IDS_BCD_CHAR_NAME, name.c_str());
    SetDlgItemText(IDC_BCD_CHAR_NAME, m.charName);
}

void CBcdInputDlg::DoDataExchange(CDataExchange* dx) {
    CBcdDataPage& m = *sheet->models.data;
    m_bShowing = true;
    if (!dx->m_bSaveAndValidate) {
        SetDlgItemText(IDC_BCD_TITLE, m.title);
        SetEditText(m.text);
        // The text shown is filtered as if typed (Codabar's start/stop letters come out
        // while one is chosen; they are put back at OK).
        if (m_edit && m_edit->GetWidget() && !m.text.IsEmpty())
            m_edit->OnUpdate();
        if (auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_BCD_START_STOP)))
            combo->setCurrentIndex(std::clamp(m.startStop, 0, 4));
        UpdateLengthCaption();
    } else {
        m.text = EditText();
        if (auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_BCD_START_STOP));
            combo && m.protocol == 6)
            m.startStop = std::max(combo->currentIndex(), 0);
    }
    m_bShowing = false;
}

void CBcdInputDlg::SetProtocol(int protocol) {
    CBcdDataPage& m = *sheet->models.data;
    m.protocol = protocol;
    m.SetTitle(BcdPageCaption(protocol));
    CBcdPanel* panel = CBcdPanel::Get();
    CString open, close;
    CBcdObj::GetMarkers(protocol, panel && panel->alternativeMarkers, open, close);
    m.SetMarkers(open, close);
    m.codeBase = (protocol & 0x100) ? 0 : 0xB0;
    if (GetWidget()) {
        SetDlgItemText(IDC_BCD_TITLE, m.title);
        UpdateControls();
    }
}

void CBcdInputDlg::UpdateLengthCaption() {
    const int protocol = sheet->models.data->protocol;
    const CBcdSetupPage& setup = *sheet->models.setup;
    CString length;
    if (IsTwoD(protocol) || setup.LengthAuto)
        length = LoadText(IDS_BCD_LENGTH_AUTO);
    else
        length.Format("%d", setup.Length);
    CString caption;
    AfxFormatString1(caption, IDS_BCD_LENGTH_CAPTION, length.c_str());
    SetDlgItemText(IDC_BCD_DATA_LENGTH, caption);
}

void CBcdInputDlg::UpdateControls() {
    CBcdDataPage& m = *sheet->models.data;
    const CBcdSetupPage& setup = *sheet->models.setup;
    const int protocol = m.protocol;
    if (protocol == kProtocolPdf417)
        m.maxLength = kBcdPdf417MaxData;
    else if (protocol == kProtocolQrcode)
        m.maxLength = kBcdQrMaxData;
    else if (protocol == kProtocolCustomer)
        m.maxLength = 99;
    else
        m.maxLength = setup.LengthAuto ? setup.maxLength : setup.Length;
    // One line for linear symbols, several for PDF417 and QR Code; the text is kept, cut
    // to a limit that became shorter.
    if (m_edit) {
        m.text = EditText();
        m_edit->Recreate(protocol);
    }
    m.PairMarkers(m.text, nullptr); // counts the ranges of the text as it stands
    m.CutToLimit();
    if (m_edit) {
        SetEditText(m.text);
        m_edit->SetLimit(m.TextLimit());
        SetEditFont();
    }
    // Codabar's start/stop letters as the library offers them (field 7 of its record).
    BcdControlParam rec{};
    CBcdPanel* panel = CBcdPanel::Get();
    const bool startStop = panel && protocol != kProtocolCustomer && !IsTwoD(protocol) &&
                           panel->LinGetControlParam(protocol, &rec) && rec.field[7] == 5;
    Show(IDC_BCD_START_STOP, startStop);
    Show(IDC_BCD_START_STOP_CAPTION, startStop);
    // The control-character palette where the symbology can carry control characters
    // (the library's field 6, and the 2D symbols); the function codes for linear symbols.
    m.codeBase = (protocol & 0x100) ? 0 : 0xB0;
    const bool palette =
        !sheet->mergeLinked && m_palette &&
        (IsTwoD(protocol) || (panel && protocol != kProtocolCustomer &&
                              panel->LinGetControlParam(protocol, &rec) && rec.field[6] == 5));
    Show(IDC_BCD_PALETTE, palette);
    Enable(IDC_BCD_PALETTE, palette);
    Show(IDC_BCD_CHAR_NAME, palette);
    if (m_palette) {
        m_palette->codeBase = m.codeBase;
        m_palette->ShowFunctionButtons(m.codeBase != 0);
        if (!palette) {
            m_palette->ShowWindow(SW_HIDE);
            SetPaletteCheck(FALSE);
        }
    }
    const bool address = !sheet->mergeLinked && protocol == kProtocolCustomer;
    Show(IDC_BCD_ADDRESS, address);
    Enable(IDC_BCD_ADDRESS, address);
    if (sheet->mergeLinked) {
        Show(IDC_BCD_NUMBERING, false);
        Enable(IDC_BCD_DATA, false);
    }
}

int CBcdInputDlg::DataLength() const {
    CBcdDataPage copy = *sheet->models.data;
    if (GetWidget())
        copy.text = EditText();
    copy.PairMarkers(copy.text, nullptr);
    int n = copy.text.GetLength() - copy.rangeCount * 2 * copy.openMarker.GetLength();
    int startStop = copy.startStop;
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_BCD_START_STOP)))
        startStop = combo->currentIndex();
    if (copy.protocol == 6 && startStop > 0)
        n += 2;
    return n;
}

UINT CBcdInputDlg::Check() {
    if (sheet->mergeLinked)
        return 0;
    if (GetWidget())
        UpdateData(TRUE);
    CBcdDataPage& m = *sheet->models.data;
    m.PairMarkers(m.text, nullptr);
    if (m.text.IsEmpty())
        return IDS_BCD_INVALID;
    const int protocol = m.protocol;
    if (!IsTwoD(protocol) && protocol != kProtocolCustomer) {
        const int n = DataLength();
        const CBcdSetupPage& setup = *sheet->models.setup;
        const bool fits = setup.LengthAuto ? sheet->object.CheckDataLength(protocol, n) != FALSE
                                           : n == setup.Length;
        if (!fits)
            return IDS_BCD_WRONG_LENGTH;
    }
    if (protocol == kProtocolQrcode)
        if (UINT message = m.CheckQrCharacters(*sheet->models.qrcode))
            return message;
    if (protocol == kProtocolCustomer) {
        CBcdAddressDlg* search = AddressSearch();
        if (!search || !search->IsOpen())
            return IDS_BCD_POSTAL_CLOSED;
        CString text = m.StripMarkers();
        if (search->HasPostalCodeForm(text)) {
            // Data in the code's form: its postal code must be one the data knows.
            if (!search->Search(text.Left(text[3] == '-' ? 8 : 7), FALSE))
                return IDS_BCD_NOTHING_TO_ENCODE;
        } else {
            m.conversionText.Empty();
            if (const int message = search->FindPostalCode(&text, &m.conversionText))
                return UINT(message);
            m.conversionValue = text.GetLength();
        }
    }
    return m.Validate(sheet->object);
}

CBcdInputDlg::CBcdInputDlg() : CBcdPageBase(IDD_BCD_INPUT) {}

CBcdInputDlg::~CBcdInputDlg() {
    if (m_address)
        m_address->Detach();
}

CBcdAddressDlg* CBcdInputDlg::AddressSearch() {
    if (!m_address) {
        m_address = std::make_unique<CBcdAddressDlg>(this);
        if (CBcdPanel* panel = CBcdPanel::Get())
            m_address->Attach(panel->postalLibrary);
    }
    return m_address.get();
}

void CBcdInputDlg::OnSearchAddress() {
    CBcdAddressDlg* search = AddressSearch();
    if (!search || !m_edit)
        return;
    CBcdDataPage copy = *sheet->models.data;
    copy.text = EditText();
    const CString text = copy.StripMarkers();
    int start = 0, end = 0;
    m_edit->GetSelection(&start, &end);
    // A dialog runs once: a fresh one shows each search.
    CBcdAddressDlg dlg(this);
    if (CBcdPanel* panel = CBcdPanel::Get())
        dlg.Attach(panel->postalLibrary);
    if (dlg.Search(text, TRUE) && dlg.DoModal() == IDOK) {
        SetEditText(dlg.GetAddress());
        start = end = dlg.GetAddress().GetLength();
    }
    dlg.Detach();
    FocusDataEdit();
    m_edit->SetSelection(start, end);
    sheet->UpdateOkButton(TRUE);
}

BOOL CBcdInputDlg::OnSetActive() {
    CBcdPageBase::OnSetActive();
    UpdateLengthCaption();
    UpdateControls();
    sheet->UpdateOkButton(TRUE);
    if (!sheet->mergeLinked && m_edit && m_edit->GetWidget()) {
        m_edit->SetSelection(0, m_edit->GetText().GetLength());
        m_edit->UpdateFeedback(0);
    }
    return TRUE;
}

BOOL CBcdInputDlg::OnKillActive() {
    if (m_palette)
        m_palette->ShowWindow(SW_HIDE);
    SetPaletteCheck(FALSE);
    // The data is checked at OK, not on the way to the other pages.
    return UpdateData(TRUE);
}

BOOL CBcdInputDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bShowing)
        return TRUE;
    if (id == IDC_BCD_PALETTE && code == BN_CLICKED) {
        OnPaletteButton();
        return TRUE;
    }
    if (id == IDC_BCD_START_STOP && code == CBN_SELCHANGE) {
        if (auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_BCD_START_STOP)))
            sheet->models.data->startStop = std::max(combo->currentIndex(), 0);
        // With a start/stop letter chosen, letters typed into the data are taken out.
        if (m_edit && m_edit->GetWidget())
            m_edit->OnUpdate();
        sheet->UpdateOkButton(TRUE);
        return TRUE;
    }
    if (id == IDC_BCD_ADDRESS && code == BN_CLICKED) {
        OnSearchAddress();
        return TRUE;
    }
    if (id == IDC_BCD_NUMBERING && code == BN_CLICKED) {
        if (m_edit)
            m_edit->SetRange(IsDlgButtonChecked(IDC_BCD_NUMBERING));
        return TRUE;
    }
    return CBcdPageBase::OnCommand(wParam, lParam);
}

// ------------------------------------------------------------------ protocol page

BOOL CBcdProtocolDlg::OnInitDialog() {
    CBcdPageBase::OnInitDialog();
    m_protocols = CBcdProtocolPage::OfferedProtocols();
    if (auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_BCD_PROTOCOLS))) {
        const QSignalBlocker block(list);
        list->clear();
        for (int p : m_protocols) {
            auto* item = new QListWidgetItem(Local(BcdProtocolName(p)), list);
            item->setData(Qt::UserRole, p);
        }
    }
    SelectProtocol(sheet->models.protocol->protocol);
    OnSelChangeList();
    return TRUE;
}

int CBcdProtocolDlg::SelectedProtocol() const {
    auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_BCD_PROTOCOLS));
    if (list && list->currentItem())
        return list->currentItem()->data(Qt::UserRole).toInt();
    return sheet->models.protocol->protocol;
}

void CBcdProtocolDlg::SelectProtocol(int protocol) {
    auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_BCD_PROTOCOLS));
    if (!list)
        return;
    const QSignalBlocker block(list);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == protocol)
            list->setCurrentRow(i);
}

void CBcdProtocolDlg::OnSelChangeList() {
    const int p = SelectedProtocol();
    CBcdProtocolPage page;
    page.protocol = p;
    page.BuildDescription();
    SetDlgItemText(IDC_BCD_DESCRIPTION, page.description);
    sheet->FitPageCount(p);
    sheet->UpdateOkButton(p == sheet->models.protocol->protocol);
}

BOOL CBcdProtocolDlg::OnSetActive() {
    protocolAtActivation = sheet->models.protocol->protocol;
    sheet->UpdateOkButton(TRUE);
    return CBcdPageBase::OnSetActive();
}

BOOL CBcdProtocolDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_BCD_PROTOCOLS && HIWORD(wParam) == LBN_SELCHANGE) {
        OnSelChangeList();
        return TRUE;
    }
    return CBcdPageBase::OnCommand(wParam, lParam);
}

BOOL CBcdProtocolDlg::OnKillActive() {
    const int p = SelectedProtocol();
    if (p != protocolAtActivation) {
        CBcdDataPage& data = *sheet->models.data;
        CString typed = data.text;
        if (sheet->inputPage.GetWidget())
            typed = sheet->inputPage.EditText();
        if (!sheet->mergeLinked && !typed.IsEmpty()) {
            if (AfxMessageBox(IDS_BCD_CLEARS_DATA, MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL) {
                SelectProtocol(protocolAtActivation);
                OnSelChangeList();
                return FALSE;
            }
            data.text.Empty();
            data.rangeCount = 0;
            if (sheet->inputPage.GetWidget())
                sheet->inputPage.SetEditText("");
        }
        sheet->models.protocol->protocol = p;
        sheet->ReplaceSymbologyPage(p);
        if (!IsTwoD(p))
            sheet->setupPage.ApplyProtocolDefaults(p);
        sheet->inputPage.SetProtocol(p);
        protocolAtActivation = p;
        UpdateSizeLock();
    }
    return CBcdPageBase::OnKillActive();
}

void CBcdProtocolDlg::UpdateSizeLock() {
    const int p = sheet->models.protocol->protocol;
    const bool enabled = p != 9 && p != kProtocolCustomer;
    sheet->m_posPage.m_bSizeLocked = enabled ? FALSE : TRUE;
    for (int id : kSizeControls)
        if (QWidget* w = sheet->m_posPage.GetDlgItemWidget(id))
            w->setEnabled(enabled);
}

// ------------------------------------------------------------------ linear options page

BOOL CBcdSetupDlg::OnInitDialog() {
    CBcdPageBase::OnInitDialog();
    CBcdSetupPage& m = *sheet->models.setup;
    m_spinValue = m.Length;
    if (auto* box = qobject_cast<QSpinBox*>(GetDlgItemWidget(IDC_BCD_LENGTH_SPIN))) {
        const QSignalBlocker block(box);
        box->setRange(std::min(m.minLength, m.maxLength), std::max(m.minLength, m.maxLength));
        box->setValue(m.Length);
        QObject::connect(box, &QSpinBox::valueChanged, box, [this, box](int v) {
            const int now = std::atoi(GetDlgItemText(IDC_BCD_LENGTH).c_str());
            const int step = StepLength(now, v - m_spinValue);
            const int next = now + step;
            m_spinValue = next;
            {
                const QSignalBlocker inner(box);
                box->setValue(next);
            }
            SetDlgItemText(IDC_BCD_LENGTH, CString(std::to_string(next)).c_str());
        });
    }
    UpdateControls();
    return TRUE;
}

int CBcdSetupDlg::StepLength(int p, int d) const {
    if (d == 0)
        return 0;
    const int protocol = sheet->models.data->protocol;
    if (protocol == 9) {
        if (d > 0)
            return p == 5 ? 4 : p == 9 ? 2 : 0;
        return p == 9 ? -4 : p == 11 ? -2 : 0;
    }
    if (protocol == 10) {
        if (d > 0)
            return p == 15 ? 0 : 2;
        return p == 3 ? 0 : -2;
    }
    return d;
}

void CBcdSetupDlg::DoDataExchange(CDataExchange* dx) {
    CBcdSetupPage& m = *sheet->models.setup;
    m_bShowing = true;
    if (!dx->m_bSaveAndValidate) {
        SetDlgItemText(IDC_BCD_SETUP_CAPTION, m.caption);
        SetDlgItemText(IDC_BCD_LENGTH, CString(std::to_string(m.Length)).c_str());
        CheckDlgButton(IDC_BCD_LENGTH_AUTO, m.LengthAuto ? 1 : 0);
        CheckDlgButton(IDC_BCD_CHARS, m.Char ? 1 : 0);
        CheckDlgButton(IDC_BCD_CHECK_DIGIT, m.CheckDigit ? 1 : 0);
    } else {
        m.Length = std::atoi(GetDlgItemText(IDC_BCD_LENGTH).c_str());
        m.LengthAuto = IsDlgButtonChecked(IDC_BCD_LENGTH_AUTO) ? 1 : 0;
        m.Char = IsDlgButtonChecked(IDC_BCD_CHARS) ? 1 : 0;
        m.CheckDigit = IsDlgButtonChecked(IDC_BCD_CHECK_DIGIT) ? 1 : 0;
    }
    DDX_Radio(dx, IDC_BCD_NARROW, m.Width);
    DDX_Radio(dx, IDC_BCD_RATIO_2, m.ratioButton);
    DDX_Radio(dx, IDC_BCD_ALIGN_LEFT, m.alignButton);
    m_bShowing = false;
}

void CBcdSetupDlg::UpdateControls() {
    const CBcdSetupPage& m = *sheet->models.setup;
    const int protocol = sheet->models.data->protocol;
    const bool lengthAuto =
        GetWidget() ? IsDlgButtonChecked(IDC_BCD_LENGTH_AUTO) != 0 : m.LengthAuto != 0;
    BcdControlParam rec{};
    for (int i = 0; i <= 5; ++i)
        rec.field[i] = 5;
    rec.field[8] = rec.field[9] = lengthAuto ? 0 : 1;
    if (protocol == kProtocolCustomer) {
        rec = BcdControlParam{};
    } else if (CBcdPanel* panel = CBcdPanel::Get()) {
        BcdControlParam asked = rec;
        if (panel->LinGetControlParam(protocol, &asked))
            rec = asked;
    }
    const auto f = rec.field;
    Enable(IDC_BCD_LENGTH, f[8] != 0);
    for (int id : {IDC_BCD_LENGTH_AUTO, IDC_BCD_LENGTH_SPIN})
        Show(id, f[0] != 0);
    Enable(IDC_BCD_LENGTH_AUTO, f[0] == 5);
    Enable(IDC_BCD_LENGTH_SPIN, f[0] == 5 && f[9] != 0);
    Show(IDC_BCD_CHECK_DIGIT, f[1] != 0);
    Enable(IDC_BCD_CHECK_DIGIT, f[1] == 5);
    for (int id : {IDC_BCD_NARROW, IDC_BCD_MEDIUM, IDC_BCD_WIDE, IDC_BCD_WIDTH_LABEL}) {
        Show(id, f[5] != 0);
        Enable(id, f[5] == 5);
    }
    for (int id : {IDC_BCD_RATIO_2, IDC_BCD_RATIO_25, IDC_BCD_RATIO_3, IDC_BCD_RATIO_LABEL}) {
        Show(id, f[2] != 0);
        Enable(id, f[2] == 5);
    }
    Show(IDC_BCD_CHARS, f[3] != 0);
    Enable(IDC_BCD_CHARS, f[3] == 5);
    const bool chars = GetWidget() ? IsDlgButtonChecked(IDC_BCD_CHARS) != 0 : m.Char != 0;
    for (int id : {IDC_BCD_ALIGN_LEFT, IDC_BCD_ALIGN_CENTRE, IDC_BCD_ALIGN_RIGHT,
                   IDC_BCD_ALIGN_SPREAD, IDC_BCD_ALIGN_LABEL}) {
        Show(id, f[4] != 0);
        Enable(id, id == IDC_BCD_ALIGN_LABEL ? chars : (f[4] == 5 && chars));
    }
}

void CBcdSetupDlg::ApplyProtocolDefaults(int protocol) {
    CBcdSetupPage& m = *sheet->models.setup;
    m.caption = BcdPageCaption(protocol);
    struct Defaults {
        int protocol, length, lengthAuto, checkDigit, chars, ratio; // -1 keeps the value
    };
    static const Defaults kDefaults[] = {
        {2, 11, 0, 1, -1, -1},  {3, 6, 0, 1, -1, -1},  {4, 12, 0, 1, -1, -1}, {5, 7, 0, 1, -1, -1},
        {7, 30, 1, 1, -1, -1},  {8, 30, 1, 1, -1, -1}, {9, 11, 1, 1, 0, -1},  {10, 15, 1, 1, -1, 2},
        {11, 14, 0, 1, -1, -1}, {12, 17, 0, 1, -1, -1}};
    Defaults d{protocol, 30, 1, -1, -1, -1};
    for (const Defaults& row : kDefaults)
        if (row.protocol == protocol)
            d = row;
    m.Length = d.length;
    m.LengthAuto = d.lengthAuto;
    if (d.checkDigit >= 0)
        m.CheckDigit = d.checkDigit;
    if (d.chars >= 0)
        m.Char = d.chars;
    if (d.ratio >= 0)
        m.ratioButton = d.ratio;
    m.GetLimits(protocol);
    m.Length = std::min(m.Length, m.maxLength);
    if (GetWidget()) {
        UpdateData(FALSE);
        UpdateControls();
    }
}

int CBcdSetupDlg::ShownLength() const {
    if (GetWidget())
        return std::atoi(GetDlgItemText(IDC_BCD_LENGTH).c_str());
    return sheet->models.setup->Length;
}

BOOL CBcdSetupDlg::ValidateLength() {
    const CString text = GetDlgItemText(IDC_BCD_LENGTH);
    const std::string& s = text.str();
    const bool digits = !s.empty() && s.size() < 6 && std::all_of(s.begin(), s.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    const int protocol = sheet->models.data->protocol;
    if (digits && sheet->object.CheckDataLength(protocol, std::atoi(s.c_str())))
        return TRUE;
    AfxMessageBox(IDS_BCD_BAD_LENGTH, MB_ICONEXCLAMATION);
    SetDlgItemText(IDC_BCD_LENGTH, CString(std::to_string(sheet->models.setup->maxLength)).c_str());
    if (QWidget* edit = GetDlgItemWidget(IDC_BCD_LENGTH))
        edit->setFocus();
    return FALSE;
}

BOOL CBcdSetupDlg::OnSetActive() {
    CBcdPageBase::OnSetActive();
    UpdateControls();
    const CBcdSetupPage& m = *sheet->models.setup;
    if (auto* box = qobject_cast<QSpinBox*>(GetDlgItemWidget(IDC_BCD_LENGTH_SPIN))) {
        const QSignalBlocker block(box);
        box->setRange(std::min(m.minLength, m.maxLength), std::max(m.minLength, m.maxLength));
        m_spinValue = ShownLength();
        box->setValue(m_spinValue);
    }
    sheet->UpdateOkButton(TRUE);
    return TRUE;
}

BOOL CBcdSetupDlg::OnKillActive() {
    if (!ValidateLength())
        return FALSE;
    return CBcdPageBase::OnKillActive();
}

BOOL CBcdSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bShowing)
        return TRUE;
    if (id == IDC_BCD_LENGTH_AUTO && code == BN_CLICKED) {
        sheet->models.setup->LengthAuto = IsDlgButtonChecked(IDC_BCD_LENGTH_AUTO) ? 1 : 0;
        UpdateControls();
        sheet->UpdateOkButton(TRUE);
        return TRUE;
    }
    if (id == IDC_BCD_CHARS && code == BN_CLICKED) {
        UpdateControls();
        return TRUE;
    }
    if (id == IDC_BCD_LENGTH && code == EN_CHANGE) {
        sheet->UpdateOkButton(TRUE);
        return TRUE;
    }
    return CBcdPageBase::OnCommand(wParam, lParam);
}

// ------------------------------------------------------------------ PDF417 page

BOOL CBcdPdf417Dlg::OnInitDialog() {
    CBcdPageBase::OnInitDialog();
    const CBcdPdf417Page& m = *sheet->models.pdf417;
    BindSpin(IDC_PDF417_COLS, IDC_PDF417_COLS_SPIN, 1, 30, m.Col);
    BindSpin(IDC_PDF417_ROWS, IDC_PDF417_ROWS_SPIN, 3, 90, m.Row);
    BindSpin(IDC_PDF417_LEVEL, IDC_PDF417_LEVEL_SPIN, 1, 8, m.Eccl);
    UpdateEnabling();
    return TRUE;
}

void CBcdPdf417Dlg::DoDataExchange(CDataExchange* dx) {
    CBcdPdf417Page& m = *sheet->models.pdf417;
    if (!dx->m_bSaveAndValidate)
        SetDlgItemText(IDC_PDF417_CAPTION, m.caption);
    DDX_Check(dx, IDC_PDF417_COLS_AUTO, m.ColAuto);
    DDX_Check(dx, IDC_PDF417_ROWS_AUTO, m.RowAuto);
    DDX_Check(dx, IDC_PDF417_LEVEL_AUTO, m.EcclAuto);
    DDX_Check(dx, IDC_PDF417_TRUNCATE, m.Truncate);
    DDX_Radio(dx, IDC_PDF417_NARROW, m.widthButton);
    // Numbers of a box left automatic are kept as they were.
    if (!dx->m_bSaveAndValidate || !m.ColAuto)
        DDX_Text(dx, IDC_PDF417_COLS, m.Col);
    if (!dx->m_bSaveAndValidate || !m.RowAuto)
        DDX_Text(dx, IDC_PDF417_ROWS, m.Row);
    if (!dx->m_bSaveAndValidate || !m.EcclAuto)
        DDX_Text(dx, IDC_PDF417_LEVEL, m.Eccl);
}

void CBcdPdf417Dlg::UpdateEnabling() {
    const struct {
        int check, edit, spin;
    } pairs[] = {{IDC_PDF417_COLS_AUTO, IDC_PDF417_COLS, IDC_PDF417_COLS_SPIN},
                 {IDC_PDF417_ROWS_AUTO, IDC_PDF417_ROWS, IDC_PDF417_ROWS_SPIN},
                 {IDC_PDF417_LEVEL_AUTO, IDC_PDF417_LEVEL, IDC_PDF417_LEVEL_SPIN}};
    for (const auto& p : pairs) {
        const bool manual = !IsDlgButtonChecked(p.check);
        Enable(p.edit, manual);
        Enable(p.spin, manual);
    }
}

BOOL CBcdPdf417Dlg::OnKillActive() {
    if (!CBcdPageBase::OnKillActive())
        return FALSE;
    if (UINT id = sheet->models.pdf417->Validate()) {
        const int lo = id == IDC_PDF417_COLS ? 1 : id == IDC_PDF417_ROWS ? 3 : 1;
        const int hi = id == IDC_PDF417_COLS ? 30 : id == IDC_PDF417_ROWS ? 90 : 8;
        CString text;
        text.Format("Enter a number from %d to %d.", lo, hi);
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        if (QWidget* edit = GetDlgItemWidget(int(id)))
            edit->setFocus();
        return FALSE;
    }
    return TRUE;
}

BOOL CBcdPdf417Dlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if ((id == IDC_PDF417_COLS_AUTO || id == IDC_PDF417_ROWS_AUTO || id == IDC_PDF417_LEVEL_AUTO) &&
        HIWORD(wParam) == BN_CLICKED) {
        UpdateEnabling();
        return TRUE;
    }
    return CBcdPageBase::OnCommand(wParam, lParam);
}

// ------------------------------------------------------------------ QR Code page

namespace {
constexpr int kSeparatorBoxes[6] = {IDC_QR_SEP_COMMA,  IDC_QR_SEP_PERIOD, IDC_QR_SEP_BLANK,
                                    IDC_QR_SEP_HYPHEN, IDC_QR_SEP_CRLF,   IDC_QR_SEP_STRING};

void FillCombo(QComboBox* combo, std::initializer_list<UINT> strings) {
    if (!combo)
        return;
    const QSignalBlocker block(combo);
    combo->clear();
    for (UINT id : strings)
        combo->addItem(Local(LoadText(id)));
}
} // namespace

BOOL CBcdQrcodeDlg::OnInitDialog() {
    FillCombo(qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_QR_MODEL)),
              {IDS_BCD_QR_MODEL1, IDS_BCD_QR_MODEL2});
    FillCombo(qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_QR_LEVEL)),
              {IDS_BCD_QR_LEVEL_L, IDS_BCD_QR_LEVEL_M, IDS_BCD_QR_LEVEL_Q, IDS_BCD_QR_LEVEL_H});
    FillCombo(qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_QR_CELL)),
              {IDS_BCD_SIZE_SMALL, IDS_BCD_SIZE_MEDIUM, IDS_BCD_SIZE_LARGE});
    FillCombo(qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_QR_SPACE)),
              {IDS_BCD_SIZE_SMALL, IDS_BCD_SIZE_MEDIUM, IDS_BCD_SIZE_LARGE});
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_QR_SEP_TEXT)))
        edit->setMaxLength(30);
    CBcdPageBase::OnInitDialog();
    BindSpin(IDC_QR_JOINT_COUNT, IDC_QR_JOINT_SPIN, 2, 16, sheet->models.qrcode->JointData);
    UpdateEnabling();
    return TRUE;
}

void CBcdQrcodeDlg::DoDataExchange(CDataExchange* dx) {
    CBcdQrcodePage& m = *sheet->models.qrcode;
    if (!dx->m_bSaveAndValidate)
        SetDlgItemText(IDC_QR_CAPTION, m.caption);
    int cell = std::clamp(m.CellSize / 2 - 1, 0, 2);
    int space = std::clamp(m.JointSpace - 1, 0, 2);
    DDX_CBIndex(dx, IDC_QR_MODEL, m.Model);
    DDX_CBIndex(dx, IDC_QR_LEVEL, m.Level);
    DDX_CBIndex(dx, IDC_QR_CELL, cell);
    DDX_CBIndex(dx, IDC_QR_SPACE, space);
    DDX_Check(dx, IDC_QR_SEPARATE, m.SeparateFlag);
    for (int b = 0; b < 6; ++b) {
        int on = m.separators[b] ? 1 : 0;
        DDX_Check(dx, kSeparatorBoxes[b], on);
        m.separators[b] = on ? TRUE : FALSE;
    }
    DDX_Text(dx, IDC_QR_SEP_TEXT, m.SeparateChar);
    DDX_Check(dx, IDC_QR_JOINT, m.JointFlag);
    DDX_Check(dx, IDC_QR_JOINT_AUTO, m.JointAuto);
    if (!dx->m_bSaveAndValidate || (m.JointFlag && !m.JointAuto)) {
        DDX_Text(dx, IDC_QR_JOINT_COUNT, m.JointData);
        if (dx->m_bSaveAndValidate)
            DDV_MinMaxInt(dx, m.JointData, 2, 16);
    }
    if (dx->m_bSaveAndValidate) {
        m.CellSize = (cell + 1) * 2;
        m.JointSpace = space + 1;
    }
}

void CBcdQrcodeDlg::UpdateEnabling() {
    const bool separate = IsDlgButtonChecked(IDC_QR_SEPARATE) != 0;
    for (int id : {IDC_QR_SEPARATOR_LABEL, IDC_QR_SEP_COMMA, IDC_QR_SEP_PERIOD, IDC_QR_SEP_BLANK,
                   IDC_QR_SEP_HYPHEN, IDC_QR_SEP_CRLF, IDC_QR_SEP_STRING, IDC_QR_SEP_TEXT})
        Enable(id, separate);
    const bool joint = IsDlgButtonChecked(IDC_QR_JOINT) != 0;
    for (int id : {IDC_QR_JOINT_LABEL, IDC_QR_JOINT_AUTO, IDC_QR_SPACE, IDC_QR_SPACE_LABEL,
                   IDC_QR_SPACE_UNIT})
        Enable(id, joint);
    const bool count = joint && !IsDlgButtonChecked(IDC_QR_JOINT_AUTO);
    Enable(IDC_QR_JOINT_COUNT, count);
    Enable(IDC_QR_JOINT_SPIN, count);
}

BOOL CBcdQrcodeDlg::OnKillActive() {
    if (!CBcdPageBase::OnKillActive())
        return FALSE;
    if (UINT message = sheet->models.qrcode->Validate()) {
        AfxMessageBox(message, MB_ICONEXCLAMATION);
        if (QWidget* edit = GetDlgItemWidget(IDC_QR_SEP_TEXT))
            edit->setFocus();
        return FALSE;
    }
    return TRUE;
}

BOOL CBcdQrcodeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if ((id == IDC_QR_SEPARATE || id == IDC_QR_JOINT || id == IDC_QR_JOINT_AUTO) &&
        HIWORD(wParam) == BN_CLICKED) {
        UpdateEnabling();
        return TRUE;
    }
    return CBcdPageBase::OnCommand(wParam, lParam);
}

// ------------------------------------------------------------------ the sheet

CBcdSheet::CBcdSheet(const CString& caption, CBcdObj& obj, CBcdPages& pages)
    : CZvObjProperty(caption.c_str()), object(obj), models(pages) {
    for (CBcdPageBase* p : std::initializer_list<CBcdPageBase*>{
             &inputPage, &protocolPage, &setupPage, &pdf417Page, &qrcodePage})
        p->sheet = this;
    mergeLinked = object.HasMergeLink();
    const int protocol = models.protocol->protocol;
    models.data->protocol = protocol;
    AddPage(&inputPage);
    AddPage(&protocolPage);
    barcodePageCount = protocol == kProtocolCustomer ? 2 : 3;
    if (CPropertyPage* options = OptionsPageFor(protocol))
        AddPage(options);
}

CPropertyPage* CBcdSheet::OptionsPageFor(int protocol) {
    if (protocol == kProtocolCustomer)
        return nullptr;
    if (protocol == kProtocolPdf417)
        return &pdf417Page;
    if (protocol == kProtocolQrcode)
        return &qrcodePage;
    return &setupPage;
}

BOOL CBcdSheet::OnInitDialog() {
    CZvObjProperty::OnInitDialog();
    // A new barcode whose defaults name no protocol opens on the protocol page.
    if (object.protocolNotChosen) {
        m_psh.nStartPage = 1;
        object.protocolNotChosen = FALSE;
    }
    protocolPage.UpdateSizeLock();
    return TRUE;
}

BOOL CBcdSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDOK && HIWORD(wParam) == 0) {
        if (!m_okEnabled)
            return TRUE;
        // The data is checked at OK whichever page is showing; a refusal shows the data
        // page with the message and keeps the sheet open.
        if (CPropertyPage* active = GetActivePage(); active && !active->OnKillActive())
            return TRUE;
        if (UINT message = inputPage.Check()) {
            SetActivePage(0);
            AfxMessageBox(message, MB_ICONEXCLAMATION);
            if (QWidget* edit = inputPage.GetDlgItemWidget(IDC_BCD_DATA))
                edit->setFocus();
            return TRUE;
        }
    }
    return CZvObjProperty::OnCommand(wParam, lParam);
}

void CBcdSheet::ReplaceSymbologyPage(int protocol) {
    CPropertyPage* wanted = OptionsPageFor(protocol);
    if (!wanted || barcodePageCount != 3 || GetPageCount() < 3 || GetPage(2) == wanted)
        return;
    std::vector<CPropertyPage*> common;
    while (GetPageCount() > 3) {
        common.push_back(GetPage(3));
        RemovePage(3);
    }
    RemovePage(2);
    AddPage(wanted);
    for (CPropertyPage* p : common)
        AddPage(p);
}

void CBcdSheet::FitPageCount(int protocol) {
    if (protocol == kProtocolCustomer && barcodePageCount == 3 && GetPageCount() >= 3) {
        std::vector<CPropertyPage*> common;
        while (GetPageCount() > 3) {
            common.push_back(GetPage(3));
            RemovePage(3);
        }
        RemovePage(2);
        for (CPropertyPage* p : common)
            AddPage(p);
        barcodePageCount = 2;
    } else if (protocol != kProtocolCustomer && barcodePageCount != 3) {
        std::vector<CPropertyPage*> common;
        while (GetPageCount() > barcodePageCount) {
            common.push_back(GetPage(barcodePageCount));
            RemovePage(barcodePageCount);
        }
        AddPage(OptionsPageFor(protocol));
        for (CPropertyPage* p : common)
            AddPage(p);
        barcodePageCount = 3;
    }
}

void CBcdSheet::UpdateOkButton(BOOL check) {
    BOOL enable = mergeLinked;
    if (!enable && check) {
        const int protocol = models.data->protocol;
        CString text = models.data->text;
        if (inputPage.GetWidget())
            text = inputPage.EditText();
        if (IsTwoD(protocol)) {
            enable = !text.IsEmpty();
        } else {
            const int n = inputPage.DataLength();
            const bool lengthAuto = setupPage.GetWidget()
                                        ? setupPage.IsDlgButtonChecked(IDC_BCD_LENGTH_AUTO) != 0
                                        : models.setup->LengthAuto != 0;
            enable = n != 0 && (lengthAuto ? object.CheckDataLength(protocol, n) != FALSE
                                           : n == setupPage.ShownLength());
        }
    }
    m_okEnabled = enable;
    if (QWidget* ok = GetDlgItemWidget(IDOK))
        ok->setEnabled(enable);
}

BOOL RunBarcodeSheet(CBcdObj& object, const CString& caption, CBcdPages& pages) {
    CBcdSheet sheet(caption, object, pages);
    return sheet.DoModal(&object, kObjPagePosition) == IDOK;
}

void InstallBarcodeSheet() {
    if (!GetBcdSheetRunner())
        SetBcdSheetRunner(&RunBarcodeSheet);
    // The barcode fills its pages and reads them back itself: its sheet is opened by the
    // object, whichever way the editor asks for it.
    RegisterObjectSheet(RUNTIME_CLASS(CBcdObj),
                        [](CZvObj* o, const CString&, UINT) { return o->OnEditProperties(); });
    // Insert postal text: a text object holding the address the user picks in the address
    // dialog (browsed from the whole country); nothing when the search is cancelled.
    RegisterInsertKind(ID_INSERT_POSTAL, [](const RECT& r) -> CZvObj* {
        CString text;
        if (!CBcdAddressDlg::Lookup(&text, AfxGetMainWnd()) || text.IsEmpty())
            return nullptr;
        auto* o = new CTextObj(CRect(r));
        o->SetText(text, 0);
        return o;
    });
}
