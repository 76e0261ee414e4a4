// The auto-format wizard: template folders and categories, filling a
// template's texts in from the active label without outgrowing the template's
// frames, and the four pages driven in the running editor from a category to
// a new untitled label, with golden pictures of the pages.
#include "editor_fixture.h"
#include "golden_compare.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "platform/core/paths.h"
#include "platform/framework/afxres.h"
#include "platform/framework/textconv.h"
#include "platform/registry/profile.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/autoformat.h"
#include "shell/mainfrm.h"
#include "shell/zvapp.h"
#include "shell/zvview.h"
#include "text/textobj.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <string>
#include <vector>

namespace {

// One text object to place on a label; AddText turns it into a CTextObj with this frame, content
// and kind.
struct TextSpec {
    CRect rect;
    const char* text;
    // Copied into m_wAutoKind. Kind 0 marks a text that takes no part in filling in: with kinds 1,
    // 1 and 0 on a label, CountAutoTextObjects gives 2.
    WORD kind;
};

CString Local(const QString& s) {
    return zvfw::FromLocalPath(s.toStdString());
}

// Gives null when no modal dialog is up or when the one on top is not the wizard. It has to run
// while the wizard's modal loop is running, so the tests call it from a timer.
CAutoFormatWizard* OpenWizard() {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dlg ? dynamic_cast<CAutoFormatWizard*>(CWnd::FromWidget(dlg)) : nullptr;
}

class AutoFormatTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        ASSERT_TRUE(Start());
        // The remembered choices live outside the fixture, so they are reset here; otherwise one
        // test's wizard run could preset the next one's pages.
        RememberedAutoFormat() = AutoFormatMemory();
        root = dir.filePath("templates");
        // The two branches differ on purpose: Cards has no sub-folder, while Folders has Office
        // inside it, which decides whether a category is listed alone or opened as a new root.
        ASSERT_TRUE(QDir().mkpath(root + "/Cards"));
        ASSERT_TRUE(QDir().mkpath(root + "/Folders/Office"));
    }
    // A label of the texts saved under the path; the document stays closed.
    void MakeLabel(const QString& path, const std::vector<TextSpec>& texts) {
        auto* doc =
            dynamic_cast<CZvDoc*>(app->GetLabelTemplate()->OpenDocumentFile(nullptr, FALSE));
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(doc, nullptr);
        for (const TextSpec& t : texts)
            AddText(doc, t);
        ASSERT_TRUE(doc->OnSaveDocument(Local(path)));
        doc->OnCloseDocument();
    }
    // The font size is set before SetText and RecalcLayout so that the layout is measured with it.
    // The document holds the object from AddObject on; callers use the returned pointer just to
    // look at it or change it, and never delete it.
    static CTextObj* AddText(CZvDoc* doc, const TextSpec& t) {
        auto* text = new CTextObj(t.rect);
        text->m_fontMain.Point = 90; // two lines fit a 12 mm tape
        doc->AddObject(text, FALSE, nullptr);
        text->SetText(t.text, FALSE);
        text->RecalcLayout(TRUE, 0);
        text->m_wAutoKind = t.kind;
        return text;
    }
    // Lists the texts from the head of the object list, which is the order they were added in. The
    // wizard's walk runs the other way, from the last added to the first.
    static std::vector<CString> Texts(CZvDoc& doc) {
        std::vector<CString> out;
        const CObList& list = doc.GetObjects();
        for (POSITION p = list.GetHeadPosition(); p;) {
            CString s;
            static_cast<CZvObj*>(list.GetNext(p))->GetText(s);
            out.push_back(s);
        }
        return out;
    }
    QString root;
};

TEST_F(AutoFormatTest, FoldersCategoriesAndTemplates) {
    // The temporary QFile creates an empty file and closes it at the end of the statement, so the
    // listing below can depend on names alone, not on content.
    QFile(root + "/Cards/b.lbl").open(QIODevice::WriteOnly);
    QFile(root + "/Cards/A.lbl").open(QIODevice::WriteOnly);
    QFile(root + "/Cards/notes.txt").open(QIODevice::WriteOnly);
    // The files were created as b, then A, so this order shows sorting, and notes.txt shows that
    // other extensions are dropped.
    EXPECT_EQ(ListTemplates(Local(root + "/Cards")), (std::vector<CString>{"A.lbl", "b.lbl"}));
    EXPECT_EQ(CountTemplates(Local(root + "/Folders")), 0);

    // ListCategories takes the folder by reference and may move it to the parent, so it needs a
    // variable whose value is checked after the call.
    CString at = Local(root);
    EXPECT_EQ(ListCategories(at), (std::vector<CString>{"Cards", "Folders"}));
    EXPECT_EQ(at, Local(root));
    // A folder without sub-folders is listed alone, under its parent.
    at = Local(root + "/Folders/Office");
    EXPECT_EQ(ListCategories(at), (std::vector<CString>{"Office"}));
    EXPECT_EQ(at, Local(root + "/Folders"));
    // A trailing slash must not count as a level of its own: the parent of "Folders/" is the root,
    // not "Folders".
    EXPECT_EQ(ParentFolder(Local(root + "/Folders/")), Local(root));

    // The root: a folder given stays; else the printer's remembered one; else
    // the templates installed beside the program; else the user's documents,
    // never the folder the program was started in.
    const QByteArray savedDocuments = qgetenv("XDG_DOCUMENTS_DIR");
    QDir(dir.path()).mkpath("documents");
    // Points the documents folder into the temporary directory, so the last fallback has a known
    // value. GetDocumentsFolder must be called after this.
    qputenv("XDG_DOCUMENTS_DIR", dir.filePath("documents").toLocal8Bit());
    const CString documents = GetDocumentsFolder();
    EXPECT_EQ(GetTemplateRoot(Local(root + "/Cards"), FALSE), Local(root + "/Cards"));
    // "gone" is never created and no root has been saved yet, so the search falls through to the
    // documents. After SaveTemplateRoot the same call gives the saved root.
    EXPECT_EQ(GetTemplateRoot(Local(dir.filePath("gone")), FALSE), documents);
    SaveTemplateRoot(Local(root));
    EXPECT_EQ(GetTemplateRoot(Local(dir.filePath("gone")), FALSE), Local(root));
    // The folder given exists, yet the reset passes over it as well.
    EXPECT_EQ(GetTemplateRoot(Local(root + "/Cards"), TRUE), documents)
        << "a reset skips the user's remembered root";
    // The program folder is shared by the whole process, so it is kept here and put back after the
    // check. The check is an EXPECT, which lets the restore run even when it fails.
    const CString program = GetProgramFolder();
    QDir(dir.path()).mkpath("program/templates");
    SetProgramFolder(Local(dir.filePath("program") + "/"));
    EXPECT_EQ(GetTemplateRoot(CString(), TRUE), Local(dir.filePath("program") + "/templates"));
    SetProgramFolder(program);
    // A null array means the variable was not set at all, which differs from set but empty; each
    // state is restored as it was.
    if (savedDocuments.isNull())
        qunsetenv("XDG_DOCUMENTS_DIR");
    else
        qputenv("XDG_DOCUMENTS_DIR", savedDocuments);
}

TEST_F(AutoFormatTest, FillingInTakesEachSourceOnceAndKeepsTheFrames) {
    CZvDoc* active = ActiveDoc();
    ASSERT_NE(active, nullptr);
    AddText(active, {CRect(100, 100, 400, 200), "Ann Smith", 1});
    AddText(active, {CRect(100, 300, 400, 400), "unmarked", 0});
    auto* tmpl = dynamic_cast<CZvDoc*>(app->GetLabelTemplate()->OpenDocumentFile(nullptr, FALSE));
    ASSERT_NE(tmpl, nullptr);
    CTextObj* first = AddText(tmpl, {CRect(50, 50, 350, 120), "Name", 1});
    CTextObj* second = AddText(tmpl, {CRect(50, 150, 350, 220), "Name 2", 1});
    CTextObj* plain = AddText(tmpl, {CRect(50, 250, 350, 320), "Plain", 0});
    // Copied before any filling, as the limit that the long text is measured against further down.
    const CRect frame = first->m_position;
    AutoFormatTexts texts(*tmpl);
    texts.BuildRectangleMap();
    EXPECT_EQ(CountAutoTextObjects(*tmpl), 2);
    // Traced: "Ann Smith" of kind 1 goes to the first template text of kind 1. The second finds no
    // source left and keeps "Name 2", and "unmarked" of kind 0 does not reach "Plain". One text
    // was filled, so the result is 1.
    EXPECT_EQ(texts.FillInFrom(*active), 1);
    CString s;
    first->GetText(s);
    EXPECT_EQ(s, CString("Ann Smith"));
    second->GetText(s);
    EXPECT_EQ(s, CString("Name 2")) << "the one source text is used once";
    plain->GetText(s);
    EXPECT_EQ(s, CString("Plain"));

    texts.SetTextKeepingFrame(first,
                              "A very long name that would never fit the frame of this text");
    CRect now = first->m_position;
    // A rectangle with swapped edges has a negative width or height, which would pass the
    // comparisons below without proving anything.
    now.NormalizeRect();
    EXPECT_LE(now.Width(), frame.Width());
    EXPECT_LE(now.Height(), frame.Height());

    // The walk starts at the top of the drawing order and goes down.
    texts.First();
    // The text added last is on top, and the walk includes it although its kind is 0.
    EXPECT_EQ(texts.Current(), plain);
    EXPECT_FALSE(texts.HasPrevious());
    texts.Step(true);
    EXPECT_EQ(texts.Current(), second);
    texts.Step(true);
    EXPECT_EQ(texts.Current(), first);
    EXPECT_FALSE(texts.HasNext());

    // Kind names: a user kind by its profile string, an unknown kind by nothing.
    AfxGetProfile().WriteProfileString("AutoFormat", "UserID3", "Member number");
    // The walk still stands on this text, so changing its kind changes what KindName looks up: 52
    // reads UserID3.
    first->m_wAutoKind = 52;
    EXPECT_EQ(texts.KindName(), CString("Member number"));
    first->m_wAutoKind = 45;
    EXPECT_TRUE(texts.KindName().IsEmpty());
    tmpl->OnCloseDocument();
}

// The whole walk in the real window: the category list, the template grid with
// its previews, the texts filled in from the active label and edited, the options,
// and Finish: a new untitled, modified, monochrome label; the template file unchanged.
TEST_F(AutoFormatTest, WizardMakesANewLabelFromATemplate) {
    const QString card = root + "/Cards/Business card.lbl";
    MakeLabel(card, {{CRect(60, 20, 900, 120), "Your Name", 1},
                     {CRect(60, 140, 900, 240), "Company", 2}});
    MakeLabel(root + "/Cards/address.lbl", {{CRect(60, 20, 900, 120), "Street", 10}});
    QFile file(card);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray templateBytes = file.readAll();
    // Closed so that the same QFile can be opened again after the wizard has finished.
    file.close();
    CZvDoc* active = ActiveDoc();
    ASSERT_NE(active, nullptr);
    AddText(active, {CRect(100, 100, 600, 200), "Ann Smith", 1});
    AfxGetProfile().WriteProfileString("AutoFormat", "Zelvo Label Printer", Local(root));
    const size_t docsBefore = app->GetLabelTemplate()->GetDocuments().size();

    std::vector<QImage> shots;
    std::vector<QString> categories, templates;
    QString filled, kindShown;
    bool fillOffered = false;
    // Queued before the command is sent, because SendMessage below does not return until the
    // wizard closes; the timer fires inside the wizard's own event loop. The results are captured
    // by reference and checked after that.
    QTimer::singleShot(0, [&] {
        CAutoFormatWizard* w = OpenWizard();
        ASSERT_NE(w, nullptr);
        QWidget* dlg = w->GetWidget();
        // A fixed size keeps the pictures comparable with the golden ones.
        dlg->resize(460, 420);
        auto shot = [&] {
            // The pictures show the template's name, not the run's temporary folder.
            for (CWnd* page : {static_cast<CWnd*>(&w->m_text), static_cast<CWnd*>(&w->m_option)})
                if (auto* path = qobject_cast<QLabel*>(page->GetDlgItemWidget(IDC_FORM_PATH)))
                    path->setText("Business card.lbl");
            // Lets pending layout and painting finish before the window is grabbed.
            QCoreApplication::processEvents();
            shots.push_back(dlg->grab().toImage().convertToFormat(QImage::Format_RGB32));
        };
        auto* list =
            qobject_cast<QListWidget*>(w->m_category.GetDlgItemWidget(IDC_FORM_CATEGORIES));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i)
            categories.push_back(list->item(i)->text());
        auto* fill =
            qobject_cast<QAbstractButton*>(w->m_category.GetDlgItemWidget(IDC_FORM_FILL_TEXTS));
        ASSERT_NE(fill, nullptr);
        // Read before the box is ticked. The active label holds a text of kind 1, so there is
        // something to fill in.
        fillOffered = fill->isEnabled();
        fill->setChecked(true);
        list->setCurrentRow(0); // Cards
        shot();
        w->PressButton(PSBTN_NEXT);
        for (int i = 0; i < w->m_template.m_grid.Model().GetCount(); ++i)
            templates.push_back(zvfw::ToQString(w->m_template.m_grid.Model().GetItemText(i)));
        w->m_template.m_grid.SetCurSel(1);
        // Called directly after the selection is set from code, so that the page takes up row 1,
        // "Business card.lbl", before Next.
        w->m_template.OnSelectionChanged();
        shot();
        w->PressButton(PSBTN_NEXT);
        auto* edit = qobject_cast<QLineEdit*>(w->m_text.GetDlgItemWidget(IDC_AUTO_TEXT));
        ASSERT_NE(edit, nullptr);
        // The topmost text is the company line; the name below it was filled in.
        w->m_text.SendMessage(WM_COMMAND, IDC_AUTO_NEXT, 0);
        filled = edit->text();
        if (auto* kind = qobject_cast<QLabel*>(w->m_text.GetDlgItemWidget(IDC_FORM_TEXT_KIND)))
            kindShown = kind->text();
        w->m_text.SendMessage(WM_COMMAND, IDC_AUTO_PREVIOUS, 0);
        edit->setText("Zelvo Ltd");
        // QLineEdit::setText clears the modified flag, so it is set afterwards to make the change
        // look typed.
        edit->setModified(true);
        shot();
        w->PressButton(PSBTN_NEXT);
        if (auto* mono =
                qobject_cast<QAbstractButton*>(w->m_option.GetDlgItemWidget(IDC_FORM_MONOCHROME)))
            mono->setChecked(true);
        shot();
        w->PressButton(PSBTN_FINISH);
    });
    Main()->SendMessage(WM_COMMAND, ID_FILE_NEW_FROM_TEMPLATE);
    Pump();

    EXPECT_EQ(categories, (std::vector<QString>{"Cards", "Folders"}));
    EXPECT_TRUE(fillOffered);
    // "address" before "Business" shows that case is ignored; by character code the capital B
    // would come first.
    EXPECT_EQ(templates, (std::vector<QString>{"address.lbl", "Business card.lbl"}));
    EXPECT_EQ(filled, QString("Ann Smith"));
    EXPECT_FALSE(kindShown.isEmpty());
    ASSERT_EQ(app->GetLabelTemplate()->GetDocuments().size(), docsBefore + 1);
    CZvDoc* made = ActiveDoc();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, active);
    EXPECT_TRUE(made->GetPathName().IsEmpty()) << "the new label is untitled";
    EXPECT_TRUE(made->IsModified());
    EXPECT_TRUE(made->GetLayout().m_bMonochrome);
    // The name came from the active label and the company from the edit box. They stand in the
    // template's own order, although the wizard showed the company first.
    EXPECT_EQ(Texts(*made), (std::vector<CString>{"Ann Smith", "Zelvo Ltd"}));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), templateBytes) << "the template file is never written";
    // Choosing the Cards category must not replace the remembered root with that sub-folder.
    EXPECT_EQ(AfxGetProfile().GetProfileString("AutoFormat", "Zelvo Label Printer", ""),
              Local(root));
    ASSERT_EQ(shots.size(), 4u);
    for (size_t i = 0; i < shots.size(); ++i)
        CompareGolden(shots[i], QString("autoformat_page%1.png").arg(i));
}

TEST_F(AutoFormatTest, ACategoryWithoutTemplatesKeepsTheFirstPage) {
    AfxGetProfile().WriteProfileString("AutoFormat", "Zelvo Label Printer", Local(root));
    // Stays -1 if the timer code stops early and becomes -2 if the list did not go down to
    // "Office", so 0 proves both steps.
    int page = -1;
    QTimer::singleShot(0, [&] {
        CAutoFormatWizard* w = OpenWizard();
        ASSERT_NE(w, nullptr);
        auto* list =
            qobject_cast<QListWidget*>(w->m_category.GetDlgItemWidget(IDC_FORM_CATEGORIES));
        // "Folders" holds a sub-folder: it becomes the root and lists "Office".
        list->setCurrentRow(1);
        w->PressButton(PSBTN_NEXT);
        // Taken before the next press; the count is tested first, so item(0) is read just when
        // there is one.
        const bool wentDown = list->count() == 1 && list->item(0)->text() == "Office";
        // "Office" holds nothing: message 1308, the page stays.
        list->setCurrentRow(0);
        w->PressButton(PSBTN_NEXT);
        page = wentDown ? w->GetActiveIndex() : -2;
        // Ends the modal loop; without it the SendMessage below would not return.
        w->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    Main()->SendMessage(WM_COMMAND, ID_FILE_NEW_FROM_TEMPLATE);
    Pump();
    EXPECT_EQ(page, 0);
    // One box in all: going down into "Folders" shows no message, and the empty "Office" shows
    // one.
    EXPECT_EQ(boxes.size(), 1u);
}

} // namespace
