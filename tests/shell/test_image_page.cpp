// The picture page of an image object's properties and the one-bit conversion dialog,
// driven as a user does through the Properties command: the weights share their rest
// as the sliders move, thresholds and gammas come back in the dialog's steps, Default
// restores the defaults, double-clicks walk the preview modes, OK converts the picture
// in one undo step and keeps the settings for the next conversion; clipping and
// transparency picked on the page reach the object.
#include "dialog_script.h"
#include "editor_fixture.h"
#include "golden_compare.h"

#include "document/label/zvdoc.h"
#include "graphics/picture/image_import.h"
#include "graphics/picture/image_obj.h"
#include "graphics/picture/packed_picture.h"
#include "platform/core/paths.h"
#include "platform/framework/afxres.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/imagepage.h"
#include "shell/monodlg.h"
#include "shell/zvview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <string>

namespace {

// Loads a colour bitmap into an image object, opens its properties by the command and answers the
// modal dialogs from scripts that run while the command waits. The first test goes from the page
// into the nested conversion dialog, back to the page and out by OK; the locals the scripts fill
// are checked after the command returns. The second works the page alone, and the third tests the
// shortened file name without an editor. ImagePageTest keeps the view, the label and the image
// that the first two use.
std::string PictureFixture(const char* name) {
    return std::string(ZV_SOURCE_DIR) + "/tests/graphics/picture/fixtures/" + name;
}

class ImagePageTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        ASSERT_TRUE(Start());
        view = ActiveView();
        doc = ActiveDoc();
        ASSERT_NE(view, nullptr);
        // An empty sink swallows the importer's messages. It is set on the class, not on one
        // importer, so TearDown clears it.
        CImageImporter::SetMessageSink([](UINT, bool) {});
        image = new CImageObj(CRect(100, 100, 100, 100), 0);
        // The picture is loaded before the object joins the label, so the undo counts and saved
        // bytes taken later start with it in place.
        ASSERT_TRUE(image->LoadFromFile(PictureFixture("photo.bmp").c_str(), doc));
        doc->AddObject(image, FALSE, nullptr);
        view->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
        Pump();
    }
    void TearDown() override {
        CImageImporter::SetMessageSink(nullptr);
        EditorTest::TearDown();
    }
    static QSlider* Slider(QDialog* d, int id) {
        return qobject_cast<QSlider*>(DialogScript::Control(d, id));
    }
    // A missing control or one of another type gives an empty string, which then shows up as a
    // mismatch in the compared labels.
    static QString Text(QDialog* d, int id) {
        auto* l = qobject_cast<QLabel*>(DialogScript::Control(d, id));
        return l ? l->text() : QString();
    }
    // 0 stands for no picture; otherwise these are the bits per pixel from the bitmap's header, 24
    // before the conversion and 1 after.
    int Depth() const {
        return image->GetPictureData() ? DibGetInfoHeader(image->GetPictureData())->biBitCount : 0;
    }
    CZvView* view = nullptr;
    CZvDoc* doc = nullptr;
    CImageObj* image = nullptr;
};

TEST_F(ImagePageTest, MonoDialogSlidersDefaultsAndConversionInOneUndoStep) {
    ASSERT_EQ(Depth(), 24);
    const QByteArray before = Saved(doc);
    const int steps = doc->GetUndoHistory().GetUndoCount();
    std::vector<QString> labels;
    std::vector<int> modes;
    bool monoEnabledAfter = true;
    QImage monoShot;
    auto monoDialog = [&](QDialog* d) {
        d->resize(d->sizeHint());
        QSlider* red = Slider(d, IDC_MONO_RED);
        QSlider* green = Slider(d, IDC_MONO_GREEN);
        ASSERT_TRUE(red && green);
        auto weights = [&] {
            labels.push_back(Text(d, IDC_MONO_RED_PERCENT) + " " + Text(d, IDC_MONO_GREEN_PERCENT) +
                             " " + Text(d, IDC_MONO_BLUE_PERCENT));
        };
        // The remaining 50 are split 59 to 11: 50 * 59 / 70 is 42.1 and 50 * 11 / 70 is 7.9, shown
        // as 42% and 8%.
        red->setValue(50); // 30 -> 50: 59 and 11 share 50
        weights();
        red->setValue(100);
        weights();
        green->setValue(40); // the rest 60 by the new snapshot (red 100, blue 0)
        weights();
        DialogScript::Press(d, IDC_MONO_DEFAULT);
        weights();
        EXPECT_EQ(Slider(d, IDC_MONO_THRESHOLD)->value(), 25);
        EXPECT_EQ(Slider(d, IDC_MONO_GAMMA)->value(), 5);
        // The threshold is offered only for the threshold method.
        EXPECT_FALSE(Slider(d, IDC_MONO_THRESHOLD)->isEnabled());
        qobject_cast<QAbstractButton*>(DialogScript::Control(d, IDC_MONO_METHOD_THRESHOLD))
            ->click();
        EXPECT_TRUE(Slider(d, IDC_MONO_THRESHOLD)->isEnabled());
        EXPECT_FALSE(DialogScript::Control(d, IDC_MONO_PATTERN_1)->isEnabled());
        // Slider steps are coarser than the stored value: position 20 here comes back as 100 in
        // the panel, five for each step.
        Slider(d, IDC_MONO_THRESHOLD)->setValue(20);
        QWidget* preview = DialogScript::Control(d, IDC_MONO_PREVIEW);
        auto* dlg = dynamic_cast<CMonoConvertDlg*>(CWnd::FromWidget(d));
        ASSERT_NE(dlg, nullptr);
        // The mode is noted before each double-click and once more after the last, so three clicks
        // give four entries: 0, 1, 2 and 0 again.
        for (int i = 0; i < 3; ++i) {
            modes.push_back(dlg->GetPreviewMode());
            QTest::mouseDClick(preview, Qt::LeftButton, {}, QPoint(20, 20));
        }
        modes.push_back(dlg->GetPreviewMode());
        // The preview shows the picture converted: black and white only.
        const QImage shown = dlg->PreviewImage();
        int black = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                black += shown.pixel(x, y) == qRgb(0, 0, 0);
        EXPECT_GT(black, 0);
        QApplication::processEvents();
        monoShot = d->grab().toImage().convertToFormat(QImage::Format_RGB32);
        DialogScript::Press(d, IDOK);
    };
    int sheetCalls = 0;
    DialogScript script({{IDC_IMAGE_MONO, [&](QDialog* d) {
                              // Only the first call acts; a later one returns without pressing
                              // anything.
                              if (++sheetCalls > 1)
                                  return;
                              // The answer has to be in place before the press, for the conversion
                              // dialog opens inside that press, which returns once monoDialog has
                              // closed it.
                              DialogScript::AnswerNested(d, monoDialog);
                              DialogScript::Press(d, IDC_IMAGE_MONO);
                              // Read before OK, because the control goes with the page.
                              monoEnabledAfter =
                                  DialogScript::Control(d, IDC_IMAGE_MONO)->isEnabled();
                              DialogScript::Press(d, IDOK);
                          }}});
    view->SendMessage(WM_COMMAND, ID_OBJECT_PROPERTIES);
    Pump();
    EXPECT_EQ(labels,
              (std::vector<QString>{"50% 42% 8%", "100% 0% 0%", "60% 40% 0%", "30% 59% 11%"}));
    EXPECT_EQ(modes, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_FALSE(monoEnabledAfter) << "a converted picture is not converted again";
    EXPECT_EQ(Depth(), 1);
    // The settings of this conversion are the next one's defaults.
    auto* panel = DYNAMIC_DOWNCAST(CImagePanel, image->GetPanel());
    ASSERT_NE(panel, nullptr);
    // Method 3 is the threshold method clicked in the dialog, and red is back at 30 because
    // Default was pressed after the slider moves.
    EXPECT_EQ(panel->m_nMonoMethod, 3);
    EXPECT_EQ(panel->m_nMonoThreshold, 100);
    EXPECT_EQ(panel->m_nMonoRed, 30);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1);
    doc->GetUndoHistory().Undo(1);
    doc->RefreshAfterUndo();
    EXPECT_EQ(Saved(doc), before) << "one undo brings the colour picture back";
    ASSERT_FALSE(monoShot.isNull());
    CompareGolden(monoShot, "mono_dialog.png");
}

TEST_F(ImagePageTest, PageClipsAndPicksTheTransparentColour) {
    QImage pageShot;
    DialogScript script(
        {{IDC_IMAGE_MONO, [&](QDialog* d) {
              d->resize(d->sizeHint());
              auto* clip = qobject_cast<QAbstractButton*>(DialogScript::Control(d, IDC_IMAGE_CLIP));
              auto* shape =
                  qobject_cast<QComboBox*>(DialogScript::Control(d, IDC_IMAGE_CLIP_SHAPE));
              auto* transparent =
                  qobject_cast<QAbstractButton*>(DialogScript::Control(d, IDC_IMAGE_TRANSPARENT));
              ASSERT_TRUE(clip && shape && transparent);
              EXPECT_EQ(shape->count(), 8);
              EXPECT_FALSE(shape->isEnabled());
              clip->click();
              EXPECT_TRUE(shape->isEnabled());
              shape->setFocus();
              // The key moves the list from entry 0 to entry 1, the value expected in m_nClipShape
              // after OK.
              QTest::keyClick(shape, Qt::Key_Down); // the ellipse
              QWidget* preview = DialogScript::Control(d, IDC_IMAGE_PREVIEW);
              // With transparency off a click picks nothing.
              QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(100, 80));
              // With the box ticked, the next click at the same point takes the colour there.
              transparent->click();
              QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(100, 80));
              QApplication::processEvents();
              pageShot = d->grab().toImage().convertToFormat(QImage::Format_RGB32);
              DialogScript::Press(d, IDOK);
          }}});
    // Noted before the command, since OK overwrites the object's colour.
    const COLORREF before = image->m_transparentColor;
    view->SendMessage(WM_COMMAND, ID_OBJECT_PROPERTIES);
    Pump();
    EXPECT_TRUE(image->m_bClip);
    EXPECT_EQ(image->m_nClipShape, 1);
    EXPECT_TRUE(image->IsTransparent());
    EXPECT_NE(image->m_transparentColor, before) << "the colour under the pointer";
    ASSERT_FALSE(pageShot.isNull());
    CompareGolden(pageShot, "image_page.png");
}

// The folder is dropped first. A long name keeps its first 8 characters and gets three dots, and
// the extension follows with its own: holidayphoto.jpg becomes holidayp, three dots and .jpg, so
// four dots stand in a row. The 5 letters of photo stay whole.
TEST(ImagePageNames, SourceNameShortened) {
    EXPECT_EQ(CImagePage::ShortSourceName("C:\\Pictures\\holidayphoto.jpg"), "holidayp....jpg");
    EXPECT_EQ(CImagePage::ShortSourceName("/home/u/photo.jpg"), "photo.jpg");
    EXPECT_EQ(CImagePage::ShortSourceName("averyverylongname"), "averyver...");
}

} // namespace
