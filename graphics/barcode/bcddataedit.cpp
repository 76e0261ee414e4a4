// The data page's editing rules: numbering markers found, paired and kept whole, and the
// numbering button's state, all on byte positions of the code-page text.
#include "graphics/barcode/bcdobj.h"
#include "graphics/barcode/bcdpages.h"
#include "platform/core/dbcs.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The markers of one text: where each marker kind stands. A marker is found only on
// single-byte characters, so a double-byte character whose trail byte looks like the
// marker's first byte never starts one.
class MarkerScan {
public:
    MarkerScan(const std::string& text, const CString& open, const CString& close)
        : m_text(text), m_open(open.str()), m_close(close.str()), m_kind(text.size(), 1) {
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (IsDBCSLeadByte(BYTE(text[i]))) {
                m_kind[i] = 2;
                m_kind[++i] = 3;
            }
    }
    bool IsOpen(int p) const { return Match(p, m_open); }
    bool IsClose(int p) const { return Match(p, m_close); }
    bool IsMarker(int p) const { return IsOpen(p) || IsClose(p); }
    bool IsSingleByte(int p) const { return p >= 0 && p < Size() && m_kind[size_t(p)] == 1; }
    int Size() const { return int(m_text.size()); }
    // Both markers of a pair have one length; markers of other lengths are never paired.
    int Length() const { return m_open.size() == m_close.size() ? int(m_open.size()) : 0; }
    // The start of a marker that holds position p strictly inside it, or -1.
    int MarkerAround(int p) const {
        for (int q = p - 1; q > p - Length() && q >= 0; --q)
            if (IsMarker(q))
                return q;
        return -1;
    }
    bool Match(int p, const std::string& marker) const {
        const int m = int(marker.size());
        if (m == 0 || p < 0 || p + m > Size())
            return false;
        for (int k = 0; k < m; ++k)
            if (!IsSingleByte(p + k) || m_text[size_t(p + k)] != marker[size_t(k)])
                return false;
        return true;
    }

private:
    const std::string& m_text;
    std::string m_open, m_close;
    std::vector<char> m_kind; // 1 single-byte character, 2 lead byte, 3 trail byte
};

// PairMarkers with the position of every input byte in the output (`where`, one more
// entry than the input for its end).
std::string PairedText(const MarkerScan& scan, const std::string& s, int* ranges, int* dropped,
                       std::vector<int>* where) {
    const int m = scan.Length();
    const int n = int(s.size());
    *ranges = 0;
    *dropped = 0;
    std::string out;
    out.reserve(s.size());
    if (where)
        where->assign(size_t(n) + 1, 0);
    auto note = [&](int from, int count) {
        if (where)
            for (int k = 0; k < count; ++k)
                (*where)[size_t(from + k)] = int(out.size());
    };
    for (int i = 0; i < n;) {
        if (m > 0 && scan.IsOpen(i)) {
            // Kept when the next marker is a closing one and the range between is not empty.
            int j = i + m;
            while (j < n && !scan.IsMarker(j))
                ++j;
            note(i, m);
            if (j < n && scan.IsClose(j) && j > i + m)
                out.append(s, size_t(i), size_t(m));
            i += m;
        } else if (m > 0 && scan.IsClose(i)) {
            // Kept when the marker before it is an opening one, not directly before it.
            bool keep = false;
            for (int j = i - m; j >= 0; --j) {
                if (scan.IsClose(j))
                    break;
                if (scan.IsOpen(j)) {
                    keep = j + m < i;
                    break;
                }
            }
            note(i, m);
            if (keep) {
                out.append(s, size_t(i), size_t(m));
                ++*ranges;
            } else {
                ++*dropped;
            }
            i += m;
        } else {
            note(i, 1);
            out += s[size_t(i++)];
        }
    }
    if (where)
        (*where)[size_t(n)] = int(out.size());
    return out;
}

} // namespace

BOOL CBcdDataPage::IsMarkerAt(int position, const CString& marker) const {
    const MarkerScan scan(text.str(), marker, marker);
    return scan.Match(position, marker.str());
}

CString CBcdDataPage::StripMarkers() const {
    const std::string& s = text.str();
    const MarkerScan scan(s, openMarker, closeMarker);
    std::string out;
    out.reserve(s.size());
    for (int i = 0; i < int(s.size());) {
        if (scan.IsOpen(i))
            i += openMarker.GetLength();
        else if (scan.IsClose(i))
            i += closeMarker.GetLength();
        else
            out += s[size_t(i++)];
    }
    return CString(out);
}

CString CBcdDataPage::PairMarkers(const CString& in, int* droppedClosing) {
    const MarkerScan scan(in.str(), openMarker, closeMarker);
    int dropped = 0;
    CString out(PairedText(scan, in.str(), &rangeCount, &dropped, nullptr));
    if (droppedClosing)
        *droppedClosing = dropped;
    return out;
}

CString CBcdDataPage::FilterTyped(const CString& typed, int* caret) {
    const std::string& s = typed.str();
    const int typedCaret = std::clamp(caret ? *caret : 0, 0, int(s.size()));
    int at = typedCaret;
    std::string kept;
    if (protocol == 6 && startStop >= 1 && startStop <= 4) {
        // The chosen letter goes at both ends when the sheet is applied; typed ones would
        // make the data invalid.
        const MarkerScan scan(s, openMarker, closeMarker);
        kept.reserve(s.size());
        for (int i = 0; i < int(s.size()); ++i) {
            const char c = s[size_t(i)];
            const bool letter = (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
            if (letter && scan.IsSingleByte(i))
                at -= i < typedCaret ? 1 : 0;
            else
                kept += c;
        }
    } else {
        kept = s;
    }
    const MarkerScan scan(kept, openMarker, closeMarker);
    std::vector<int> where;
    int dropped = 0;
    std::string out = PairedText(scan, kept, &rangeCount, &dropped, &where);
    if (caret)
        *caret = where[size_t(at)];
    return CString(out);
}

BOOL CBcdDataPage::ToggleRange(int first, int end) {
    const MarkerScan scan(text.str(), openMarker, closeMarker);
    const int n = scan.Size();
    if (first < 0 || end > n || first >= end)
        return FALSE;
    const int m = scan.Length();
    if (first >= m && scan.IsOpen(first - m) && scan.IsClose(end))
        return SetRange(FALSE, &first, &end);
    for (int i = first; i < end; ++i)
        if (scan.IsMarker(i))
            return FALSE;
    return SetRange(TRUE, &first, &end);
}

void CBcdDataPage::SelectMarkerForDeletion(bool backspace, int* first, int* end) const {
    const MarkerScan scan(text.str(), openMarker, closeMarker);
    const int m = scan.Length();
    if (m < 2 || *first != *end)
        return;
    if (backspace && scan.IsMarker(*first - m))
        *first -= m;
    else if (!backspace && scan.IsMarker(*end))
        *end += m;
}

void CBcdDataPage::SnapSelection(bool leftward, int* first, int* end) const {
    const MarkerScan scan(text.str(), openMarker, closeMarker);
    const int m = scan.Length();
    if (m < 2)
        return;
    if (*first == *end) {
        const int q = scan.MarkerAround(*first);
        if (q >= 0)
            *first = *end = leftward ? q : q + m;
        return;
    }
    if (const int q = scan.MarkerAround(*first); q >= 0)
        *first = q;
    if (const int q = scan.MarkerAround(*end); q >= 0)
        *end = q + m;
}

namespace {
// The markers that make [s, e) a numbering range: the opening one beginning between
// s - m and s, the closing one between e - m and e; -1 where there is none.
void RangeMarkers(const MarkerScan& scan, int s, int e, int* open, int* close) {
    const int m = scan.Length();
    *open = *close = -1;
    for (int q = std::max(0, s - m); q <= s && *open < 0; ++q)
        if (scan.IsOpen(q))
            *open = q;
    for (int q = std::max(0, e - m); q <= e && *close < 0; ++q)
        if (scan.IsClose(q))
            *close = q;
}
} // namespace

void CBcdDataPage::NumberingButtonState(int s, int e, BOOL* checked, BOOL* enabled) const {
    const MarkerScan scan(text.str(), openMarker, closeMarker);
    const int m = scan.Length(), n = scan.Size();
    *checked = *enabled = FALSE;
    if (m == 0 || s >= e || s < 0 || e > n)
        return;
    int open = -1, close = -1;
    RangeMarkers(scan, s, e, &open, &close);
    const bool isRange = open >= 0 && close >= 0;
    bool on = isRange || rangeCount < kBcdMaxRanges;
    // Inside another range: walking back, an opening marker (other than this range's own)
    // comes before any closing one; walking forward, a closing marker before any opening.
    for (int q = s - m; on && q >= 0; --q) {
        if (scan.IsClose(q))
            break;
        if (scan.IsOpen(q) && q != s - m)
            on = false;
    }
    for (int q = e; on && q < n; ++q) {
        if (scan.IsOpen(q))
            break;
        if (scan.IsClose(q) && q != e)
            on = false;
    }
    // A marker held by the selection, other than the range's own at its edges.
    for (int q = s; on && q + m <= e; ++q)
        if (scan.IsMarker(q) && !(isRange && (q == open || q == close)))
            on = false;
    *enabled = on;
    *checked = on && isRange;
}

BOOL CBcdDataPage::SetRange(BOOL on, int* first, int* end) {
    std::string& s = text.str();
    const MarkerScan scan(s, openMarker, closeMarker);
    const int m = scan.Length(), n = scan.Size();
    int a = std::clamp(*first, 0, n), b = std::clamp(*end, a, n);
    if (m == 0)
        return FALSE;
    if (on) {
        if (a == b || rangeCount >= kBcdMaxRanges)
            return FALSE;
        s.insert(size_t(b), closeMarker.str());
        s.insert(size_t(a), openMarker.str());
        ++rangeCount;
        *first = a;
        *end = b + 2 * m;
        return TRUE;
    }
    int open = -1, close = -1;
    RangeMarkers(scan, a, b, &open, &close);
    if (open < 0 || close < 0 || close < open + m)
        return FALSE;
    s.erase(size_t(close), size_t(m));
    s.erase(size_t(open), size_t(m));
    --rangeCount;
    *first = open;
    *end = close - m;
    return TRUE;
}

BOOL CBcdDataPage::CutToLimit() {
    const std::string& s = text.str();
    const int n = int(s.size());
    if (maxLength <= 0 || n <= maxLength)
        return FALSE;
    const MarkerScan scan(s, openMarker, closeMarker);
    const int m = scan.Length();
    std::string out;
    int plain = 0;
    for (int i = 0; i < n;) {
        if (m > 0 && scan.IsMarker(i)) {
            out.append(s, size_t(i), size_t(m)); // pairing below drops what closes nothing
            i += m;
            continue;
        }
        const int w = scan.IsSingleByte(i) ? 1 : std::min(2, n - i);
        if (plain + w <= maxLength) {
            out.append(s, size_t(i), size_t(w));
            plain += w;
        }
        i += w;
    }
    const CString cut = PairMarkers(CString(out), nullptr);
    if (cut == text)
        return FALSE;
    text = cut;
    return TRUE;
}
