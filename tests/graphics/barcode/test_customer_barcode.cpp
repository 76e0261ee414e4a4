// The postal address search over the postal library and the fixture data, the customer
// barcode's address conversion, and its bars checked bar for bar against zint's
// Japanese postal symbology.
#include "graphics/barcode/bcdaddress.h"

#include "bcd_test_util.h"
#include "platform/core/codepage.h"
#include "platform/ipc/shared_library.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

CString J(const char* utf8) {
    return CString(Utf8ToCp932(utf8));
}

std::string U(const CString& cp932) {
    return Cp932ToUtf8(cp932.str());
}

const std::string kFixture = std::string(ZV_TEST_DATA_DIR) + "/postal/fixture.dat";

// A search over the fixture data that records the messages it would show.
class RecordingSearch : public CBcdAddressSearch {
public:
    std::vector<UINT> messages;

protected:
    void ShowMessage(UINT id) override { messages.push_back(id); }
};

class PostalTest : public BarcodeTest {
protected:
    void SetUp() override {
        BarcodeTest::SetUp();
        library = zv::ipc::SharedLibrary::Load(PostalLibraryName().str());
        ASSERT_NE(library, nullptr);
        search.Attach(library.get(), CString(kFixture));
        ASSERT_TRUE(search.IsOpen());
    }
    void TearDown() override {
        search.Detach();
        BarcodeTest::TearDown();
    }

    std::vector<std::string> Names(int level) const {
        std::vector<std::string> out;
        for (int i = 0; i < search.LevelCount(level); ++i)
            out.push_back(U(search.LevelEntry(level, i)->name));
        return out;
    }

    std::unique_ptr<zv::ipc::SharedLibrary> library;
    RecordingSearch search;
};

// The bars as zint draws them for its Japanese postal symbology: 1 long, 2 upper half,
// 3 lower half, 4 timing, read from its three rows.
std::vector<int> ZintBars(const std::string& data) {
    zint_symbol* s = ZBarcode_Create();
    s->symbology = BARCODE_JAPANPOST;
    std::vector<int> bars;
    if (ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) <
        5) {
        auto set = [&](int row, int col) {
            return (s->encoded_data[row][col >> 3] >> (col & 7)) & 1;
        };
        for (int x = 0; x < s->width; x += 2) {
            const int top = set(0, x), bottom = set(2, x);
            bars.push_back(top && bottom ? 1 : top ? 2 : bottom ? 3 : 4);
        }
    }
    ZBarcode_Delete(s);
    return bars;
}

std::vector<int> OurBars(const std::string& data, BOOL* ok = nullptr) {
    std::string copy = data;
    BYTE out[40] = {};
    CustomerBarcodeJob job;
    job.data = copy.data();
    job.length = int(copy.size());
    job.out = out;
    const BOOL result = CBcdAddressSearch::EncodeCustomerBars(&job);
    if (ok)
        *ok = result;
    std::vector<int> bars;
    for (int i = 0; result && i < job.count; ++i)
        bars.push_back(i % 2 == 0 ? out[i / 2] >> 4 : out[i / 2] & 15);
    return bars;
}

} // namespace

TEST(PostalKeys, ClassifyKeyTellsCodesFromAddresses) {
    const struct {
        const char* key;
        int kind;
    } cases[] = {{"100", 3},      {"10000", 3},    {"100-00", 3}, {"1000001", 7},
                 {"100-0001", 7}, {"1000-001", 0}, {"100000", 0}, {"10-00001", 0},
                 {"100-000a", 0}, {"", 0},         {"1000-01", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CBcdAddressSearch::ClassifyKey(c.key), c.kind) << c.key;
}

TEST_F(PostalTest, CodeToAddressAndAddressToCode) {
    // A seven-digit code with one match composes its address from the first entries.
    ASSERT_TRUE(search.Search("100-0001", TRUE));
    for (int l = 0; l < 3; ++l)
        EXPECT_EQ(search.LevelCount(l), 1) << l;
    search.ComposeAddress(nullptr);
    EXPECT_EQ(U(search.GetAddress()), "東京都千代田区千代田");
    EXPECT_EQ(search.GetPostalCode(), "100-0001");
    // Three digits list every town of the area.
    ASSERT_TRUE(search.Search("100", FALSE));
    EXPECT_GT(search.LevelCount(1), 5);
    // An address finds its code; the remark of a town is never part of the address.
    CString address = J("東京都千代田区一ツ橋２丁目１番１号");
    CString code;
    ASSERT_EQ(search.FindPostalCode(&address, &code), 0);
    EXPECT_EQ(code, "101-0003");
    EXPECT_EQ(U(address), "東京都千代田区一ツ橋");
    ASSERT_TRUE(search.Search("1000003", FALSE));
    search.ComposeAddress(nullptr);
    EXPECT_EQ(U(search.GetAddress()), "東京都千代田区一ツ橋");
    // Unknown code: message 9528; the search stays usable.
    EXPECT_FALSE(search.Search("999-9999", TRUE));
    EXPECT_EQ(search.messages, std::vector<UINT>{IDS_BCD_POSTAL_NOT_FOUND});
}

TEST_F(PostalTest, LevelsCascadeBySelection) {
    ASSERT_TRUE(search.Search(J("東京都千代田区"), FALSE));
    EXPECT_EQ(Names(0), std::vector<std::string>{"東京都"});
    EXPECT_EQ(Names(1), std::vector<std::string>{"千代田区"});
    const std::vector<std::string> towns = Names(2);
    EXPECT_EQ(towns.front(), "以下に掲載がない場合");
    EXPECT_EQ(search.LevelEntry(2, 0)->kind, 1);
    // The town with a building list shows its general entry first, then the buildings.
    const auto at = std::find(towns.begin(), towns.end(), "大手町");
    ASSERT_NE(at, towns.end()) << ::testing::PrintToString(towns);
    ASSERT_TRUE(search.SelectLevel(2, int(at - towns.begin()), TRUE));
    const std::vector<std::string> items = Names(3);
    ASSERT_GT(items.size(), 2u);
    EXPECT_EQ(items[0], "（次のビルを除く）");
    EXPECT_EQ(items[1].rfind("ＪＡビル（", 0), 0u);
    const int chosen[4] = {0, 0, int(at - towns.begin()), 1};
    search.ComposeAddress(chosen);
    EXPECT_EQ(U(search.GetAddress()), "東京都千代田区大手町ＪＡビル");
    EXPECT_EQ(search.GetPostalCode().Left(5), "100-6");
    // The kind-1 entry adds no name.
    search.SelectLevel(2, 0, TRUE);
    const int general[4] = {0, 0, 0, 0};
    search.ComposeAddress(general);
    EXPECT_EQ(U(search.GetAddress()), "東京都千代田区");
    EXPECT_EQ(search.GetPostalCode(), "100-0000");
}

TEST_F(PostalTest, FindPostalCodeChoosesBuildingsConditionsAndDirections) {
    const struct {
        const char* address;
        const char* code;
        const char* matched;
    } cases[] = {
        // A building's own code when its name occurs in the address.
        {"東京都千代田区大手町１－３－１ＪＡビル", "100-6801", "東京都千代田区大手町"},
        // The general entry of a building list otherwise.
        {"東京都千代田区大手町二丁目３番", "100-0004", "東京都千代田区大手町"},
        {"東京都千代田区千代田１－１", "100-0001", "東京都千代田区千代田"},
        // Codes not listed otherwise.
        {"東京都千代田区存在しない町１", "100-0000", "東京都千代田区"},
        // Street directions written before the town, found by moving them behind it.
        {"京都府京都市上京区上長者町通堀川東入一町目", "602-8064",
         "京都府京都市上京区上長者町通堀川東入一町目"},
        // A condition of the town's remarks.
        {"東京都千代田区一ツ橋２丁目５", "101-0003", "東京都千代田区一ツ橋"},
    };
    for (const auto& c : cases) {
        CString address = J(c.address), code;
        ASSERT_EQ(search.FindPostalCode(&address, &code), 0) << c.address;
        EXPECT_EQ(code, c.code) << c.address;
        EXPECT_EQ(U(address), c.matched) << c.address;
    }
    CString nowhere = J("どこにもない住所"), code;
    EXPECT_EQ(search.FindPostalCode(&nowhere, &code), int(IDS_BCD_ADDRESS_NOT_FOUND));
}

TEST_F(PostalTest, KeysLongerThanTheirFieldAreRefusedNotCut) {
    // An address of more than 99 bytes is refused with a message; the conversion still
    // finds the code by shortening it to what the data knows.
    CString longAddress = J("東京都千代田区千代田１－１");
    while (longAddress.GetLength() < 120)
        longAddress += J("の");
    EXPECT_FALSE(search.Search(longAddress, TRUE));
    EXPECT_EQ(search.messages, std::vector<UINT>{IDS_BCD_POSTAL_FAILED});
    CString code, copy = longAddress;
    EXPECT_EQ(search.FindPostalCode(&copy, &code), 0);
    EXPECT_EQ(code, "100-0001");
}

TEST_F(BarcodeTest, DamagedMissingOrTooLongPostalDataLeavesTheSearchClosed) {
    auto library = zv::ipc::SharedLibrary::Load(PostalLibraryName().str());
    ASSERT_NE(library, nullptr);
    const std::string dir = ::testing::TempDir() + "/postal_open";
    std::filesystem::create_directories(dir);
    std::ifstream in(kFixture, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 1000u);
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
        return CString(dir + "/" + name);
    };
    std::string flipped = bytes;
    flipped[bytes.size() / 2] ^= 0x20;
    std::string version = bytes;
    version[8] = 2;
    const CString paths[] = {write("flipped.dat", flipped),
                             write("short.dat", bytes.substr(0, 100)),
                             write("version.dat", version), CString(dir + "/missing.dat"),
                             CString("/" + std::string(130, 'a'))};
    for (const CString& path : paths) {
        RecordingSearch s;
        s.Attach(library.get(), path);
        EXPECT_FALSE(s.IsOpen()) << path.str();
        EXPECT_FALSE(s.Search("1000001", TRUE));
        EXPECT_EQ(s.messages, std::vector<UINT>{IDS_BCD_POSTAL_CLOSED});
    }
    RecordingSearch good;
    good.Attach(library.get(), write("good.dat", bytes));
    EXPECT_TRUE(good.IsOpen());
}

TEST(CustomerConversion, AddressNumbersKanjiNumeralsAndHyphens) {
    const struct {
        const char* text;
        const char* number;
    } cases[] = {
        {"3丁目5番地2号　ABCビル101", "3-5-2-101"},
        {"三丁目５番地２号", "3-5-2"},
        {"二十三番地", "23"},
        {"八王子", ""},
        {"１２３４－５６", "1234-56"},
        {"1-2-3 12A", "1-2-3-12A"},
        {"2-4 3F", "2-4-3"},
        {"百番地", "100"},
        {"千二百三十四番地の五号", "1234-5"},
        {"十一丁目", "11"},
        {"第2地割5番", "2-5"},
        {"5番3号　ＡＢＣマンション　Ｂ棟", "5-3B"},
        {"1･2/3&4.5", "12345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CBcdAddressSearch::ExtractAddressNumber(J(c.text)).str(), c.number) << c.text;
    EXPECT_EQ(U(CBcdAddressSearch::ConvertKanjiNumerals(J("三丁目八王子二十三番地"))),
              "3丁目八王子23番地");
}

TEST(CustomerConversion, ConditionsAndNumberRanges) {
    const struct {
        const char* full;
        const char* condition;
        bool match;
    } cases[] = {
        {"一ツ橋２丁目", "（２丁目）", true},
        {"北町３丁目", "（丁目）", true},
        {"北町", "（丁目）", false},
        {"葛巻第４２地割", "（第４０地割〜第４５地割）", false}, // no "番地）" or digit before "）"
        {"中町５番地", "（１～９番地）", true},
        {"中町１０番地", "（１～９番地）", false},
        {"東町１２号", "（１０号）", false},
        {"西町３－５", "（３－５）", true},
        {"西町３－４", "（３－５）", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bool(CBcdAddressSearch::MatchesCondition(J(c.full), J(c.condition))), c.match)
            << c.full << " " << c.condition;
    int major = 0, minor = 0;
    CBcdAddressSearch::ParseNumberPair(J("１２－３4"), &major, &minor);
    EXPECT_EQ(major, 12);
    EXPECT_EQ(minor, 34);
    EXPECT_EQ(U(CBcdAddressSearch::CutBeforeNumerals(J("大手町二丁目"), J("大手町二").GetLength())),
              "大手町");
    EXPECT_EQ(U(CBcdAddressSearch::CutBeforeNumerals(J("一二"), J("一二").GetLength())), "一二");
}

TEST(CustomerBars, EqualToZintBarForBar) {
    for (const char* data : {"1000001", "15400233-16-4-205", "10000011-2-3ABC", "1006801K",
                             "9999999U", "0000000-", "1000001a-b-c", "1234567890123ABC"}) {
        BOOL ok = FALSE;
        const std::vector<int> ours = OurBars(data, &ok);
        ASSERT_TRUE(ok) << data;
        EXPECT_EQ(ours.size(), 67u) << data;
        EXPECT_EQ(ours, ZintBars(data)) << data;
    }
    // Data beyond twenty characters is not encoded: still 67 bars, and a letter whose
    // digit would be the twenty-first character keeps its control code only.
    EXPECT_EQ(OurBars("123456789012345678901234"), OurBars("12345678901234567890"));
    const std::vector<int> cut = OurBars("1234567890123456789A");
    EXPECT_EQ(cut.size(), 67u);
    EXPECT_EQ(std::vector<int>(cut.begin() + 59, cut.begin() + 62), (std::vector<int>{3, 2, 4}));
    // Letters take a control code and a digit: A -> CC1 0, K -> CC2 0, U -> CC3 0.
    const std::vector<int> bars = OurBars("1000001AKU");
    const std::vector<int> cc1_0 = {3, 2, 4, 1, 4, 4}, cc2_0 = {3, 4, 2, 1, 4, 4},
                           cc3_0 = {2, 3, 4, 1, 4, 4};
    EXPECT_EQ(std::vector<int>(bars.begin() + 23, bars.begin() + 29), cc1_0);
    EXPECT_EQ(std::vector<int>(bars.begin() + 29, bars.begin() + 35), cc2_0);
    EXPECT_EQ(std::vector<int>(bars.begin() + 35, bars.begin() + 41), cc3_0);
    // Characters outside the bar table are refused.
    for (const char* bad : {"1000001#", "1000001\x82\x50", "1000001_"}) {
        BOOL ok = TRUE;
        OurBars(bad, &ok);
        EXPECT_FALSE(ok) << bad;
    }
}

TEST_F(PostalTest, MakeCustomerDataFromAWrittenAddress) {
    const struct {
        const char* address;
        const char* data;
    } cases[] = {
        {"東京都千代田区千代田１－１", "10000011-1"},
        {"東京都千代田区一ツ橋２丁目３番地４号　ＡＢＣビル５０１", "10100032-3-4-501"},
        {"東京都千代田区大手町１－３－１ＪＡビル", "10068011-3-1"},
        {"京都府京都市上京区上長者町通堀川東入一町目", "6028064"},
    };
    for (const auto& c : cases) {
        CString text = J(c.address), code;
        int matched = 0;
        BYTE out[100] = {};
        CustomerBarcodeJob job;
        job.data = text.str().data();
        job.length = text.GetLength();
        job.out = out;
        ASSERT_TRUE(search.MakeCustomerData(&job, &code, &matched)) << c.address;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(job.count)), c.data)
            << c.address;
        EXPECT_EQ(ZintBars(c.data), OurBars(c.data)) << c.address;
    }
}

// The barcode object makes its symbol through the panel's postal library and the full
// data file beside the program: from data in the code's form and from a written address.
TEST_F(BarcodeTest, CustomerBarcodeObjectFromCodeOrAddress) {
    CBcdPanel* panel = CBcdPanel::Get();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsProtocolAvailable(BCD_PROTOCOL_CUSTOMER));
    auto coded = std::make_unique<CBcdObj>(CRect(0, 0, 1000, 400));
    coded->bcdSetup.Protocol = BCD_PROTOCOL_CUSTOMER;
    coded->SetText("10000011-1", 0);
    coded->Regenerate();
    EXPECT_TRUE(coded->IsValid());
    auto written = std::make_unique<CBcdObj>(CRect(0, 0, 1000, 400));
    written->bcdSetup.Protocol = BCD_PROTOCOL_CUSTOMER;
    written->SetText(J("東京都千代田区千代田１－１"), 0);
    written->Regenerate();
    EXPECT_TRUE(written->IsValid());
    EXPECT_EQ(written->conversionText, "100-0001");
    // Both encode "10000011-1" and print the same 67 bars, 67 * 32 + 112 units wide.
    EXPECT_EQ(coded->m_position.Width(), 67 * 32 + 112);
    const QImage a = RenderObject(*coded, 180, true, ZV_DRAW_VALUES | ZV_DRAW_PRINTING);
    const QImage b = RenderObject(*written, 180, true, ZV_DRAW_VALUES | ZV_DRAW_PRINTING);
    EXPECT_EQ(a, b);
    int dark = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            dark += qGray(a.pixel(x, y)) < 128;
    EXPECT_GT(dark, 200);
    // A code the data does not know, and an address it cannot match, are invalid.
    for (const CString& bad : {CString("9999999"), J("どこにもない")}) {
        CBcdObj o(CRect(0, 0, 1000, 400));
        o.bcdSetup.Protocol = BCD_PROTOCOL_CUSTOMER;
        o.SetText(bad, 0);
        o.Regenerate();
        EXPECT_FALSE(o.IsValid()) << bad.str();
    }
}
