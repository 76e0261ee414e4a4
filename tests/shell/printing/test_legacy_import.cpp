// Older flat label files opened as new labels: every object kind compared with
// what the fixture script wrote, the block walk's versions and database block,
// damaged files that open nothing, and the records of an older label converted
// into a database, linked by their old names and printed one page per record.
#include "merge_database.h"

#include "database/document/dblegacy.h"
#include "document/label/label_services.h"
#include "document/label/layout_sheet.h"
#include "document/objects/dbmerge.h"
#include "document/objects/grpobj.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "graphics/barcode/bcdobj.h"
#include "graphics/picture/image_obj.h"
#include "platform/core/file.h"
#include "platform/dao/daoconst.h"
#include "platform/framework/afxres.h"
#include "platform/framework/msgbox.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/printing/label_merge_source.h"
#include "shell/printing/page_render.h"
#include "shell/printing/print_command.h"
#include "tests/document/label/zvdoc_test_util.h"
#include "tests/support/printer_fixture.h"
#include "text/artobj.h"
#include "text/text_classes.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

std::string LegacyData(const std::string& name) {
    return std::string(ZV_TEST_DATA_DIR) + "/legacy/" + name;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<BYTE> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// Writes each byte as two lower-case digits, high half first, so "A1" becomes "4131". The bytes
// are taken as unsigned because a negative char would give a wrong index into digits.
std::string Hex(const CString& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s.str())
        out += digits[c >> 4], out += digits[c & 15];
    return out;
}

// NAME.expected: "key=value" lines for the label, then one line per object.
struct Expected {
    std::map<std::string, std::string> label;
    std::vector<std::map<std::string, std::string>> objects;
};

// Splits each line at blanks into key=value words, so a value cannot contain a blank. A line with
// a class key becomes the next object, in file order, and the other lines are merged into label,
// where the first value of a repeated key stays.
Expected ReadExpected(const std::string& name) {
    Expected e;
    std::ifstream in(LegacyData(name + ".expected"));
    std::string line;
    while (std::getline(in, line)) {
        std::map<std::string, std::string> kv;
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            // The split is at the first equals sign, so a value may contain further ones: "a=b=c"
            // gives key "a" and value "b=c".
            const size_t eq = w.find('=');
            kv[w.substr(0, eq)] = w.substr(eq + 1);
        }
        if (kv.count("class"))
            e.objects.push_back(kv);
        else
            e.label.insert(kv.begin(), kv.end());
    }
    return e;
}

// Writes left, top, right and bottom in the form the .expected files use for rect, so rectangles
// can be compared as text.
std::string RectText(const CRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Records the texts of the merged objects on every page the loop prints.
class TextRecordingHost : public IPrintJobHost {
public:
    explicit TextRecordingHost(CZvDoc& doc) : m_doc(doc) {}
    bool ContinueJob() override { return true; }
    // Reads the texts in the order of the object list, so column k of every recorded page belongs
    // to the same object. Nothing is drawn, and the page number is not used.
    bool PrintPage(std::int64_t) override {
        std::vector<std::string> texts;
        for (POSITION p = m_doc.GetObjects().GetHeadPosition(); p;) {
            auto* o = static_cast<CZvObj*>(m_doc.GetObjects().GetNext(p));
            CString text;
            o->GetText(text);
            texts.emplace_back(static_cast<const char*>(text));
        }
        pages.push_back(texts);
        return true;
    }
    void StepNumbering(int) override {}
    void UpdateMergeFields(BOOL names) override { m_doc.UpdateMergeFields(names); }
    std::vector<std::vector<std::string>> pages;

private:
    CZvDoc& m_doc;
};

// Opens label documents without the editor's windows, using a test printer, the real merge service
// and a message box handler that records help ids and replies with answer. Documents from Open
// stay in docs until TearDown, so the pointers it returns hold for the whole test.
class LegacyImportTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        InstallLabelDocumentServices();
        RegisterTextClasses();
        RegisterBarcodeClasses();
        InstallImageObjectServices();
        RegisterLabelPrinter("ZV Label", true);
        GetPrinterList().SetCurrent(GetPrinterList().Load("ZV Label", 0));
        service = NewMergeService();
        // Only a bare pointer is passed here and the fixture stays the owner, so TearDown detaches
        // the service before it destroys it.
        SetLabelDatabaseService(service.get());
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            boxes.push_back(r.helpId);
            return answer;
        });
        folder = m_dir + "/old";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // The documents go first, while the database service and the label services they were
        // opened with are still installed.
        docs.clear();
        AfxSetMessageBoxHandler({});
        SetLabelDatabaseService(nullptr);
        service.reset();
        RemoveLabelDocumentServices();
        PrinterTest::TearDown();
    }
    // A copy of the fixture in the test's own folder.
    std::string Copy(const std::string& name) {
        // Only the last part of the name is kept, so "damaged/x.lbl" arrives as "x.lbl" directly
        // in folder. Working on a copy matters because a conversion writes its database beside the
        // label.
        const std::string to = folder + "/" + std::filesystem::path(name).filename().string();
        std::filesystem::copy_file(LegacyData(name), to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    CZvDoc* Open(const std::string& path, BOOL expect = TRUE) {
        auto doc = std::make_unique<CZvDoc>();
        // docs owns the document through a unique_ptr, so it must not delete itself as well.
        doc->m_bAutoDelete = FALSE;
        EXPECT_EQ(doc->OnOpenDocument(path.c_str()), expect) << path;
        // A document that was expected to fail is destroyed here and does not enter docs.
        if (!expect)
            return nullptr;
        // The framework sets the path after a document has opened, and this does the same. An
        // imported label is expected to keep an empty path in spite of this call, while a label in
        // the new format takes it.
        doc->SetPathName(path.c_str(), FALSE);
        docs.push_back(std::move(doc));
        return docs.back().get();
    }
    std::vector<std::string> FolderFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // The directory iterator gives no fixed order, so the names are sorted to compare with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<ILabelDatabaseService> service;
    std::vector<std::unique_ptr<CZvDoc>> docs;
    std::vector<UINT> boxes;
    int answer = IDOK;
    std::string folder;
};

// The keys of the record decide what is checked: class is required, and each further key adds the
// comparison for the kind of object that carries it. The trace names the class, so a failure
// inside the loop over a label's objects can be placed.
void ExpectObject(CZvObj* o, const std::map<std::string, std::string>& want) {
    SCOPED_TRACE(want.at("class"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetRuntimeClass()->m_lpszClassName, want.at("class"));
    CString text;
    o->GetText(text);
    // The text is compared as hex, which keeps blanks and bytes outside ASCII out of the .expected
    // file's word splitting. Position and style are checked only for CArtObj; other objects with
    // text have just their bytes compared.
    if (want.count("text")) {
        EXPECT_EQ(Hex(text), want.at("text"));
        if (auto* art = dynamic_cast<CArtObj*>(o)) {
            EXPECT_EQ(RectText(art->m_position), want.at("rect"));
            EXPECT_EQ(std::to_string(art->m_nGuideStyle), want.at("style"));
            EXPECT_EQ(std::to_string(art->m_nRotation), want.at("rotation"));
            EXPECT_EQ(std::to_string(art->m_nOrientation), want.at("orientation"));
            EXPECT_EQ(std::to_string(art->m_nReverse), want.at("reverse"));
        }
    } else if (auto* poly = dynamic_cast<CPolyObj*>(o)) {
        // A line's position takes in its pen: its points span the record's rectangle.
        CRect span(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        // span starts inverted, so the first point sets all four sides and later ones widen it:
        // the points (10,40) and (90,20) give 10,20,90,40.
        for (int k = 0; k < poly->GetCount(); ++k) {
            const POINT q = poly->GetPoints()[k];
            span.SetRect(std::min(span.left, q.x), std::min(span.top, q.y),
                         std::max(span.right, q.x), std::max(span.bottom, q.y));
        }
        EXPECT_EQ(RectText(span), want.at("rect"));
    } else {
        EXPECT_EQ(RectText(o->m_position), want.at("rect"));
    }
    if (want.count("members"))
        EXPECT_EQ(std::to_string(static_cast<CGrpObj*>(o)->GetMemberCount()), want.at("members"));
    if (want.count("points"))
        EXPECT_EQ(std::to_string(static_cast<CPolyObj*>(o)->GetCount()), want.at("points"));
    if (want.count("shape"))
        EXPECT_EQ(static_cast<CRectObj*>(o)->m_nShape, CRectObj::ellipse);
    // A data key marks a barcode, whose protocol is compared along with its content.
    if (want.count("data")) {
        auto* b = static_cast<CBcdObj*>(o);
        EXPECT_EQ(std::to_string(b->bcdSetup.Protocol), want.at("protocol"));
        EXPECT_EQ(Hex(CString(b->data.c_str())), want.at("data"));
    }
    if (want.count("picture")) {
        auto* i = static_cast<CImageObj*>(o);
        EXPECT_EQ(std::to_string(i->m_nPictureWidth) + "x" + std::to_string(i->m_nPictureHeight),
                  want.at("picture"));
    }
}

// Each fixture goes the whole way: import, comparison with its .expected file, a refused save over
// the old path, a save under a new name and a reopening of the result. The bytes taken before the
// import are compared after both saves.
TEST_F(LegacyImportTest, EveryFixtureImportsAsTheScriptWroteIt) {
    for (const char* name : {"kinds", "v10", "v11"}) {
        SCOPED_TRACE(name);
        const std::string path = Copy(std::string(name) + ".lbl");
        const std::vector<BYTE> before = Bytes(path);
        CZvDoc* doc = Open(path);
        ASSERT_NE(doc, nullptr);
        const Expected want = ReadExpected(name);
        CLayoutSheet& layout = doc->GetLayout();
        // The width and the top margin follow the printer's tape once the layout
        // is recalculated; the length and the side margin are the file's.
        EXPECT_EQ(std::to_string(layout.m_bAutoLength), want.label.at("autolength"));
        // With automatic length on, the layout works the length out itself, so the file's value is
        // compared only when autolength is 0.
        if (want.label.at("autolength") == "0")
            EXPECT_EQ(std::to_string(layout.m_nLength), want.label.at("length"));
        // Only the first number of margins, the left one, is compared: "12,8" is cut to "12".
        if (want.label.count("margins"))
            EXPECT_EQ(std::to_string(layout.m_margins.left),
                      want.label.at("margins").substr(0, want.label.at("margins").find(',')));
        if (want.label.count("ink"))
            EXPECT_EQ(layout.m_monoInk, RGB(255, 0, 0)); // 0x0000FF as a COLORREF
        EXPECT_FALSE(layout.m_bPortrait);
        // The counts must agree before the loop starts, because it uses the position in the list
        // as an index into want.objects and would run past its end on a longer list.
        ASSERT_EQ(doc->GetObjects().GetCount(), INT_PTR(want.objects.size()));
        size_t i = 0;
        for (POSITION p = doc->GetObjects().GetHeadPosition(); p; ++i)
            ExpectObject(static_cast<CZvObj*>(doc->GetObjects().GetNext(p)), want.objects[i]);
        // Untitled and modified: the next save asks for a new name.
        EXPECT_EQ(std::string(doc->GetTitle()), name);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(doc->GetPathName().IsEmpty());
        // Never saved over the older file, and the older file stays as it was.
        boxes.clear();
        EXPECT_FALSE(doc->OnSaveDocument(path.c_str()));
        EXPECT_EQ(boxes, std::vector<UINT>{UINT(IDP_FAILED_ACCESS_WRITE)});
        EXPECT_EQ(Bytes(path), before);
        boxes.clear();
        // Saved as a new label.
        const std::string saved = folder + "/" + name + "-new.lbl";
        ASSERT_TRUE(doc->OnSaveDocument(saved.c_str()));
        EXPECT_EQ(Bytes(path), before);
        // The saved copy opens as an ordinary label, so in contrast to the import it keeps its
        // path and is no longer untitled.
        CZvDoc* again = Open(saved);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetObjects().GetCount(), INT_PTR(want.objects.size()));
        EXPECT_EQ(std::string(again->GetPathName()), saved);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LegacyImportTest, ANewerVersionIsLeftToTheLabelFileReader) {
    // The import does not take this version, so the file goes on to the normal reader, which
    // fails. A single box shows that the import added no question or error of its own.
    const std::string path = Copy("v32.lbl");
    Open(path, FALSE);
    // The label file reader's own message, nothing of the import.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0], UINT(IDP_DB_CONVERT_LEGACY));
}

TEST_F(LegacyImportTest, DamagedFilesOpenNothingAndWriteNothing) {
    for (const auto& e : std::filesystem::directory_iterator(LegacyData("damaged"))) {
        const std::string name = e.path().filename().string();
        SCOPED_TRACE(name);
        boxes.clear();
        const std::string path = Copy("damaged/" + name);
        const std::vector<BYTE> before = Bytes(path);
        Open(path, FALSE);
        // rfind with position 0 works as a prefix test, so a name such as "database-x.lbl" must
        // bring two boxes and every other name one.
        ASSERT_EQ(boxes.size(), name.rfind("database", 0) == 0 ? 2u : 1u);
        // The database ones were asked, then told the records could not be converted.
        EXPECT_EQ(boxes.back(), name.rfind("database", 0) == 0 ? UINT(IDP_DB_LEGACY_FAILED)
                                                               : UINT(AFX_IDP_FAILED_TO_OPEN_DOC));
        EXPECT_EQ(Bytes(path), before);
        // The copy must be the only file in the folder, so a failed conversion may not leave a
        // database behind, not even a partial one.
        EXPECT_EQ(FolderFiles(), std::vector<std::string>{name});
        // Each round removes its copy so that the next folder listing holds one name again.
        std::filesystem::remove(path);
    }
}

// The conversion goes ahead because answer is IDOK by default. The test then follows the result
// along its whole way: the new file beside the label, the document's merge bound to it, a link on
// every object and finally the printed texts.
TEST_F(LegacyImportTest, RecordsBecomeALinkedDatabasePrintedOnePagePerRecord) {
    const std::string path = Copy("database.lbl");
    CZvDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(boxes, std::vector<UINT>{UINT(IDP_DB_CONVERT_LEGACY)});
    // The database takes the label's name with a number added, and the listing also shows that no
    // temporary file stays behind.
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"database.lbl", "database1.zvdb"}));
    CDBMerge& merge = doc->GetMerge();
    ASSERT_FALSE(merge.IsEmpty());
    EXPECT_EQ(std::string(merge.GetDatabasePath()), folder + "/database1.zvdb");
    // Only block 2 (the database's block) is imported.
    const Expected want = ReadExpected("database");
    ASSERT_EQ(doc->GetObjects().GetCount(), INT_PTR(want.objects.size()));
    size_t i = 0;
    for (POSITION p = doc->GetObjects().GetHeadPosition(); p; ++i) {
        auto* o = static_cast<CZvObj*>(doc->GetObjects().GetNext(p));
        // Only the first six characters are compared: of "120,45,300,90" that is "120,45", the
        // left and top edges without the right and bottom ones.
        EXPECT_EQ(RectText(o->m_position).substr(0, 6), want.objects[i].at("rect").substr(0, 6));
        ASSERT_TRUE(o->HasMergeLink()) << i;
        CString name;
        // The object holds just its link, so the service has to look the name up in the merge.
        // Matching names show that the old field names survived the conversion.
        service->GetFieldName(merge, o->m_pMergeField, name);
        EXPECT_EQ(std::string(name), want.objects[i].at("field"));
    }
    // The record source and the host refer to the same document, so the texts the host reads on a
    // page are those of the record the loop has reached.
    CLabelMergeSource records(*doc);
    TextRecordingHost host(*doc);
    PrintOptions o;
    o.rangeMode = kPrintAll;
    o.merge = &records;
    const PrintLoopResult r = RunPrintLoop(o, host, false, FALSE, FALSE);
    EXPECT_FALSE(r.aborted);
    // Six records, the third one empty; Price is a number (Double), the
    // composite field joins Name and Qty.
    const std::vector<std::vector<std::string>> pages = {
        {"item 1", "1.5", "item 1--1"},
        {"item 2", "2.5", "item 2-2"},
        {"", "", "-"},
        {"item 3", "3.5", "item 3--3"},
        {"item 4", "4.5", "item 4-"},
        {"item 5", "5.5", "item 5--5"},
    };
    // The composite column is Name, a hyphen and Qty. A Qty of -1 gives "item 1--1", an empty Qty
    // gives "item 4-", and the empty record still takes a page, on which only the hyphen is left.
    EXPECT_EQ(host.pages, pages);
}

TEST_F(LegacyImportTest, RefusingTheConversionOpensTheLabelUnlinkedAndWritesNothing) {
    // The question comes up while the file is being opened, so the answer has to be changed before
    // Open.
    answer = IDCANCEL;
    const std::string path = Copy("database.lbl");
    CZvDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->GetMerge().IsEmpty());
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"database.lbl"});
    // Refusing must leave each object as a plain one, since a link would have no database to refer
    // to.
    for (POSITION p = doc->GetObjects().GetHeadPosition(); p;)
        EXPECT_FALSE(static_cast<CZvObj*>(doc->GetObjects().GetNext(p))->HasMergeLink());
}

TEST_F(LegacyImportTest, CommandLinePrintsTheOlderLabelOnePagePerRecord) {
    const std::string path = Copy("database.lbl");
    const std::vector<BYTE> before = Bytes(path);
    const PrintCommandResult r = PrintLabelFileCommand(path, "");
    EXPECT_EQ(r.exitStatus, 0) << r.message;
    // The test printer writes a PNG for each page, so six files mean one page per record, with the
    // empty third record among them.
    EXPECT_EQ(QDir(QString::fromStdString(OutputFolder("ZV Label")))
                  .entryList({"*.png"}, QDir::Files)
                  .size(),
              6);
    EXPECT_EQ(Bytes(path), before);
}

// ---- the converter on its own

// A label file with the offset of its database block (after its last block,
// found as the import finds it).
struct LabelWithBlock {
    std::vector<BYTE> bytes;
    DWORD offset = 0;
};

// Walks the label's blocks without the importer, so the converter can be tested from the exact
// start of the database block. It does no bounds checks and expects an intact fixture.
LabelWithBlock FindBlock(const std::string& label) {
    LabelWithBlock b;
    b.bytes = Bytes(LegacyData(label));
    // Puts four bytes together with the lowest first: 78 56 34 12 reads as 0x12345678. The top
    // byte is widened to DWORD before the shift so that a value from 0x80 up does not reach the
    // sign bit of an int.
    auto le32 = [&](DWORD at) {
        return DWORD(b.bytes[at] | b.bytes[at + 1] << 8 | b.bytes[at + 2] << 16 |
                     DWORD(b.bytes[at + 3]) << 24);
    };
    // The file begins with the offset of the first block, and each block begins with its own
    // length, so adding the lengths leads past the last one. A start of 100 with two blocks of 40
    // and 60 bytes goes to 140 and then to 200.
    b.offset = le32(0);
    const int blocks = b.bytes[0x3A] | b.bytes[0x3B] << 8;
    for (int i = 0; i < blocks; ++i)
        b.offset += le32(b.offset);
    return b;
}

// Reads the block from the first size bytes of the label.
BOOL ReadBlock(CDBLegacyConverter& c, LabelWithBlock& b, size_t size) {
    // The memory file ends after size bytes, so a smaller size stands for a file that was cut off
    // there.
    CMemFile file(b.bytes.data(), UINT(size));
    file.Seek(LONG(b.offset), CFile::begin);
    c.Open(&file, "unused.zvdb");
    return c.ReadFile();
}

// Runs the same checks on both versions of the block: only the version number may differ, while
// the records, column types and templates must come out alike.
TEST(LegacyDatabaseBlock, ColumnsTakeTheirTypesFromTheirValues) {
    for (const char* label : {"database.lbl", "database-v1.lbl"}) {
        SCOPED_TRACE(label);
        LabelWithBlock b = FindBlock(label);
        CDBLegacyConverter c(nullptr);
        ASSERT_TRUE(ReadBlock(c, b, b.bytes.size()));
        EXPECT_EQ(c.GetVersion(), std::string(label) == "database.lbl" ? 2 : 1);
        ASSERT_EQ(c.GetRecords().size(), 6u);
        EXPECT_TRUE(c.GetRecords()[2].IsEmpty());
        // The third record is empty and still the second column comes out as dbLong, so missing
        // values do not turn a number column into text.
        const short types[8] = {dbText, dbLong, dbDouble, dbDouble, dbText, dbText, dbText, dbText};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(c.ColumnType(i), types[i]) << i;
        ASSERT_EQ(c.GetTemplates().size(), 1u);
        EXPECT_EQ(c.GetTemplates()[0], (std::vector<WORD>{0, 0x712D, 1}));
    }
}

// Cuts the file at every length from an empty block, where size equals b.offset, to one byte short
// of the whole, so a read that misses an end check anywhere shows up with its size. Each length
// gets a new converter, so nothing carries over from the read before.
TEST(LegacyDatabaseBlock, EveryShortBlockFailsTheRead) {
    LabelWithBlock b = FindBlock("database.lbl");
    for (size_t size = b.offset; size < b.bytes.size(); ++size) {
        CDBLegacyConverter c(nullptr);
        EXPECT_FALSE(ReadBlock(c, b, size)) << size;
    }
}

// Blanks before and after a number are allowed, as are one leading sign and one point. A blank
// inside the number, a second point, a later sign or a letter makes it text. An empty value passes
// as a number but blanks alone do not.
TEST(LegacyDatabaseBlock, NumberRules) {
    struct Case {
        const char* value;
        bool number;
    } cases[] = {
        {"", true},      {"12", true},     {"  -12", true}, {"+3.5", true}, {"7  ", true},
        {".5", true},    {"   ", false},   {"-", false},    {"1-2", false}, {"1 2", false},
        {" . 5", false}, {"1.2.3", false}, {"12a", false},  {"1 .", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LegacyValueIsNumber(c.value, std::strlen(c.value)), c.number) << c.value;
    // A short must fit 16 bits with a sign, so 32767 and -32768 pass and one step further fails.
    // "1.0" fails for its point, and the empty string fails here although it passes as a number
    // above.
    for (const char* s : {"0", "-32768", "32767", " 12 "})
        EXPECT_TRUE(LegacyValueIsShort(s)) << s;
    for (const char* s : {"32768", "-32769", "1.0", "", "40001"})
        EXPECT_FALSE(LegacyValueIsShort(s)) << s;
}

} // namespace
