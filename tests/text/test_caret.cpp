// The text object's caret, hit testing and caret keys at every rotation and in
// vertical writing: the caret bar of every index maps back to that index, the keys
// move along and across the lines by the writing direction, and an empty text or an
// empty last line puts the caret where the alignment says.
#include "text/selecttext.h"
#include "text/textobj.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

FONTREC Font(const char* face, LONG point) {
    FONTREC f{};
    std::strncpy(f.lf.lfFaceName, face, LF_FACESIZE - 1);
    f.lf.lfWeight = FW_NORMAL;
    f.lf.lfCharSet = ANSI_CHARSET;
    f.lf.lfHeight = -point;
    f.Point = point;
    return f;
}

// "ab" CR "cde" at an angle: rotation and vertical writing together.
std::unique_ptr<CTextObj> MakeText(int rotation, int vertical, int hAlign = 0) {
    auto t = std::make_unique<CTextObj>(CRect(1000, 1000, 1000, 1000));
    t->m_fontMain = Font("DejaVu Sans", 200);
    t->m_nRotation = rotation;
    t->m_nOrientation = vertical;
    t->m_nHAlign = hAlign;
    for (char c : std::string("ab\rcde"))
        t->InsertChar(WORD(BYTE(c)));
    for (POSITION p = t->m_runs.GetHeadPosition(); p;) {
        auto* run = static_cast<CZvString*>(t->m_runs.GetNext(p));
        run->m_nRotation = rotation * 10;
        run->m_bVertical = vertical;
    }
    t->RecalcLayout(TRUE, 0);
    return t;
}

struct Angle {
    int rotation, vertical;
    UINT forward, back, nextLine, prevLine;
};
const Angle kAngles[] = {
    {0, 0, CTextObj::kKeyRight, CTextObj::kKeyLeft, CTextObj::kKeyDown, CTextObj::kKeyUp},
    {0, 1, CTextObj::kKeyDown, CTextObj::kKeyUp, CTextObj::kKeyLeft, CTextObj::kKeyRight},
    {90, 0, CTextObj::kKeyDown, CTextObj::kKeyUp, CTextObj::kKeyLeft, CTextObj::kKeyRight},
    {180, 0, CTextObj::kKeyLeft, CTextObj::kKeyRight, CTextObj::kKeyUp, CTextObj::kKeyDown},
    {270, 0, CTextObj::kKeyUp, CTextObj::kKeyDown, CTextObj::kKeyRight, CTextObj::kKeyLeft},
    {90, 1, CTextObj::kKeyLeft, CTextObj::kKeyRight, CTextObj::kKeyUp, CTextObj::kKeyDown},
};

} // namespace

TEST(TextCaret, EveryCaretBarHitsItsOwnIndexAtEveryAngle) {
    for (const Angle& a : kAngles) {
        auto t = MakeText(a.rotation, a.vertical);
        SCOPED_TRACE(testing::Message() << "rotation " << a.rotation << " vertical " << a.vertical);
        ASSERT_EQ(t->GetLength(), 6);
        for (int i = 0; i <= t->GetLength(); ++i) {
            t->SetCaretPos(i);
            CSize size;
            CPoint pos;
            t->GetCaretRect(size, pos);
            // The bar is one unit thick along the line and a line high across it.
            EXPECT_EQ(std::min(size.cx, size.cy), 1) << i;
            EXPECT_GT(std::max(size.cx, size.cy), 100) << i;
            const CPoint middle(pos.x + size.cx / 2, pos.y + size.cy / 2);
            // After "ab" the caret stands before the CR: the line's end.
            EXPECT_EQ(t->CharFromPoint(middle.x, middle.y), i) << i;
        }
    }
}

TEST(TextCaret, KeysMoveAlongAndAcrossLinesByTheWritingDirection) {
    for (const Angle& a : kAngles) {
        auto t = MakeText(a.rotation, a.vertical);
        SCOPED_TRACE(testing::Message() << "rotation " << a.rotation << " vertical " << a.vertical);
        t->SetCaretPos(0);
        EXPECT_EQ(t->MoveCaretByKey(a.forward, FALSE, FALSE), 1);
        EXPECT_EQ(t->MoveCaretByKey(a.back, FALSE, FALSE), 0);
        EXPECT_EQ(t->MoveCaretByKey(a.back, FALSE, FALSE), 0) << "never before the start";
        EXPECT_EQ(t->MoveCaretByKey(a.nextLine, FALSE, FALSE), 3) << "the second line's start";
        EXPECT_EQ(t->MoveCaretByKey(a.prevLine, FALSE, FALSE), 0);
        EXPECT_EQ(t->MoveCaretByKey(CTextObj::kKeyEnd, FALSE, TRUE), 6);
        EXPECT_EQ(t->MoveCaretByKey(CTextObj::kKeyHome, FALSE, FALSE), 3);
        EXPECT_EQ(t->MoveCaretByKey(CTextObj::kKeyHome, FALSE, TRUE), 0);
        EXPECT_EQ(t->MoveCaretByKey(CTextObj::kKeyEnd, FALSE, FALSE), 2) << "before the CR";
        // Shift extends from the anchor: two forward and one back leaves one selected.
        t->SetCaretPos(3);
        t->MoveCaretByKey(a.forward, TRUE, FALSE);
        t->MoveCaretByKey(a.forward, TRUE, FALSE);
        t->MoveCaretByKey(a.back, TRUE, FALSE);
        EXPECT_EQ(t->m_nSelAnchor, 3);
        EXPECT_EQ(t->m_nSelEnd, 4);
        t->MoveCaretByKey(a.forward, FALSE, FALSE);
        EXPECT_EQ(t->m_nSelAnchor, t->m_nSelEnd) << "without Shift the selection collapses";
    }
}

TEST(TextCaret, ClicksOutsideTheLinesGoToTheEndsAndAreLimited) {
    auto t = MakeText(0, 0);
    const CRect r = t->m_rcText;
    EXPECT_EQ(t->CharFromPoint(r.right + 500, r.bottom + 500), 6) << "below the last line: the end";
    EXPECT_EQ(t->CharFromPoint(r.left - 500, r.top + 10), 0) << "left of the first line: its start";
    EXPECT_EQ(t->CharFromPoint(r.left - 500, r.bottom - 10), 3)
        << "left of the second line: its start";
    EXPECT_EQ(t->CharFromPoint(r.right + 500, r.top + 10), 2)
        << "right of the first line: before its CR";
}

TEST(TextCaret, EmptyTextAndFinalEmptyLineFollowTheAlignment) {
    for (int h = 0; h <= 2; ++h) {
        auto t = std::make_unique<CTextObj>(CRect(1000, 1000, 3000, 1000));
        t->m_fontMain = Font("DejaVu Sans", 200);
        t->m_nHAlign = h;
        t->m_nTextOption = 1;
        t->m_rcText = CRect(1000, 1000, 3000, 1400);
        CSize size;
        CPoint pos;
        t->GetCaretRect(size, pos);
        const LONG P = t->m_fontMain.Point;
        EXPECT_EQ(size, CSize(1, P));
        const LONG expectX = h == 0 ? 1000 : h == 1 ? 2000 : 3000;
        EXPECT_EQ(pos, CPoint(expectX, 1400 - P)) << h;
    }
    // After a final CR the caret stands on the empty last line, at its start.
    auto t = MakeText(0, 0);
    t->SetCaretPos(t->GetLength());
    t->InsertChar(CTextObj::kCR);
    t->RecalcLayout(TRUE, 0);
    CSize size;
    CPoint pos;
    t->GetCaretRect(size, pos);
    EXPECT_EQ(pos.x, t->m_rcText.left);
    EXPECT_EQ(pos.y + size.cy, t->m_rcText.bottom);
}

TEST(TextCaret, AViewStateFollowsTheObjectAndForgetsItWhenItGoes) {
    CSelectText state;
    {
        auto t = MakeText(0, 0);
        t->SetCaretPos(2);
        state.SetObject(t.get());
        EXPECT_EQ(state.m_nCaret, 2);
        EXPECT_EQ(CSelectText::s_pEditedText, t.get());
        t->MoveCaretByKey(CTextObj::kKeyRight, TRUE, FALSE);
        EXPECT_EQ(state.m_nEnd, 3);
        EXPECT_TRUE(state.HasSelection());
    }
    EXPECT_EQ(state.GetObject(), nullptr);
    EXPECT_EQ(CSelectText::s_pEditedText, nullptr);
    EXPECT_FALSE(state.HasSelection());
}
