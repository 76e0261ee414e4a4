// The text object's caret, selection and hit testing. Every measurement is made on a
// context of the screen, as the layout's are, so that the caret stands where the
// layout put the characters whatever context draws them.
#include "text/selecttext.h"
#include "text/textobj.h"

#include "platform/gdi/dc.h"

#include <algorithm>
#include <climits>

namespace {
// An information context is enough here, because it is only asked for font metrics and nothing is
// drawn on it.
struct MeasureDC {
    MeasureDC() { dc.CreateIC(ScreenDeviceInfo()); }
    CDC dc;
};
} // namespace

// Without an m_pSelect the object's own three fields stand as they are, and the clamping below is
// skipped too.
void CTextObj::LoadSelection() {
    if (!m_pSelect)
        return;
    m_nSelAnchor = m_pSelect->m_nAnchor;
    m_nSelEnd = m_pSelect->m_nEnd;
    m_nCaret = m_pSelect->m_nCaret;
    // A state from before an edit elsewhere never points past the text.
    m_nSelAnchor = std::clamp(m_nSelAnchor, 0, m_nLength);
    m_nSelEnd = std::clamp(m_nSelEnd, 0, m_nLength);
    m_nCaret = std::clamp(m_nCaret, 0, m_nLength);
}

void CTextObj::SaveSelection() {
    if (!m_pSelect)
        return;
    m_pSelect->m_nAnchor = m_nSelAnchor;
    m_pSelect->m_nEnd = m_nSelEnd;
    m_pSelect->m_nCaret = m_nCaret;
}

// An index right after a CR is already a line start and comes back unchanged. In "ab\rcd", index 4
// steps back to 3 and stops there, because character 2 is the CR.
int CTextObj::LineStartBefore(int index) const {
    index = std::clamp(index, 0, m_nLength);
    while (index > 0 && GetCharAt(index - 1) != kCR)
        --index;
    return index;
}

// Stops on the CR, not after it, so End leaves the caret on the same line. In "ab\rcd", index 0
// gives 2.
int CTextObj::LineEndAfter(int index) const {
    index = std::clamp(index, 0, m_nLength);
    while (index < m_nLength && GetCharAt(index) != kCR)
        ++index;
    return index;
}

// An index on the border of two runs belongs to the later one, while the end of the text stays
// with the last run. With runs of 3 and 2 characters, index 3 gives the second run with runStart
// 3, and so does index 5, at offset 2. The result is null only when there are no runs.
POSITION CTextObj::CaretRun(int index, int& runStart) const {
    POSITION p = m_runs.GetHeadPosition(), holder = nullptr;
    int start = 0;
    runStart = 0;
    while (p) {
        POSITION here = p;
        const int len = int(Run(p)->GetSize());
        m_runs.GetNext(p);
        holder = here;
        runStart = start;
        if (index < start + len)
            break;
        start += len;
    }
    return holder;
}

// Not a pure query: it reloads the selection, and in the fallback below it also overwrites
// m_fontMain and may grow m_rcText.
void CTextObj::GetCaretRect(CSize& size, CPoint& pos) {
    LoadSelection();
    MeasureDC m;
    if (!m_runs.IsEmpty()) {
        int holderStart = 0;
        CZvString* run = Run(CaretRun(m_nCaret, holderStart));
        // After a final CR the caret belongs on a new line that has no run yet, so the last run
        // can't place it.
        if (m_nCaret < m_nLength || !run->EndsWithNewline()) {
            run->GetCharPos(&m.dc, m_nCaret - holderStart, size, pos);
            return;
        }
    }
    // An empty text, or the caret after a final CR: an empty line in the default font.
    GetFontPanel()->GetFont(m_fontMain);
    // A negative lfHeight asks GDI for a character height, without the internal leading that a
    // positive cell height includes.
    m_fontMain.lf.lfHeight = -m_fontMain.Point;
    const int P = std::max<LONG>(m_fontMain.Point, 1);
    const int a = EffectiveAngle();
    // A box that is a single point is widened to one line across the writing direction, centred on
    // the point. With P = 100 and top = bottom = 50 it becomes 0 to 100. The next call then finds
    // a box with an extent and doesn't grow it again.
    if (m_rcText.left == m_rcText.right && m_rcText.top == m_rcText.bottom) {
        if (a % 180 == 0) {
            m_rcText.top -= P / 2;
            m_rcText.bottom = m_rcText.top + P;
        } else {
            m_rcText.left -= P / 2;
            m_rcText.right = m_rcText.left + P;
        }
        if (m_nTextOption == 0)
            m_position = m_rcText;
    }
    const CRect& r = m_rcText;
    const int h = m_nHAlign;
    // The bar is 1 unit along the writing direction and P across it, and it stands against the
    // side of the box where the last line lies. Alignment 0 puts it at the start of the line, 1 in
    // the middle and 2 at the far end. At angle 0, a box from 200 to 300 with P = 40 gives y =
    // 260.
    switch (a) {
    case 0:
        size = CSize(1, P);
        pos = CPoint(r.left, std::max<int>(r.top, r.bottom - P));
        if (h == 1)
            pos.x += (r.right - r.left) / 2;
        else if (h == 2)
            pos.x = r.right;
        break;
    case 90:
        size = CSize(P, 1);
        pos = CPoint(r.left, r.top);
        if (h == 1)
            pos.y += (r.bottom - r.top) / 2;
        else if (h == 2)
            pos.y = r.bottom;
        break;
    case 180:
        size = CSize(1, P);
        pos = CPoint(r.right, r.top);
        if (h == 1)
            pos.x -= (r.right - r.left) / 2;
        else if (h == 2)
            pos.x = r.left;
        break;
    default:
        size = CSize(P, 1);
        pos = CPoint(r.right - P, r.bottom);
        if (h == 1)
            pos.y -= (r.bottom - r.top) / 2;
        else if (h == 2)
            pos.y = r.top;
        break;
    }
}

int CTextObj::CharFromPoint(int x, int y) {
    if (m_nLength == 0 || m_runs.IsEmpty())
        return 0;
    MeasureDC m;
    const CRect& r = m_rcText;
    // A point outside the box is moved to its nearest edge, so dragging beyond the text still hits
    // a character. The inner max keeps the upper bound from falling below the lower one in an
    // empty box, which std::clamp doesn't allow.
    x = std::clamp<int>(x, r.left, std::max<int>(r.left, r.right - 1));
    y = std::clamp<int>(y, r.top, std::max<int>(r.top, r.bottom - 1));
    const int a = EffectiveAngle();
    // The distance from the side where the first line lies, measured across the lines. At 90
    // degrees the lines follow each other from right to left, hence right - x.
    long long d;
    switch (a) {
    case 0:
        d = y - r.top;
        break;
    case 90:
        d = r.right - x;
        break;
    case 180:
        d = r.bottom - y;
        break;
    default:
        d = x - r.left;
        break;
    }
    // The coordinate along the writing direction, growing with it.
    auto along = [a](int px, int py) -> long long {
        switch (a) {
        case 0:
            return px;
        case 90:
            return py;
        case 180:
            return -px;
        default:
            return -py;
        }
    };
    const long long t = along(x, y);
    long long accumulated = 0;
    POSITION p = m_runs.GetHeadPosition();
    int start = 0;
    while (p) {
        // One line: its runs up to the one that ends with CR.
        int ascent = 0, descent = 0;
        CZvString* candidate = nullptr;
        int candidateStart = 0;
        bool first = true;
        while (p) {
            CZvString* run = Run(p);
            m_runs.GetNext(p);
            // GetNext has already moved p on, so a null p means that this run is the last of the
            // text.
            const bool last = !p || run->EndsWithNewline();
            ascent = std::max(ascent, run->m_nAscent);
            descent = std::max(descent, run->m_nHeight - run->m_nAscent);
            // The first and last runs of a line reach out to infinity, so a point before or past
            // the line's characters still picks a run at that end.
            const long long from = first ? LLONG_MIN : along(run->m_ptOrigin.x, run->m_ptOrigin.y);
            const long long to =
                last ? LLONG_MAX : along(run->m_ptOrigin.x, run->m_ptOrigin.y) + run->m_nAdvance;
            // The line's first run is taken at once as a fallback, in case the point falls into a
            // gap between two runs.
            if (!candidate || (t >= from && t < to)) {
                candidate = run;
                candidateStart = start;
            }
            start += int(run->GetSize());
            first = false;
            if (last)
                break;
        }
        const int height = ascent + descent;
        accumulated += height;
        if (accumulated >= d && candidate)
            return std::min(m_nLength,
                            candidate->CaretFromPoint(&m.dc, a * 10, x, y) + candidateStart);
        // The pitch is a percentage of this line's own height; a negative one draws the next line
        // closer.
        accumulated += (long long)m_nLinePitch * height / 100;
    }
    return m_nLength;
}

// Returns the new caret index. A key that isn't handled returns the present caret and leaves the
// stored selection untouched.
int CTextObj::MoveCaretByKey(UINT key, BOOL shift, BOOL ctrl) {
    if (m_nLength == 0)
        return 0;
    LoadSelection();
    const int a = EffectiveAngle();
    // Keys by effective angle: back, forward, previous line, next line.
    struct Keys {
        UINT back, forward, prevLine, nextLine;
    };
    // The arrows follow the text as it is seen. At 90 degrees it runs downwards with its lines
    // going left, so Up is back and Right is the previous line. Home and End are the same at every
    // angle.
    const Keys keys = a == 0     ? Keys{kKeyLeft, kKeyRight, kKeyUp, kKeyDown}
                      : a == 90  ? Keys{kKeyUp, kKeyDown, kKeyRight, kKeyLeft}
                      : a == 180 ? Keys{kKeyRight, kKeyLeft, kKeyDown, kKeyUp}
                                 : Keys{kKeyDown, kKeyUp, kKeyLeft, kKeyRight};
    int index = m_nCaret;
    if (key == kKeyHome) {
        index = ctrl ? 0 : LineStartBefore(m_nCaret);
    } else if (key == kKeyEnd) {
        index = ctrl ? m_nLength : LineEndAfter(m_nCaret);
    } else if (key == keys.back) {
        index = std::max(0, m_nCaret - 1);
    } else if (key == keys.forward) {
        index = std::min(m_nLength, m_nCaret + 1);
    } else if (key == keys.prevLine || key == keys.nextLine) {
        // Line moves go by geometry, not by counting characters: a point just outside the caret
        // bar is hit tested. At angle 0, a bar at y = 100 that is 40 high probes y = 98 or y =
        // 141.
        CSize s;
        CPoint c;
        GetCaretRect(s, c);
        const bool prev = key == keys.prevLine;
        CPoint probe;
        switch (a) {
        case 0:
            probe = prev ? CPoint(c.x, c.y - 2) : CPoint(c.x, c.y + s.cy + 1);
            break;
        case 90:
            probe = prev ? CPoint(c.x + s.cx + 1, c.y) : CPoint(c.x - 2, c.y);
            break;
        case 180:
            probe = prev ? CPoint(c.x, c.y + s.cy + 1) : CPoint(c.x, c.y - 2);
            break;
        default:
            probe = prev ? CPoint(c.x - 2, c.y) : CPoint(c.x + s.cx + 1, c.y);
            break;
        }
        index = CharFromPoint(probe.x, probe.y);
    } else {
        return m_nCaret;
    }
    // With shift the anchor stays and the selection stretches to the new caret. Without it the
    // selection collapses there, even if one was open before.
    if (shift) {
        m_nSelEnd = index;
        m_nCaret = index;
    } else {
        m_nCaret = index;
        m_nSelAnchor = m_nSelEnd = index;
    }
    SaveSelection();
    return m_nCaret;
}

// Needs no LoadSelection first, since all three values are replaced.
void CTextObj::SetCaretPos(int index) {
    m_nCaret = m_nSelAnchor = m_nSelEnd = std::clamp(index, 0, m_nLength);
    SaveSelection();
}

void CTextObj::CollapseSelection() {
    LoadSelection();
    m_nSelAnchor = m_nSelEnd = m_nCaret;
    SaveSelection();
}

// The order of the arguments is kept: the anchor goes to first and the caret to end, even when end
// is smaller. Code that needs a sorted range, such as InvertRange and CopySelection, sorts it
// itself.
void CTextObj::SelectRange(int first, int end) {
    CollapseSelection();
    m_nSelAnchor = std::clamp(first, 0, m_nLength);
    m_nSelEnd = m_nCaret = std::clamp(end, 0, m_nLength);
    SaveSelection();
}

// The anchor stays where it was, so repeated calls during a drag grow or shrink the same
// selection.
void CTextObj::ExtendSelectionTo(POINT point) {
    const int index = CharFromPoint(point.x, point.y);
    LoadSelection();
    if (index != m_nSelEnd)
        m_nCaret = m_nSelEnd = index;
    SaveSelection();
}

void CTextObj::InvertRange(CDC* dc, int i, int j) const {
    const int lo = std::clamp(std::min(i, j), 0, m_nLength),
              hi = std::clamp(std::max(i, j), 0, m_nLength);
    if (lo >= hi || !dc)
        return;
    // The saved state is restored at the end, because the clip set below would otherwise stay on
    // the caller's context.
    const int saved = dc->SaveDC();
    CRect clip = m_position;
    clip.NormalizeRect();
    dc->IntersectClipRect(clip);
    int start = 0;
    for (POSITION p = m_runs.GetHeadPosition(); p && start < hi;) {
        const CZvString* run = static_cast<const CZvString*>(m_runs.GetNext(p));
        const int len = int(run->GetSize());
        // The overlap of the range with this run, turned into offsets inside the run below. For
        // range 2 to 6 over runs of 4 and 5 characters, the first run inverts 2 to 4 and the
        // second 0 to 2.
        const int from = std::max(lo, start), to = std::min(hi, start + len);
        if (to > from)
            run->InvertRange(dc, from - start, to - from);
        start += len;
    }
    dc->RestoreDC(saved);
}

void CTextObj::FitFontToLabel(const RECT& label) {
    const CRect r(label);
    // The smaller side sets the size, with 10 as the least: a 300 by 80 label gives 80, a 300 by 5
    // label gives 10.
    m_fontMain.Point = std::max<LONG>(10, std::min(std::abs(r.Width()), std::abs(r.Height())));
    m_fontMain.lf.lfHeight = -m_fontMain.Point;
    // A width of 0 lets GDI choose the width that suits the height.
    m_fontMain.lf.lfWidth = 0;
    GetFontPanel()->SetFont(m_fontMain);
}
