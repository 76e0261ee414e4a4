// The label document and its file with the real object classes: golden
// bodies compared byte for byte and object by object after reopening,
// independent reading with olefile, refused files that leave the open label
// untouched, saves that fail half-way, the temporary copy and the exports.
#include "zvdoc_test_util.h"

#include "document/label/label_services.h"
#include "document/label/ole_item.h"
#include "document/label/zvoleobj.h"
#include "document/objects/grpobj.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/msgbox.h"
#include "platform/storage/olestreamfile.h"
#include "tests/support/label_contents.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using zvtest::ContentsOf;
using zvtest::WriteRawLabel;

CDBMergeField* Field(const char* name, WORD type, BYTE id) {
    auto* f = new CDBMergeField;
    f->m_strName = name;
    f->m_nType = type;
    f->m_nOrdinalPosition = id;
    f->m_fieldId.Data1 = 0x22222200u + id;
    f->m_fieldId.Data4[7] = id;
    return f;
}

void FillMerge(CDBMerge& merge, const char* database) {
    CDBMergeList source;
    source.SetDatabasePath(database);
    source.SetTableName("Customers");
    source.AddField(Field("Name", 10, 1));
    source.AddField(Field("Zip", 4, 2));
    merge.SetDatabasePath(database);
    merge.SetTableName("Customers");
    merge.SetOpenSourceName("Customers");
    merge.AddSource(source);
}

CPolyObj* Poly(int kind, std::initializer_list<POINT> points) {
    auto* p = new CPolyObj(CRect(0, 0, 0, 0));
    p->m_nKind = kind;
    for (POINT pt : points)
        p->AddPoint(pt, nullptr, FALSE);
    return p;
}

// One of every shape kind: the three rectangle shapes, the three polygon
// kinds and a group holding a rectangle and a line.
void AddShapes(CZvDoc& doc) {
    for (int shape : {CRectObj::rectangle, CRectObj::roundRectangle, CRectObj::ellipse}) {
        auto* r = new CRectObj(CRect(100 + shape * 300, 100, 350 + shape * 300, 400));
        r->m_nShape = shape;
        if (shape == CRectObj::roundRectangle)
            r->AdjustRoundness(TRUE);
        r->m_brush.color = RGB(10 * shape, 20, 30);
        doc.AddObject(r, TRUE, nullptr);
    }
    doc.AddObject(Poly(CPolyObj::polygon, {{100, 500}, {300, 700}, {50, 650}}), TRUE, nullptr);
    doc.AddObject(Poly(CPolyObj::polyline, {{400, 500}, {500, 600}, {600, 500}, {700, 650}}), TRUE,
                  nullptr);
    doc.AddObject(Poly(CPolyObj::line, {{800, 500}, {1000, 700}}), TRUE, nullptr);
    auto* g = new CGrpObj;
    g->AddMember(new CRectObj(CRect(1100, 100, 1300, 300)));
    g->AddMember(Poly(CPolyObj::line, {{1100, 400}, {1300, 600}}));
    doc.AddObject(g, TRUE, nullptr);
}

// Builds the embedded object's sub-storage by hand: class id, the object's
// own stream and a cached DIB picture (2 x 2, 24 bits).
void AddEmbeddedStorage(const std::string& path, DWORD number) {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Out()),
              S_OK);
    ComPtr<IStorage> sub;
    CString name;
    name.Format("Embedding %lu", static_cast<unsigned long>(number));
    ASSERT_EQ(root->CreateStorage(StgNameFromCp932(name),
                                  STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub.Out()),
              S_OK);
    CLSID clsid{};
    clsid.Data1 = 0x00020906;
    clsid.Data4[0] = 0xC0;
    clsid.Data4[7] = 0x46;
    ASSERT_EQ(sub->SetClass(clsid), S_OK);
    std::vector<BYTE> pres;
    auto dw = [&](DWORD v) {
        for (int i = 0; i < 4; ++i)
            pres.push_back(BYTE(v >> (8 * i)));
    };
    const DWORD dibSize = 40 + 2 * 8; // two rows of 6 bytes padded to 8
    dw(0xFFFFFFFFu);
    dw(8); // CF_DIB
    dw(4); // no target device
    dw(1);
    dw(0xFFFFFFFFu);
    dw(2);
    dw(0);
    dw(2540);
    dw(2540);
    dw(dibSize);
    dw(40);
    dw(2);
    dw(2);
    pres.push_back(1);
    pres.push_back(0);
    pres.push_back(24);
    pres.push_back(0);
    for (int i = 0; i < 6; ++i)
        dw(0);
    const BYTE rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    pres.insert(pres.end(), rows, rows + 16);
    struct Stream {
        const char16_t* name;
        std::vector<BYTE> data;
    };
    std::vector<BYTE> big(70000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = BYTE(i * 13 + 7);
    for (const Stream& s : {Stream{u"\x01Ole", std::vector<BYTE>(20, 1)},
                            Stream{u"\x02OlePres000", pres}, Stream{u"CONTENTS", big}}) {
        ComPtr<IStream> st;
        ASSERT_EQ(sub->CreateStream(s.name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                    st.Out()),
                  S_OK);
        ASSERT_EQ(st->Write(s.data.data(), ULONG(s.data.size()), nullptr), S_OK);
    }
    sub.Reset();
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

class ZvDocFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        InstallLabelDocumentServices();
        SetLabelDatabaseService(&database);
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            messages.push_back(r.helpId);
            return answer;
        });
    }
    void TearDown() override {
        AfxSetMessageBoxHandler({});
        CFileDialog::SetHandler({});
        SetLabelDatabaseService(nullptr);
        SetLabelPictureFactory(nullptr);
        RemoveLabelDocumentServices();
    }
    // A document with a fake label view; no printer, so the layout record
    // is the same on every machine.
    std::unique_ptr<CZvDoc> NewDoc() {
        auto doc = std::make_unique<CZvDoc>();
        doc->m_bAutoDelete = FALSE;
        doc->GetLayout().m_pPrinter = nullptr;
        doc->GetLayout().m_nWidth = 680;
        EXPECT_TRUE(doc->OnNewDocument());
        return doc;
    }
    std::string File(const char* name) const { return dir.filePath(name).toStdString(); }
    void CompareGolden(const std::string& path, const char* fixture) {
        const std::string golden = std::string(ZV_TEST_SOURCE_DIR) + "/golden/" + fixture;
        const std::vector<BYTE> body = ContentsOf(path);
        if (std::getenv("ZV_UPDATE_GOLDEN"))
            WriteAll(golden, body);
        EXPECT_EQ(body, ReadAll(golden)) << fixture;
    }

    QTemporaryDir dir;
    FakeDatabase database;
    std::vector<UINT> messages;
    int answer = IDOK;
};

TEST_F(ZvDocFileTest, GoldenLabelsRoundTripObjectByObject) {
    struct Case {
        const char* name;
        const char* fixture;
        bool shapes, merge;
    } cases[] = {
        {"empty", "empty_label.bin", false, false},
        {"shapes", "shapes_label.bin", true, false},
        {"merge", "merge_label.bin", true, true},
    };
    const bool olefile = HaveOlefile();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto doc = NewDoc();
        if (k.merge)
            FillMerge(doc->GetMerge(), "/nowhere/addresses.mdb");
        if (k.shapes)
            AddShapes(*doc);
        if (k.merge) {
            // Two objects linked to the fields, one of them inside a group.
            auto* r = new CRectObj(CRect(10, 10, 90, 90));
            r->SetMergeLink(doc->GetMerge().FieldFromIndex(2), 0);
            doc->AddObject(r, TRUE, nullptr);
            auto* g = new CGrpObj;
            auto* member = new CRectObj(CRect(10, 100, 90, 190));
            member->SetMergeLink(doc->GetMerge().FieldFromIndex(1), 0);
            g->AddMember(member);
            doc->AddObject(g, TRUE, nullptr);
        }
        doc->GetSummaryInfo()->SetTitle("Golden");
        const std::string path = File((std::string(k.name) + ".lbl").c_str());
        ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
        CompareGolden(path, k.fixture);

        auto back = NewDoc();
        ASSERT_TRUE(back->OnOpenDocument(path.c_str()));
        ASSERT_EQ(back->GetObjects().GetCount(), doc->GetObjects().GetCount());
        for (POSITION a = doc->GetObjects().GetHeadPosition(),
                      b = back->GetObjects().GetHeadPosition();
             a && b;) {
            CObject* x = doc->GetObjects().GetNext(a);
            CObject* y = back->GetObjects().GetNext(b);
            EXPECT_STREQ(x->GetRuntimeClass()->m_lpszClassName,
                         y->GetRuntimeClass()->m_lpszClassName);
            EXPECT_EQ(ObjectBytes(x), ObjectBytes(y));
            EXPECT_EQ(static_cast<CZvObj*>(y)->m_pDocument, back.get());
        }
        EXPECT_EQ(back->GetMerge().IsEmpty(), doc->GetMerge().IsEmpty());
        if (k.merge) {
            auto* r = static_cast<CZvObj*>(back->GetObjects().GetTail());
            auto* g = static_cast<CGrpObj*>(r);
            auto* member = static_cast<CZvObj*>(g->GetMembers().GetHead());
            ASSERT_NE(member->m_pMergeField, nullptr);
            EXPECT_EQ(member->m_pMergeField->m_strName, CString("Name"));
            // Without a template (as the wizard's documents) nothing is relinked.
            EXPECT_TRUE(messages.empty());
            EXPECT_TRUE(database.connects.empty());
        }
        EXPECT_EQ(back->GetSummaryInfo()->GetTitle(), CString("Golden"));
        EXPECT_EQ(back->GetLayout().m_nWidth, 680);
        // Saved again, the body is the same byte for byte.
        const std::string again = File((std::string(k.name) + "2.lbl").c_str());
        ASSERT_TRUE(back->OnSaveDocument(again.c_str()));
        EXPECT_EQ(ContentsOf(again), ContentsOf(path));
        if (olefile) {
            const std::string listing = OlefileList(path);
            EXPECT_NE(listing.find("stream\tContents\t"), std::string::npos) << listing;
            EXPECT_NE(listing.find("stream\t\\x05SummaryInformation\t"), std::string::npos)
                << listing;
        }
    }
    if (!olefile)
        GTEST_SKIP() << "python3-olefile is not installed; olefile checks skipped";
}

TEST_F(ZvDocFileTest, EmbeddedObjectSurvivesSavesByteForByteAndDrawsItsPicture) {
    const std::string path = File("ole.lbl");
    {
        auto doc = NewDoc();
        auto* ole = new CZvOleObj(CRect(0, 0, 720, 720));
        auto* item = new CZvItem(1, ole);
        ole->m_pItem = item;
        ole->m_extent = CSize(2540, 2540);
        doc->GetContents().items.push_back(item);
        doc->AddObject(ole, TRUE, nullptr);
        ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
        CompareGolden(path, "ole_label.bin");
    }
    AddEmbeddedStorage(path, 1);

    auto opened = NewDoc();
    ASSERT_TRUE(opened->OnOpenDocument(path.c_str()));
    ASSERT_EQ(opened->GetContents().items.size(), 1u);
    auto* ole = dynamic_cast<CZvOleObj*>(opened->GetObjects().GetHead());
    ASSERT_NE(ole, nullptr);
    ASSERT_EQ(ole->m_pItem, opened->GetContents().items[0]);
    EXPECT_EQ(ole->m_pItem->m_pOwner, ole);
    EXPECT_EQ(ole->m_extent, CSize(2540, 2540));
    // The cached picture (rows stored bottom-up): blue and white on top, red
    // and green below.
    const QImage picture = ole->LoadCachedPicture();
    ASSERT_EQ(picture.size(), QSize(2, 2));
    EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(picture.pixel(1, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(picture.pixel(0, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(picture.pixel(1, 1) & 0xFFFFFF, 0x00FF00u);
    // Drawn into a label image at 72 dpi (an inch = 72 pixels).
    QImage image;
    ASSERT_TRUE(
        RenderLabelObjects(*opened, nullptr, CRect(0, 0, 720, 720), SIZE{72, 72}, FALSE, image));
    EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(60, 60) & 0xFFFFFF, 0x00FF00u);
    // Opening or editing reports that the feature is unavailable.
    messages.clear();
    ole->OnOpen(nullptr);
    EXPECT_FALSE(ole->OnEditProperties());
    EXPECT_EQ(messages, (std::vector<UINT>{IDP_OLE_UNAVAILABLE, IDP_OLE_UNAVAILABLE}));

    // The file it came from may go; the label holds the data.
    const std::string before = HaveOlefile() ? OlefileList(path) : "";
    std::filesystem::remove(path);
    const std::string saved = File("ole2.lbl");
    ASSERT_TRUE(opened->OnSaveDocument(saved.c_str()));
    auto again = NewDoc();
    ASSERT_TRUE(again->OnOpenDocument(saved.c_str()));
    ASSERT_TRUE(again->OnSaveDocument(path.c_str()));
    EXPECT_EQ(ContentsOf(path), ContentsOf(saved));

    // A copy of the object (an undo copy) gets its own item and data; only
    // the items the label's objects show are written.
    CZvObj* copy = ole->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(opened->GetContents().items.size(), 2u);
    const std::string withCopy = File("ole3.lbl");
    ASSERT_TRUE(opened->OnSaveDocument(withCopy.c_str()));
    copy->Remove();
    EXPECT_EQ(opened->GetContents().items.size(), 1u);

    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile is not installed";
    auto sub = [](const std::string& l) {
        std::string out;
        size_t p = 0;
        while ((p = l.find("Embedding", p)) != std::string::npos) {
            const size_t e = l.find('\n', p);
            out += l.substr(p, e - p) + "\n";
            p = e;
        }
        return out;
    };
    const std::string listing = OlefileList(saved);
    EXPECT_NE(listing.find("storage\tEmbedding 1\t00020906-0000-0000-C000-000000000046"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("stream\tEmbedding 1/CONTENTS\t70000\t"), std::string::npos) << listing;
    EXPECT_EQ(sub(listing), sub(before));
    EXPECT_EQ(sub(OlefileList(path)), sub(before));
    EXPECT_EQ(sub(OlefileList(withCopy)), sub(before));
}

TEST_F(ZvDocFileTest, RefusedFilesLeaveTheOpenLabelUntouched) {
    auto good = NewDoc();
    good->AddObject(new CRectObj(CRect(1, 2, 300, 400)), TRUE, nullptr);
    good->AddObject(new CRectObj(CRect(5, 6, 700, 800)), TRUE, nullptr);
    const std::string goodPath = File("good.lbl");
    ASSERT_TRUE(good->OnSaveDocument(goodPath.c_str()));
    const std::vector<BYTE> body = ContentsOf(goodPath);
    const size_t listAt = 4 + 69 + 2 + CZvObj::kRecordHeadSize + 2; // object count

    struct Case {
        const char* name;
        std::vector<BYTE> body;
    };
    std::vector<Case> cases;
    {
        auto b = body;
        b[3] = 0x02;
        cases.push_back({"version 0x0200", b});
    }
    for (size_t cut : {size_t(3), size_t(60), listAt + 1, body.size() - 10})
        cases.push_back({"truncated", std::vector<BYTE>(body.begin(), body.begin() + long(cut))});
    {
        // One entry of a class that is not a label object (the layout sheet).
        std::vector<BYTE> b(body.begin(), body.begin() + long(listAt));
        const std::string name = "CLayoutSheet";
        b.insert(b.end(), {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, BYTE(name.size()), 0x00});
        b.insert(b.end(), name.begin(), name.end());
        b.insert(b.end(), 80, 0);
        cases.push_back({"non-object class", b});
    }
    {
        // Two entries, the second a back reference to the first.
        std::vector<BYTE> b(body.begin(), body.begin() + long(listAt));
        b.insert(b.end(), {0x02, 0x00});
        // The first object of the good file: its class description and record.
        const std::vector<BYTE> one = ObjectBytes(good->GetObjects().GetHead());
        b.insert(b.end(), one.begin() + 2, one.end());
        b.insert(b.end(), {0x02, 0x00}); // object index 2: the same object again
        b.insert(b.end(), {0, 0, 0, 0});
        cases.push_back({"duplicate object", b});
    }
    // The label open in the editor, with a merge link whose database is
    // missing: a refused file must not go on to ask for it.
    auto doc = NewDoc();
    FillMerge(doc->GetMerge(), "/nowhere/db.mdb");
    auto* kept = new CRectObj(CRect(10, 10, 20, 20));
    kept->SetMergeLink(doc->GetMerge().FieldFromIndex(1), 0);
    doc->AddObject(kept, TRUE, nullptr);
    doc->SetPathName(goodPath.c_str(), FALSE);
    const std::vector<BYTE> before = ListBytes(doc->GetObjects());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = File("bad.lbl");
        WriteRawLabel(path, k.body);
        messages.clear();
        EXPECT_FALSE(doc->OnOpenDocument(path.c_str()));
        EXPECT_EQ(messages, std::vector<UINT>{IDP_FAILED_INVALID_FORMAT});
        EXPECT_EQ(ListBytes(doc->GetObjects()), before);
        EXPECT_EQ(doc->GetObjects().GetHead(), kept);
        EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 1);
        EXPECT_FALSE(doc->GetMerge().IsEmpty());
        EXPECT_EQ(kept->m_pMergeField, doc->GetMerge().FieldFromIndex(1));
        EXPECT_EQ(doc->GetPathName(), CString(goodPath.c_str()));
    }
    EXPECT_TRUE(database.connects.empty());
}

TEST_F(ZvDocFileTest, FailedSaveKeepsThePreviousFileAndTheHistory) {
    auto doc = NewDoc();
    AddShapes(*doc);
    const std::string path = File("keep.lbl");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    const std::vector<BYTE> before = ReadAll(path);
    for (int i = 0; i < 4000; ++i)
        doc->AddObject(new CRectObj(CRect(i, i, i + 50, i + 50)), TRUE, nullptr);
    doc->SetModifiedFlag();
    const int undo = doc->GetUndoHistory().GetUndoCount();
    // A full disk while the file is written (a small file-size limit).
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    messages.clear();
    const BOOL ok = doc->OnSaveDocument(path.c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, handler);
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), undo);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path().toStdString()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    // A successful save clears the history and the modified flag.
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 0);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ZvDocFileTest, SaveDropsAnUnusedMergeLinkAndBumpsTheRevision) {
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnNewDocument());
    doc->GetLayout().m_pPrinter = nullptr;
    FillMerge(doc->GetMerge(), "/nowhere/db.mdb");
    doc->AddObject(new CRectObj(CRect(0, 0, 10, 10)), TRUE, nullptr);
    ASSERT_TRUE(doc->OnSaveDocument(File("a.lbl").c_str()));
    EXPECT_TRUE(doc->GetMerge().IsEmpty());
    EXPECT_EQ(doc->GetSummaryInfo()->GetRevNumber(), CString("1"));
    ASSERT_TRUE(doc->OnSaveDocument(File("a.lbl").c_str()));
    EXPECT_EQ(doc->GetSummaryInfo()->GetRevNumber(), CString("2"));
}

TEST_F(ZvDocFileTest, TemporaryCopiesHaveUnpredictableNamesAndGoWithTheDocument) {
    auto a = NewDoc();
    auto b = NewDoc();
    ASSERT_TRUE(a->SaveToTempFile("wizard.lbl"));
    ASSERT_TRUE(b->SaveToTempFile(nullptr));
    const std::string first = a->GetTempFileName().c_str();
    EXPECT_NE(first, std::string(b->GetTempFileName().c_str()));
    EXPECT_EQ(std::filesystem::path(first).filename().string().rfind("ZVA", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u); // not readable by others
    EXPECT_EQ(a->GetSummaryInfo()->GetTemplate(), CString("wizard.lbl"));
    // A new copy replaces the previous one.
    ASSERT_TRUE(a->SaveToTempFile(nullptr));
    EXPECT_FALSE(std::filesystem::exists(first));
    const std::string second = a->GetTempFileName().c_str();
    a.release()->DeleteAndRemoveTemp();
    EXPECT_FALSE(std::filesystem::exists(second));
    const std::string third = b->GetTempFileName().c_str();
    b.reset();
    EXPECT_FALSE(std::filesystem::exists(third));
}

// The picture kind belongs to another subsystem; a rectangle stands in for
// it and remembers the image it was made from.
QSize g_pictureSize;
CZvObj* MakePicture(const QImage& image, const CRect& bounds) {
    g_pictureSize = image.size();
    return new CRectObj(bounds);
}

TEST_F(ZvDocFileTest, PictureExportLeavesTheLiveLabelAlone) {
    auto doc = NewDoc();
    FakeLabelView view;
    doc->AddView(&view);
    FillMerge(doc->GetMerge(), "/nowhere/db.mdb");
    AddShapes(*doc);
    auto* linked = new CRectObj(CRect(10, 10, 90, 90));
    linked->SetMergeLink(doc->GetMerge().FieldFromIndex(1), 0);
    doc->AddObject(linked, TRUE, nullptr);
    ASSERT_TRUE(doc->OnSaveDocument(File("live.lbl").c_str()));
    doc->SetPathName(File("live.lbl").c_str(), FALSE);
    doc->AddObject(new CRectObj(CRect(2000, 100, 2200, 300)), TRUE, nullptr);
    const int undo = doc->GetUndoHistory().GetUndoCount();
    const CString revision = doc->GetSummaryInfo()->GetRevNumber();
    const std::vector<BYTE> objects = ListBytes(doc->GetObjects());
    SetLabelPictureFactory(&MakePicture);

    // Through the export command, with the extension in capitals.
    const std::string target = File("Picture.LBI");
    CFileDialog::SetHandler([&](CFileDialog& dlg) {
        EXPECT_EQ(dlg.m_strDefExt, CString("lbi"));
        EXPECT_EQ(dlg.m_strPathName, CString("live"));
        dlg.m_strPathName = target.c_str();
        return INT_PTR(IDOK);
    });
    doc->OnFileExport();
    auto exported = NewDoc();
    ASSERT_TRUE(exported->OnOpenDocument(target.c_str()));
    ASSERT_EQ(exported->GetObjects().GetCount(), 1);
    EXPECT_FALSE(g_pictureSize.isEmpty());
    // The label in the editor is as it was.
    EXPECT_EQ(ListBytes(doc->GetObjects()), objects);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), undo);
    EXPECT_EQ(doc->GetSummaryInfo()->GetRevNumber(), revision);
    EXPECT_FALSE(doc->GetMerge().IsEmpty());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), CString(File("live.lbl").c_str()));
    EXPECT_EQ(doc->GetImportFlags(), 0u);

    // Any other extension writes a bitmap file of the objects' bounds.
    const std::string bmp = File("picture.bmp");
    ASSERT_TRUE(doc->ExportBitmapFile(bmp.c_str()));
    QImage read(QString::fromStdString(bmp));
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.size(), g_pictureSize);
    // Nothing to render (no active view): nothing is written.
    view.active = FALSE;
    EXPECT_FALSE(doc->ExportBitmapFile(File("none.bmp").c_str()));
    EXPECT_FALSE(std::filesystem::exists(File("none.bmp")));
    doc->RemoveView(&view);
}

TEST_F(ZvDocFileTest, DatabaseIsRelinkedBesideTheLabelOrAfterAsking) {
    CMultiDocTemplate tmpl(0, RUNTIME_CLASS(CZvDoc), nullptr, nullptr);
    auto doc = NewDoc();
    tmpl.AddDocument(doc.get());
    const std::string folder = dir.path().toStdString() + "/";
    WriteAll(folder + "addresses.mdb", {1, 2, 3});
    FillMerge(doc->GetMerge(), "C:\\Old place\\addresses.mdb");
    doc->AddObject(new CRectObj(CRect(0, 0, 5, 5)), TRUE, nullptr);

    // Moved into the label's folder: relinked without a question.
    EXPECT_TRUE(doc->RelinkDatabase(nullptr, (folder + "label.lbl").c_str()));
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(database.connects.size(), 1u);
    EXPECT_EQ(database.connects[0], folder + "addresses.mdb");

    // Elsewhere: the user is asked, points at the file, the label is modified.
    doc->SetModifiedFlag(FALSE);
    answer = IDYES;
    CFileDialog::SetHandler([&](CFileDialog& dlg) {
        EXPECT_EQ(dlg.m_strDefExt, CString("mdb"));
        EXPECT_EQ(dlg.m_dwFlags, DWORD(0x1806));
        dlg.m_strPathName = (folder + "addresses.mdb").c_str();
        return INT_PTR(IDOK);
    });
    EXPECT_TRUE(doc->RelinkDatabase(nullptr, "/elsewhere/label.lbl"));
    EXPECT_EQ(messages, std::vector<UINT>{IDP_DATABASE_NOT_FOUND});
    EXPECT_TRUE(doc->IsModified());

    // Declined, or the database does not open: no live link.
    answer = IDNO;
    EXPECT_FALSE(doc->RelinkDatabase(nullptr, "/elsewhere/label.lbl"));
    EXPECT_FALSE(doc->GetMerge().GetLinkCheck());
    doc->GetMerge().SetLinkCheck(TRUE);
    database.succeed = FALSE;
    EXPECT_FALSE(doc->RelinkDatabase((folder + "addresses.mdb").c_str(), nullptr));
    EXPECT_FALSE(doc->GetMerge().GetLinkCheck());
    // Merged objects take their text through the database side.
    CString text;
    doc->GetObjMergeLink()->GetFieldText(text, doc->GetMerge().FieldFromIndex(1));
    EXPECT_EQ(text, CString("value of Name"));
    // A document without a template (the wizard's) never relinks.
    tmpl.RemoveDocument(doc.get());
    EXPECT_FALSE(doc->RelinkDatabase(nullptr, (folder + "label.lbl").c_str()));
}

} // namespace

namespace {

std::vector<BYTE> HostileFixture(const char* name) {
    std::ifstream in(std::string(ZV_TEST_DATA_DIR "/hostile/") + name, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(ZvDocFileTest, DamagedLabelsOpenAndDrawWithinTheTargetOrAreRefused) {
    // Lines reaching 2e7 and 2e8 units out: drawing costs what the band holds (these
    // took seconds and gigabytes per draw when every pixel of the line was made).
    for (const char* name :
         {"line_to_y_2e7.contents", "line_to_y_2e8.contents", "thin_lines_far_out.contents"}) {
        SCOPED_TRACE(name);
        const std::vector<BYTE> body = HostileFixture(name);
        ASSERT_FALSE(body.empty());
        const std::string path = File("far.lbl");
        WriteRawLabel(path, body);
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
        ASSERT_FALSE(doc->GetObjects().IsEmpty());
        QImage band;
        ASSERT_TRUE(RenderLabelObjects(*doc, &doc->GetObjects(), CRect(0, 0, 1440, 1440),
                                       SIZE{90, 90}, TRUE, band));
        EXPECT_EQ(band.size(), QSize(180, 180));
    }
    // An embedded item read inside an object record, then the body ends early: refused,
    // and the item goes with the object that read it (the sanitizer pass checks leaks).
    const std::string path = File("cut.lbl");
    WriteRawLabel(path, HostileFixture("truncated_ole_item_leak.contents"));
    auto doc = NewDoc();
    messages.clear();
    EXPECT_FALSE(doc->OnOpenDocument(path.c_str()));
    EXPECT_EQ(messages, std::vector<UINT>{IDP_FAILED_INVALID_FORMAT});
}

TEST_F(ZvDocFileTest, DamagedCachedPicturesAreRefusedBeforeAnythingIsAllocated) {
    // Masks past a short header, no bits left after the colour table, 20000 x 20000 from
    // 114 bytes, a mask of all 32 bits: refused, or (the mask) drawn from the bytes there.
    const struct {
        const char* name;
        bool decodes;
    } cases[] = {{"bitfields_masks_overread.presentation", false},
                 {"zero_bits_rle_overread.presentation", false},
                 {"rle8_20000x20000_oom.presentation", false},
                 {"shift32_ub.presentation", true}};
    for (const auto& c : cases) {
        const std::vector<BYTE> stream = HostileFixture(c.name);
        ASSERT_FALSE(stream.empty()) << c.name;
        const QImage image = DecodePresentationStream(stream);
        EXPECT_EQ(!image.isNull(), c.decodes) << c.name;
        if (!image.isNull())
            EXPECT_LE(qint64(image.width()) * image.height(), qint64(stream.size()) * 8) << c.name;
    }
}
