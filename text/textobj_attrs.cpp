// The text object's attributes: font, colour and text-layout groups from panels and
// states, the writing direction as a direction choice, and frame offsets and turns.
#include "text/textobj.h"

#include "document/objects/obj_seams.h"
#include "text/textpanel.h"

#include "platform/core/dbcs.h"

#include <algorithm>
#include <cstring>

// Reads the rotation and orientation back as a direction choice. Horizontal text gives 0 at any
// multiple of 90, so the quarter turn itself is not in the choice; a slanted text gives -1 in
// either orientation.
int CTextObj::GetOrientationChoice(int rotation, int orientation) {
    // In C++ the remainder keeps the sign of the rotation, so 360 is added before the second
    // remainder: -90 becomes 270 and vertical text there reads as choice 2, while -360 becomes 0.
    const int r = ((rotation % 360) + 360) % 360;
    if (orientation == 0)
        return r % 90 == 0 ? 0 : -1;
    if (orientation != 1 || r % 90 != 0)
        return -1;
    return r % 180 == 0 ? 1 : 2;
}

// A rotation that already satisfies the choice is kept and replaced only otherwise. Putting back
// the choice that was read therefore changes nothing: vertical text at 180 reads as 1 and stays at
// 180, while vertical text at 90 given choice 1 goes to 0. A choice of -1 reaches the default
// branch and leaves both values alone.
BOOL CTextObj::ApplyOrientationChoice(int choice, int& rotation, int& orientation) {
    const int r0 = rotation, o0 = orientation;
    switch (choice) {
    case 0:
        if (orientation != 0)
            rotation = 0;
        orientation = 0;
        break;
    case 1:
        if (!(orientation == 1 && rotation % 180 == 0))
            rotation = 0;
        orientation = 1;
        break;
    case 2:
        if (!(orientation == 1 && rotation % 180 != 0))
            rotation = 270;
        orientation = 1;
        break;
    default:
        break;
    }
    return rotation != r0 || orientation != o0;
}

// Copies the object's layout settings into the runs without laying them out; callers follow with
// RecalcLayout when positions must change. The object's pitch overwrites a pitch set on single
// runs.
void CTextObj::SyncRunsWithLayout(BOOL withRotation) {
    for (POSITION p = m_runs.GetHeadPosition(); p;) {
        auto* run = static_cast<CZvString*>(m_runs.GetNext(p));
        run->m_bVertical = m_nOrientation != 0;
        run->m_nCharPitch = m_nCharPitch;
        // The object holds degrees, the runs hold tenths of a degree from 0 to 3599: -90 gives
        // -900 and then 2700.
        if (withRotation)
            run->m_nRotation = ((m_nRotation * 10) % 3600 + 3600) % 3600;
    }
}

namespace {
// Runs are split so that one kind of character (single- or double-byte) fills each.
bool IsDouble(WORD ch) {
    return (ch >> 8) != 0;
}
} // namespace

// Cuts the runs so that each lies wholly inside or outside the range, changes the inside ones,
// then merges. Cutting moves no character index, so lo and hi hold throughout. While the text is
// edited, an empty selection changes nothing.
void CTextObj::ApplyAttrsToRange(DWORD mask, int which, CObject* source) {
    if (m_nLength == 0 || m_runs.IsEmpty())
        return;
    LoadSelection();
    int lo = 0, hi = m_nLength;
    if (m_bInEdit) {
        // The anchor may lie after the end when the selection was made backwards, so the two are
        // put in order as well as limited to the text.
        lo = std::clamp(std::min(m_nSelAnchor, m_nSelEnd), 0, m_nLength);
        hi = std::clamp(std::max(m_nSelAnchor, m_nSelEnd), 0, m_nLength);
        if (lo == hi)
            return;
    }
    // A negative size must not reach the runs, which may copy the main font below.
    if (m_fontMain.Point < 0)
        m_fontMain.Point = 360;
    // Split at the range's ends and between single- and double-byte neighbours inside it.
    auto splitAt = [this](int index) {
        // A cut at either end of the text would leave an empty run.
        if (index <= 0 || index >= m_nLength)
            return;
        POSITION rp = FindRunNode(index);
        const int at = index - GetRunStart(rp);
        if (at <= 0)
            return;
        CZvString* r = Run(rp);
        // The new run starts as a full copy so that it inherits the font and other settings, then
        // each half drops the other's characters. For a run of five starting at 10, a cut at 12
        // leaves two characters in the old run and three in the new one, which the list then
        // holds. A closing CR goes with the second half and so stays last in its run.
        auto* rest = new CZvString;
        *rest = *r;
        rest->Delete(0, at);
        r->Delete(at, -1);
        m_runs.InsertAfter(rp, rest);
    };
    splitAt(lo);
    splitAt(hi);
    // The font checks below look at a run's first character only, so a run inside the range must
    // not mix the two kinds. Two single-byte characters followed by a double-byte one are cut at
    // the third.
    for (int i = lo + 1; i < hi; ++i)
        if (IsDouble(GetCharAt(i)) != IsDouble(GetCharAt(i - 1)))
            splitAt(i);
    // A font status changes only the attributes whose bits are set in which, so a selection with
    // mixed fonts keeps its other differences. Any other source makes the runs follow m_fontMain.
    auto* status = DYNAMIC_DOWNCAST(CFontStatus, source);
    CFontPanel* fonts = GetFontPanel();
    int start = 0;
    for (POSITION p = m_runs.GetHeadPosition(); p;) {
        auto* run = static_cast<CZvString*>(m_runs.GetNext(p));
        const int len = int(run->GetSize());
        // After the cuts a run cannot straddle an end of the range, so testing its first index is
        // enough. The index must advance before a run is skipped, or later runs would be
        // misplaced.
        const bool inside = start >= lo && start < hi;
        start += len;
        if (!inside)
            continue;
        const bool firstDouble = len > 0 && IsDouble(run->GetAt(0));
        if (mask & kFontGroup) {
            if (status) {
                FONTREC f = run->m_font;
                const DWORD bits = DWORD(which);
                ENUMLOGFONT elf;
                if ((bits & CFontStatus::kFace) &&
                    fonts->FindStyleVariant(status->m_strFace, f.flags, elf)) {
                    // Double-byte characters in a multi-byte font keep their face when the new one
                    // has a single-byte character set; the other requested attributes still apply.
                    const bool refuse = !IsMultiByteCharSet(elf.elfLogFont.lfCharSet) &&
                                        IsMultiByteCharSet(f.lf) && firstDouble;
                    if (!refuse) {
                        // The width is carried over the face copy, so a text stretched by Reframe
                        // keeps its stretch in the new face.
                        const LONG width = f.lf.lfWidth;
                        CopyFontFace(f, elf);
                        f.lf.lfWidth = width;
                    }
                }
                if (bits & CFontStatus::kStyle) {
                    // The extra zero byte ends the name even when it fills the whole of
                    // lfFaceName.
                    char face[LF_FACESIZE + 1] = {};
                    std::memcpy(face, f.lf.lfFaceName, LF_FACESIZE);
                    if (fonts->FindStyleVariant(face, status->m_nStyle, elf)) {
                        const LONG width = f.lf.lfWidth;
                        CopyFontFace(f, elf);
                        f.lf.lfWidth = width;
                    }
                    f.flags = m_fontMain.flags;
                }
                if (bits & CFontStatus::kSize) {
                    f.Point = LONG(status->m_nPoint);
                    // A negative height asks GDI for character height rather than cell height, so
                    // a Point of 360 is stored as -360. A width of 0 lets GDI choose the natural
                    // width, which drops an earlier stretch.
                    f.lf.lfHeight = -f.Point;
                    f.lf.lfWidth = 0;
                }
                if (bits & CFontStatus::kEffect)
                    f.Effect = LONG(status->m_nEffect);
                if (bits & CFontStatus::kUnderline)
                    f.Underline = LONG(status->m_nUnderline);
                if (bits & CFontStatus::kStrikeout)
                    f.Strikeout = LONG(status->m_nStrikeout);
                run->m_font = f;
            } else if (IsMultiByteCharSet(m_fontMain.lf) || !IsMultiByteCharSet(run->m_font.lf)) {
                // The whole main font can be taken here because it is multi-byte itself or the
                // run's font is not, so no double-byte run loses a multi-byte face.
                run->m_font = m_fontMain;
            } else if (firstDouble) {
                // A single-byte face is not put on double-byte characters.
                run->m_font.Point = m_fontMain.Point;
                run->m_font.lf.lfHeight = -m_fontMain.Point;
                run->m_font.Effect = m_fontMain.Effect;
                run->m_font.Underline = m_fontMain.Underline;
                run->m_font.Strikeout = m_fontMain.Strikeout;
            } else {
                run->m_font = m_fontMain;
            }
        }
        if (mask & 8)
            run->SetColors(*this);
        if (mask & kTextLayoutGroup)
            run->m_nCharPitch = m_nCharPitch;
    }
    // The cuts may have left neighbours with equal attributes, so the runs are merged before the
    // selection is written back.
    MergeRuns();
    SaveSelection();
}

// The order matters: the base class and the layout group update the object's own fields first,
// then ApplyAttrsToRange hands them to the characters, and the layout comes last because it
// measures the changed runs.
BOOL CTextObj::LoadAttrsFromPanel(DWORD mask, int which, CObject* source) {
    BOOL result = CFontObj::LoadAttrsFromPanel(mask, which, source);
    if (mask & kTextLayoutGroup) {
        CObject* from = source ? source : GetTextPanel();
        // A font panel carries no text-layout values, so a request for the whole group turns to
        // the text panel instead.
        if (which == 0 && DYNAMIC_DOWNCAST(CFontPanel, from))
            from = GetTextPanel();
        // A which of 0 stands for the whole group and sets all six low bits; otherwise it names
        // the single attributes to take.
        const DWORD bits = which == 0 ? 0x3F : DWORD(which);
        if (auto* panel = DYNAMIC_DOWNCAST(CTextPanel, from)) {
            if (bits & CTextStatus::kHAlign)
                m_nHAlign = panel->m_nHAlign;
            if (bits & CTextStatus::kVAlign)
                m_nVAlign = panel->m_nVAlign;
            if (bits & CTextStatus::kCharPitch)
                m_nCharPitch = panel->m_nCharPitch;
            if (bits & CTextStatus::kLinePitch)
                m_nLinePitch = std::clamp(panel->m_nLinePitch, -100, 300);
            // The panel holds a direction choice, which may change the rotation too; that is why
            // the runs are synchronized with rotation in this branch.
            if ((bits & CTextStatus::kVertical) &&
                ApplyOrientationChoice(panel->m_nOrientation, m_nRotation, m_nOrientation))
                m_bQuarterTurn = TRUE;
            if (bits & CTextStatus::kTextOption)
                m_nTextOption = std::clamp(panel->m_nTextOption, 0, 2);
            SyncRunsWithLayout(TRUE);
            result = TRUE;
        } else if (auto* status = DYNAMIC_DOWNCAST(CTextStatus, from)) {
            if (bits & CTextStatus::kHAlign)
                m_nHAlign = status->m_nHAlign;
            if (bits & CTextStatus::kVAlign)
                m_nVAlign = status->m_nVAlign;
            if (bits & CTextStatus::kCharPitch)
                m_nCharPitch = status->m_nCharPitch;
            if (bits & CTextStatus::kLinePitch)
                m_nLinePitch = std::clamp(status->m_nLinePitch, -100, 300);
            if (bits & CTextStatus::kVertical) {
                // The status knows only vertical or not, so the rotation stays as it is and the
                // runs are synchronized without it. Reducing the flag to 0 or 1 makes the
                // comparison with m_nOrientation valid.
                const int vertical = status->m_bVertical ? 1 : 0;
                if (vertical != m_nOrientation)
                    m_bQuarterTurn = TRUE;
                m_nOrientation = vertical;
            }
            if (bits & CTextStatus::kTextOption)
                m_nTextOption = std::clamp(status->m_nTextOption, 0, 2);
            SyncRunsWithLayout(FALSE);
            result = TRUE;
        }
    }
    // 0x308 joins the font (0x100), text-layout (0x200) and colour (8) groups.
    if (mask & 0x308)
        ApplyAttrsToRange(mask, which, source);
    if (m_fontMain.Point < 0)
        m_fontMain.Point = 360;
    if (result && m_pDocument) {
        Invalidate(nullptr);
        if (m_bQuarterTurn)
            RecalcLayout(TRUE, 0);
        RecalcLayout(TRUE, 0);
        Invalidate(nullptr);
    } else {
        // No layout runs in this branch, so a noted turn is dropped rather than left for a later
        // one.
        m_bQuarterTurn = FALSE;
    }
    // Once the label has characters it no longer counts as new, and Reframe then leaves the
    // fitting to the layout when a text option is set.
    if (m_nLength)
        m_bNewText = FALSE;
    return result;
}

BOOL CTextObj::SaveAttrsToPanel(DWORD mask, int which, CObject* panel) {
    BOOL result = CFontObj::SaveAttrsToPanel(mask, which, panel);
    if (mask & kTextLayoutGroup) {
        CTextPanel* text = DYNAMIC_DOWNCAST(CTextPanel, panel);
        if (!text)
            text = GetTextPanel();
        text->m_nTextOption = m_nTextOption;
        text->m_nHAlign = m_nHAlign;
        text->m_nVAlign = m_nVAlign;
        text->m_nLinePitch = m_nLinePitch;
        text->m_nCharPitch = m_nCharPitch;
        // A slanted text has no choice, and its -1 is stored in the panel as 0; ExchangeTextPage
        // passes the -1 on.
        text->m_nOrientation = std::max(0, GetOrientationChoice(m_nRotation, m_nOrientation));
        result = TRUE;
    }
    return result;
}

// Filling the page copies the values as they are; taking them back limits each number first, so a
// line pitch of 500 becomes 300.
void CTextObj::ExchangeTextPage(CTextPageModel& page, BOOL save) {
    if (!save) {
        page.m_nLinePitch = m_nLinePitch;
        page.m_nCharPitch = m_nCharPitch;
        page.m_nHAlign = m_nHAlign;
        page.m_nTextOption = m_nTextOption;
        page.m_nVAlign = m_nVAlign;
        // A -1 that comes back unchanged from the page leaves the rotation and orientation
        // untouched, so a label at 45 degrees keeps its slant.
        page.m_nOrientation = GetOrientationChoice(m_nRotation, m_nOrientation);
        return;
    }
    m_nLinePitch = std::clamp(page.m_nLinePitch, -100, 300);
    m_nCharPitch = std::clamp(page.m_nCharPitch, -100, 300);
    m_nHAlign = std::clamp(page.m_nHAlign, 0, 2);
    m_nTextOption = std::clamp(page.m_nTextOption, 0, 2);
    m_nVAlign = std::clamp(page.m_nVAlign, 0, 2);
    if (ApplyOrientationChoice(page.m_nOrientation, m_nRotation, m_nOrientation))
        m_bQuarterTurn = TRUE;
    SyncRunsWithLayout(TRUE);
    RecalcLayout(TRUE, 0);
}

// The frame, the text rectangle and the run origins move by the same amount, so the existing
// layout stays valid without a RecalcLayout. All three must stay in step.
BOOL CTextObj::Offset(int dx, int dy) {
    if (dx == 0 && dy == 0)
        return FALSE;
    m_position.OffsetRect(dx, dy);
    m_rcText.OffsetRect(dx, dy);
    for (POSITION p = m_runs.GetHeadPosition(); p;) {
        auto* run = static_cast<CZvString*>(m_runs.GetNext(p));
        run->m_ptOrigin.Offset(dx, dy);
    }
    return TRUE;
}

// Turns the label about its top-left corner as seen by the user: whatever the new layout does to
// the frame, the corner returns to its old place.
BOOL CTextObj::SetRotation(int angle) {
    if (!CFontObj::SetRotation(angle))
        return FALSE;
    m_position.NormalizeRect();
    const CRect before = m_position;
    SyncRunsWithLayout(TRUE);
    Invalidate(nullptr);
    RecalcLayout(FALSE, 0);
    // If the left side went from 100 to 80, the offset is +20, and the runs move along with the
    // frame.
    if (m_position != before)
        Offset(before.left - m_position.left, before.top - m_position.top);
    Invalidate(nullptr);
    return TRUE;
}

BOOL CTextObj::OnEditProperties() {
    return RunOwnSheet();
}

BOOL CTextObj::MoveTo(const RECT& rect) {
    return Reframe(rect, FALSE);
}

BOOL CTextObj::MoveHandleTo(int n, POINT point, int) {
    // The handle is moved in a copy, because Reframe compares the result with the still unchanged
    // m_position.
    RECT r = m_position;
    MoveHandleInRect(n, point, r);
    return Reframe(r, TRUE);
}

// Takes the cheapest way to the new frame: an offset for an equal size, a plain layout when a text
// option governs the fit, the bare frame when there is nothing to scale, and otherwise new font
// sizes. Those are found by proportional passes and then by single-unit steps.
BOOL CTextObj::Reframe(const RECT& rect, BOOL byHandle) {
    CRect current = m_position;
    current.NormalizeRect();
    CRect wanted(rect);
    wanted.NormalizeRect();
    // A handle drag that ends where it began changes nothing; a same-size move is an
    // offset. A handle drag of a text the frame follows still lays it out below.
    if (wanted.Size() == current.Size() && (!byHandle || wanted == current)) {
        // Same size: the characters keep their sizes; everything moves along.
        Invalidate(nullptr);
        Offset(wanted.left - current.left, wanted.top - current.top);
        // Offset has already moved the frame; the assignment stores the corners in the order the
        // caller gave them.
        m_position = rect;
        Invalidate(nullptr);
        return TRUE;
    }
    if (m_nTextOption != 0 && !m_bNewText) {
        Invalidate(nullptr);
        if (byHandle)
            m_position = wanted;
        else
            m_position = rect;
        RecalcLayout(TRUE, 0);
        Invalidate(nullptr);
        return TRUE;
    }
    CRect target(rect);
    target.NormalizeRect();
    // A side of zero would scale the fonts down to their lower limit, so the characters keep their
    // sizes here.
    if (m_runs.IsEmpty() || target.Width() == 0 || target.Height() == 0) {
        m_position = target;
        RecalcLayout(FALSE, 0);
        return TRUE;
    }
    Invalidate(nullptr);
    CDC dc;
    dc.CreateIC(ScreenDeviceInfo());
    // Not zero when the text lies across the label, where the label's height limits the line
    // length and its width the character height.
    const int q = EffectiveAngle() % 180;
    // Rounding and the size limits keep one scaling from landing exactly, so each pass starts from
    // the rectangle the previous layout measured.
    for (int pass = 0; pass < 3; ++pass) {
        const double hN = std::max(2, m_rcText.Height()), wN = std::max(2, m_rcText.Width());
        // fA scales along the line and fB across it. Upright text of 200 by 100 going to 400 by
        // 150 gives 2 and 1.5, so a Point of 360 becomes 540 and a width of 150 becomes 300. The
        // lower limit of 2 on the measures avoids a division by zero.
        const double fA = q ? target.Height() / hN : target.Width() / wN;
        const double fB = q ? target.Width() / wN : target.Height() / hN;
        for (POSITION p = m_runs.GetHeadPosition(); p;) {
            auto* run = static_cast<CZvString*>(m_runs.GetNext(p));
            // A stored width of 0 means the natural width and cannot be scaled, so the measured
            // average stands in for it.
            const double average =
                run->m_font.lf.lfWidth ? run->m_font.lf.lfWidth : run->m_tm.tmAveCharWidth;
            // In vertical writing a run without a multi-byte font has its height across the
            // column, so its two factors change places.
            const bool swap = m_nOrientation != 0 && !IsMultiByteCharSet(run->m_font.lf);
            LONG point = LONG(run->m_font.Point * (swap ? fA : fB));
            LONG width = LONG(average * (swap ? fB : fA));
            run->m_font.Point = std::min<LONG>(std::max<LONG>(point, 10), 32767);
            run->m_font.lf.lfHeight = -run->m_font.Point;
            run->m_font.lf.lfWidth = std::min<LONG>(std::max<LONG>(width, 10), 32767);
            run->Layout(&dc);
        }
        RecalcLayout(FALSE, 0);
    }
    // Shrink by single units until the text fits the new rectangle.
    for (int guard = 0; guard < 2000; ++guard) {
        // Both sides must fit. The loop also ends when a step changes nothing, as when the runs
        // have reached their lower limit, and after 2000 steps at the latest.
        if (m_rcText.Width() <= target.Width() && m_rcText.Height() <= target.Height())
            break;
        const CRect was = m_rcText;
        for (POSITION p = m_runs.GetHeadPosition(); p;) {
            auto* run = static_cast<CZvString*>(m_runs.GetNext(p));
            const bool swap = m_nOrientation != 0 && !IsMultiByteCharSet(run->m_font.lf);
            // Tells whether Point governs the text's height on the label. A quarter turn and a
            // swapped run each reverse this, and together they cancel out: with a quarter turn
            // alone, lfWidth is reduced for excess height.
            const bool straight = (q == 0) != swap;
            LONG& across = straight ? run->m_font.Point : run->m_font.lf.lfWidth;
            LONG& along = straight ? run->m_font.lf.lfWidth : run->m_font.Point;
            if (target.Height() < m_rcText.Height() && across >= 10)
                --across;
            if (target.Width() < m_rcText.Width() && along >= 10)
                --along;
            run->m_font.lf.lfHeight = -run->m_font.Point;
            run->Layout(&dc);
        }
        RecalcLayout(FALSE, 0);
        if (m_rcText == was)
            break;
    }
    // Collects the sides where the frame already agrees with the target: 1 left, 2 top, 4 right, 8
    // bottom, so left and top give 3. This must happen before m_position is overwritten, or all
    // four would match.
    UINT anchor = 0;
    if (m_position.left == target.left)
        anchor |= 1;
    if (m_position.top == target.top)
        anchor |= 2;
    if (m_position.right == target.right)
        anchor |= 4;
    if (m_position.bottom == target.bottom)
        anchor |= 8;
    m_position = target;
    // A handle drag ends with the frame around the laid-out text.
    RecalcLayout(byHandle, anchor);
    // The main font follows the first run, so that it carries the new size rather than the one
    // before the scaling.
    if (!m_runs.IsEmpty())
        m_fontMain = Run(m_runs.GetHeadPosition())->m_font;
    Invalidate(nullptr);
    return TRUE;
}

// Option 1 holds only while the text fits; the first overflow on either side switches the object
// to option 2, and it stays there. Text 310 wide in a frame of 300 switches, text of exactly 300
// does not.
void CTextObj::CheckFrameFit() {
    CRect frame = m_position;
    frame.NormalizeRect();
    if (m_nTextOption == 1 &&
        (m_rcText.Width() > frame.Width() || m_rcText.Height() > frame.Height())) {
        m_nTextOption = 2;
        RecalcLayout(FALSE, 0);
    }
}
