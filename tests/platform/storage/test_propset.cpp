// Property-set streams and the summary information of a label.

#include "platform/storage/propset.h"
#include "platform/storage/summaryinfo.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

using namespace zvtest;

namespace {

// Builds summary property sets under a controlled clock, writes them to streams, and checks the
// bytes, the values read back and the handling of damaged input. Helpers make an in-memory
// storage, turn a set into bytes and bytes into a stream, and read or patch 32-bit fields at fixed
// offsets. One recipe produces the new-label summary that the fixture comparison, the outside
// reader, the reopen test and the damage table share, so a change to it shifts all of them. The
// clock variable is shared too, and the fixture class resets it before each of its tests.
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// 2024-01-02 03:04:05 UTC as a FILETIME.
constexpr ULONGLONG kUnixEpoch = 116444736000000000ull;
// A FILETIME counts units of 100 ns, so seconds are multiplied by 10,000,000 before they are added
// to the offset of the Unix epoch.
constexpr ULONGLONG kFixedNow = kUnixEpoch + 1704164645ull * 10000000ull;
// Tests move this forward to simulate elapsed time; FixedClock returns whatever it holds at the
// moment of the call.
ULONGLONG g_now = kFixedNow;
FILETIME FixedClock() {
    return U64ToFileTime(g_now);
}
constexpr const char* kTestUser = "Taro Yamada";

// The clock hook is global to the process, so it is installed before each test and removed
// afterwards; otherwise later tests in the same binary would run on the fixed time.
class SummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An earlier test may have advanced the time, and the fixture bytes depend on the exact
        // start value.
        g_now = kFixedNow;
        SetFileTimeClock(&FixedClock);
    }
    void TearDown() override { SetFileTimeClock(nullptr); }
};

// Passing no file name means the tests need no path or clean-up. EXPECT is used because ASSERT
// returns without a value and cannot stand in a function that returns one.
ComPtr<IStorage> MemoryStorage() {
    ComPtr<IStorage> root;
    EXPECT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | kRW, root.Out()), S_OK);
    return root;
}

// STGM_CREATE replaces an existing "set", which lets a caller use one storage again and again. The
// stream is handed over rewound, since reading starts at the current position and the write leaves
// that at the end.
ComPtr<IStream> StreamWith(IStorage* root, const std::vector<BYTE>& bytes) {
    ComPtr<IStream> s;
    EXPECT_EQ(root->CreateStream(u"set", STGM_CREATE | kRW, s.Out()), S_OK);
    if (!bytes.empty())
        s->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    s->Seek(0, STREAM_SEEK_SET, nullptr);
    return s;
}

// Serialises through a real stream and returns its whole content, so comparisons see exactly what
// a file would hold.
std::vector<BYTE> Written(CPropSetData& set) {
    auto root = MemoryStorage();
    ComPtr<IStream> s;
    EXPECT_EQ(root->CreateStream(u"set", STGM_CREATE | kRW, s.Out()), S_OK);
    EXPECT_TRUE(set.WriteToStream(s.Get()));
    return StreamBytes(root.Get(), u"set");
}

// Assembles the value low byte first, independent of the host's byte order and of alignment. Each
// byte is widened before its shift, so the top one cannot run into a sign bit. The caller must
// make sure that four bytes exist at the offset.
uint32_t Get32(const std::vector<BYTE>& b, size_t off) {
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
           uint32_t(b[off + 3]) << 24;
}
void Put32(std::vector<BYTE>& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[off + size_t(i)] = BYTE(v >> (8 * i));
}

// The summary of a new label, saved once at the fixed time, 90 seconds after it was made.
void MakeNewLabelSummary(CDocSummaryInfo& info) {
    // The timer has to start before the clock moves, because the edit time is the distance between
    // this moment and AddEditTime.
    info.BeginEditTimer();
    info.StampCreated();
    info.SetPageCount(1);
    info.SetAppName("Label Editor");
    // Placed after the creation stamp and before the save stamp, so the two differ by 90 s and the
    // edit time becomes 900,000,000 units.
    g_now += 90ull * 10000000ull;
    info.StampSaved();
    info.BumpRevision();
    info.SetLastAuthor(info.GetAuthor());
    info.AddEditTime();
    // Restarts the period, so that the 90 s already added are not counted a second time.
    info.BeginEditTimer();
    info.SetTitle("Shipping label");
}

// The result depends on g_now at the call, and the call itself advances it by 90 s; a second call
// in one test would therefore carry different times.
std::vector<BYTE> NewLabelSummaryBytes() {
    CDocSummaryInfo info(kTestUser);
    MakeNewLabelSummary(info);
    return Written(info);
}

} // namespace

TEST_F(SummaryTest, NewLabelSummaryMatchesFixture) {
    auto bytes = NewLabelSummaryBytes();
    auto expect = ReadAll(std::string(ZV_TEST_SOURCE_DIR) + "/summary_new_label.bin");
    ASSERT_FALSE(expect.empty()) << "fixture missing";
    // Compared as one bool with both sizes printed, which keeps a mismatch from dumping two whole
    // byte arrays.
    EXPECT_TRUE(bytes == expect) << "size " << bytes.size() << " vs " << expect.size();

    // The frame: one section of 19 properties, the last being the 13-byte dictionary.
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(Get32(bytes, 4), CPropSetData::kSystemVersion);
    EXPECT_EQ(Get32(bytes, 24), 1u);
    // The section's offset follows the 28-byte header and the 16-byte format id, so it sits at 44
    // and the section itself starts at 28 + 16 + 4 = 48.
    const size_t section = Get32(bytes, 44);
    EXPECT_EQ(section, 48u);
    // The size field counts from the section's own start, header included, so this also proves
    // that nothing trails the section.
    EXPECT_EQ(Get32(bytes, section) + section, bytes.size());
    ASSERT_EQ(Get32(bytes, section + 4), 19u);
    // The order in the table is part of the format being matched and is not sorted: 13 comes
    // before 12, and the dictionary, id 0, closes the list.
    const DWORD order[] = {1,  2,  3,  4,  5,  6,  7,  8,          9, 10,
                           11, 13, 12, 14, 15, 16, 18, 0x80000002, 0};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(Get32(bytes, section + 8 + 8 * size_t(i)), order[i]) << i;
    // Table slots are 8 bytes, an id followed by an offset relative to the section. Slot 18 is the
    // last of the 19.
    size_t dict = section + Get32(bytes, section + 8 + 8 * 18 + 4);
    // Four bytes each for the entry count, the id and the name length, plus one zero byte for an
    // empty name.
    EXPECT_EQ(bytes.size() - dict, 13u);
    EXPECT_EQ(Get32(bytes, dict), 1u);
    EXPECT_EQ(Get32(bytes, dict + 4), 0u);
    EXPECT_EQ(Get32(bytes, dict + 8), 1u);
    EXPECT_EQ(bytes[dict + 12], 0);
}

TEST_F(SummaryTest, StringEntriesArePaddedToFourBytes) {
    CDocSummaryInfo info(kTestUser);
    info.SetTitle("123456789012345678901234567890"); // 30 characters
    auto bytes = Written(info);
    const size_t section = Get32(bytes, 44);
    // Slot 0 holds property 1, so the title, property 2, is in slot 1 and its successor in slot 2.
    size_t title = section + Get32(bytes, section + 8 + 8 * 1 + 4);
    size_t next = section + Get32(bytes, section + 8 + 8 * 2 + 4);
    EXPECT_EQ(Get32(bytes, title), 30u);     // VT_LPSTR
    EXPECT_EQ(Get32(bytes, title + 4), 31u); // length with the zero
    EXPECT_EQ(bytes[title + 8 + 30], 0);
    EXPECT_EQ(bytes[title + 8 + 31], 0); // one byte of padding
    // Type 4, length 4 and 31 bytes of text make 39, rounded up to 40. The stored length stays 31,
    // without the padding.
    EXPECT_EQ(next - title, 40u);
}

TEST_F(SummaryTest, IndependentReaderGetsTheSummary) {
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile is not installed";
    TempDir dir;
    std::string file = dir.File("label.zvl");
    {
        // The storage lives in its own scope so that it is committed and released before another
        // process opens the file.
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(file.c_str(), STGM_CREATE | kRW, root.Out()), S_OK);
        PutStream(root.Get(), u"Contents", Pattern(100, 1));
        CDocSummaryInfo info(kTestUser);
        MakeNewLabelSummary(info);
        info.SetSubject("Subject line");
        info.SetKeywords("box, parcel");
        info.SetComments("No comment");
        // The recipe already raised the revision from 0 to 1; this makes it 2, as checked below.
        info.BumpRevision();
        ASSERT_TRUE(info.WriteStream(root.Get()));
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    int status = 0;
    std::string out =
        RunCommand(Python() + " " + Script("olefile_meta.py") + " " + file + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    std::map<std::string, std::string> meta;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Only the first equals sign separates key and value, so a value may contain more of them.
        // Lines without one are skipped.
        auto eq = line.find('=');
        if (eq != std::string::npos)
            meta[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // Looking up a missing key yields an empty string, so a property the script did not report
    // fails its comparison here.
    EXPECT_EQ(meta["codepage"], "932");
    EXPECT_EQ(meta["title"], "Shipping label");
    EXPECT_EQ(meta["subject"], "Subject line");
    EXPECT_EQ(meta["author"], "Taro Yamada");
    EXPECT_EQ(meta["keywords"], "box, parcel");
    EXPECT_EQ(meta["comments"], "No comment");
    EXPECT_EQ(meta["last_saved_by"], "Taro Yamada");
    EXPECT_EQ(meta["revision_number"], "2");
    EXPECT_EQ(meta["total_edit_time"], "90"); // seconds, as olefile reports it
    EXPECT_EQ(meta["create_time"], "1704164645");
    // 90 s after the creation time.
    EXPECT_EQ(meta["last_saved_time"], "1704164735");
    EXPECT_EQ(meta["num_pages"], "1");
    EXPECT_EQ(meta["creating_application"], "Label Editor");
}

TEST_F(SummaryTest, SavedAndReadBackThroughTheFile) {
    TempDir dir;
    std::string file = dir.File("label.zvl");
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(file.c_str(), STGM_CREATE | kRW, root.Out()), S_OK);
        CDocSummaryInfo info(kTestUser);
        MakeNewLabelSummary(info);
        ASSERT_TRUE(info.WriteStream(root.Get()));
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(file.c_str(), STGM_READ, root.Out()), S_OK);
    // Reopening happens an hour after the first start. That gap must not count as editing, so the
    // timer starts only after the clock has been set.
    g_now = kFixedNow + 3600ull * 10000000ull;
    CDocSummaryInfo info(kTestUser);
    info.BeginEditTimer();
    ASSERT_TRUE(info.ReadStream(root.Get()));
    EXPECT_EQ(info.GetTitle(), "Shipping label");
    EXPECT_EQ(info.GetAuthor(), "Taro Yamada");
    EXPECT_EQ(info.GetLastAuthor(), "Taro Yamada");
    EXPECT_EQ(info.GetRevNumber(), "1");
    EXPECT_EQ(info.GetAppName(), "Label Editor");
    EXPECT_EQ(info.GetPageCountText(), "1");
    EXPECT_EQ(info.GetWordCountText(), "0");
    EXPECT_EQ(info.GetPrintedText(), "") << "never printed";
    EXPECT_NE(info.GetCreatedText(), "");
    // The 90 s stored by the first save, in units of 100 ns; reading has not added anything from
    // the running period.
    EXPECT_EQ(FileTimeToU64(info.GetEditTime()), 900000000ull);
    // Opened and saved again 3 minutes later: the new period adds to the stored total.
    g_now += 180ull * 10000000ull;
    info.AddEditTime();
    EXPECT_EQ(FileTimeToU64(info.GetEditTime()), 900000000ull + 1800000000ull);
    // The text adds the running period again until the timer restarts: 270 s + 180 s.
    EXPECT_EQ(info.GetEditTimeText(), "7");
    info.BeginEditTimer();
    // With the timer just restarted only the stored 270 s remain, which is 4.5 minutes and shown
    // as 4. The 450 s above were 7.5 minutes and shown as 7, so part minutes are dropped.
    EXPECT_EQ(info.GetEditTimeText(), "4");
    info.BumpRevision();
    EXPECT_EQ(info.GetRevNumber(), "2");
    // A file without a summary stream leaves the summary as it was.
    ComPtr<IStorage> empty = MemoryStorage();
    CDocSummaryInfo fresh(kTestUser);
    // A missing stream and a null storage are both reported as false, and the author given to the
    // constructor and the revision "0" survive.
    EXPECT_FALSE(fresh.ReadStream(empty.Get()));
    EXPECT_FALSE(fresh.ReadStream(nullptr));
    EXPECT_EQ(fresh.GetAuthor(), "Taro Yamada");
    EXPECT_EQ(fresh.GetRevNumber(), "0");
}

TEST_F(SummaryTest, RevisionNumbers) {
    // The revision is text, read as leading digits after optional blanks: "12abc" counts as 12 and
    // gives 13, while "" and "x" count as 0 and give 1. The number is 32 bits wide, so 4294967295
    // wraps to 0.
    struct {
        const char* before;
        const char* after;
    } cases[] = {{"0", "1"},          {"41", "42"}, {" 7", "8"}, {"12abc", "13"},
                 {"4294967295", "0"}, {"", "1"},    {"x", "1"}};
    for (const auto& c : cases) {
        CDocSummaryInfo info(kTestUser);
        // Written straight into the section, to plant texts that BumpRevision itself would not
        // produce.
        info.GetSummarySection()->Set(CDocSummaryInfo::PID_REVNUMBER, c.before, VT_LPSTR);
        info.BumpRevision();
        EXPECT_EQ(info.GetRevNumber(), c.after) << c.before;
    }
}

TEST(PropertySet, ValuesOfEveryKindRoundTrip) {
    CPropSetData set;
    const FMTID user{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    set.SetClassID(user);
    CPropSection* a = set.AddSection(FMTID_SummaryInformation);
    CPropSection* b = set.AddSection(user);
    // Adding a format id that is already there returns the existing section, not a second one. The
    // pointers a and b stay in use after this call, so sections must keep their addresses.
    EXPECT_EQ(set.AddSection(user), b);
    const SHORT i2 = -2;
    const LONG i4 = -40000;
    const double r8 = 3.25;
    const LONGLONG i8 = -1234567890123ll;
    const FILETIME ft{0x89ABCDEF, 0x01234567};
    const CLSID cls{0xCAFEBABE, 7, 8, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Set takes no size argument, so variable-length values carry their own: here a 32-bit length
    // of 5 and then the bytes.
    const BYTE blob[] = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
    // A vector starts with its element count, here 2, followed by the values 1 and 2.
    const BYTE vecI4[] = {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    // Two strings, each with a length that includes its zero: 2 for "a" and 3 for "bc". The
    // elements follow one another without padding.
    const BYTE vecStr[] = {2, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 3, 0, 0, 0, 'b', 'c', 0};
    ASSERT_TRUE(a->Set(2, "title", VT_LPSTR));
    ASSERT_TRUE(a->Set(3, &i2, VT_I2));
    ASSERT_TRUE(b->Set(2, &i4, VT_I4));
    ASSERT_TRUE(b->Set(3, &r8, VT_R8));
    ASSERT_TRUE(b->Set(4, &i8, VT_I8));
    ASSERT_TRUE(b->Set(5, &ft, VT_FILETIME));
    ASSERT_TRUE(b->Set(6, &cls, VT_CLSID));
    ASSERT_TRUE(b->Set(7, blob, VT_BLOB));
    ASSERT_TRUE(b->Set(8, u"wide", VT_LPWSTR));
    ASSERT_TRUE(b->Set(9, vecI4, VT_VECTOR | VT_I4));
    ASSERT_TRUE(b->Set(10, vecStr, VT_VECTOR | VT_LPSTR));
    ASSERT_TRUE(b->Set(11, nullptr, VT_LPSTR)); // typed, no value
    EXPECT_FALSE(b->Set(12, &i4, 0x0999)) << "unknown type";
    ASSERT_TRUE(b->SetName(2, "Count"));
    EXPECT_FALSE(b->SetName(3, "COUNT")) << "names ignore case";
    ASSERT_TRUE(b->SetName(3, std::string(300, 'n').c_str()));
    b->SetSectionName("User section");
    auto bytes = Written(set);

    auto root = MemoryStorage();
    auto s = StreamWith(root.Get(), bytes);
    CPropSetData back;
    ASSERT_TRUE(back.ReadFromStream(s.Get()));
    EXPECT_TRUE(back.GetClassID() == user);
    ASSERT_EQ(back.GetSections().size(), 2u);
    CPropSection* ra = back.GetSection(FMTID_SummaryInformation);
    CPropSection* rb = back.GetSection(user);
    ASSERT_TRUE(ra && rb);
    DWORD size = 0;
    EXPECT_STREQ(static_cast<const char*>(ra->Get(2, &size)), "title");
    // String sizes include the terminating zero, so five letters give 6.
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(*static_cast<SHORT*>(ra->Get(3)), i2);
    EXPECT_EQ(*static_cast<LONG*>(rb->Get(2)), i4);
    EXPECT_EQ(*static_cast<double*>(rb->Get(3)), r8);
    EXPECT_EQ(*static_cast<LONGLONG*>(rb->Get(4)), i8);
    EXPECT_TRUE(*static_cast<FILETIME*>(rb->Get(5)) == ft);
    EXPECT_TRUE(*static_cast<CLSID*>(rb->Get(6)) == cls);
    // Get returns the address after the length prefix and reports the length by itself.
    EXPECT_EQ(std::memcmp(rb->Get(7, &size), "hello", 5), 0);
    EXPECT_EQ(size, 5u);
    auto* w = static_cast<const BYTE*>(rb->Get(8, &size));
    // For wide strings the size counts 16-bit characters, not bytes: four letters and the zero.
    // The terminator is thus at byte 8.
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(w[0], 'w');
    EXPECT_EQ(w[8], 0);
    auto* v = static_cast<const BYTE*>(rb->Get(9, &size));
    // For vectors the size is the number of elements, and the pointer skips the count, which
    // leaves 8 of the 12 bytes to compare.
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(std::memcmp(v, vecI4 + 4, 8), 0);
    v = static_cast<const BYTE*>(rb->Get(10, &size));
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(std::memcmp(v, vecStr + 4, sizeof vecStr - 4), 0);
    // Checked through GetProperty, because Get returns null for an unknown id and could not show
    // that the property exists with its type.
    ASSERT_NE(rb->GetProperty(11), nullptr);
    EXPECT_EQ(rb->GetProperty(11)->GetType(), DWORD(VT_LPSTR));
    EXPECT_EQ(rb->Get(99), nullptr);
    DWORD id = 0;
    EXPECT_TRUE(rb->GetID("count", &id));
    EXPECT_EQ(id, 2u);
    // Stored from 300 characters and found with 255.
    EXPECT_TRUE(rb->GetID(std::string(255, 'n').c_str(), &id)) << "long names are cut at 255 bytes";
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(rb->GetSectionName(), "User section");
    // Written again, the set is the same bytes.
    EXPECT_TRUE(Written(back) == bytes);
}

namespace {

// Pairs a label for failure messages with a function that damages the bytes in place. A plain
// function pointer is enough because the lambdas capture nothing.
struct SetDamage {
    const char* what;
    void (*apply)(std::vector<BYTE>&);
};

// Offsets in the new-label summary: section at 48, its table from 56, the
// title entry (property 2) at the offset in table slot 1.
size_t TitleAt(const std::vector<BYTE>& b) {
    // Reads the offset from the table in the bytes themselves, so it is only valid while that
    // table is undamaged.
    return 48 + Get32(b, 48 + 8 + 8 + 4);
}

// Fixed positions: section count at 24, section offset at 44, section size at 48, property count
// at 52, first property's offset at 60. Several values are picked to overflow 32-bit arithmetic:
// 0x20000000 table slots of 8 bytes come to exactly 2^32, which wraps to 0. The dictionary fills
// the last 13 bytes, so its name length lies 5 from the end, and raising it from 1 to 2 reaches
// one byte too far.
const SetDamage kSetDamage[] = {
    {"bad byte order", [](auto& b) { b[0] = 0xFF; }},
    {"huge section count", [](auto& b) { Put32(b, 24, 0xFFFFFFFF); }},
    {"section outside the stream", [](auto& b) { Put32(b, 44, 0x7FFFFFFF); }},
    {"section size past the end", [](auto& b) { Put32(b, 48, Get32(b, 48) + 1); }},
    {"section size below its header", [](auto& b) { Put32(b, 48, 4); }},
    {"huge property count", [](auto& b) { Put32(b, 52, 0x20000000); }},
    {"property offset past the section", [](auto& b) { Put32(b, 48 + 12, 0x7FFFFFF0); }},
    {"property offset inside the header", [](auto& b) { Put32(b, 48 + 12, 2); }},
    {"huge string length", [](auto& b) { Put32(b, TitleAt(b) + 4, 0xFFFFFFF0); }},
    {"string longer than the section", [](auto& b) { Put32(b, TitleAt(b) + 4, 5000); }},
    {"unknown value type", [](auto& b) { Put32(b, TitleAt(b), 0x0999); }},
    {"huge vector",
     [](auto& b) {
         // 0x40000000 elements of 4 bytes also make 2^32, so a size check done in 32 bits would
         // see 0.
         Put32(b, TitleAt(b), VT_VECTOR | VT_I4), Put32(b, TitleAt(b) + 4, 0x40000000);
     }},
    {"huge wide string",
     [](auto& b) { Put32(b, TitleAt(b), VT_LPWSTR), Put32(b, TitleAt(b) + 4, 0x7FFFFFFF); }},
    {"huge dictionary", [](auto& b) { Put32(b, b.size() - 13, 0x10000000); }},
    {"dictionary name past the end", [](auto& b) { Put32(b, b.size() - 5, 2); }},
};

} // namespace

TEST_F(SummaryTest, DamagedSummaryIsIgnoredAndTheFreshSummaryStays) {
    const auto good = NewLabelSummaryBytes();
    // A refused stream must leave no partial result: title, author and revision keep their values
    // from before the read, and setting the title afterwards must still work.
    auto check = [&](const std::vector<BYTE>& bytes, const std::string& what) {
        auto root = MemoryStorage();
        PutStream(root.Get(), kSummaryStreamName, bytes);
        CDocSummaryInfo info(kTestUser);
        info.SetTitle("kept");
        EXPECT_FALSE(info.ReadStream(root.Get())) << what;
        EXPECT_EQ(info.GetTitle(), "kept") << what;
        EXPECT_EQ(info.GetAuthor(), "Taro Yamada") << what;
        EXPECT_EQ(info.GetRevNumber(), "0") << what;
        info.SetTitle("usable");
        EXPECT_EQ(info.GetTitle(), "usable") << what;
    };
    for (const auto& d : kSetDamage) {
        // Each case starts from an undamaged copy, so that one damage at a time is tested.
        auto bytes = good;
        d.apply(bytes);
        check(bytes, d.what);
    }
    // Every shortened stream.
    for (size_t n = 0; n < good.size(); ++n)
        check(std::vector<BYTE>(good.begin(), good.begin() + ptrdiff_t(n)),
              "cut at " + std::to_string(n));
    // A sound set without the summary section.
    {
        // Reads correctly as a property set, yet has to be refused as a summary because the
        // expected section is absent.
        CPropSetData other;
        other.AddSection(GUID{1, 2, 3, {}})->Set(2, "x", VT_LPSTR);
        check(Written(other), "no summary section");
    }
}

TEST(PropertySet, RandomDamageIsReadOrRefusedNeverMisread) {
    CDocSummaryInfo info(kTestUser);
    info.SetTitle("random damage");
    const auto good = Written(info);
    // The seed is constant, so a failing round can be reproduced.
    std::mt19937 rng(7);
    auto root = MemoryStorage();
    for (int i = 0; i < 3000; ++i) {
        auto bytes = good;
        // Changes one to four bytes per round. Positions may repeat, and a new value may equal the
        // old one, so some rounds can leave the set intact.
        for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k)
            bytes[rng() % bytes.size()] = BYTE(rng());
        auto s = StreamWith(root.Get(), bytes);
        CPropSetData set;
        if (set.ReadFromStream(s.Get())) {
            // Whatever was accepted can be written and read again.
            auto again = Written(set);
            // Replaces the stream of the same name that s was opened on; s is not used after this
            // point.
            auto s2 = StreamWith(root.Get(), again);
            CPropSetData set2;
            EXPECT_TRUE(set2.ReadFromStream(s2.Get()));
        }
    }
}
