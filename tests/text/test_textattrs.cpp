// The text panel and state, the text page's logic, the direction choice, attribute
// application to the selection or the whole text, and frame offsets and turns.
#include "text/textobj.h"
#include "text/textpanel.h"

#include "platform/core/archive.h"
#include "platform/core/editor_services.h"
#include "platform/core/file.h"
#include "platform/core/services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// Checks how text settings travel between the panel, the settings page, the status records and a
// text object, and how the object's frame reacts to moves and handle drags. The two builders
// supply a font record and an object already filled and laid out, so tests can read its runs,
// metrics and frame at once. A change enters through a status record, the page or the object's
// main font, and the checks follow it down to the runs, which carry their own font, pitch and
// direction.
FONTREC Font(const char* face, LONG point, BYTE charset = ANSI_CHARSET) {
    FONTREC f{};
    std::strncpy(f.lf.lfFaceName, face, LF_FACESIZE - 1);
    f.lf.lfWeight = FW_NORMAL;
    f.lf.lfCharSet = charset;
    f.lf.lfHeight = -point;
    f.Point = point;
    return f;
}

// Starts from an empty rectangle and inserts one character per byte, so double-byte characters
// cannot be passed this way and are inserted as whole values instead. The main font has to be set
// before the first insertion, and the layout is computed once at the end.
std::unique_ptr<CTextObj> Text(const char* s, const FONTREC& font = Font("DejaVu Sans", 200)) {
    auto t = std::make_unique<CTextObj>(CRect(1000, 1000, 1000, 1000));
    t->m_fontMain = font;
    // The BYTE cast keeps a byte above 0x7F from being sign-extended into a value like 0xFFE9.
    for (const char* p = s; *p; ++p)
        t->InsertChar(WORD(BYTE(*p)));
    t->RecalcLayout(TRUE, 0);
    return t;
}

} // namespace

TEST(TextDirection, ChoiceTableAndItsApplication) {
    // With orientation 1 the rotation selects between choices 1 and 2, while orientation 0 gives
    // choice 0 at all four right angles. A pair outside the table, such as 45 degrees or
    // orientation 3, gives -1.
    struct Row {
        int rotation, orientation, choice;
    } rows[] = {{0, 0, 0},  {90, 0, 0},  {180, 0, 0}, {270, 0, 0}, {0, 1, 1},
                {90, 1, 2}, {180, 1, 1}, {270, 1, 2}, {45, 0, -1}, {0, 3, -1}};
    for (const Row& r : rows)
        EXPECT_EQ(CTextObj::GetOrientationChoice(r.rotation, r.orientation), r.choice)
            << r.rotation << "/" << r.orientation;
    // A choice that the current pair already stands for changes nothing: choice 0 leaves (90, 0)
    // turned. Otherwise the pair is replaced by the choice's own values, so choice 2 turns (0, 1)
    // into (270, 1).
    struct Apply {
        int choice, rotation, orientation;
        int expectRotation, expectOrientation;
        BOOL changed;
    } applies[] = {
        {0, 90, 0, 90, 0, FALSE}, {0, 90, 1, 0, 0, TRUE},   {1, 180, 1, 180, 1, FALSE},
        {1, 90, 0, 0, 1, TRUE},   {2, 90, 1, 90, 1, FALSE}, {2, 0, 1, 270, 1, TRUE},
    };
    for (const Apply& a : applies) {
        // The call writes through both arguments, so each row works on copies and both are checked
        // even when FALSE is expected.
        int rotation = a.rotation, orientation = a.orientation;
        EXPECT_EQ(CTextObj::ApplyOrientationChoice(a.choice, rotation, orientation), a.changed);
        EXPECT_EQ(rotation, a.expectRotation);
        EXPECT_EQ(orientation, a.expectOrientation);
    }
}

TEST(TextPanel, ProfileRoundTripAndRecordResetsThePitches) {
    zv::ScopedServices scoped; // an in-memory profile
    CTextPanel panel;
    panel.m_nTextOption = 2;
    panel.m_nHAlign = 1;
    panel.m_nVAlign = 2;
    panel.m_nOrientation = 1;
    panel.m_nLinePitch = -50;
    panel.m_nCharPitch = 120;
    panel.SaveSettings();
    // The default of 0 differs from the expected values, so a missing or renamed key fails here
    // instead of passing unnoticed.
    EXPECT_EQ(EditorServices().GetInt("Objects\\Text", "Line Pitch Int", 0), -50);
    EXPECT_EQ(EditorServices().GetInt("Objects\\Text", "Horizontal Alignment", 0), 1);
    CTextPanel back;
    back.LoadSettings();
    EXPECT_EQ(back.m_nTextOption, 2);
    EXPECT_EQ(back.m_nVAlign, 2);
    EXPECT_EQ(back.m_nOrientation, 1);
    EXPECT_EQ(back.m_nCharPitch, 120);
    CTextStatus status;
    back.GetTextStatus(status);
    EXPECT_EQ(status.m_bVertical, 1);
    EXPECT_EQ(status.m_nLinePitch, -50);

    CMemFile file;
    {
        // The inner scope ends the storing archive before the file is rewound and read.
        CArchive ar(&file, CArchive::store);
        panel.Serialize(ar);
    }
    file.SeekToBegin();
    CTextPanel restored;
    // Neither the 7 set here nor the stored panel's -50 and 120 may survive: a zero afterwards
    // shows that loading resets the pitches rather than leaving them alone.
    restored.m_nLinePitch = restored.m_nCharPitch = 7;
    {
        CArchive ar(&file, CArchive::load);
        restored.Serialize(ar);
    }
    EXPECT_EQ(restored.m_nHAlign, 1);
    EXPECT_EQ(restored.m_nTextOption, 2);
    EXPECT_EQ(restored.m_nLinePitch, 0);
    EXPECT_EQ(restored.m_nCharPitch, 0);
}

TEST(TextPage, PitchTextsAreLimitedAndZeroShowsItsText) {
    CTextPageModel page;
    page.m_strLinePitchZero = "auto";
    page.m_strCharPitchZero = "normal";
    EXPECT_EQ(page.PitchText(0, true), CString("auto"));
    EXPECT_EQ(page.PitchText(25, false), CString("25"));
    EXPECT_EQ(page.OnPitchEdited("0", false), CString("normal"));
    EXPECT_EQ(page.OnPitchEdited("05", false), CString("05"));
    struct Case {
        const char* text;
        int expect;
    } cases[] = {{"500", 300}, {"-150", -100}, {"auto", 0}, {"abc", 0}, {"42x", 42}, {"", 0}};
    // Line pitches are held between -100 and 300. Leading digits count, so "42x" gives 42, and
    // text without a number gives 0, as does the word shown for zero.
    for (const Case& c : cases)
        EXPECT_EQ(page.ParsePitch(c.text, true), c.expect) << c.text;
    // The conversions above leave the flag alone. The code that must not set it comes first, since
    // a flag already set would hide a wrong reaction.
    EXPECT_FALSE(page.m_bChanged);
    page.OnCommand(0x200);
    EXPECT_FALSE(page.m_bChanged) << "focus changes are not changes";
    page.OnCommand(0x300);
    EXPECT_TRUE(page.m_bChanged);
    // The character pitch text comes first and the line pitch text second; 500 is cut to 300 here
    // too.
    page.OnOK("normal", "500");
    EXPECT_EQ(page.m_nCharPitch, 0);
    EXPECT_EQ(page.m_nLinePitch, 300);

    // Object to page and back: vertical writing from the direction choice marks a quarter turn.
    auto t = Text("ab");
    // FALSE fills the page from the object, TRUE writes the page back, down to the vertical flag
    // of the runs.
    t->ExchangeTextPage(page, FALSE);
    EXPECT_EQ(page.m_nOrientation, 0);
    page.m_nOrientation = 1;
    page.m_nTextOption = 1;
    page.m_nLinePitch = -40;
    t->ExchangeTextPage(page, TRUE);
    EXPECT_EQ(t->m_nOrientation, 1);
    EXPECT_EQ(t->m_nLinePitch, -40);
    EXPECT_EQ(static_cast<CZvString*>(t->m_runs.GetHead())->m_bVertical, 1);
}

TEST(TextAttributes, FontSizeGoesToTheSelectionWhileEditedElseToAll) {
    auto t = Text("one two");
    CFontStatus size;
    size.m_nPoint = 400;
    t->m_bInEdit = TRUE;
    // Positions 4 to 7 cover "two", so the single run has to split at 4 and "one " keeps its size
    // of 200.
    t->m_nSelAnchor = 4;
    t->m_nSelEnd = 7;
    t->ApplyAttrsToRange(CFontObj::kFontGroup, CFontStatus::kSize, &size);
    ASSERT_EQ(t->m_runs.GetCount(), 2);
    EXPECT_EQ(t->GetRunAt(0)->m_font.Point, 200);
    EXPECT_EQ(t->GetRunAt(4)->m_font.Point, 400);
    EXPECT_EQ(t->GetRunAt(4)->m_font.lf.lfWidth, 0);
    t->m_bInEdit = FALSE;
    size.m_nPoint = 300;
    t->ApplyAttrsToRange(CFontObj::kFontGroup, CFontStatus::kSize, &size);
    EXPECT_EQ(t->m_runs.GetCount(), 1) << "equal runs merge again";
    EXPECT_EQ(t->GetRunAt(0)->m_font.Point, 300);
    // An empty selection in edit mode changes nothing.
    t->m_bInEdit = TRUE;
    // Edit mode with nothing selected must not fall back to the whole text, which is what happens
    // outside edit mode.
    t->m_nSelAnchor = t->m_nSelEnd = 2;
    size.m_nPoint = 500;
    t->ApplyAttrsToRange(CFontObj::kFontGroup, CFontStatus::kSize, &size);
    EXPECT_EQ(t->GetRunAt(0)->m_font.Point, 300);
}

TEST(TextAttributes, MixedRunsSplitAndASingleByteFaceSparesDoubleByteCharacters) {
    const FONTREC gothic = Font("IPAGothic", 200, SHIFTJIS_CHARSET);
    auto t = std::make_unique<CTextObj>(CRect(0, 0, 0, 0));
    t->m_fontMain = gothic;
    t->InsertChar('A');
    // A double-byte character is inserted as one value and takes one position, so the B is found
    // at 2, not at 3.
    t->InsertChar(0x82A0);
    t->InsertChar('B');
    ASSERT_EQ(t->m_runs.GetCount(), 1);
    t->m_fontMain = Font("DejaVu Sans", 250);
    // With a null status the attributes come from m_fontMain, which is why it is replaced just
    // before the call.
    t->ApplyAttrsToRange(CFontObj::kFontGroup, 0, nullptr);
    EXPECT_STREQ(t->GetRunAt(0)->m_font.lf.lfFaceName, "DejaVu Sans");
    EXPECT_STREQ(t->GetRunAt(1)->m_font.lf.lfFaceName, "IPAGothic") << "kept its double-byte face";
    EXPECT_EQ(t->GetRunAt(1)->m_font.Point, 250) << "but took the size";
    EXPECT_STREQ(t->GetRunAt(2)->m_font.lf.lfFaceName, "DejaVu Sans");
}

TEST(TextAttributes, TextStateAppliesLayoutValuesAndDirection) {
    auto t = Text("abc");
    CTextStatus s;
    s.m_nHAlign = 2;
    s.m_nVAlign = 1;
    s.m_nCharPitch = 50;
    // Beyond the limit on purpose: a state gets the same upper bound of 300 as text typed on the
    // page.
    s.m_nLinePitch = 999;
    s.m_bVertical = 1;
    s.m_nTextOption = 1;
    t->LoadAttrsFromPanel(CFontObj::kTextLayoutGroup, 0x3F, &s);
    EXPECT_EQ(t->m_nHAlign, 2);
    EXPECT_EQ(t->m_nVAlign, 1);
    EXPECT_EQ(t->m_nCharPitch, 50);
    EXPECT_EQ(t->m_nLinePitch, 300);
    EXPECT_EQ(t->m_nOrientation, 1);
    EXPECT_EQ(t->m_nRotation, 0) << "a state changes the direction, not the rotation";
    // The runs keep their own copies of pitch and direction, so setting the object's fields alone
    // would not be enough.
    EXPECT_EQ(t->GetRunAt(0)->m_nCharPitch, 50);
    EXPECT_EQ(t->GetRunAt(0)->m_bVertical, 1);
}

TEST(TextFrame, OffsetMovesEverythingAndKeepsSizes) {
    auto t = Text("abc");
    const CRect frame = t->m_position, text = t->m_rcText;
    const CPoint origin = t->GetRunAt(0)->m_ptOrigin;
    const LONG point = t->GetRunAt(0)->m_font.Point;
    // A zero offset reports FALSE, and the positions saved above serve as the base for the real
    // move that follows.
    EXPECT_FALSE(t->Offset(0, 0));
    EXPECT_TRUE(t->Offset(30, -20));
    EXPECT_EQ(t->m_position, frame + CPoint(30, -20));
    EXPECT_EQ(t->m_rcText, text + CPoint(30, -20));
    EXPECT_EQ(t->GetRunAt(0)->m_ptOrigin, origin + CPoint(30, -20));
    EXPECT_EQ(t->GetRunAt(0)->m_font.Point, point);
    // A move to a rectangle of the same size is an offset.
    CRect to = t->m_position + CPoint(100, 100);
    EXPECT_TRUE(t->MoveTo(to));
    EXPECT_EQ(t->m_position, to);
    EXPECT_EQ(t->GetRunAt(0)->m_font.Point, point);
    // A width of zero leaves the face at its natural proportions; a rescaling move would have
    // stored a width here.
    EXPECT_EQ(t->GetRunAt(0)->m_font.lf.lfWidth, 0);
}

TEST(TextFrame, OptionOneFrameShrinksWithoutChangingSizesUntilFitCheck) {
    auto t = Text("a longer line");
    t->m_nTextOption = 1;
    t->m_bNewText = FALSE;
    const LONG point = t->GetRunAt(0)->m_font.Point;
    CRect small = t->m_position;
    small.right = small.left + small.Width() / 3;
    t->MoveTo(small);
    EXPECT_EQ(t->GetRunAt(0)->m_font.Point, point);
    // The move alone keeps the font size although the frame is down to a third of its width. The
    // fit check answers the misfit by turning option 1 into option 2, so it has to run after the
    // move.
    t->CheckFrameFit();
    EXPECT_EQ(t->m_nTextOption, 2);
}

TEST(TextFrame, HandleDragsRescaleAndTheFrameFollowsTheText) {
    struct Case {
        const char* name;
        int textOption;
        int handle;        // 5: right edge, 4: left edge
        double widthShare; // where the dragged edge goes, as a share of the width
    };
    const Case cases[] = {
        {"option 0, right edge to half", 0, 5, 0.5},
        {"option 0, left edge to half", 0, 4, 0.5},
        {"option 1, right edge past the left", 1, 5, -0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twin objects get the same target, one through a handle drag and one through a plain
        // move, to show where the two paths differ.
        auto byHandle = Text("a line of text");
        auto byMove = Text("a line of text");
        for (CTextObj* t : {byHandle.get(), byMove.get()}) {
            t->m_nTextOption = c.textOption;
            t->m_bNewText = FALSE;
        }
        const CRect frame = byHandle->m_position;
        const LONG point = byHandle->GetRunAt(0)->m_font.Point;
        const LONG average = byHandle->GetRunAt(0)->m_tm.tmAveCharWidth;
        // For a frame from 1000 to 1300, a share of 0.5 gives 150: the right edge goes to 1150, or
        // the left edge to 1150. A share of -0.5 puts the right edge at 850, left of the left
        // edge.
        const int share = int(frame.Width() * c.widthShare);
        CPoint to = c.handle == 5 ? CPoint(frame.left + share, frame.top)
                                  : CPoint(frame.right - share, frame.top);
        RECT wanted = frame;
        // Works on a bare rectangle and gives what the drag asks for, without normalising it, so
        // in the third case right is smaller than left.
        CZvObj::MoveHandleInRect(c.handle, to, wanted);
        EXPECT_TRUE(byHandle->MoveHandleTo(c.handle, to, 0));
        EXPECT_TRUE(byMove->MoveTo(wanted));
        EXPECT_EQ(byMove->m_position, CRect(wanted)) << "a move keeps the given rectangle";
        if (c.textOption == 0) {
            // Under option 0 the frame is taken from the newly laid out text. It may miss the
            // requested rectangle by rounding, so it is compared with the text rectangle and the
            // unmoved edge.
            EXPECT_EQ(byHandle->m_position, byHandle->m_rcText);
            EXPECT_EQ(byHandle->GetRunAt(0)->m_font.Point, point);
            // Half the frame width is reached by narrowing the characters: an average width of 100
            // becomes about 50 while the point size stays.
            EXPECT_NEAR(byHandle->GetRunAt(0)->m_font.lf.lfWidth, average / 2, 2);
            // The edge that did not move stays put.
            if (c.handle == 5)
                EXPECT_EQ(byHandle->m_position.left, frame.left);
            else
                EXPECT_EQ(byHandle->m_position.right, frame.right);
        } else {
            CRect normal(wanted);
            normal.NormalizeRect();
            EXPECT_EQ(byHandle->m_position, normal) << "the dragged frame is normalised";
            EXPECT_EQ(byHandle->GetRunAt(0)->m_font.Point, point);
        }
    }
    // A handle left where it was changes nothing.
    auto t = Text("abc");
    const CRect frame = t->m_position;
    // The drag still returns TRUE here, unlike Offset, which returns FALSE when nothing moves.
    EXPECT_TRUE(t->MoveHandleTo(8, frame.BottomRight(), 0));
    EXPECT_EQ(t->m_position, frame);
}
