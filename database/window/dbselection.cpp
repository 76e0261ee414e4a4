/*
 * Keeps the selection as a set of column indexes and mirrors it, with its anchor, into a short
 * history; the saved anchors sit in two plain members beside the deque, so pushing and dropping
 * must shift both together.
 */
#include "database/window/dbselection.h"

BOOL CDBSelection::ToggleRange(int from, int to) {
    for (int c = from; c <= to; ++c) {
        if (c < 0)
            continue;
        // erase returns the number of elements removed, so 0 means the column was not selected:
        // with 2 and 3 selected, toggling 3 to 4 leaves 2 and 4.
        if (!m_selected.erase(c))
            m_selected.insert(c);
    }
    return TRUE;
}

BOOL CDBSelection::Deselect(int column) {
    if (column == -1)
        m_selected.clear();
    else
        m_selected.erase(column);
    return TRUE;
}

void CDBSelection::PushHistory() {
    m_previousAnchor = m_savedAnchor;
    m_savedAnchor = m_anchor;
    m_history.push_front(m_selected);
    if (m_history.size() > 2)
        m_history.pop_back();
}

BOOL CDBSelection::DropHistory() {
    m_savedAnchor = m_previousAnchor;
    if (m_history.empty())
        return FALSE;
    m_history.pop_front();
    return TRUE;
}

void CDBSelection::PopHistory() {
    m_anchor = m_savedAnchor;
    m_selected.clear();
    if (!m_history.empty()) {
        m_selected = m_history.front();
        m_history.clear();
    }
}

BOOL CDBSelection::GetChangedColumns(std::vector<int>& columns) const {
    const size_t before = columns.size();
    for (int c : m_selected)
        if (!m_drawn.count(c))
            columns.push_back(c);
    for (int c : m_drawn)
        if (!m_selected.count(c))
            columns.push_back(c);
    return columns.size() != before;
}
