/*
 * Keeps a text as a list of runs, stretches of characters in one font, and edits, stores, numbers,
 * lays out and draws it. Character indexes count across the runs; the length, caret, selection and
 * numbering ranges use them, so an edit must move them together. Editing methods fetch the
 * selection with LoadSelection and put it back with SaveSelection. A carriage return may stand
 * only at the end of a run, which is how layout finds the lines. InsertChar and DeleteChars do not
 * lay out; RecalcLayout must follow them, as in SetText, before Draw finds the runs in place.
 */
#include "text/textobj.h"

#include "text/selecttext.h"

#include "platform/core/archive.h"
#include "platform/core/dbcs.h"
#include "platform/core/exceptions.h"

#include <algorithm>
#include <climits>
#include <cstring>

IMPLEMENT_SERIAL(CTextObj, CFontObj, VERSIONABLE_SCHEMA | CTextObj::kSchema)

CTextObj::CharClass CTextObj::s_charClass{};

namespace {
constexpr DWORD kQuery14 = 0x40AFF;
// Percent of a line's height added between lines. At -100 a following line adds nothing to the
// text's height; at 300 it takes four times its own height.
constexpr int kMinLinePitch = -100, kMaxLinePitch = 300;
constexpr int kQueryCanPaste = 2, kQueryEditable = 4, kQueryInEdit = 10, kQueryHasSelection = 11,
              kQueryHasRanges = 12, kQueryCanToggleRange = 13, kQueryFlags = 14;
} // namespace

// ---------------------------------------------------------------- construction

CTextObj::CTextObj() {
    m_bNewText = TRUE;
    InitTextFields();
    m_rcText.SetRectEmpty();
}

CTextObj::CTextObj(const CRect& position) : CFontObj(position) {
    m_nOrientation = 0;
    InitTextFields();
    GetFontPanel()->GetFont(m_fontMain);
    m_nCharPitch = m_nLinePitch = 0;
    m_rcText = position;
    // While this is set, RecalcLayout gives the frame the size of the text whatever the text
    // option says, and FontsDiffer compares widths.
    m_bNewText = TRUE;
}

CTextObj::~CTextObj() {
    // Views keep plain pointers to the text they edit, so they must let go before the object is
    // gone.
    ForgetTextObject(this);
    DeleteRuns();
}

// The list holds plain pointers, so the runs are freed before it is emptied. The ranges go too, as
// their indexes would name characters that no longer exist; a caller that brings new ranges must
// set them after this call.
void CTextObj::DeleteRuns() {
    for (POSITION p = m_runs.GetHeadPosition(); p;)
        delete static_cast<CZvString*>(m_runs.GetNext(p));
    m_runs.RemoveAll();
    m_ranges.clear();
}

WORD CTextObj::LoadCharClass(UINT id) {
    CString s;
    if (!s.LoadString(id) || s.GetLength() < 2)
        return 0;
    // The first byte becomes the high one, as in the runs: bytes 0x82 0x4F give 0x824F. A missing
    // or one-byte string gave 0 above, which makes the caller use its fallback.
    return WORD(BYTE(s[0]) << 8 | BYTE(s[1]));
}

void CTextObj::InitTextFields() {
    m_bQuarterTurn = FALSE;
    m_pSelect = nullptr;
    m_bInEdit = FALSE;
    m_nSelEnd = m_nSelAnchor = m_nCaret = m_nLength = m_nReserved = 0;
    NumberingChars();
}

// Fills the shared table once, with a nonzero zero member as the sign that it is filled; the
// fallbacks keep it from staying 0. Both constructors come through here by way of InitTextFields,
// so StepChar can read s_charClass directly.
const CTextObj::CharClass& CTextObj::NumberingChars() {
    if (s_charClass.zero == 0) {
        auto load = [](UINT id, WORD fallback) {
            WORD w = LoadCharClass(id);
            return w ? w : fallback;
        };
        s_charClass.zero = load(IDS_NUMBER_DB_ZERO, '0');
        s_charClass.nine = load(IDS_NUMBER_DB_NINE, '9');
        s_charClass.upperA = load(IDS_NUMBER_DB_UPPER_A, 'A');
        s_charClass.upperZ = load(IDS_NUMBER_DB_UPPER_Z, 'Z');
        s_charClass.lowerA = load(IDS_NUMBER_DB_LOWER_A, 'a');
        s_charClass.lowerZ = load(IDS_NUMBER_DB_LOWER_Z, 'z');
        s_charClass.blank = load(IDS_NUMBER_DB_BLANK, ' ');
        CZvString::SetDoubleByteBlank(s_charClass.blank);
    }
    return s_charClass;
}

void CTextObj::GetTypeName(CString& out) const {
    if (!out.LoadString(IDS_TEXTOBJ_TYPE))
        out = "Text";
}

DWORD CTextObj::GetAttrMask(DWORD mask) const {
    return mask & 0x33F;
}

CZvObj* CTextObj::Clone() const {
    auto* copy = new CTextObj(m_position);
    copy->CopyBase(this);
    return copy;
}

void CTextObj::CopyBase(const CTextObj* source) {
    CFontObj::CopyBase(source);
    CopyTextFrom(source, TRUE);
}

BOOL CTextObj::CopyTextFrom(const CTextObj* source, BOOL fontDone) {
    if (!fontDone)
        CopyFontAttrs(source, FALSE);
    m_nLinePitch = source->m_nLinePitch;
    m_nCharPitch = source->m_nCharPitch;
    m_nOrientation = source->m_nOrientation;
    m_nReserved = source->m_nReserved;
    m_nHAlign = source->m_nHAlign;
    m_nVAlign = source->m_nVAlign;
    m_nCaret = source->m_nCaret;
    m_nLength = source->m_nLength;
    m_nSelAnchor = source->m_nSelAnchor;
    m_nSelEnd = source->m_nSelEnd;
    m_nTextOption = source->m_nTextOption;
    m_rcText = source->m_rcText;
    m_bInEdit = FALSE;
    // DeleteRuns clears the ranges as well, so they are copied after it. The runs are copied one
    // by one because a text deletes its own runs.
    DeleteRuns();
    m_ranges = source->m_ranges;
    // The source may be under edit in a view; the copy belongs to no view until one takes it.
    m_pSelect = nullptr;
    m_bNewText = FALSE;
    for (POSITION p = source->m_runs.GetHeadPosition(); p;) {
        auto* run = new CZvString;
        *run = *static_cast<const CZvString*>(source->m_runs.GetNext(p));
        m_runs.AddTail(run);
    }
    RecalcLayout(TRUE, 0);
    return TRUE;
}

BOOL CTextObj::SetMergeLink(CDBMergeField* field, LPARAM) {
    // Editing ends with the link, and while the field is set Query reports the text as not
    // editable.
    m_bInEdit = FALSE;
    m_pMergeField = field;
    return TRUE;
}

BOOL CTextObj::Query(int code, LPARAM argument, void* out) {
    LoadSelection();
    const int lo = std::min(m_nSelAnchor, m_nSelEnd), hi = std::max(m_nSelAnchor, m_nSelEnd);
    switch (code) {
    case kQueryCanPaste:
        return CZvObj::Query(code, argument, out);
    case kQueryEditable:
        return m_pMergeField == nullptr;
    case kQueryInEdit:
        return m_bInEdit;
    case kQueryHasSelection:
        return lo != hi;
    case kQueryHasRanges:
        return !m_ranges.empty();
    case kQueryCanToggleRange:
        if (lo == hi)
            return FALSE;
        // With a range 3 to 6, the selection 3 to 6 may be toggled off and 6 to 9 may be added,
        // since the end is exclusive and they merely touch. The selection 5 to 8 crosses the range
        // and is refused.
        for (const NUMBERRANGE& r : m_ranges) {
            const bool equal = r.first == lo && r.end == hi;
            const bool apart = r.end <= lo || r.first >= hi;
            if (!equal && !apart)
                return FALSE;
        }
        return TRUE;
    case kQueryFlags:
        return BOOL(kQuery14);
    default:
        return CZvObj::Query(code, argument, out);
    }
}

// ---------------------------------------------------------------- archive

namespace {

// The class library's object list, read so that a run is linked only whole and a
// failure leaves nothing behind; the count is bounded by what the archive holds.
void ReadRunList(CArchive& ar, std::vector<CObject*>& out, const CRuntimeClass* cls) {
    // Taken before the first object is read, so that the handler below can make the archive forget
    // everything this list brought in.
    const size_t mark = ar.GetLoadMark();
    try {
        for (DWORD count = ar.ReadCount(); count > 0; --count) {
            // The serials are read before the object. One created by this ReadObject call has a
            // serial at or above them, while one reached by a back-reference was created earlier
            // and lies below.
            const std::uint64_t firstRun = CZvString::NextCreationSerial();
            const std::uint64_t firstObj = CZvObj::NextCreationSerial();
            CObject* o = ar.ReadObject(cls);
            // Only objects made by this read are owned: a null entry, or a reference to
            // one read before (this list's or another object's), would be used or freed
            // twice. Only kinds that can tell new from old are accepted.
            if (!o)
                AfxThrowArchiveException(CArchiveException::badIndex);
            bool fresh = false;
            if (auto* run = DYNAMIC_DOWNCAST(CZvString, o))
                fresh = run->GetCreationSerial() >= firstRun;
            else if (auto* obj = DYNAMIC_DOWNCAST(CZvObj, o))
                fresh = obj->GetCreationSerial() >= firstObj;
            else
                AfxThrowArchiveException(CArchiveException::badClass);
            if (!fresh)
                AfxThrowArchiveException(CArchiveException::badIndex);
            out.push_back(o);
        }
    } catch (...) {
        // Freed here, so no later back-reference may reach them.
        ar.ForgetObjectsSince(mark);
        for (CObject* o : out)
            delete o;
        out.clear();
        throw;
    }
}

} // namespace

// Reading gathers this class's values in locals and replaces the members after the last read, so
// an exception on the way leaves the runs and ranges as they were. The order and width of the
// fields must stay the same in both branches.
void CTextObj::Serialize(CArchive& ar) {
    CFontObj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kArchiveVersion << DWORD(0) << DWORD(0);
        ar << DWORD(m_nOrientation) << DWORD(0) << DWORD(m_nHAlign) << DWORD(m_nVAlign);
        ar << DWORD(m_nCaret) << DWORD(m_nLength) << DWORD(m_nTextOption);
        ar << DWORD(m_nCharPitch) << DWORD(m_nLinePitch);
        // Four spare values, and further down an empty second list: the shape that reading expects
        // from version 110 on.
        for (int i = 0; i < 4; ++i)
            ar << DWORD(0);
        ar.WriteCount(DWORD(m_ranges.size()));
        if (!m_ranges.empty())
            ar.Write(m_ranges.data(), UINT(m_ranges.size() * sizeof(NUMBERRANGE)));
        ar.WriteCount(DWORD(m_runs.GetCount()));
        for (POSITION p = m_runs.GetHeadPosition(); p;)
            ar.WriteObject(m_runs.GetNext(p));
        ar.WriteCount(0);
    } else {
        // A newer schema is refused before any field of this class is read, because its layout is
        // not known here.
        const UINT schema = ar.GetObjectSchema();
        if (schema != UINT(-1) && schema > kSchema)
            AfxThrowArchiveException(CArchiveException::badSchema);
        WORD version;
        DWORD codeA, codeB, orientation, reserved, hAlign, vAlign, caret, length, option;
        ar >> version >> codeA >> codeB >> orientation >> reserved >> hAlign >> vAlign >> caret >>
            length >> option;
        DWORD skip, charPitch = 0, linePitch = 0;
        if (version >= 101) {
            ar >> charPitch >> linePitch;
            for (int i = 0, n = version >= 110 ? 4 : 2; i < n; ++i)
                ar >> skip;
            if (option == 3)
                option = 0;
            // The value is unsigned, so a stored negative number is above 2 as well and falls back
            // to 0.
            if (hAlign > 2)
                hAlign = 0;
        } else {
            ar >> skip >> skip;
            // Records below version 101 hold a choice where later ones hold a percentage. With
            // codeA 0 the pitch is -25, which passes through the unsigned variable and comes back
            // as -25 in the int conversion further down.
            linePitch = DWORD(codeA == 0 ? -25 : codeA == 2 ? 25 : 0);
            charPitch = codeB == 0 ? 0 : codeB == 2 ? 100 : 50;
        }
        std::vector<NUMBERRANGE> ranges;
        for (DWORD n = ar.ReadCount(); n > 0;
             --n) { // each one read, so a forged count costs nothing
            NUMBERRANGE r;
            ar.EnsureRead(&r, sizeof r);
            ranges.push_back(r);
        }
        std::vector<CObject*> runs;
        // Marks the place before the runs, so that a failure in the second list can take back the
        // first list too.
        const size_t runsMark = ar.GetLoadMark();
        ReadRunList(ar, runs, RUNTIME_CLASS(CZvString));
        if (version >= 110) {
            // A list older versions kept and this one drops. Its objects are freed at
            // once, so they are forgotten too: a later record of the same file (a
            // text holding this one, or the next object) may name them by reference.
            std::vector<CObject*> dropped;
            const size_t mark = ar.GetLoadMark();
            try {
                ReadRunList(ar, dropped, RUNTIME_CLASS(CObject));
            } catch (...) {
                // ReadRunList has cleaned up its own list when it throws. The runs read before it
                // are still owned here, and the archive must forget them before they are freed.
                ar.ForgetObjectsSince(runsMark);
                for (CObject* o : runs)
                    delete o;
                throw;
            }
            ar.ForgetObjectsSince(mark);
            for (CObject* o : dropped)
                delete o;
        }
        // Nothing is left to read, so the old content can go. This also clears m_ranges, which is
        // why the new ranges are moved in afterwards.
        DeleteRuns();
        m_nOrientation = int(orientation);
        m_nReserved = 0;
        m_nHAlign = int(hAlign);
        m_nVAlign = int(vAlign);
        m_nCaret = int(caret);
        m_nLength = int(length);
        m_nTextOption = int(option);
        m_nCharPitch = int(charPitch);
        m_nLinePitch = std::clamp(int(linePitch), kMinLinePitch, kMaxLinePitch);
        m_nSelAnchor = m_nSelEnd = 0;
        m_bNewText = FALSE;
        m_ranges = std::move(ranges);
        for (CObject* o : runs)
            m_runs.AddTail(o);
        for (POSITION p = m_runs.GetHeadPosition(); p;) {
            CZvString* run = Run(p);
            m_runs.GetNext(p);
            // Fonts and colours are settled before RepairLoaded, because its MergeRuns compares
            // both when it decides which neighbours to join.
            GetFontPanel()->ValidateFont(run->m_font);
            run->SetColors(*this);
        }
        RepairLoaded();
    }
    m_bInEdit = FALSE;
    RecalcLayout(TRUE, 0);
}

// An empty run takes up no index, so the length, caret and ranges stay right without it. The
// position is moved on before its node is removed, as a removed node cannot be stepped from.
void CTextObj::DropEmptyRuns() {
    for (POSITION p = m_runs.GetHeadPosition(); p;) {
        POSITION here = p;
        CZvString* run = Run(p);
        m_runs.GetNext(p);
        if (run->GetSize() == 0) {
            m_runs.RemoveAt(here);
            delete run;
        }
    }
}

// The order matters: empty runs go first, then runs are split at carriage returns and equal
// neighbours joined. The length is counted from the result, and the caret and ranges are checked
// against that length.
void CTextObj::RepairLoaded() {
    // Runs: none empty, and a carriage return only at the end of a run (the pieces of
    // a split run are never empty).
    DropEmptyRuns();
    for (POSITION p = m_runs.GetHeadPosition(); p;) {
        POSITION here = p;
        CZvString* run = Run(p);
        m_runs.GetNext(p);
        for (int i = 0; i + 1 < int(run->GetSize()); ++i) {
            if (run->GetAt(i) != kCR)
                continue;
            // A run "ab", CR, "cd" keeps "ab" and the CR, and a copy cut down to "cd" follows it.
            // The loop goes on with that copy, so a further CR in it is found as well.
            auto* rest = new CZvString;
            *rest = *run;
            rest->Delete(0, i + 1);
            run->Delete(i + 1, -1);
            p = m_runs.InsertAfter(here, rest);
            break;
        }
    }
    // A run that ends in a carriage return is not joined to the next, so the splits made above
    // survive this.
    MergeRuns();
    // The stored length and caret are checked against the characters.
    long long total = 0;
    for (POSITION p = m_runs.GetHeadPosition(); p;)
        total += static_cast<CZvString*>(m_runs.GetNext(p))->GetSize();
    m_nLength = int(std::min<long long>(total, INT_MAX));
    m_nCaret = std::clamp(m_nCaret, 0, m_nLength);
    // Ranges that name no characters or that cross another are dropped.
    std::vector<NUMBERRANGE> kept;
    // The earlier range wins. In a text of 10 characters, 2 to 5 is kept, 4 to 8 crosses it and is
    // dropped, and 5 to 7 is kept because it merely touches the first. A repeated range is dropped
    // as a clash.
    for (const NUMBERRANGE& r : m_ranges) {
        if (r.first < 0 || r.end <= r.first || r.end > m_nLength)
            continue;
        const bool clash = std::any_of(kept.begin(), kept.end(), [&](const NUMBERRANGE& k) {
            return r.first < k.end && k.first < r.end;
        });
        if (!clash)
            kept.push_back(r);
    }
    m_ranges = std::move(kept);
}

BOOL CTextObj::ValidateFonts() {
    BOOL changed = CFontObj::ValidateFonts();
    for (POSITION p = m_runs.GetHeadPosition(); p;) {
        CZvString* run = static_cast<CZvString*>(m_runs.GetNext(p));
        // ValidateFont works on the record in place, so a copy is needed to tell whether the font
        // became another one and the layout has to be redone.
        const FONTREC before = run->m_font;
        GetFontPanel()->ValidateFont(run->m_font);
        if (!SameInstalledFont(before, run->m_font))
            changed = TRUE;
    }
    if (changed)
        RecalcLayout(TRUE, 0);
    return changed;
}

// ---------------------------------------------------------------- characters and runs

POSITION CTextObj::FindRunNode(int index) const {
    // With runs of 3 and 4 characters, index 2 is in the first and index 3 in the second. An index
    // at or past the end gives the last run, and a text without runs gives null, so callers check
    // the range themselves.
    int start = 0;
    for (POSITION p = m_runs.GetHeadPosition(); p;) {
        POSITION here = p;
        const int len = int(static_cast<const CZvString*>(m_runs.GetNext(p))->GetSize());
        if (index < start + len)
            return here;
        start += len;
    }
    return m_runs.GetTailPosition();
}

CZvString* CTextObj::GetRunAt(int index) const {
    POSITION p = FindRunNode(index);
    return p ? Run(p) : nullptr;
}

int CTextObj::GetRunStart(POSITION run) const {
    int start = 0;
    for (POSITION p = m_runs.GetHeadPosition(); p && p != run;)
        start += int(static_cast<const CZvString*>(m_runs.GetNext(p))->GetSize());
    return start;
}

WORD CTextObj::GetCharAt(int index) const {
    POSITION p = FindRunNode(index);
    // FindRunNode answers with the last run for an index past the end, where the offset below
    // would lie outside that run.
    if (!p || index < 0 || index >= m_nLength)
        return 0;
    return Run(p)->GetAt(index - GetRunStart(p));
}

WORD CTextObj::GetCharAtOrZero(int index) const {
    return index >= 0 && index < m_nLength ? GetCharAt(index) : 0;
}

// Replaces a character in place, so no index moves. The layout is left to the caller;
// StepNumbering redoes it once after all its steps.
void CTextObj::SetCharAt(int index, WORD ch) {
    if (index < 0 || index >= m_nLength)
        return;
    POSITION p = FindRunNode(index);
    Run(p)->SetAt(index - GetRunStart(p), ch);
}

BOOL CTextObj::IsLineStart(int index) const {
    return index <= 0 || GetCharAtOrZero(index - 1) == kCR;
}

BOOL CTextObj::IsFirstRunOfLine(POSITION run) const {
    POSITION prev = run;
    // Steps prev to the node before the run, which is null for the first run of the text.
    m_runs.GetPrev(prev);
    return !prev || Run(prev)->EndsWithNewline();
}

BOOL CTextObj::IsLastRunOfLine(POSITION run) const {
    POSITION next = run;
    m_runs.GetNext(next);
    return !next || Run(run)->EndsWithNewline();
}

CZvString* CTextObj::NewRun() const {
    auto* run = new CZvString(m_fontMain);
    // The object keeps its rotation in degrees and the run in tenths of a degree: 90 becomes 900.
    run->m_nRotation = m_nRotation * 10;
    run->m_bVertical = m_nOrientation;
    run->m_nCharPitch = m_nCharPitch;
    run->SetColors(*this);
    return run;
}

// ---------------------------------------------------------------- editing

BOOL CTextObj::FontsDiffer(const FONTREC& a, const FONTREC& b) const {
    // The widths of a fitted text (option 2, no longer new) are not compared. RecalcLayout
    // stretches its runs to the frame, so width is no sign there of a different font.
    if ((m_nTextOption != 2 || m_bNewText) && a.lf.lfWidth != b.lf.lfWidth)
        return TRUE;
    return a.lf.lfItalic != b.lf.lfItalic || a.lf.lfWeight != b.lf.lfWeight ||
           a.lf.lfCharSet != b.lf.lfCharSet ||
           std::memcmp(a.lf.lfFaceName, b.lf.lfFaceName, LF_FACESIZE) != 0 ||
           std::memcmp(a.styleName, b.styleName, LF_FACESIZE) != 0 || a.Effect != b.Effect ||
           a.Underline != b.Underline || a.Strikeout != b.Strikeout || a.Point != b.Point;
}

BOOL CTextObj::FontDiffersAt(int index) const {
    // TRUE for an index without a character, which makes InsertChar start a run of its own at the
    // end of a text or in an empty one.
    if (index >= m_nLength || index < 0 || m_runs.IsEmpty())
        return TRUE;
    return FontsDiffer(m_fontMain, GetRunAt(index)->m_font);
}

void CTextObj::InsertChar(WORD ch) {
    // With 0 this removes a selection and does nothing to a bare caret. It may move the caret, so
    // the caret is read after it.
    DeleteChars(0);
    LoadSelection();
    const int caret = m_nCaret;
    // Within a line the run before the caret is the one considered, so typing at a border between
    // two fonts goes on in the left run when its font is the current one.
    if (!IsLineStart(caret)) {
        POSITION rp = FindRunNode(caret - 1);
        CZvString* r = Run(rp);
        const int at = caret - GetRunStart(rp);
        if (!FontDiffersAt(caret - 1)) {
            r->InsertChars(at, &ch, 1);
            // A carriage return must end its run. Typed after "ab" in "abcd" it leaves "ab" and
            // the CR in this run and moves "cd" to a new one; at the end of the run there is
            // nothing to move.
            if (ch == kCR && at + 1 < int(r->GetSize())) {
                auto* rest = new CZvString;
                *rest = *r;
                rest->Delete(0, at + 1);
                r->Delete(at + 1, -1);
                m_runs.InsertAfter(rp, rest);
            }
        } else {
            // In another font, "abcd" with the caret at 2 is cut into "ab" and "cd". At the end of
            // the run no cut is made, as it would leave an empty run.
            if (at < int(r->GetSize())) {
                auto* rest = new CZvString;
                *rest = *r;
                rest->Delete(0, at);
                r->Delete(at, -1);
                m_runs.InsertAfter(rp, rest);
            }
            // Goes in directly after rp, as the cut-off rest did before it, and so lands between
            // the two halves.
            CZvString* fresh = NewRun();
            fresh->InsertChars(0, &ch, 1);
            m_runs.InsertAfter(rp, fresh);
        }
    } else if (FontDiffersAt(caret) || ch == kCR) {
        // A carriage return at a line start gets a run of its own even in the same font; put in
        // front of an existing run it would stand inside it.
        CZvString* fresh = NewRun();
        fresh->InsertChars(0, &ch, 1);
        // Past the end FindRunNode gives the last run, or null without runs, so inserting before
        // its answer would be wrong and the run is appended.
        if (caret >= m_nLength)
            m_runs.AddTail(fresh);
        else
            m_runs.InsertBefore(FindRunNode(caret), fresh);
    } else {
        POSITION rp = FindRunNode(caret);
        Run(rp)->InsertChars(0, &ch, 1);
    }
    // With the caret at 3, a range 3 to 6 moves to 4 to 7 and a range 1 to 5 grows to 1 to 6. A
    // range 1 to 3 stays, so typing right behind a range does not extend it.
    for (NUMBERRANGE& r : m_ranges) {
        if (r.first >= caret) {
            ++r.first;
            ++r.end;
        } else if (r.end > caret) {
            ++r.end;
        }
    }
    ++m_nLength;
    ++m_nCaret;
    m_nSelAnchor = m_nSelEnd = m_nCaret;
    SaveSelection();
}

// Deletes the selection if there is one, whatever n is; otherwise n characters after the caret, or
// before it for a negative n. With the caret at 5, -2 removes characters 3 and 4. A bare caret
// whose span would leave the text gives FALSE and nothing changes.
BOOL CTextObj::DeleteChars(int n) {
    LoadSelection();
    int lo, hi;
    if (m_nSelAnchor != m_nSelEnd) {
        lo = std::clamp(std::min(m_nSelAnchor, m_nSelEnd), 0, m_nLength);
        hi = std::clamp(std::max(m_nSelAnchor, m_nSelEnd), 0, m_nLength);
    } else {
        lo = std::min(m_nCaret, m_nCaret + n);
        hi = std::max(m_nCaret, m_nCaret + n);
        if (n == 0 || lo < 0 || hi > m_nLength)
            return FALSE;
    }
    if (lo == hi)
        return FALSE;
    // Works from the last affected run back to the first, so that cutting one does not shift the
    // start of those still to come. Deleting 2 to 5 from "abc" and "def" first leaves "f" of the
    // second run (start 3), then "ab" of the first (start 0).
    POSITION p = FindRunNode(hi - 1);
    int start = GetRunStart(p);
    while (p) {
        POSITION here = p;
        CZvString* run = Run(p);
        m_runs.GetPrev(p);
        const int len = int(run->GetSize());
        const int from = std::max(lo, start) - start, to = std::min(hi, start + len) - start;
        if (to > from)
            run->Delete(from, to - from);
        if (run->GetSize() == 0) {
            m_runs.RemoveAt(here);
            delete run;
        }
        // The run that holds lo is the last one to cut.
        if (start <= lo || !p)
            break;
        start -= int(Run(p)->GetSize());
    }
    // Bounds inside the deleted part move to its start and later ones move left. After deleting 3
    // to 6, a range 4 to 8 becomes 3 to 5, while 3 to 6 becomes empty and is erased. Going
    // backwards, the iterator that erase returns is stepped down at the top of the loop.
    for (auto it = m_ranges.end(); it != m_ranges.begin();) {
        --it;
        for (int32_t* b : {&it->first, &it->end}) {
            if (*b < hi) {
                if (*b > lo)
                    *b = lo;
            } else {
                *b -= hi - lo;
            }
        }
        if (it->first == it->end)
            it = m_ranges.erase(it);
    }
    m_nLength -= hi - lo;
    m_nCaret = m_nSelAnchor = m_nSelEnd = lo;
    // The deletion may have brought two runs of one font together, or removed the carriage return
    // that kept them apart.
    MergeRuns();
    SaveSelection();
    return TRUE;
}

void CTextObj::MergeRuns() {
    if (m_runs.GetCount() < 2)
        return;
    POSITION p = m_runs.GetHeadPosition();
    POSITION prevPos = p;
    m_runs.GetNext(p);
    while (p) {
        POSITION here = p;
        CZvString* prev = Run(prevPos);
        CZvString* run = Run(p);
        m_runs.GetNext(p);
        // After a join prevPos stays where it is, so three equal runs in a row end up as one. A
        // run that ends its line is left alone, because text after its carriage return would put
        // that character inside a run.
        if (!prev->EndsWithNewline() && !FontsDiffer(prev->m_font, run->m_font) &&
            prev->m_crFill == run->m_crFill) {
            prev->AppendChars(*run);
            m_runs.RemoveAt(here);
            delete run;
        } else {
            prevPos = here;
        }
    }
}

void CTextObj::GetText(CString& out, BOOL selectionOnly) const {
    std::string s;
    int lo = 0, hi = m_nLength;
    // Without a view editing the text there is no selection to speak of, and the whole text is
    // given.
    if (selectionOnly && m_pSelect) {
        lo = std::min(m_nSelAnchor, m_nSelEnd);
        hi = std::max(m_nSelAnchor, m_nSelEnd);
    }
    int index = 0;
    for (POSITION p = m_runs.GetHeadPosition(); p;) {
        const CZvString* run = static_cast<const CZvString*>(m_runs.GetNext(p));
        for (INT_PTR i = 0; i < run->GetSize(); ++i, ++index) {
            if (index < lo || index >= hi)
                continue;
            const WORD ch = run->GetAt(i);
            // A double-byte character is written lead byte first, a single-byte one as one byte. A
            // carriage return gains a line feed, so the result can be longer than the number of
            // characters; SetText drops the line feed again.
            if (ch >> 8)
                s += char(ch >> 8);
            s += char(ch & 0xFF);
            if (ch == kCR)
                s += '\n';
        }
    }
    out = CString(s.c_str(), int(s.size()));
}

void CTextObj::SetText(const CString& text, int insertAtSelection) {
    LoadSelection();
    // InsertChar gives characters the font in m_fontMain. UseMultiByteFont may change that for
    // this text, so the font is kept here and put back at the end.
    const FONTREC saved = m_fontMain;
    const int n = text.GetLength();
    const char* bytes = text;
    // Whether an input method is open in some view does not decide the font of a
    // replacement: only the bytes themselves do.
    for (int i = 0; i < n; ++i)
        if (IsDBCSLeadByte(BYTE(bytes[i]))) {
            // A replacement (typed through a field, merged, pasted) leaves the
            // shared default of new text alone.
            UseMultiByteFont(FALSE);
            break;
        }
    if (!insertAtSelection) {
        m_nSelAnchor = 0;
        m_nSelEnd = m_nLength;
    }
    DeleteChars(0);
    for (int i = 0; i < n; ++i) {
        const BYTE b = BYTE(bytes[i]);
        // The carriage return alone ends a line in the runs, so "\r\n" becomes one character. A
        // line feed by itself is dropped without starting a new line.
        if (b == '\n')
            continue;
        if (IsDBCSLeadByte(b)) {
            // A lead byte at the very end has no trail: it is dropped, never read past.
            if (i + 1 >= n)
                break;
            InsertChar(WORD(b << 8 | BYTE(bytes[i + 1])));
            ++i;
        } else {
            InsertChar(b);
        }
    }
    SaveSelection();
    // Put back before the layout, which takes the height of an empty text or an empty last line
    // from m_fontMain.
    m_fontMain = saved;
    RecalcLayout(TRUE, 0);
    // Cleared after the layout, so this one still sized the frame to the text; later ones follow
    // the text option.
    if (m_pMergeField && m_bNewText)
        m_bNewText = FALSE;
}

void CTextObj::UseMultiByteFont(BOOL makeDefault) {
    FONTREC mb;
    GetFontPanel()->GetCurrentFont(mb);
    // The width is put back after the face is copied, so the text changes its face but not its
    // character width.
    const LONG width = m_fontMain.lf.lfWidth;
    CopyFontFace(m_fontMain, mb);
    m_fontMain.lf.lfWidth = width;
    if (makeDefault)
        GetFontPanel()->SetFont(m_fontMain);
}

// Makes the current font that of the character before the caret, or of the first character when
// the caret is at 0, and passes it to the font panel. An empty text has no such character and
// takes the panel's font instead.
void CTextObj::SyncFontWithCaret() {
    LoadSelection();
    if (m_runs.IsEmpty())
        GetFontPanel()->GetFont(m_fontMain);
    else
        m_fontMain = GetRunAt(std::max(m_nCaret - 1, 0))->m_font;
    GetFontPanel()->SetFont(m_fontMain);
    SaveSelection();
}

// ---------------------------------------------------------------- numbering

void CTextObj::ToggleNumberingRange() {
    // A range equal to the selection is removed, otherwise the selection is added as it stands.
    // Whether it is fit for that, neither empty nor crossing a range, is what Query answers for
    // kQueryCanToggleRange.
    LoadSelection();
    const int lo = std::min(m_nSelAnchor, m_nSelEnd), hi = std::max(m_nSelAnchor, m_nSelEnd);
    auto it = std::find_if(m_ranges.begin(), m_ranges.end(),
                           [&](const NUMBERRANGE& r) { return r.first == lo && r.end == hi; });
    if (it != m_ranges.end())
        m_ranges.erase(it);
    else
        m_ranges.push_back({lo, hi});
}

// Counts one character up or down and returns the carry for the one to its left: 1 or -1 when it
// wrapped, 0 when the step is done. Other characters stay as they are and pass the carry on, so
// "A-9" counts up to "B-0".
int CTextObj::StepChar(int index, int direction) {
    const WORD c = GetCharAtOrZero(index);
    const CharClass& k = s_charClass;
    auto set = [&](WORD v, int carry) {
        SetCharAt(index, v);
        return carry;
    };
    auto in = [](WORD c, WORD lo, WORD hi) { return c >= lo && c <= hi; };
    if (direction > 0) {
        if (c == '9')
            return set('0', 1);
        // A blank counts as an empty leading place: " 9" goes up to "10", as the 9 wraps and the
        // carry turns the blank into 1.
        if (c == ' ')
            return set('1', 0);
        // Letters wrap within their own case: 'Z' is 90 and 90 - 25 is 65, 'A'.
        if (c == 'z' || c == 'Z')
            return set(WORD(c - 25), 1);
        if (c == k.nine)
            return set(k.zero, 1);
        if (c == k.blank)
            return set(WORD(k.zero + 1), 0);
        if (c == k.lowerZ || c == k.upperZ)
            return set(WORD(c - 25), 1);
        if (in(c, '0', '8') || in(c, 'A', 'Y') || in(c, 'a', 'y'))
            return set(WORD(c + 1), 0);
        if ((c >= k.zero && c < k.nine) || (c >= k.lowerA && c < k.lowerZ) ||
            (c >= k.upperA && c < k.upperZ))
            return set(WORD(c + 1), 0);
        return 1;
    }
    // Downwards a blank is treated like 0 and borrows from the left. A leading 0 is not turned
    // back into a blank: "10" goes down to "09".
    if (c == '0' || c == ' ')
        return set('9', -1);
    if (c == 'A' || c == 'a')
        return set(WORD(c + 25), -1);
    if (c == k.zero || c == k.blank)
        return set(k.nine, -1);
    if (c == k.lowerA || c == k.upperA)
        return set(WORD(c + 25), -1);
    if (in(c, '1', '9') || in(c, 'B', 'Z') || in(c, 'b', 'z'))
        return set(WORD(c - 1), 0);
    if ((c > k.zero && c <= k.nine) || (c > k.lowerA && c <= k.lowerZ) ||
        (c > k.upperA && c <= k.upperZ))
        return set(WORD(c - 1), 0);
    return -1;
}

void CTextObj::StepNumbering(int n) {
    if (n == 0)
        return;
    const int dir = n > 0 ? 1 : -1;
    // Steps one by one, working through a range from its last character leftwards until no carry
    // is left: "199" becomes "200". A carry out of the first character is lost, so "99" becomes
    // "00". The count is a long long because the negative of the smallest int does not fit an int.
    for (long long step = 0, count = n > 0 ? n : -(long long)n; step < count; ++step)
        for (const NUMBERRANGE& r : m_ranges)
            for (int i = r.end - 1; i >= r.first; --i)
                if (StepChar(i, dir) == 0)
                    break;
    RecalcLayout(TRUE, 0);
}

// ---------------------------------------------------------------- layout

int CTextObj::EffectiveAngle() const {
    // Brings the writing direction to 0, 90, 180 or 270. A rotation of 270 with the orientation
    // set gives 360 and so 0; -90 gives 270; 100 is cut down to 90.
    int a = (m_nRotation + (m_nOrientation ? 90 : 0)) % 360;
    if (a < 0)
        a += 360;
    return a / 90 * 90;
}

namespace {

// The frame's sides along a writing direction (0 right, 90 down, 180 left, 270 up on the
// page): the one the direction starts from and the one it ends at.
struct DirectionSides {
    LONG RECT::*start;
    LONG RECT::*end;
};

DirectionSides SidesOf(int direction) {
    switch (direction) {
    case 0:
        return {&RECT::left, &RECT::right};
    case 90:
        return {&RECT::top, &RECT::bottom};
    case 180:
        return {&RECT::right, &RECT::left};
    default:
        return {&RECT::bottom, &RECT::top};
    }
}

// Gives the frame the size along a direction: alignment 0 keeps the side it starts from,
// 1 the centre, any other the side it ends at.
void SizeAlong(CRect& r, int direction, int align, int size) {
    const DirectionSides sides = SidesOf(direction);
    if (align == 1) {
        LONG& lo = direction % 180 == 0 ? r.left : r.top;
        LONG& hi = direction % 180 == 0 ? r.right : r.bottom;
        // Splits the growth between both sides without losing the odd unit. From 10 to 20 with a
        // new size of 15, g is 5, so the sides go to 8 and 23.
        const int g = size - (hi - lo);
        lo -= g / 2;
        hi += g - g / 2;
    } else {
        // The kept side stays; the other lies size away from it.
        const LONG RECT::*kept = align == 0 ? sides.start : sides.end;
        LONG RECT::*moved = align == 0 ? sides.end : sides.start;
        // A right or bottom side lies above its opposite in coordinates, so size is added there
        // and subtracted otherwise. At direction 180 with alignment 0 the right side is kept and
        // left becomes right - size.
        const bool higher = moved == &RECT::right || moved == &RECT::bottom;
        r.*moved = higher ? r.*kept + size : r.*kept - size;
    }
}

// Moves the text's box onto the frame's side that the alignment along a direction keeps:
// the start side for 0, the end side for 2; other alignments move nothing.
void PinToFrame(CRect& text, const CRect& frame, int direction, int align) {
    if (align != 0 && align != 2)
        return;
    const DirectionSides sides = SidesOf(direction);
    LONG RECT::*side = align == 0 ? sides.start : sides.end;
    const LONG by = frame.*side - text.*side;
    if (side == &RECT::left || side == &RECT::right)
        text.OffsetRect(by, 0);
    else
        text.OffsetRect(0, by);
}

} // namespace

// Gives m_rcText the size of the text on the page. At an angle of 90 the lines run down, so W
// becomes the height of the box and H its width.
void CTextObj::AnchorFrame(int W, int H) {
    const int a = EffectiveAngle();
    // Across the lines (height H): they follow one another a quarter turn on from the
    // writing direction. Along the lines (length W).
    SizeAlong(m_rcText, (a + 90) % 360, m_nVAlign, H);
    SizeAlong(m_rcText, a, m_nHAlign, W);
}

// Measures the runs, gathers them into lines, sizes and places the text's box, then gives the runs
// their origins. With applyRect the object's own frame may follow the box; anchor names sides of
// the frame that the box must keep.
void CTextObj::RecalcLayout(BOOL applyRect, UINT anchor) {
    CDC dc;
    dc.CreateIC(ScreenDeviceInfo());
    // A run without characters holds nothing to show; dropping it changes no index,
    // where padding it with a blank would shift the numbering ranges.
    DropEmptyRuns();
    // Coordinates beyond any label (a damaged file) are brought within reach, so
    // the frame arithmetic below cannot overflow.
    constexpr LONG kReach = 1 << 28;
    CRect frame(std::clamp(m_position.left, -kReach, kReach),
                std::clamp(m_position.top, -kReach, kReach),
                std::clamp(m_position.right, -kReach, kReach),
                std::clamp(m_position.bottom, -kReach, kReach));
    frame.NormalizeRect();
    const int a = EffectiveAngle();
    if (m_nTextOption == 2 && !m_bNewText) {
        // The option is switched to 1 so that the inner call measures the text at its natural size
        // instead of coming back here. FALSE keeps m_position, the frame to be filled, as it is.
        m_nTextOption = 1;
        RecalcLayout(FALSE, 0);
        m_nTextOption = 2;
        // At least 2, so the divisions below have no zero divisor even for a text without extent.
        const int nh = std::max(2, m_rcText.Height()), nw = std::max(2, m_rcText.Width());
        double fx, fy;
        // fx scales along the writing direction and fy across it, so an upright angle takes them
        // from the other sides. A natural 100 by 20 in a frame of 200 by 60 gives fx 2 and fy 3.
        if (a % 180 == 0) {
            fx = double(frame.Width()) / nw;
            fy = double(frame.Height()) / nh;
        } else {
            fx = double(frame.Height()) / nh;
            fy = double(frame.Width()) / nw;
        }
        for (POSITION p = m_runs.GetHeadPosition(); p;) {
            CZvString* run = static_cast<CZvString*>(m_runs.GetNext(p));
            const CSize size = run->MeasureRange(&dc, 0, int(run->GetSize()) - 1);
            const int w = run->m_nInkRight - run->m_nInkLeft + size.cx;
            run->FitToRect(&dc, int(w * fx), int(size.cy * fy), FALSE);
        }
    } else {
        for (POSITION p = m_runs.GetHeadPosition(); p;)
            static_cast<CZvString*>(m_runs.GetNext(p))->Layout(&dc);
    }
    if (m_nTextOption == 1 && m_bQuarterTurn) {
        const int w = frame.Width(), h = frame.Height();
        // Swaps the frame's sides about its centre: a width of 100 and a height of 40 are changed
        // by -60 and 60, to 40 and 100.
        frame.InflateRect((h - w) / 2, (w - h) / 2);
    }
    m_lines.clear();
    int W = 0, H = 0, runIndex = 0;
    for (POSITION p = m_runs.GetHeadPosition(); p;) {
        LINEMETRICS line;
        line.firstRun = runIndex;
        long long inkLeft = INT_MAX, right = INT_MIN;
        while (p) {
            CZvString* run = static_cast<CZvString*>(m_runs.GetNext(p));
            // Measured from the start of the line, before this run's advance is added. Ink may
            // begin left of a run's origin or reach past its advance, and an inner run may stick
            // out further than the outer ones.
            inkLeft = std::min<long long>(inkLeft, line.advance + run->m_nInkLeft);
            line.ascent = std::max(line.ascent, run->m_nAscent);
            line.descent = std::max(line.descent, run->m_nHeight - run->m_nAscent);
            line.advance += run->m_nAdvance;
            right = std::max<long long>(right, line.advance + run->m_nInkRight);
            line.lastRun = runIndex++;
            if (run->EndsWithNewline())
                break;
        }
        line.inkLeft = int(inkLeft);
        line.inkRightBeyond = int(right - line.advance);
        // The widest line by its ink: an advance of 100, ink starting at -3 and reaching 2 beyond
        // makes 105.
        W = std::max(W, (line.advance - line.inkLeft) + line.inkRightBeyond);
        // The first line has none above it and keeps its height. For a later one with ascent 12,
        // descent 4 and a pitch of 50, the ascent grows by 8 to 20.
        if (!m_lines.empty())
            line.ascent += (line.ascent + line.descent) * m_nLinePitch / 100;
        H += line.ascent + line.descent;
        m_lines.push_back(line);
    }
    const bool empty = m_runs.IsEmpty();
    // A final carriage return opens a last line that has no run, so its height comes from the
    // current font: 20 points with a pitch of 50 add 30. An empty text gets the height of one line
    // without any pitch.
    if (empty || Run(m_runs.GetTailPosition())->EndsWithNewline()) {
        const int point = std::max<LONG>(m_fontMain.Point, 0);
        m_fontMain.lf.lfHeight = -point;
        H += empty ? point : (m_nLinePitch + 100) * point / 100;
    }
    const CRect remembered = frame;
    m_rcText = frame;
    AnchorFrame(W, H);
    const int h = m_nHAlign, v = m_nVAlign;
    if (!m_bQuarterTurn) {
        PinToFrame(m_rcText, frame, a, h);
        PinToFrame(m_rcText, frame, (a + 90) % 360, v);
    }
    // Which alignment governs the page's horizontal axis depends on the angle. For straight text
    // it is m_nHAlign; at 90 or 270 the lines follow one another sideways, so m_nVAlign does.
    // After a quarter turn the box is centred both ways.
    const bool quarter = m_bQuarterTurn, straight = a % 180 == 0;
    if (quarter || (h == 1 && straight) || (v == 1 && !straight))
        m_rcText.OffsetRect((frame.left + frame.right) / 2 - (m_rcText.left + m_rcText.right) / 2,
                            0);
    if (quarter || (h == 1 && !straight) || (v == 1 && straight))
        m_rcText.OffsetRect(0,
                            (frame.top + frame.bottom) / 2 - (m_rcText.top + m_rcText.bottom) / 2);
    // Comes after the alignment and so overrides it. The bits stand for left, top, right and
    // bottom; the box is moved, not resized, so with both left and right set the right side is the
    // one that ends up in place.
    if (anchor & 1)
        m_rcText.OffsetRect(remembered.left - m_rcText.left, 0);
    if (anchor & 2)
        m_rcText.OffsetRect(0, remembered.top - m_rcText.top);
    if (anchor & 4)
        m_rcText.OffsetRect(remembered.right - m_rcText.right, 0);
    if (anchor & 8)
        m_rcText.OffsetRect(0, remembered.bottom - m_rcText.bottom);
    // The turn counts for one layout; left set, it would swap the sides again at the next.
    m_bQuarterTurn = FALSE;
    // The frame follows the text with option 0 or while the text is new. Otherwise it stays, and
    // just the text's box changes.
    if (applyRect && (m_nTextOption == 0 || m_bNewText))
        m_position = m_rcText;
    if (empty)
        return;
    int y = 0;
    POSITION p = m_runs.GetHeadPosition();
    for (const LINEMETRICS& line : m_lines) {
        // Places the ink, not the origin, against the edge. With W 105, an advance of 60, ink from
        // -3 and 2 beyond, the ink is 65 wide: centred, x is 23 and 20 units stay free on either
        // side.
        int x = h == 0 ? -line.inkLeft
                : h == 1
                    ? (line.inkLeft - line.inkRightBeyond - line.advance + W) / 2 - line.inkLeft
                    : W - line.inkRightBeyond - line.advance;
        // y is the baseline while the runs are placed: the ascent is added before them and the
        // descent after.
        y += line.ascent;
        for (int i = line.firstRun; i <= line.lastRun && p; ++i) {
            CZvString* run = static_cast<CZvString*>(m_runs.GetNext(p));
            // x and y count along and across the writing direction, not on the page; the angle, in
            // tenths of a degree, and the box let the run turn them into its place.
            run->SetOrigin(a * 10, m_rcText, x, y);
            x += run->m_nAdvance;
            run->m_nLineAscent = line.ascent;
            run->m_nLineDescent = line.descent;
        }
        y += line.descent;
    }
}

void CTextObj::Draw(CDC* dc, UINT flags) {
    CZvObj::Draw(dc, flags);
    if (m_runs.IsEmpty())
        return;
    // Keeps the clip region and background mode of the caller, which are changed for the runs.
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    CRect clip = m_position;
    clip.NormalizeRect();
    dc->IntersectClipRect(clip);
    for (POSITION p = m_runs.GetHeadPosition(); p;) {
        CZvString* run = static_cast<CZvString*>(m_runs.GetNext(p));
        // With this flag the colours come from the device context and overwrite those stored in
        // the run; a later draw without it sets them from the object again.
        if (flags & 0x40) {
            run->m_crLine = run->m_crFill = dc->GetTextColor();
            run->m_crBack = dc->GetBkColor();
        } else {
            run->SetColors(*this);
        }
        run->Draw(dc, flags);
    }
    // Restored before the marks are drawn, so the numbering frames are not cut off at the object's
    // frame.
    dc->RestoreDC(saved);
    if (flags & ZV_DRAW_MARKS)
        DrawNumberingFrames(dc);
}
