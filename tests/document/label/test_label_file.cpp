// The label file with stand-in classes: body frame bytes (golden/frame_*), independent reading with
// olefile, rejection of malformed bodies, embedded-object storages kept byte
// for byte, and saves that fail half-way.
#include "document/label/label_file.h"
#include "document/label/ole_item.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/registry/profile.h"
#include "platform/storage/olestreamfile.h"
#include "tests/support/label_contents.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

// Stand-ins for the label object classes: a shape with a rectangle and a kind,
// a background with a colour, and a class that is not a label object.
class CTestObj : public CObject {
    DECLARE_SERIAL(CTestObj)
public:
    // Each object takes the next number, so the first one made gets 1 and later ones get higher
    // values. The counter is shared by the whole program and no test resets it, so serials are
    // unique but depend on which tests ran before.
    CTestObj() : serial(++counter) {}
    // Delegates to the default constructor so that the serial is taken in one place and goes up by
    // one, not two, for each object.
    CTestObj(int kind, CRect rect) : CTestObj() {
        this->kind = kind;
        this->rect = rect;
    }
    // The record is 20 bytes: a DWORD kind and four ints for the rectangle. The hand-built bodies
    // below count on that size. The serial is not stored, so an object read back has a new number
    // from its constructor.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << DWORD(kind) << int(rect.left) << int(rect.top) << int(rect.right)
               << int(rect.bottom);
        else {
            DWORD k;
            int l, t, r, b;
            ar >> k >> l >> t >> r >> b;
            kind = int(k);
            rect.SetRect(l, t, r, b);
        }
    }
    int kind = 0;
    CRect rect;
    std::uint64_t serial;
    static std::uint64_t counter;
};
std::uint64_t CTestObj::counter = 0;
// Schema 0 is what the two zero bytes after the FF FF tag stand for in the class records that the
// malformed bodies build by hand.
IMPLEMENT_SERIAL(CTestObj, CObject, 0)

// A shape holding another object inside its record (as groups and embedded
// objects do).
class CTestHolder : public CTestObj {
    DECLARE_SERIAL(CTestHolder)
public:
    void Serialize(CArchive& ar) override {
        // The base record comes first both when storing and when loading, so the inner object
        // starts right after those 20 bytes. Changing the order in one direction would break
        // reading and the nested golden file.
        CTestObj::Serialize(ar);
        if (ar.IsStoring())
            ar.WriteObject(inner);
        else
            inner = ar.ReadObject(RUNTIME_CLASS(CObject));
    }
    // Not owned: the holder has no destructor that deletes it, so whoever builds or loads a holder
    // must delete the inner object.
    CObject* inner = nullptr;
};
IMPLEMENT_SERIAL(CTestHolder, CTestObj, 0)

class CTestBkgr : public CObject {
    DECLARE_SERIAL(CTestBkgr)
public:
    void Serialize(CArchive& ar) override {
        // Thrown before the colour is written, and only when storing, so loading still works while
        // the flag is set. The flag is static and affects every background, so a test that sets it
        // must clear it again.
        if (failWrite && ar.IsStoring())
            AfxThrowFileException(CFileException::diskFull);
        if (ar.IsStoring())
            ar << color;
        else
            ar >> color;
    }
    DWORD color = 0xFFFFFF;
    static bool failWrite;
};
bool CTestBkgr::failWrite = false;
IMPLEMENT_SERIAL(CTestBkgr, CObject, 0)

class CTestStranger : public CObject {
    DECLARE_SERIAL(CTestStranger)
public:
    // Writes no bytes, so in a file the object is nothing but its class tag. The class derives
    // straight from CObject, not from CTestObj, and that is what gets it refused as a label
    // object.
    void Serialize(CArchive&) override {}
};
IMPLEMENT_SERIAL(CTestStranger, CObject, 0)

namespace {

using zvtest::HaveOlefile;
using zvtest::OlefileList;

LabelClasses Classes() {
    LabelClasses k;
    k.object = RUNTIME_CLASS(CTestObj);
    k.background = RUNTIME_CLASS(CTestBkgr);
    // The cast is unchecked, so it holds only for CTestObj and classes derived from it, such as
    // CTestHolder.
    k.creationSerial = [](const CObject* o) { return static_cast<const CTestObj*>(o)->serial; };
    // Gives the number the next object will get without using it up: after three objects counter
    // is 3 and this returns 4.
    k.nextSerial = [] { return CTestObj::counter + 1; };
    return k;
}

using zvtest::ContentsOf;
using zvtest::ReadAll;
using zvtest::WriteAll;
using zvtest::WriteRawLabel;

// The id goes into the position and into both ends of the field GUID, so fields stay distinct and
// easy to spot in the bytes. Id 2 makes Data1 0x11111102, stored low byte first as 02 11 11 11.
CDBMergeField* Field(const char* name, WORD type, BYTE id) {
    auto* f = new CDBMergeField;
    f->m_strName = name;
    f->m_nType = type;
    f->m_nOrdinalPosition = id;
    f->m_fieldId.Data1 = 0x11111100u + id;
    f->m_fieldId.Data4[7] = id;
    f->m_nLinkCount = 1;
    return f;
}

void FillMerge(CDBMerge& merge) {
    CDBMergeList source;
    // Path and table are set on the source and again on the merge because the record stores both
    // copies; MergeRecordBytes expects each of them in turn.
    source.SetDatabasePath("C:\\Labels\\addresses.mdb");
    source.SetTableName("Customers");
    source.AddField(Field("Name", 10, 1));
    source.AddField(Field("Zip", 4, 2));
    merge.SetDatabasePath("C:\\Labels\\addresses.mdb");
    merge.SetTableName("Customers");
    merge.SetOpenSourceName("Customers");
    merge.AddSource(source);
}

// A label with one of every shape kind of the stand-in class.
void FillShapes(LabelContents& c) {
    // Gives five shapes with distinct kinds and left edges: kind 1 is at 10,20,110,200 and kind 5
    // at 50,20,150,200. A swapped or lost entry therefore shows up in Describe, and
    // SwapHandsContentsOver counts on the five.
    for (int kind = 1; kind <= 5; ++kind)
        c.objects.AddTail(new CTestObj(kind, CRect(kind * 10, 20, kind * 10 + 100, 200)));
}

// Turns a list into one line to compare, with entries such as "CTestObj:1@10,20,110,200". The
// class name is part of it, so a holder read back as a plain shape would differ. A holder's inner
// object is not shown.
std::string Describe(const CObList& list) {
    std::string s;
    for (POSITION p = list.GetHeadPosition(); p;) {
        const CObject* o = list.GetNext(p);
        auto* t = static_cast<const CTestObj*>(o);
        s += std::string(o->GetRuntimeClass()->m_lpszClassName) + ":" + std::to_string(t->kind) +
             "@" + std::to_string(t->rect.left) + "," + std::to_string(t->rect.top) + "," +
             std::to_string(t->rect.right) + "," + std::to_string(t->rect.bottom) + " ";
    }
    return s;
}

class LabelFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string File(const char* name) const { return dir.filePath(name).toStdString(); }
    // Compares a written label's body with its golden fixture; with
    // ZV_UPDATE_GOLDEN set, writes the fixture instead.
    void CompareGolden(const std::string& path, const char* fixture) {
        const std::string golden = std::string(ZV_TEST_SOURCE_DIR) + "/golden/" + fixture;
        const std::vector<BYTE> body = ContentsOf(path);
        // When the fixture is rewritten, the comparison below reads back the bytes just written,
        // so it then says nothing about the earlier fixture.
        if (std::getenv("ZV_UPDATE_GOLDEN"))
            WriteAll(golden, body);
        EXPECT_EQ(body, ReadAll(golden)) << fixture;
    }
    // Each test has its own fixture object and so its own directory, which Qt removes with its
    // files when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(LabelFileTest, BodyFrameBytes) {
    LabelContents c(Classes());
    c.layout.m_nWidth = 680;
    const std::string path = File("empty.lbl");
    // Starts at a nonzero value so that the check for 0 proves a successful save sets the message
    // itself.
    UINT msg = 1;
    ASSERT_TRUE(SaveLabelFile(path.c_str(), c, &msg));
    EXPECT_EQ(msg, 0u);
    const std::vector<BYTE> body = ContentsOf(path);
    // Stops the test here if the body is too short, because the lines below index into it.
    ASSERT_GT(body.size(), 8u);
    EXPECT_EQ(body[0], 0x56);
    EXPECT_EQ(body[1], 0x5A);
    // The version is stored low byte first, so 00 03 is 0x0300. The malformed case that changes
    // the second byte to 02 makes it 0x0200.
    EXPECT_EQ(body[2], 0x00);
    EXPECT_EQ(body[3], 0x03);
    // Layout record (69 bytes with an empty printer name), merge flag 0,
    // background colour, object count 0, item count 0.
    const size_t afterLayout = 4 + 69;
    // The sum is 4 + 69 + 2 + 4 + 2 + 4 = 85 bytes. An exact size catches a field added or widened
    // anywhere in the frame, even if its value is zero.
    ASSERT_EQ(body.size(), afterLayout + 2 + 4 + 2 + 4);
    EXPECT_EQ(body[afterLayout], 0);
    EXPECT_EQ(body[afterLayout + 1], 0);
    CompareGolden(path, "frame_empty.bin");
}

struct GoldenCase {
    const char* name;
    const char* fixture;
    bool shapes, merge, holder;
};

TEST_F(LabelFileTest, GoldenFilesRoundTrip) {
    const GoldenCase cases[] = {
        {"empty", "frame_empty.bin", false, false, false},
        {"shapes", "frame_shapes.bin", true, false, false},
        {"merge", "frame_merge.bin", true, true, false},
        {"nested", "frame_nested.bin", true, false, true},
    };
    const bool olefile = HaveOlefile();
    for (const GoldenCase& g : cases) {
        SCOPED_TRACE(g.name);
        LabelContents c(Classes());
        c.layout.m_nWidth = 680;
        if (g.shapes)
            FillShapes(c);
        if (g.merge)
            FillMerge(c.merge);
        if (g.holder) {
            auto* h = new CTestHolder;
            // A kind outside the 1 to 5 of FillShapes, so the holder stands out in the
            // description.
            h->kind = 9;
            h->inner = new CTestStranger; // owned elsewhere in a real label
            c.objects.AddTail(h);
        }
        // The title goes to the summary stream, not to the body. That is why the empty case can
        // share its fixture with BodyFrameBytes, which sets no title.
        c.summary->SetTitle("Golden");
        const std::string path = File((std::string(g.name) + ".lbl").c_str());
        ASSERT_TRUE(SaveLabelFile(path.c_str(), c, nullptr));
        CompareGolden(path, g.fixture);

        LabelContents back(Classes());
        UINT msg = 0;
        ASSERT_TRUE(OpenLabelFile(path.c_str(), back, &msg)) << msg;
        EXPECT_EQ(Describe(back.objects), Describe(c.objects));
        EXPECT_EQ(back.merge.IsEmpty(), c.merge.IsEmpty());
        EXPECT_EQ(back.summary->GetTitle(), CString("Golden"));
        EXPECT_EQ(back.layout.m_nWidth, 680);
        // Saved again, the body is the same byte for byte.
        const std::string again = File((std::string(g.name) + "2.lbl").c_str());
        ASSERT_TRUE(SaveLabelFile(again.c_str(), back, nullptr));
        EXPECT_EQ(ContentsOf(again), ContentsOf(path));
        // The holder was added last, so it is the tail of both lists. The inner objects are
        // deleted only now because the second save above still had to write the one in back.
        if (g.holder) {
            delete static_cast<CTestHolder*>(c.objects.GetTail())->inner;
            delete static_cast<CTestHolder*>(back.objects.GetTail())->inner;
        }
        if (olefile) {
            const std::string listing = OlefileList(path);
            EXPECT_NE(listing.find("stream\tContents\t"), std::string::npos) << listing;
            // The listing spells control characters out as text, so the doubled backslash looks
            // for the characters \x05 and not for the byte 5.
            EXPECT_NE(listing.find("stream\t\\x05SummaryInformation\t"), std::string::npos)
                << listing;
        }
    }
    // Skipping at the end, not at the start, lets the round trip and golden checks run on machines
    // without olefile.
    if (!olefile)
        GTEST_SKIP() << "python3-olefile is not installed; olefile checks skipped";
}

TEST_F(LabelFileTest, MergeRecordBytes) {
    CDBMerge merge;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        merge.Serialize(ar);
        // Closing flushes the archive's buffer into the memory file; before that the length could
        // come out too small.
        ar.Close();
    }
    EXPECT_EQ(file.GetLength(), 6u); // version 1, empty TRUE
    FillMerge(merge);
    CMemFile full;
    {
        CArchive ar(&full, CArchive::store);
        merge.Serialize(ar);
        ar.Close();
    }
    std::vector<BYTE> bytes(full.GetLength());
    // Writing left the position at the end of the file, so without this the read would return
    // nothing.
    full.SeekToBegin();
    full.Read(bytes.data(), UINT(bytes.size()));
    const std::string db = "C:\\Labels\\addresses.mdb";
    std::vector<BYTE> expected = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Strings are a length byte and then the characters, with no terminator: "Zip" is 03 5A 69 70.
    // One length byte is enough here because the longest string, the database path, has 23
    // characters.
    auto str = [&](const std::string& s) {
        expected.push_back(BYTE(s.size()));
        expected.insert(expected.end(), s.begin(), s.end());
    };
    str(db);
    str("Customers");
    str("Customers");
    expected.insert(expected.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}); // record -1, 1 source
    str(db);
    str("Customers");
    expected.insert(expected.end(), {0x02, 0x00});
    // After the name each field takes 50 bytes: 8 + 12 + 6 + 8, then 16 for the GUID. With its
    // length byte and characters, "Name" comes to 55 bytes and "Zip" to 54.
    auto field = [&](const char* name, WORD type, BYTE id) {
        str(name);
        expected.insert(expected.end(), {BYTE(type), 0, 0, 0, 0, 0, id, 0});
        expected.insert(expected.end(), 12, 0); // required, zero length, collating order
        expected.insert(expected.end(), 6, 0);  // six empty strings
        expected.insert(expected.end(), {0, 0, 0, 0, 1, 0, 0, 0});           // kind, link count
        expected.insert(expected.end(), {id, 0x11, 0x11, 0x11, 0, 0, 0, 0}); // Data1..Data3
        expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, id});
    };
    field("Name", 10, 1);
    field("Zip", 4, 2);
    EXPECT_EQ(bytes, expected);

    CDBMerge back;
    {
        CMemFile in(bytes.data(), UINT(bytes.size()));
        CArchive ar(&in, CArchive::load);
        back.Serialize(ar);
    }
    ASSERT_FALSE(back.IsEmpty());
    EXPECT_EQ(back.GetSources()[0].GetFields().size(), 2u);
    EXPECT_TRUE(back.GetSources()[0].GetFields()[1]->GetLinkIdentity().IsNull());
    // Objects store field positions plus 1; past the end means no link.
    CDBMergeField* zip = back.FieldFromIndex(2);
    // Name has index 1 and Zip index 2, so 3 is the first value past the end, and 0 also gives no
    // field.
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->m_strName, CString("Zip"));
    EXPECT_EQ(back.FieldIndexOf(zip), 2u);
    EXPECT_EQ(back.FieldFromIndex(3), nullptr);
    EXPECT_EQ(back.FieldFromIndex(0), nullptr);

    bytes[0] = 2; // version other than 1
    CDBMerge refused;
    CMemFile in(bytes.data(), UINT(bytes.size()));
    CArchive ar(&in, CArchive::load);
    try {
        refused.Serialize(ar);
        // Reached only if the wrong version was accepted.
        FAIL();
    } catch (CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
}

TEST_F(LabelFileTest, MalformedBodiesAreRefused) {
    LabelContents c(Classes());
    FillShapes(c);
    const std::string good = File("good.lbl");
    ASSERT_TRUE(SaveLabelFile(good.c_str(), c, nullptr));
    const std::vector<BYTE> body = ContentsOf(good);
    // Comes to 79, the end of header, layout, merge flag and background. The hand-built cases keep
    // this valid front part and append their own lists, so the reader gets as far as the entry
    // being tested.
    const size_t listAt = 4 + 69 + 2 + 4; // object count

    struct Case {
        const char* name;
        std::vector<BYTE> body;
        int cause = CArchiveException::badIndex;
    };
    std::vector<Case> cases;
    {
        auto b = body;
        b[3] = 0x02; // version 0x0200
        cases.push_back({"version 0x0200", b});
    }
    {
        auto b = body;
        b[0] = 0x57;
        cases.push_back({"magic", b});
    }
    // The cuts fall inside the version, the layout record, the object count, the shape records and
    // the item count, so running out of data is checked at each stage of reading.
    for (size_t cut : {size_t(3), size_t(40), listAt + 1, body.size() - 30, body.size() - 1})
        cases.push_back({"truncated", std::vector<BYTE>(body.begin(), body.begin() + long(cut)),
                         CArchiveException::endOfFile});
    {
        // One object, of a class that is not a label object.
        std::vector<BYTE> b(body.begin(), body.begin() + long(listAt));
        const std::string name = "CTestStranger";
        // Object count 1, then the tag FF FF for a class not seen before, schema 0 and the name
        // length 13. No record bytes follow the name, because this class writes none.
        b.insert(b.end(), {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, BYTE(name.size()), 0x00});
        b.insert(b.end(), name.begin(), name.end());
        b.insert(b.end(), {0, 0, 0, 0});
        cases.push_back({"non-object class", b, CArchiveException::badClass});
    }
    {
        // Two entries, the second a back reference to the first.
        std::vector<BYTE> b(body.begin(), body.begin() + long(listAt));
        const std::string name = "CTestObj";
        b.insert(b.end(), {0x02, 0x00, 0xFF, 0xFF, 0x00, 0x00, BYTE(name.size()), 0x00});
        b.insert(b.end(), name.begin(), name.end());
        b.insert(b.end(), 20, 0);        // the object's record
        // The archive numbers classes and objects in one sequence from 1: the class took 1 and its
        // first object 2. The stored count of two entries is therefore met by one object.
        b.insert(b.end(), {0x02, 0x00}); // object index 2: the same object again
        b.insert(b.end(), {0, 0, 0, 0});
        cases.push_back({"duplicate object", b});
    }
    {
        // A null entry in the list.
        std::vector<BYTE> b(body.begin(), body.begin() + long(listAt));
        b.insert(b.end(), {0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0});
        cases.push_back({"null object", b});
    }
    {
        // An item list that names a label object instead of an item.
        std::vector<BYTE> b(body.begin(), body.end() - 4);
        // Replaces the item count with 1, followed by a back reference to index 2, which is the
        // first shape. The reference itself is valid, so the class check is what has to refuse it.
        b.insert(b.end(), {0x01, 0, 0, 0, 0x02, 0x00});
        cases.push_back({"item of the wrong class", b, CArchiveException::badClass});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = File("bad.lbl");
        WriteRawLabel(path, k.body);
        LabelContents back(Classes());
        UINT msg = 0;
        EXPECT_FALSE(OpenLabelFile(path.c_str(), back, &msg));
        // Opening reports the same message for every kind of damage, so the body is read again
        // below without the file layer to see the exact cause.
        EXPECT_EQ(msg, UINT(IDP_FAILED_INVALID_FORMAT));
        // The reason is the one the case is about, not a side effect.
        LabelContents direct(Classes());
        // The cast is needed because CMemFile takes a writable pointer; the archive on it only
        // loads.
        CMemFile in(const_cast<BYTE*>(k.body.data()), UINT(k.body.size()));
        CArchive ar(&in, CArchive::load);
        try {
            SerializeLabelBody(ar, direct);
            ADD_FAILURE() << "accepted";
        } catch (CArchiveException& e) {
            EXPECT_EQ(e.m_cause, k.cause);
        }
    }
    // Not a compound file at all, and a missing file.
    WriteAll(File("text.lbl"), {'h', 'e', 'l', 'l', 'o'});
    LabelContents back(Classes());
    UINT msg = 0;
    EXPECT_FALSE(OpenLabelFile(File("text.lbl").c_str(), back, &msg));
    EXPECT_EQ(msg, UINT(IDP_FAILED_INVALID_FORMAT));
    EXPECT_FALSE(OpenLabelFile(File("missing.lbl").c_str(), back, &msg));
    EXPECT_EQ(msg, UINT(IDP_FAILED_INVALID_PATH));
}

TEST_F(LabelFileTest, EmbeddedObjectStorageSurvivesSaveByteForByte) {
    // Hand-built fixture: a label whose body lists one item, with its
    // sub-storage holding the object's streams and class id.
    const std::string path = File("ole.lbl");
    {
        // Item number 1 is what ties this entry to the storage "Embedding 1" added below. The
        // block also ends the life of root, which is opened for exclusive use, before the label
        // file is opened again.
        LabelContents c(Classes());
        c.items.push_back(new CZvItem(1, nullptr));
        ASSERT_TRUE(SaveLabelFile(path.c_str(), c, nullptr));
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Out()),
                  S_OK);
        ComPtr<IStorage> sub;
        ASSERT_EQ(root->CreateStorage(u"Embedding 1",
                                      STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                      sub.Out()),
                  S_OK);
        CLSID clsid;
        // Together with the zero bytes in between, these three values give the class id that the
        // listing is checked for below.
        clsid.Data1 = 0x00020906;
        clsid.Data4[0] = 0xC0;
        clsid.Data4[7] = 0x46;
        ASSERT_EQ(sub->SetClass(clsid), S_OK);
        struct {
            const char16_t* name;
            // Compound files keep streams under 4096 bytes in a shared mini stream and larger ones
            // in sectors of their own. 20 falls on one side, 5000 and 70000 on the other, so both
            // ways of storing are covered.
            size_t size;
        } streams[] = {{u"\x01Ole", 20}, {u"\x02OlePres000", 5000}, {u"CONTENTS", 70000}};
        for (auto& s : streams) {
            ComPtr<IStream> st;
            ASSERT_EQ(sub->CreateStream(s.name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                        st.Out()),
                      S_OK);
            // The pattern starts at the size modulo 256 and steps by 7, so the three streams start
            // at 20, 136 and 112. Data swapped between streams or shifted within one would change
            // the hashes.
            std::vector<BYTE> data(s.size);
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = BYTE(i * 7 + s.size);
            ASSERT_EQ(st->Write(data.data(), ULONG(data.size()), nullptr), S_OK);
        }
        // The streams were released at the end of each loop pass and the sub-storage goes here, so
        // no child is open when the root commits.
        sub.Reset();
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    LabelContents opened(Classes());
    ASSERT_TRUE(OpenLabelFile(path.c_str(), opened, nullptr));
    ASSERT_EQ(opened.items.size(), 1u);
    EXPECT_EQ(opened.items[0]->m_dwItemNumber, 1u);
    // The file it came from may go away: the data is held by the label.
    std::filesystem::remove(path);
    const std::string saved = File("ole2.lbl");
    ASSERT_TRUE(SaveLabelFile(saved.c_str(), opened, nullptr));
    LabelContents again(Classes());
    ASSERT_TRUE(OpenLabelFile(saved.c_str(), again, nullptr));
    // The second save goes to the first path, so path now holds the result of two saves and saved
    // the result of one. The listings of the two are compared at the end.
    ASSERT_TRUE(SaveLabelFile(path.c_str(), again, nullptr));
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile is not installed";
    const std::string listing = OlefileList(saved);
    EXPECT_NE(listing.find("storage\tEmbedding 1\t00020906-0000-0000-C000-000000000046"),
              std::string::npos)
        << listing;
    for (const char* line :
         {"stream\tEmbedding 1/\\x01Ole\t20\t", "stream\tEmbedding 1/\\x02OlePres000\t5000\t",
          "stream\tEmbedding 1/CONTENTS\t70000\t"})
        EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
    // The sub-storage is identical after two saves (names, sizes and hashes).
    auto sub = [](const std::string& l) {
        std::string out;
        size_t p = 0;
        while ((p = l.find("Embedding 1", p)) != std::string::npos) {
            size_t e = l.find('\n', p);
            out += l.substr(p, e - p) + "\n";
            p = e;
        }
        return out;
    };
    EXPECT_EQ(sub(OlefileList(path)), sub(listing));
    // Compares the whole file's listing too, so saving unchanged contents must give the same
    // streams outside the sub-storage as well.
    EXPECT_EQ(OlefileList(path), listing);
}

TEST_F(LabelFileTest, FailedSaveKeepsThePreviousFile) {
    const std::string path = File("keep.lbl");
    LabelContents c(Classes());
    FillShapes(c);
    ASSERT_TRUE(SaveLabelFile(path.c_str(), c, nullptr));
    const std::vector<BYTE> before = ReadAll(path);

    // A stream that fails while the body is written.
    c.objects.AddTail(new CTestObj(7, CRect(1, 2, 3, 4)));
    CTestBkgr::failWrite = true;
    UINT msg = 0;
    // A failed EXPECT does not leave the test, so the line that clears the static flag runs in
    // either case and later saves are not affected.
    EXPECT_FALSE(SaveLabelFile(path.c_str(), c, &msg));
    CTestBkgr::failWrite = false;
    EXPECT_EQ(msg, UINT(IDP_FAILED_DISK_FULL));
    EXPECT_EQ(ReadAll(path), before);

    // A full disk while the file is written (file-size limit).
    for (int i = 0; i < 20000; ++i)
        c.objects.AddTail(new CTestObj(i, CRect(i, i, i + 5, i + 5)));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that the save can report.
    auto handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary user can
    // raise the soft one again afterwards.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and the signal handler are restored, so a
    // failed check cannot leave them changed for later tests.
    const BOOL ok = SaveLabelFile(path.c_str(), c, &msg);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, handler);
    EXPECT_FALSE(ok);
    EXPECT_NE(msg, 0u);
    EXPECT_EQ(ReadAll(path), before);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path().toStdString()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1); // no temporary file left behind
    // The same contents save once the limit is gone, so the failed attempts left both the label in
    // memory and the target file usable.
    ASSERT_TRUE(SaveLabelFile(path.c_str(), c, nullptr));
}

TEST_F(LabelFileTest, SwapHandsContentsOver) {
    LabelContents a(Classes()), b(Classes());
    FillShapes(a);
    FillMerge(a.merge);
    a.Swap(b);
    EXPECT_TRUE(a.objects.IsEmpty());
    EXPECT_TRUE(a.merge.IsEmpty());
    EXPECT_EQ(b.objects.GetCount(), 5);
    ASSERT_FALSE(b.merge.IsEmpty());
    // Sources point back to the merge that holds them. Swapping the lists alone would leave this
    // pointing at a.merge, so the swap has to set it again.
    EXPECT_EQ(b.merge.GetSources()[0].m_pOwner, &b.merge);
}

TEST(LabelSummary, AuthorIsTheUsersNameElseTheMachineWideOne) {
    CProfile& profile = AfxGetProfile();
    profile.SetRegistryKey("Vantrel");
    profile.SetApplicationName("Zelvo Editor");
    // The order of the steps matters: no name is stored yet, then the machine-wide one, then the
    // user's. The last step shows that the user's name wins while the machine-wide one is still
    // there.
    EXPECT_EQ(NewLabelSummary()->GetAuthor(), "");
    ASSERT_TRUE(profile.WriteMachineProfileString("Settings", "UserName", "Hanako Sato"));
    EXPECT_EQ(NewLabelSummary()->GetAuthor(), "Hanako Sato");
    ASSERT_TRUE(profile.WriteProfileString("Settings", "UserName", "Taro Yamada"));
    EXPECT_EQ(NewLabelSummary()->GetAuthor(), "Taro Yamada");
    // New contents take their author from the same lookup, even with no label classes set.
    LabelContents contents{LabelClasses{}};
    EXPECT_EQ(contents.summary->GetAuthor(), "Taro Yamada");
}

} // namespace
