// The barcode's property sheet: the object property sheet with the data page, the
// protocol page and the protocol's options page (linear options, PDF417 or QR Code) in
// front of the common position page. Each page window shows and edits the page model
// the object filled (graphics/barcode/bcdpages.h); the object reads the models back after
// OK. The sheet keeps the options page in step with the protocol chosen, enables OK only
// for data that fits the protocol and locks the size fields for symbols of fixed size.
#pragma once

#include "graphics/barcode/bcdpages.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/bcddataedit.h"
#include "shell/bcdpalette.h"
#include "shell/propsheet/objproperty.h"

#include <memory>

class CBcdSheet;

// A page of the barcode sheet: knows its sheet and the object's page models.
class CBcdPageBase : public CPropertyPageHelp {
public:
    explicit CBcdPageBase(UINT id) : CPropertyPageHelp(id) {}
    void OnOK() override { UpdateData(TRUE); }
    CBcdSheet* sheet = nullptr;

protected:
    // An edit with its up-down control over a range: the control's steps write the edit.
    void BindSpin(int edit, int spin, int lo, int hi, int value);
    void Show(int id, bool shown);
    void Enable(int id, bool enabled);
};

// The data page (template IDD_BCD_INPUT): the data as typed with its numbering markers, the
// start/stop letters of Codabar.
class CBcdAddressDlg;

class CBcdInputDlg : public CBcdPageBase {
public:
    CBcdInputDlg();
    ~CBcdInputDlg() override;
    BOOL OnInitDialog() override;
    // The data read back; Codabar's chosen start/stop letter put at both of its ends.
    void OnOK() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The page's title, markers and limit for the protocol (the protocol page calls it).
    void SetProtocol(int protocol);
    void UpdateLengthCaption();
    void UpdateControls();
    // The data edit's font: the OCR-B face of the page's model for the 2D symbols and a
    // merge-linked barcode, the page's own font for linear data.
    void SetEditFont();
    // The data's length without markers as the OK button counts it.
    int DataLength() const;
    // The check on leaving the page and at OK: 0 or the message shown.
    UINT Check();

    // The palette button (IDC_BCD_PALETTE): the palette shown under the data edit, or hidden.
    void OnPaletteButton();
    void SetPaletteCheck(BOOL on);
    void FocusDataEdit();
    // The palette's code in place of the edit's selection, the caret behind it.
    void InsertCode(int code);
    // Static IDC_BCD_CHAR_NAME: the name of the control character before the caret.
    void ShowCharName();
    CBcdCtrlCharDlg* Palette() const { return m_palette.get(); }
    CBcdDataEdit* DataEdit() const { return m_edit.get(); }
    // The data as the edit shows it (the model's while the page has no window), and the
    // edit's text set without filtering.
    CString EditText() const;
    void SetEditText(const CString& text);
    // The address button (IDC_BCD_ADDRESS, customer barcode): the data edit's text searched
    // and, when found, the address chosen in the address dialog put in its place.
    void OnSearchAddress();
    // The page's address search over the panel's postal library, attached on first use;
    // null without the library.
    CBcdAddressDlg* AddressSearch();

private:
    std::unique_ptr<CBcdAddressDlg> m_address;
    bool m_bShowing = false;
    bool m_paletteNotPlaced = true;
    std::unique_ptr<CBcdCtrlCharDlg> m_palette;
    std::unique_ptr<CBcdDataEdit> m_edit;
};

// The protocol page (template IDD_BCD_PROTOCOL): the protocols on offer and their descriptions.
class CBcdProtocolDlg : public CBcdPageBase {
public:
    CBcdProtocolDlg() : CBcdPageBase(IDD_BCD_PROTOCOL) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange*) override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    // The protocol the list shows selected; the committed one when none is.
    int SelectedProtocol() const;
    void SelectProtocol(int protocol);
    void UpdateSizeLock();

    int protocolAtActivation = 0;

private:
    void OnSelChangeList();
    std::vector<int> m_protocols;
};

// The linear options page (template IDD_BCD_SETUP).
class CBcdSetupDlg : public CBcdPageBase {
public:
    CBcdSetupDlg() : CBcdPageBase(IDD_BCD_SETUP) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The protocol's defaults of length, check digit, characters and ratio.
    void ApplyProtocolDefaults(int protocol);
    void UpdateControls();
    // The length edit holds digits the protocol allows; else message 9522.
    BOOL ValidateLength();
    // The length shown in the edit while the page has a window, else the model's.
    int ShownLength() const;

private:
    // The up-down control's step from p by d (protocols 9 and 10 step between their lengths).
    int StepLength(int p, int d) const;
    int m_spinValue = 0;
    bool m_bShowing = false;
};

// The PDF417 page (template IDD_BCD_PDF417).
class CBcdPdf417Dlg : public CBcdPageBase {
public:
    CBcdPdf417Dlg() : CBcdPageBase(IDD_BCD_PDF417) {}
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateEnabling();
};

// The QR Code page (template IDD_BCD_QRCODE).
class CBcdQrcodeDlg : public CBcdPageBase {
public:
    CBcdQrcodeDlg() : CBcdPageBase(IDD_BCD_QRCODE) {}
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateEnabling();
};

class CBcdSheet : public CZvObjProperty {
public:
    CBcdSheet(const CString& caption, CBcdObj& object, CBcdPages& pages);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Puts the protocol's options page at index 2 (none for the customer barcode),
    // keeping the common pages behind it.
    void ReplaceSymbologyPage(int protocol);
    // Two barcode pages for the customer barcode, three for every other protocol.
    void FitPageCount(int protocol);
    // OK is enabled for a merge-linked barcode, else only with check and data that fits.
    void UpdateOkButton(BOOL check);
    BOOL IsOkEnabled() const { return m_okEnabled; }
    CPropertyPage* OptionsPageFor(int protocol);
    // The protocol the data page works with (the committed one).
    int Protocol() const { return models.protocol->protocol; }

    CBcdObj& object;
    CBcdPages& models;
    CBcdInputDlg inputPage;
    CBcdProtocolDlg protocolPage;
    CBcdSetupDlg setupPage;
    CBcdPdf417Dlg pdf417Page;
    CBcdQrcodeDlg qrcodePage;
    BOOL mergeLinked = FALSE;
    int barcodePageCount = 3;

private:
    BOOL m_okEnabled = TRUE;
};

// Runs the sheet for the object's pages; TRUE after OK. Installed with SetBcdSheetRunner.
BOOL RunBarcodeSheet(CBcdObj& object, const CString& caption, CBcdPages& pages);
// The barcode's sheet for the editor: the runner above, and the barcode kind registered
// with the object property sheet so that every way into an object's sheet reaches it.
void InstallBarcodeSheet();
