// CDBRecordFormDlg: the record form of a database window, a card of the
// current record with one label and one field (a check box for Yes/No
// fields) per selected field, scrolled when they do not fit in 3/4 of the
// screen height, and buttons that move to the first, previous, next, last
// and new record or to a typed record number. It shows the record view's
// current record and moves it: the grid and the form show the same record.
#pragma once

#include "database/window/dbcellbutton.h"
#include "platform/core/cstring.h"
#include "platform/framework/dialog.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CDBDocument;
class CDBRecordView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollBar;

constexpr UINT IDC_DB_FORM_SLOT_FIRST = 17502;
// The focus stops of the form in Tab order: the fields entered from their
// end, the buttons and the record number, then the fields from their start.
constexpr UINT DBFORM_STOP_FIELDS_END = 1;
constexpr UINT DBFORM_STOP_FIRST = 2;
constexpr UINT DBFORM_STOP_PREVIOUS = 4;
constexpr UINT DBFORM_STOP_NUMBER = 8;
constexpr UINT DBFORM_STOP_NEXT = 16;
constexpr UINT DBFORM_STOP_LAST = 32;
constexpr UINT DBFORM_STOP_NEW = 64;
constexpr UINT DBFORM_STOP_CLOSE = 128;
constexpr UINT DBFORM_STOP_FIELDS_START = 256;
// The longest text a form field edits; a longer Memo value is shown cut and read-only.
constexpr int kDBFormMaxText = 2000;
// Height of one field row of the form, in pixels.
constexpr int kDBFormRowStep = 26;

// How many fields one page of the form shows: what fits in 3/4 of the
// screen height besides the areas above and below the fields, never fewer
// than one, never more than there are fields.
int DBFormFieldsPerPage(int screenHeight, int topArea, int bottomArea, int rowStep, int fieldCount);
// The label of the field at position p: its name, "(&", the mnemonic letter
// ("A" + p, "Z" from the 26th field on) and "):"; a name too wide for
// maxWidth (measured without the ampersand) is shortened, never inside a
// double-byte character, and followed by "...(&".
CString DBFormFitLabel(const CString& name, int position, int maxWidth,
                       const std::function<int(const CString&)>& measure);

class CDBRecordFormDlg : public CDialog {
    DECLARE_DYNAMIC(CDBRecordFormDlg)
public:
    explicit CDBRecordFormDlg(CDBRecordView* view);
    ~CDBRecordFormDlg() override;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override;
    // Reloads the page for the view's current record (after a record move).
    void ReloadRecord();
    // Enables the navigation buttons for the current row.
    void UpdateNavigation();

    int GetFieldsPerPage() const { return m_perPage; }
    int GetScrollPosition() const { return m_scroll; }
    long GetCurrentRow() const { return m_row; }
    // The slot controls (tests drive them).
    QLineEdit* GetSlotEdit(int slot) const;
    QCheckBox* GetSlotCheck(int slot) const;
    QLabel* GetSlotLabel(int slot) const;
    // Writes changed fields of the shown record; FALSE (focus kept) when a
    // text does not convert or the record is refused.
    BOOL ApplyFields();
    // Moves the record (DBNAV_*) after storing the fields.
    BOOL Navigate(UINT code, long row = -1);
    // Shows the fields from position first on.
    void ScrollTo(int first);
    // The stops that can take the focus now (DBFORM_STOP_*): the fields, the
    // record number, the close button and every enabled navigation button.
    UINT GetFocusStopMask() const { return m_stopMask; }
    // Moves the focus to the first stop of the mask from stop on, forward or
    // backward in Tab order (the fields close the circle).
    void MoveFocusStop(UINT stop, BOOL backward);
    // The next or previous field after the field of a slot; past the last
    // field the focus goes to the buttons, before the first to Close.
    void NextField(int slot, BOOL backward);
    // The position (in the selected fields) whose slot has the focus, -1 none.
    int GetFocusPosition() const;
    CDBCellButton* GetButton(UINT id);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void BuildFields();
    void FillFields();
    void ShowRecordNumber();
    void OnNumberEntered();
    void OnFieldEnter(int slot);
    BOOL IsSlotModified(int slot) const;
    BOOL IsFieldBoolean(int field) const;
    // The slot that shows a field index, -1 when it is not on the page.
    int SlotOfField(int field) const;
    void FocusSlot(int slot);
    void AttachControls();

    CDBRecordView* m_pView;
    CDBDocument* m_pDoc = nullptr;
    std::vector<int> m_fields;
    int m_perPage = 1;
    int m_scroll = 0;
    long m_row = -1;
    std::vector<CString> m_texts;
    std::vector<QLabel*> m_labels;
    std::vector<QLineEdit*> m_edits;
    std::vector<QCheckBox*> m_checks;
    std::vector<CString> m_initial;
    QScrollBar* m_pScroll = nullptr;
    BOOL m_bBusy = FALSE;
    // New, first, next, previous, last and close.
    std::array<CDBCellButton, 6> m_buttons;
    std::vector<std::unique_ptr<CDBFieldCheckBox>> m_checkControls;
    UINT m_stopMask =
        DBFORM_STOP_FIELDS_END | DBFORM_STOP_NUMBER | DBFORM_STOP_CLOSE | DBFORM_STOP_FIELDS_START;
};
