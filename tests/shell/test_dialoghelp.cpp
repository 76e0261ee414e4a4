// Dialog, page and sheet bases with pop-up help; button icons.
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/dialoghelp.h"
#include "shell/fileutil.h"

#include "platform/framework/msgbox.h"
#include "platform/framework/resources.h"
#include "platform/framework/winapp.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/syscolors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// Creates the QApplication and the resource library on the first call and keeps both in
// function-local statics; later calls only set the resource handle again. The result is null when
// the library could not be loaded, which SetUp turns into a failure.
CResourceLibrary* Resources() {
    // QApplication keeps a reference to argc and uses argv for its whole life, so both must be
    // static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "t";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    static std::unique_ptr<CResourceLibrary> lib = CResourceLibrary::Load(ZV_TEST_RES);
    AfxSetResourceHandle(lib.get());
    return lib.get();
}

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Resources(), nullptr);
        app = std::make_unique<CWinApp>("Test Editor");
        app->m_pszHelpFilePath = "/opt/zelvo/ZVDESIGN.HLP";
        // The handler captures this and collects the requests in shown, so TearDown has to remove
        // it before the fixture is destroyed.
        AfxSetHelpPopupHandler([this](const HelpPopupRequest& r) { shown.push_back(r); });
    }
    void TearDown() override {
        AfxSetHelpPopupHandler(nullptr);
        app.reset();
    }
    // The key event goes to the dialog, not to the control, so the dialog can learn which control
    // is meant only from the focus. The window is made active first because Qt gives a widget the
    // real focus only in the active window.
    void SendF1(CWnd& dlg, int ctrl) {
        QApplication::setActiveWindow(dlg.GetWidget());
        dlg.GetDlgItemWidget(ctrl)->setFocus();
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(dlg.GetWidget(), &f1);
    }
    std::unique_ptr<CWinApp> app;
    std::vector<HelpPopupRequest> shown;
};

} // namespace

TEST_F(HelpTest, PopupHelpFileIsTheHelpFileWithQInFront) {
    EXPECT_EQ(GetPopupHelpPath(), "/opt/zelvo/QZVDESIGN.HLP");
    // The path is worked out anew on each call, so a changed help file shows at once. The Q goes
    // before the file name, after the last separator, be it a slash or a backslash.
    app->m_pszHelpFilePath = "C:\\x\\ED.HLP";
    EXPECT_EQ(GetPopupHelpPath(), "C:\\x\\QED.HLP");
}

TEST_F(HelpTest, TableFromTheDialogsControlsUsesTheHelpIdFormula) {
    CDialogHelp dlg(341);
    // The zero timer fires inside the event loop of DoModal, when the dialog's controls exist.
    // EndDialog at the end of the lambda is what lets DoModal return.
    QTimer::singleShot(0, [&] {
        const CHelpIdTable* table = dlg.GetHelpTable();
        ASSERT_NE(table, nullptr);
        // Dialog 341 is 0x155, found in the high word 0x8155 below the top bit; the low word is
        // 0x080D. The next line checks the same value in decimal.
        EXPECT_EQ(table->Find(IDC_DRAW_PATTERN), 0x8155080Du);
        EXPECT_EQ(table->Find(IDC_DRAW_PATTERN), 2169833485u);
        EXPECT_EQ(table->Find(IDC_DRAW_PATTERN_LABEL), 0u) << "a control marked without help";
        EXPECT_EQ(table->Find(-1), 0u) << "static texts have none";
        // The standard buttons keep their own command id as help id instead of one made by the
        // formula.
        EXPECT_EQ(table->Find(IDCANCEL), DWORD(IDCANCEL));
        SendF1(dlg, IDC_DRAW_PATTERN);
        SendF1(dlg, IDC_DRAW_PATTERN_LABEL); // nothing
        SendF1(dlg, IDOK);                   // the standard topic
        // A right-click on the dialog's own background opens nothing.
        QContextMenuEvent bg(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
        dlg.SendMessage(WM_CONTEXTMENU, WPARAM(&dlg), 0);
        // WPARAM names the window that was clicked. The dialog itself gave no topic above; a
        // control gives the same one as F1.
        dlg.SendMessage(WM_CONTEXTMENU, WPARAM(dlg.GetDlgItem(IDC_DRAW_PATTERN)), 0);
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    // Five requests were made, three with F1 and two by context menu. The label without help and
    // the dialog's background add nothing, which leaves three.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].helpId, 2169833485u);
    EXPECT_EQ(shown[0].text, "The width of the label.");
    EXPECT_EQ(shown[0].helpFile, "/opt/zelvo/QZVDESIGN.HLP");
    EXPECT_EQ(shown[1].helpId, DWORD(IDOK));
    EXPECT_EQ(shown[2].helpId, 2169833485u) << "context menu on a control";
}

TEST_F(HelpTest, StaticTableSearchStopsAtTheEndPair) {
    // Pairs of control id and help id, ended by (0, 0). The pair behind the end is there to prove
    // that the search does not run past it.
    static const DWORD table[] = {IDC_DRAW_PATTERN_LABEL, 0x80000001u, 0, 0,
                                  IDC_DRAW_PATTERN,       0x80000002u};
    struct Dlg : CDialogHelp {
        Dlg() : CDialogHelp(341) {}
        BOOL OnInitDialog() override { return InitDialogWithHelpTable(table); }
    } dlg;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dlg.GetHelpTable()->Find(IDC_DRAW_PATTERN_LABEL), 0x80000001u);
        EXPECT_EQ(dlg.GetHelpTable()->Find(IDC_DRAW_PATTERN), 0u)
            << "entries after (0, 0) are not searched";
        // With no entry found, F1 stays silent; there is no falling back to the id that the
        // formula would give for this control.
        SendF1(dlg, IDC_DRAW_PATTERN);
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(shown.empty());
}

TEST_F(HelpTest, SheetShowsNeitherApplyNorHelpAndPagesLoseTheirHelpFlag) {
    CPropertyPageHelp page(341);
    page.m_psp.dwFlags |= PSP_HASHELP;
    CZvPropertySheet sheet("Options");
    sheet.m_psh.dwFlags |= PSH_HASHELP;
    sheet.AddPage(&page);
    // Each flag starts as the opposite of what is expected, so the test also fails if the lambda
    // never runs.
    bool apply = true, help = true, hasContextButton = false;
    QTimer::singleShot(0, [&] {
        // The sheet's widgets are looked up while it is open, and the answers are kept in locals
        // for the checks after DoModal.
        apply = sheet.GetDlgItemWidget(ID_APPLY_NOW) != nullptr;
        help = sheet.GetDlgItemWidget(IDHELP) != nullptr;
        hasContextButton = sheet.GetWidget()->windowFlags() & Qt::WindowContextHelpButtonHint;
        SendF1(page, IDC_DRAW_PATTERN); // pages answer help for their controls
        sheet.PressButton(PSBTN_CANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_FALSE(apply);
    EXPECT_FALSE(help);
    EXPECT_TRUE(hasContextButton);
    EXPECT_EQ(page.m_psp.dwFlags & PSP_HASHELP, 0u);
    ASSERT_EQ(shown.size(), 1u);
    // A page made from template 341 gives the same help id as the plain dialog made from it.
    EXPECT_EQ(shown[0].helpId, 2169833485u);
}

TEST_F(HelpTest, ButtonIconFromBitmapWithTransparentColour) {
    QImage bmp = AfxGetResourceHandle()->LoadBitmap(500);
    ASSERT_FALSE(bmp.isNull());
    QIcon icon = MakeButtonIcon(bmp, RGB(0xC0, 0xC0, 0xC0));
    // ARGB32 holds colours that are not premultiplied, so alpha and colour can be read separately
    // from a pixel.
    QImage img = icon.pixmap(QSize(4, 2)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(img.size(), QSize(4, 2));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "light grey is transparent";
    EXPECT_EQ(qAlpha(img.pixel(3, 0)), 255);
    EXPECT_EQ(img.pixel(3, 0) & 0xFFFFFF, 0xFF0000u);

    HBITMAP h = LoadBitmapReplacingColor(500, RGB(0xC0, 0xC0, 0xC0), RGB(1, 2, 3));
    ASSERT_NE(h, nullptr);
    QImage recoloured = GetBitmapImage(h);
    EXPECT_EQ(recoloured.size(), QSize(4, 2));
    // RGB(1, 2, 3) is a COLORREF with red in the low byte, 0x030201, whereas a QImage pixel has
    // red on top, 0x010203. A mix-up of the two orders would show here.
    EXPECT_EQ(recoloured.pixel(0, 0) & 0xFFFFFF, 0x010203u);
    EXPECT_EQ(recoloured.pixel(3, 0) & 0xFFFFFF, 0xFF0000u);
    // The caller owns the returned bitmap and must delete it.
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_EQ(LoadBitmapReplacingColor(4711, 0, 0), nullptr);
}

// The bitmap button on a 24 x 24 item: the 4 x 2 bitmap is centred in the
// item less 4 pixels, so its red pixel (3, 0) lands at (13, 11); pressed, one
// pixel further down and right; disabled, embossed (no red).
TEST_F(HelpTest, BitmapButtonDrawsItsStates) {
    struct Case {
        UINT state;
        // Where the red pixel is expected, or for the disabled state where it must be missing.
        // Centring gives (24 - 4) / 2 = 10 and (24 - 2) / 2 = 11, and column 3 of the bitmap makes
        // that (13, 11).
        QPoint red;
        bool redShown;
    };
    const Case cases[] = {
        {0, {13, 11}, true},
        {ODS_SELECTED, {14, 12}, true},
        {ODS_FOCUS, {13, 11}, true},
        {ODS_DISABLED, {13, 11}, false},
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (const Case& c : cases) {
        QImage image(24, 24, QImage::Format_RGB32);
        // Starting from black means that red found later was drawn by the button.
        image.fill(Qt::black);
        CDC dc;
        ASSERT_TRUE(dc.CreateImageDC(&image));
        DRAWITEMSTRUCT dis{ODT_BUTTON,     1, 0, ODA_DRAWENTIRE, c.state, nullptr, &dc,
                           {0, 0, 24, 24}, 0};
        EXPECT_TRUE(DrawBitmapButton(500, &dis)) << c.state;
        dc.DeleteDC();
        EXPECT_EQ((image.pixel(c.red) & 0xFFFFFF) == 0xFF0000u, c.redShown) << c.state;
        // The bitmap's light grey shows the button face.
        QPoint grey = c.red - QPoint(3, 0);
        // Three pixels left of the red one is column 0 of the bitmap, (10, 11) when not pressed.
        // The disabled state is left out because its embossed picture has other colours.
        if (c.redShown) {
            EXPECT_EQ(image.pixel(grey) & 0xFFFFFF,
                      QColor(GetRValue(face), GetGValue(face), GetBValue(face)).rgb() & 0xFFFFFF)
                << c.state;
        }
    }
    // A zeroed structure has no device context to draw on, and the call answers FALSE.
    DRAWITEMSTRUCT none{};
    EXPECT_FALSE(DrawBitmapButton(500, &none));
}
