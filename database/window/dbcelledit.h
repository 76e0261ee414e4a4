// CDBCellEdit: the in-place editor of a record-grid cell. It keeps the text
// it was opened with and turns the navigation keys into the cell messages
// (WM_DBCELL_*) that the record edit controller answers: Up and Down (and
// Left and Right while the whole text is selected, or always in a read-only
// cell) leave the cell, Tab moves right (Shift: left), Enter moves down
// (Shift: up), Esc restores, Page Up and Page Down page, F2 toggles between
// all text selected and the caret.
#pragma once

#include "platform/framework/wnd.h"

#include <functional>

// Option flags of the editor.
constexpr DWORD DBCELL_GRID = 0x4;
constexpr DWORD DBCELL_NOARROWS = 0x8;
constexpr DWORD DBCELL_ENTER_MESSAGE = 0x80;

class CDBCellEdit : public CEdit {
public:
    using Sink = std::function<void(UINT message, long row, int column)>;
    CDBCellEdit(long row, int column, const CString& initialText, Sink sink);
    ~CDBCellEdit() override;

    // Creates the editor over a rectangle of the parent widget.
    BOOL CreateOver(QWidget* parent, const CRect& rect, BOOL readOnly, int limit);

    long GetRow() const { return m_row; }
    int GetColumn() const { return m_column; }
    const CString& GetInitialText() const { return m_initialText; }
    void SetInitialText(const CString& text) { m_initialText = text; }
    BOOL IsModifiable() const { return m_bModifiable; }
    void SetModifiable(BOOL modifiable) { m_bModifiable = modifiable; }
    void SetOptions(DWORD options) { m_options = options; }
    DWORD GetState() const { return m_state; }
    void SetState(DWORD state) { m_state = state; }
    BOOL IsModified() const { return GetWindowText() != m_initialText; }
    BOOL IsAllSelected() const;
    void SelectAll();
    // Selects length bytes of the code-page text from a byte offset and
    // scrolls them into view.
    void SelectBytes(int offset, int length);

    bool PreQtEvent(QWidget* widget, QEvent* event) override;

private:
    long m_row;
    int m_column;
    CString m_initialText;
    BOOL m_bModifiable = TRUE;
    DWORD m_state = 0;
    DWORD m_options = 0x244;
    UINT m_lastKey = 0;
    Sink m_sink;
};
