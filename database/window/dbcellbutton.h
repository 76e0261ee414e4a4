// CDBCellButton and CDBFieldCheckBox: the bitmap push button and the check
// box of the record form and the database dialogs. They speak the cell
// messages of the database window (WM_DBCELL_*, wParam row, lParam column)
// to the window that owns them, so that a form moves between its fields and
// its buttons the same way whichever control has the focus.
#pragma once

#include "platform/framework/wnd.h"

class QAbstractButton;
class QKeyEvent;

// Button flags.
constexpr DWORD DBBUTTON_ALLKEYS = 1;      // every key reaches the control
constexpr DWORD DBBUTTON_NOTIFY = 2;       // keys and clicks become cell messages
constexpr DWORD DBBUTTON_WANTTAB = 4;      // Tab reaches the control
constexpr DWORD DBBUTTON_OWNARROWS = 8;    // arrows stay with the control
constexpr DWORD DBBUTTON_CLICKNOTICE = 16; // (check box) a click is reported
constexpr DWORD DBBUTTON_TABMESSAGE = 32;  // Tab is reported by WM_DBCELL_TAB
// The sets the record form uses.
constexpr DWORD DBBUTTON_FORM_NAVIGATION = DBBUTTON_WANTTAB | DBBUTTON_TABMESSAGE;
constexpr DWORD DBBUTTON_FORM_CHECK =
    DBBUTTON_ALLKEYS | DBBUTTON_NOTIFY | DBBUTTON_OWNARROWS | DBBUTTON_CLICKNOTICE;

// What the two controls share: the cell they stand for, the flags and the
// window their messages go to.
class CDBCellControl : public CButton {
public:
    void SetFlags(DWORD flags) { m_flags = flags; }
    DWORD GetFlags() const { return m_flags; }
    void SetRowColumn(long row, int column) {
        m_row = row;
        m_column = column;
    }
    long GetRow() const { return m_row; }
    int GetColumn() const { return m_column; }
    // The dialog code the control answers (WM_GETDLGCODE): 4 with
    // DBBUTTON_ALLKEYS, else 2 with DBBUTTON_WANTTAB, else 0.
    UINT GetDlgCode() const;
    // Takes over a button widget whose messages go to owner; FALSE when the
    // widget is not a button or already has an owner.
    BOOL Attach(QAbstractButton* button, CWnd* owner);

protected:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
    void Post(UINT message, WPARAM wParam, LPARAM lParam);
    // Keys that the dialog keeps for itself (Tab, Enter, Esc) unless the
    // control asks for them.
    BOOL WantsKey(int key) const;
    virtual void OnAttached() {}
    // The keys both controls treat alike (arrows, Page Up and Down, Tab,
    // Esc): Consumed when handled, Default when the control's own handling
    // takes it (arrows with DBBUTTON_OWNARROWS), Other for every other key.
    enum class NavigationKey { Consumed, Default, Other };
    NavigationKey OnNavigationKey(const QKeyEvent& key);

    CWnd* m_pOwner = nullptr;
    DWORD m_flags = 0;
    long m_row = -1;
    int m_column = -1;
};

class CDBCellButton : public CDBCellControl {
public:
    // The button that becomes the dialog's default while this one has the focus.
    void SetDefaultId(UINT id) { m_defaultId = id; }
    UINT GetDefaultId() const { return m_defaultId; }
    // The bitmap resource shown on the button (0: none). Light grey is the
    // button face.
    void SetBitmap(UINT id);
    UINT GetBitmap() const { return m_bitmap; }
    bool PreQtEvent(QWidget* widget, QEvent* event) override;

private:
    void OnAttached() override;
    void MakeDefault();
    UINT m_defaultId = 0;
    UINT m_bitmap = 0;
};

class CDBFieldCheckBox : public CDBCellControl {
public:
    bool PreQtEvent(QWidget* widget, QEvent* event) override;

private:
    void OnAttached() override;
    void OnClicked();
};
