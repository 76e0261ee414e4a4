// The data edit of the barcode's data page (control IDC_BCD_DATA): one line for linear symbols,
// several lines for PDF417 and QR Code. Every change is filtered (markers kept in whole
// pairs, Codabar's start/stop letters taken out while one is chosen, the length limit
// held in bytes); Backspace and Delete take a two-byte marker at once; the caret is kept
// out of markers after arrow keys and clicks; and the page's character name, numbering
// button and the sheet's OK button follow the caret. The rules themselves are the data
// page model's (graphics/barcode/bcdpages.h); positions here are bytes of the code page.
#pragma once

#include "platform/core/cstring.h"
#include "platform/framework/wnd.h"

#include <memory>

class CBcdDataPage;
class CBcdInputDlg;
class QObject;
class QString;

class CBcdDataEdit : public CEdit {
public:
    explicit CBcdDataEdit(CBcdInputDlg* page);
    ~CBcdDataEdit() override;

    // Puts a new control in place of the page's control IDC_BCD_DATA, one line or several lines
    // as the protocol needs (PDF417 and QR Code take several); the text is carried over.
    // Nothing changes when the control already has the protocol's kind.
    void Recreate(int protocol);
    bool IsMultiLine() const { return m_multiLine; }
    QWidget* Control() const { return GetWidget(); }

    // The text as code-page bytes; a line break of the multi-line control is CR LF.
    CString GetText() const;
    // Sets the text as it stands (no filtering). `accepted`: the text is also the last
    // one accepted, which a change beyond the limit goes back to; a change made for the
    // user (a palette code) is not, so that OnUpdate can still refuse it.
    void SetText(const CString& text, bool accepted = true);
    // The selection in bytes; `first` <= `end`, the caret at the end it was made towards.
    void GetSelection(int* first, int* end) const;
    // Selects [first, end) with the caret at `end` (`end` may be below `first`).
    void SetSelection(int first, int end);
    // The edit's limit in bytes: longer text is refused as it is typed.
    void SetLimit(int bytes);

    // After every change of the text by the user.
    void OnUpdate();
    // The caret kept out of markers (a key of 0, Left or Up moves it leftwards), the
    // character name before the caret, the numbering button and the OK button.
    void UpdateFeedback(UINT key);
    // The numbering button (IDC_BCD_NUMBERING) pressed: the selection becomes a numbering range, or
    // stops being one.
    void SetRange(BOOL on);

    // FALSE only while SetRange replaces the text.
    BOOL feedbackEnabled = TRUE;

private:
    friend class BcdDataEditFilter;
    QString ToShown(const CString& text) const;
    CString FromShown(const QString& shown) const;
    int ShownPosition(const QString& shown, int bytes) const;
    void Connect();
    // The data page's model holding the control's text, and the selection; nullptr while
    // there is no sheet or control.
    CBcdDataPage* Model(int* first, int* end);
    // Selects [first, end) with the caret at the end it stood before.
    void Reselect(int first, int end, bool caretAtStart);

    CBcdInputDlg* m_page;
    bool m_multiLine = false;
    bool m_setting = false; // the text or selection is being set by the program
    CString m_accepted;
    std::unique_ptr<QObject> m_filter;
};
