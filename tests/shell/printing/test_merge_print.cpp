// Labels with database fields: objects made for a table's fields through the
// merge link's operations, saved and reopened, and printed one set per
// record through the print loop, on the database side the program installs.
#include "merge_database.h"

#include "database/document/dbdocdefs.h"
#include "document/label/label_services.h"
#include "document/label/layout_sheet.h"
#include "document/objects/dbmerge.h"
#include "document/objects/rectobj.h"
#include "platform/framework/msgbox.h"
#include "shell/printing/label_merge_source.h"
#include "shell/printing/page_render.h"
#include "shell/printing/print_command.h"
#include "tests/document/label/zvdoc_test_util.h"
#include "tests/support/printer_fixture.h"
#include "text/artobj.h"
#include "text/text_classes.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

namespace {

constexpr int kRows = 7;

std::string Fixture(const char* name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/" + name;
}

// Records the texts of the merged objects on every page the loop prints.
class TextRecordingHost : public IPrintJobHost {
public:
    explicit TextRecordingHost(CZvDoc& doc) : m_doc(doc) {}
    bool ContinueJob() override { return true; }
    bool PrintPage(std::int64_t page) override {
        std::vector<std::string> texts;
        for (POSITION p = m_doc.GetObjects().GetHeadPosition(); p;) {
            auto* o = static_cast<CZvObj*>(m_doc.GetObjects().GetNext(p));
            if (!o->HasMergeLink())
                continue;
            CString text;
            o->GetText(text);
            texts.emplace_back(static_cast<const char*>(text));
        }
        pages.push_back(texts);
        if (onPage)
            onPage(page);
        return true;
    }
    void StepNumbering(int) override {}
    void UpdateMergeFields(BOOL names) override { m_doc.UpdateMergeFields(names); }

    std::vector<std::vector<std::string>> pages;
    std::function<void(std::int64_t)> onPage;

private:
    CZvDoc& m_doc;
};

std::vector<std::string> RecordTexts(int k) {
    return {"item " + std::to_string(k), std::to_string(k * 100)};
}

class MergePrintTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        InstallLabelDocumentServices();
        RegisterTextClasses();
        RegisterLabelPrinter("ZV Label", true);
        GetPrinterList().SetCurrent(GetPrinterList().Load("ZV Label", 0));
        service = NewMergeService();
        SetLabelDatabaseService(service.get());
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            boxes.push_back(r.helpId);
            return answer;
        });
        folder = m_dir + "/labels";
        std::filesystem::create_directories(folder);
        database = folder + "/items.zvdb";
        ASSERT_TRUE(CreateMergeDatabase(database, kRows));
    }
    void TearDown() override {
        docs.clear();
        AfxSetMessageBoxHandler({});
        SetLabelDatabaseService(nullptr);
        service.reset();
        RemoveLabelDocumentServices();
        PrinterTest::TearDown();
    }

    CZvDoc* NewDoc() {
        auto doc = std::make_unique<CZvDoc>();
        doc->m_bAutoDelete = FALSE;
        EXPECT_TRUE(doc->OnNewDocument());
        doc->AddView(&view);
        docs.push_back(std::move(doc));
        return docs.back().get();
    }
    CZvDoc* OpenDoc(const std::string& path) {
        auto doc = std::make_unique<CZvDoc>();
        doc->m_bAutoDelete = FALSE;
        EXPECT_TRUE(doc->OnOpenDocument(path.c_str()));
        docs.push_back(std::move(doc));
        return docs.back().get();
    }
    // A label with a rectangle and one text object for each field of Items.
    CZvDoc* NewMergedLabel() {
        CZvDoc* doc = NewDoc();
        doc->AddObject(new CRectObj(CRect(20, 20, 1400, 300)), TRUE, nullptr);
        CDBMergeList source;
        EXPECT_TRUE(BuildMergeSource(source, database, "Items"));
        EXPECT_TRUE(doc->InsertMergeField(source, nullptr));
        return doc;
    }
    std::vector<std::vector<std::string>> PrintTexts(CZvDoc& doc, int range, LONG from = 0,
                                                     LONG to = 0) {
        CLabelMergeSource records(doc);
        TextRecordingHost host(doc);
        PrintOptions o;
        o.rangeMode = range;
        o.from = from;
        o.to = to;
        o.merge = &records;
        const PrintLoopResult r = RunPrintLoop(o, host, false, FALSE, FALSE);
        EXPECT_FALSE(r.aborted);
        return host.pages;
    }
    qsizetype Pages() const {
        return QDir(QString::fromStdString(OutputFolder("ZV Label")))
            .entryList({"*.png"}, QDir::Files)
            .size();
    }
    void ClearPages() {
        QDir(QString::fromStdString(OutputFolder("ZV Label"))).removeRecursively();
    }

    // The label files the command line is tested with (here and by the
    // editor's tests): merged.lbl with merged.zvdb, text.lbl, and two
    // automatic-length labels of different lengths.
    void WriteFixtures() {
        CZvDoc* doc = NewMergedLabel();
        std::filesystem::copy_file(database, Fixture("merged.zvdb"),
                                   std::filesystem::copy_options::overwrite_existing);
        // The file names its database by a path that will not exist where
        // the tests run: the command finds it beside the label.
        doc->GetMerge().SetDatabasePath("/nonexistent/zvdesign/merged.zvdb");
        ASSERT_TRUE(doc->OnSaveDocument(Fixture("merged.lbl").c_str()));

        CZvDoc* text = NewDoc();
        const char* lines[] = {"Shelf 12", "\x92\x49 A-4"}; // a CP932 double-byte character
        LONG top = 40;
        for (const char* line : lines) {
            auto* t = static_cast<CZvObj*>(CRuntimeClass::CreateObject("CTextObj"));
            ASSERT_NE(t, nullptr);
            t->MoveTo(CRect(40, top, 1200, top + 200));
            t->SetText(CString(line), 0);
            text->AddObject(t, TRUE, nullptr);
            top += 220;
        }
        ASSERT_TRUE(text->OnSaveDocument(Fixture("text.lbl").c_str()));

        for (LONG right : {1400, 2800}) {
            CZvDoc* autoLength = NewDoc();
            autoLength->GetLayout().m_bAutoLength = TRUE;
            autoLength->GetLayout().Recalc(0x1E);
            autoLength->AddObject(new CRectObj(CRect(20, 20, right, 300)), TRUE, nullptr);
            const std::string name = "auto" + std::to_string(right) + ".lbl";
            ASSERT_TRUE(autoLength->OnSaveDocument(Fixture(name.c_str()).c_str()));
        }
    }

    std::unique_ptr<ILabelDatabaseService> service;
    std::vector<std::unique_ptr<CZvDoc>> docs;
    FakeLabelView view;
    std::vector<UINT> boxes;
    int answer = IDOK;
    std::string folder, database;
};

TEST_F(MergePrintTest, FieldObjectsShowEachRecordAfterSaveAndReopen) {
    CZvDoc* doc = NewMergedLabel();
    CDBMerge& merge = doc->GetMerge();
    ASSERT_FALSE(merge.IsEmpty());
    ASSERT_EQ(merge.GetSources().back().GetFields().size(), 2u);
    // Two text objects, placed 30 right and 90 down of each other, selected.
    ASSERT_EQ(view.selection.size(), 2u);
    EXPECT_EQ(view.selection[0]->m_position.TopLeft(), CPoint(100, 100));
    EXPECT_EQ(view.selection[1]->m_position.TopLeft(), CPoint(130, 190));
    for (CZvObj* o : view.selection)
        EXPECT_STREQ(o->GetRuntimeClass()->m_lpszClassName, "CTextObj");

    const std::string path = folder + "/merged.lbl";
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    CZvDoc* reopened = OpenDoc(path);
    EXPECT_EQ(reopened->GetMerge().GetTableName(), "Items");
    EXPECT_EQ(reopened->GetMerge().GetDatabasePath(), database.c_str());
    ASSERT_TRUE(reopened->FindAndConnectDatabase(nullptr, path.c_str()));

    const auto pages = PrintTexts(*reopened, kPrintAll);
    ASSERT_EQ(pages.size(), size_t(kRows));
    for (int k : {1, 2, kRows})
        EXPECT_EQ(pages[size_t(k - 1)], RecordTexts(k)) << "record " << k;
    // A from-to range prints its records only.
    const auto part = PrintTexts(*reopened, kPrintFromTo, 3, 5);
    ASSERT_EQ(part.size(), 3u);
    EXPECT_EQ(part.front(), RecordTexts(3));
    EXPECT_EQ(part.back(), RecordTexts(5));
}

// Arranged texts for a table's fields (the field-kind dialog's arranged-text sample): each
// takes its size from the first record merged after the link, keeps it for the others,
// and every page shows its record; saved and reopened they stay linked.
TEST_F(MergePrintTest, ArrangedTextsTakeEachRecord) {
    view.chooseSample = 1;
    CZvDoc* doc = NewDoc();
    CDBMergeList source;
    ASSERT_TRUE(BuildMergeSource(source, database, "Items"));
    ASSERT_TRUE(doc->InsertMergeField(source, nullptr));
    std::vector<CArtObj*> arts;
    for (POSITION p = doc->GetObjects().GetHeadPosition(); p;)
        if (auto* a = dynamic_cast<CArtObj*>(static_cast<CObject*>(doc->GetObjects().GetNext(p))))
            arts.push_back(a);
    ASSERT_EQ(arts.size(), 2u);
    for (CArtObj* a : arts) {
        EXPECT_TRUE(a->HasMergeLink());
        EXPECT_FALSE(a->Query(4, 0, nullptr)) << "a linked text is not typed";
    }
    const std::string path = folder + "/arranged.lbl";
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    CZvDoc* reopened = OpenDoc(path);
    ASSERT_TRUE(reopened->FindAndConnectDatabase(nullptr, path.c_str()));
    const auto pages = PrintTexts(*reopened, kPrintAll);
    ASSERT_EQ(pages.size(), size_t(kRows));
    for (int k : {1, 4, kRows})
        EXPECT_EQ(pages[size_t(k - 1)], RecordTexts(k)) << "record " << k;
    // The first merged value sized each object; later records keep the frame.
    std::vector<CRect> frames;
    for (POSITION p = reopened->GetObjects().GetHeadPosition(); p;)
        if (auto* a =
                dynamic_cast<CArtObj*>(static_cast<CObject*>(reopened->GetObjects().GetNext(p)))) {
            EXPECT_TRUE(a->HasMergeLink());
            frames.push_back(a->m_position);
        }
    ASSERT_EQ(frames.size(), 2u);
    PrintTexts(*reopened, kPrintFromTo, 5, 5);
    size_t i = 0;
    for (POSITION p = reopened->GetObjects().GetHeadPosition(); p;)
        if (auto* a =
                dynamic_cast<CArtObj*>(static_cast<CObject*>(reopened->GetObjects().GetNext(p))))
            EXPECT_EQ(a->m_position, frames[i++]);
    // The pages the printer gets differ from record to record.
    ClearPages();
    CLabelMergeSource records(*reopened);
    PrintOptions o;
    o.merge = &records;
    LabelJobSettings s;
    s.title = "arranged";
    const LabelJobResult r = PrintLabelJob(*reopened, o, s);
    EXPECT_TRUE(r.completed);
    ASSERT_EQ(Pages(), kRows);
    const QDir out(QString::fromStdString(OutputFolder("ZV Label")));
    std::set<QByteArray> distinct;
    for (const QString& name : out.entryList({"*.png"}, QDir::Files)) {
        const QImage page(out.filePath(name));
        distinct.insert(QByteArray(reinterpret_cast<const char*>(page.constBits()),
                                   qsizetype(page.sizeInBytes())));
    }
    EXPECT_EQ(distinct.size(), size_t(kRows));
}

TEST_F(MergePrintTest, InsertingFieldsOfAnotherTableAsksAndCancelRestores) {
    // The field-kind choice cancelled: the empty label stays empty.
    view.chooseSample = -1;
    CZvDoc* doc = NewDoc();
    CDBMergeList items;
    ASSERT_TRUE(BuildMergeSource(items, database, "Items"));
    EXPECT_FALSE(doc->InsertMergeField(items, nullptr));
    EXPECT_TRUE(doc->GetMerge().IsEmpty());
    EXPECT_EQ(doc->GetObjects().GetCount(), 0);

    view.chooseSample = 0;
    ASSERT_TRUE(doc->InsertMergeField(items, nullptr));
    // The same table again adds to the link without asking.
    ASSERT_TRUE(doc->InsertMergeField(items, nullptr));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(doc->GetObjects().GetCount(), 4);
    EXPECT_EQ(doc->GetMerge().GetSources().back().GetFields().size(), 2u);

    // Another table: the user is asked (17665); Cancel changes nothing, OK
    // replaces the merged objects.
    CDBMergeList other;
    ASSERT_TRUE(BuildMergeSource(other, database, "Other"));
    answer = IDCANCEL;
    EXPECT_FALSE(doc->InsertMergeField(other, nullptr));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], 17665u);
    EXPECT_EQ(doc->GetObjects().GetCount(), 4);
    EXPECT_EQ(doc->GetMerge().GetTableName(), "Items");
    answer = IDOK;
    ASSERT_TRUE(doc->InsertMergeField(other, nullptr));
    EXPECT_EQ(doc->GetObjects().GetCount(), 1);
    EXPECT_EQ(doc->GetMerge().GetTableName(), "Other");
    const auto pages = PrintTexts(*doc, kPrintAll);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], std::vector<std::string>{"X1"});
}

TEST_F(MergePrintTest, RelinkByNameTakesTheFieldNamedByTheText) {
    CZvDoc* doc = NewMergedLabel();
    // Objects of an older label are marked as linked and name their field
    // by their text.
    std::vector<CZvObj*> linked;
    for (POSITION p = doc->GetObjects().GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(doc->GetObjects().GetNext(p));
        if (o->HasMergeLink())
            linked.push_back(o);
    }
    ASSERT_EQ(linked.size(), 2u);
    const char* names[] = {"Qty", "Name"};
    for (size_t i = 0; i < linked.size(); ++i) {
        linked[i]->m_pMergeField = CZvObj::LegacyLinkMarker();
        linked[i]->SetText(CString(names[i]), 0);
    }
    doc->RelinkFieldsByName();
    const auto pages = PrintTexts(*doc, kPrintFromTo, 2, 2);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (std::vector<std::string>{"200", "item 2"}));

    // A name the table lacks, and a label without a data source, lose the link.
    linked[0]->m_pMergeField = CZvObj::LegacyLinkMarker();
    linked[0]->SetText(CString("Missing"), 0);
    doc->RelinkFieldsByName();
    EXPECT_FALSE(linked[0]->HasMergeLink());
    CZvDoc* plain = NewDoc();
    auto* t = static_cast<CZvObj*>(CRuntimeClass::CreateObject("CTextObj"));
    ASSERT_NE(t, nullptr);
    t->m_pMergeField = CZvObj::LegacyLinkMarker();
    plain->AddObject(t, TRUE, nullptr);
    plain->RelinkFieldsByName();
    EXPECT_FALSE(t->HasMergeLink());
}

TEST_F(MergePrintTest, ChangeNoticesDuringAJobWaitForItsEnd) {
    CZvDoc* doc = NewMergedLabel();
    CLabelMergeSource records(*doc);
    TextRecordingHost host(*doc);
    DBCHANGENOTICE notice;
    notice.m_strObject = "Items";
    notice.m_nCode = DBN_RECORDS_CHANGED;
    notice.m_strDatabase = database.c_str();
    std::vector<BOOL> taken;
    host.onPage = [&](std::int64_t) { taken.push_back(doc->OnDatabaseChanged(nullptr, &notice)); };
    PrintOptions o;
    o.merge = &records;
    ASSERT_FALSE(RunPrintLoop(o, host, false, FALSE, FALSE).aborted);
    ASSERT_EQ(host.pages.size(), size_t(kRows));
    EXPECT_EQ(host.pages.back(), RecordTexts(kRows));
    EXPECT_EQ(taken, std::vector<BOOL>(kRows, FALSE)) << "no notice is taken in mid-job";
    // After the job the link follows notices again.
    EXPECT_TRUE(doc->OnDatabaseChanged(nullptr, &notice));
}

// Pages on the virtual label printer: copies x numbering steps x records for
// each record range, from a label linked to the real database side.
TEST_F(MergePrintTest, PageCountsForEveryRecordRange) {
    // The marked range comes from the database window that shows the table.
    ShownDatabase shown(database, {1, 3, 5}, 4);
    ASSERT_TRUE(shown.IsOpen());
    CZvDoc* doc = NewMergedLabel();
    const bool printerCopies = (doc->GetLayout().GetPrinterCaps() & 0x20) != 0; // makes copies
    struct Case {
        int range;
        LONG from, to;
        int copies, numbering;
        LONG records;
    } cases[] = {
        {kPrintAll, 0, 0, 1, -1, kRows}, {kPrintAll, 0, 0, 2, 3, kRows},
        {kPrintCurrent, 0, 0, 3, -1, 1}, {kPrintFromTo, 2, 4, 2, 2, 3},
        {kPrintFromTo, 6, 99, 1, -1, 2}, {kPrintMarked, 0, 0, 2, -1, 3},
        {kPrintAll, 0, 0, 0, -1, kRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " " << c.from << "-" << c.to
                                        << " copies " << c.copies << " numbering " << c.numbering);
        ClearPages();
        CLabelMergeSource records(*doc);
        PrintOptions o;
        o.rangeMode = c.range;
        o.from = c.from;
        o.to = c.to;
        o.copies = c.copies;
        o.numberingCount = c.numbering;
        o.merge = &records;
        LabelJobSettings s;
        const LabelJobResult r = PrintLabelJob(*doc, o, s);
        ASSERT_TRUE(r.completed) << r.pagesSent << " pages of " << o.total;
        const int steps = c.numbering >= 1 ? c.numbering : 1;
        const int copiesSent = c.copies == 0 ? 0 : (printerCopies ? 1 : c.copies);
        const qsizetype expected = qsizetype(copiesSent) * steps * c.records;
        EXPECT_EQ(r.pagesSent, expected);
        EXPECT_EQ(o.total, expected);
        EXPECT_EQ(Pages(), expected);
    }
}

// The command line's print of a merge-linked label file: one page per
// record, its database found beside the label.
TEST_F(MergePrintTest, CommandLinePrintsOneSetPerRecord) {
    if (std::getenv("ZV_UPDATE_GOLDEN"))
        WriteFixtures();
    const std::string label = folder + "/merged.lbl";
    std::filesystem::copy_file(Fixture("merged.lbl"), label);
    std::filesystem::copy_file(Fixture("merged.zvdb"), folder + "/merged.zvdb");
    PrintCommandResult r = PrintLabelFileCommand(label, "");
    EXPECT_EQ(r.exitStatus, 0) << r.message;
    EXPECT_EQ(Pages(), kRows);

    // Without its database the label is not printed with empty fields.
    ClearPages();
    std::filesystem::remove(folder + "/merged.zvdb");
    r = PrintLabelFileCommand(label, "");
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_NE(r.message.find("database"), std::string::npos) << r.message;
    EXPECT_EQ(Pages(), 0);
}

} // namespace
