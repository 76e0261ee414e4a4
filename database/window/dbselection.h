// CDBSelection: the column selection of the record grid: the selected
// column indexes, the anchor a Shift+click extends from, a short history
// (two copies) so that an undone edit can bring a selection back, and the
// selection as last drawn, so that only changed column headers are redrawn.
#pragma once

#include "platform/core/wintypes.h"

#include <deque>
#include <set>
#include <vector>

class CDBSelection {
public:
    void SetAnchor(int column) { m_anchor = column; }
    int GetAnchor() const { return m_anchor; }
    // Every index from `from` to `to` that is not negative changes its state;
    // nothing when from > to.
    BOOL ToggleRange(int from, int to);
    // One column, or all with -1.
    BOOL Deselect(int column);
    BOOL IsSelected(int column) const { return m_selected.count(column) != 0; }
    int GetCount() const { return int(m_selected.size()); }
    std::vector<int> GetSelected() const { return {m_selected.begin(), m_selected.end()}; }

    // Saves the selection and the anchor at the head of the history (which
    // keeps the two newest copies).
    void PushHistory();
    // Forgets the newest copy; FALSE when there is none.
    BOOL DropHistory();
    // The newest copy becomes the selection and the history is emptied; the
    // anchor comes back. Without a copy the selection is emptied.
    void PopHistory();
    int GetHistorySize() const { return int(m_history.size()); }

    // Appends the columns selected now but not when last drawn, then those
    // drawn selected but no longer selected; TRUE when any.
    BOOL GetChangedColumns(std::vector<int>& columns) const;
    // The selection as it is now counts as drawn.
    void Snapshot() { m_drawn = m_selected; }

private:
    std::set<int> m_selected;
    std::deque<std::set<int>> m_history;
    std::set<int> m_drawn;
    int m_anchor = -1;
    int m_savedAnchor = -1;
    int m_previousAnchor = -1;
};
