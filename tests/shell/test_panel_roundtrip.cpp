// The property dock's changes as they reach the label, over a table of
// selections (none, one object of each kind, several kinds, a group): each
// change to objects is one undo step that takes the label back to the bytes
// before and forward to the bytes after; a selection that cannot take a
// change keeps the label's bytes and its history. Page values change the
// layout, tell the dock the layout in force, and record no undo step.
#include "editing_fixture.h"

#include "document/objects/grpobj.h"
#include "document/objects/polyobj.h"
#include "platform/framework/afxres.h"
#include "shell/docks/propdock.h"
#include "shell/mainfrm.h"
#include "shell/panelmsg.h"
#include "text/fontpanel.h"
#include "text/textobj.h"
#include "text/textpanel.h"

#include <functional>

namespace {

class PanelRoundTripTest : public LabelEditingTest {
protected:
    CZvObj* Add(CZvObj* o) {
        doc->AddObject(o, FALSE, nullptr);
        return o;
    }
    CZvObj* Text() {
        auto* t = new CTextObj(CRect(300, 200, 600, 300));
        Add(t);
        t->SetText("Aisle 7", 0);
        return t;
    }
    void Reset() {
        view->SelectObj(nullptr, FALSE);
        doc->GetUndoHistory().Clear();
        while (!doc->GetObjects().IsEmpty())
            doc->RemoveObject(static_cast<CZvObj*>(doc->GetObjects().GetHead()), TRUE);
    }
};

struct Change {
    const char* name;
    UINT message;
    WPARAM which;
    std::function<LPARAM()> value;
    bool rect, text; // whether a rectangle and a text take it
};

TEST_F(PanelRoundTripTest, EveryChangeUndoesAndRedoesOverASelectionTable) {
    // Every case sends values the label and the defaults do not hold yet (a
    // change also becomes the default for new objects).
    int round = 0;
    CFontStatus font;
    CTextStatus text;
    auto fontOf = [&] {
        font.m_strFace = "Sans";
        font.m_nPoint = DWORD(200 + 10 * round);
        font.m_nStyle = DWORD(1 + round % 3);
        font.m_nEffect = DWORD(1 + round % 6);
        font.m_nUnderline = DWORD(1 + round % 2);
        return LPARAM(&font);
    };
    auto textOf = [&] {
        text.m_nHAlign = 1 + round % 2;
        text.m_nVAlign = 1 + round % 2;
        text.m_nLinePitch = round % 2 ? 25 : -25;
        return LPARAM(&text);
    };
    auto colourOf = [&] { return LPARAM(RGB(round * 5 % 256, 100, 250 - round)); };
    const Change changes[] = {
        {"fill colour", WM_PANEL_COLOR, ZV_COLOR_BRUSH, colourOf, true, false},
        {"line colour", WM_PANEL_COLOR, ZV_COLOR_PEN, colourOf, true, true},
        {"font size", WM_PANEL_FONT, CFontStatus::kSize, fontOf, false, true},
        {"font style", WM_PANEL_FONT, CFontStatus::kStyle, fontOf, false, true},
        {"font effect", WM_PANEL_FONT, CFontStatus::kEffect, fontOf, false, true},
        {"underline", WM_PANEL_FONT, CFontStatus::kUnderline, fontOf, false, true},
        {"horizontal alignment", WM_PANEL_TEXT, CTextStatus::kHAlign, textOf, false, true},
        {"vertical alignment", WM_PANEL_TEXT, CTextStatus::kVAlign, textOf, false, true},
        {"line pitch", WM_PANEL_TEXT, CTextStatus::kLinePitch, textOf, false, true},
    };
    struct Selection {
        const char* name;
        std::function<std::vector<CZvObj*>()> make;
        bool hasRect, hasText;
    };
    const Selection selections[] = {
        {"none", [] { return std::vector<CZvObj*>{}; }, false, false},
        {"rectangle",
         [&] { return std::vector<CZvObj*>{Add(new CRectObj(CRect(20, 20, 200, 120)))}; }, true,
         false},
        {"line",
         [&] {
             auto* line = new CPolyObj(CRect(20, 150, 20, 150));
             line->AddPoint(POINT{20, 150}, nullptr, FALSE);
             line->AddPoint(POINT{220, 190}, nullptr, FALSE);
             return std::vector<CZvObj*>{Add(line)};
         },
         false, false},
        {"text", [&] { return std::vector<CZvObj*>{Text()}; }, false, true},
        {"rectangle and text",
         [&] {
             return std::vector<CZvObj*>{Add(new CRectObj(CRect(20, 20, 200, 120))), Text()};
         },
         true, true},
        {"group",
         [&] {
             auto* g = new CGrpObj;
             g->AddMember(new CRectObj(CRect(20, 20, 200, 120)));
             g->AddMember(new CRectObj(CRect(220, 20, 400, 120)));
             return std::vector<CZvObj*>{Add(g)};
         },
         false, false},
    };
    for (const Selection& sel : selections) {
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(sel.name) + ": " + c.name);
            ++round;
            Reset();
            Select(sel.make());
            const QByteArray before = Saved();
            const int steps = doc->GetUndoHistory().GetUndoCount();
            view->SendMessage(c.message, c.which, c.value());
            Pump();
            const QByteArray after = Saved();
            const bool changed = after != before;
            // What surely takes the change does; nothing selected changes nothing.
            if ((sel.hasRect && c.rect) || (sel.hasText && c.text)) {
                EXPECT_TRUE(changed);
            }
            if (std::string(sel.name) == "none") {
                EXPECT_FALSE(changed);
            }
            EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + (changed ? 1 : 0));
            if (!changed)
                continue;
            Command(ID_EDIT_UNDO);
            EXPECT_EQ(Saved(), before);
            Command(ID_EDIT_REDO);
            EXPECT_EQ(Saved(), after);
        }
    }
}

TEST_F(PanelRoundTripTest, PageValuesChangeTheLayoutAndTellTheDock) {
    AddRect(CRect(20, 20, 200, 120));
    Select(Objects());
    CPropertyDock* dock = Main()->GetPropertyDock();
    ASSERT_NE(dock, nullptr);
    const struct {
        const char* name;
        int code;
        LPARAM value;
        std::function<LONG()> read;
        std::function<LONG()> shown;
    } rows[] = {
        {"length", ZV_PAGE_LENGTH, 2000, [&] { return doc->GetLayout().m_nLength; },
         [&] { return dock->PageState().length; }},
        {"margins", ZV_PAGE_MARGIN, 300, [&] { return LONG(doc->GetLayout().m_margins.top); },
         [&] { return dock->PageState().margin; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int steps = doc->GetUndoHistory().GetUndoCount();
        doc->SetModifiedFlag(FALSE);
        EXPECT_NE(view->SendMessage(WM_PANEL_PAGE, WPARAM(row.code), row.value), 0);
        EXPECT_EQ(row.read(), LONG(row.value));
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps);
        // The dock shows the layout in force.
        EXPECT_EQ(row.shown(), row.read());
    }
    // A width the printer cannot take is narrowed; the dock shows what the label has.
    EXPECT_NE(view->SendMessage(WM_PANEL_PAGE, WPARAM(ZV_PAGE_WIDTH), 720), 0);
    EXPECT_EQ(dock->PageState().width, doc->GetLayout().m_nWidth);
}

} // namespace
