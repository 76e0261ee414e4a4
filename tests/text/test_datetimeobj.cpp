// The date/time object and its defaults: the record (kept values, damaged and newer
// ones), the defaults in the profile, fitting the rectangle, the page exchange,
// drawing that leaves the object as it was, the older format's records, the page's
// logic, and the holidays file with its user's copy.
#include "datetime_test_util.h"
#include "render_util.h"

#include "text/datetimeobj.h"
#include "text/datetimepage.h"
#include "text/datetimepanel.h"
#include "text/holidays.h"

#include "platform/core/archive.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Takes date/time objects through storing and loading, import of older records, sizing, drawing
// and editing, and checks the holidays that mark their days. Store and Load run an object's own
// Serialize over memory, and the tests then patch, cut or lengthen those bytes at known offsets to
// see what is kept and what is refused. The same settings block also passes through the profile,
// the defaults panel and the page's logic. Clock, profile, program folder and user settings folder
// are shared state, so SetUp starts each test without a user's holidays file and TearDown clears
// the program folder.
class DateTimeObjTest : public DateTimeWorld {
protected:
    // A fatal failure in the base SetUp leaves just that function, so it is asked for here before
    // anything builds on it. The settings folder comes from the environment, which must be set by
    // then. Removing the holidays file keeps one test's days out of the next.
    void SetUp() override {
        DateTimeWorld::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        m_settings = fs::path(std::getenv("ZV_USER_SETTINGS_DIR"));
        fs::remove(m_settings / "holidays.txt");
    }
    // The program folder is cleared before the base class takes its part down, the reverse of the
    // order of setting up.
    void TearDown() override {
        SetProgramFolder("");
        DateTimeWorld::TearDown();
    }
    // Binary mode keeps the line ends as given, so a text with CR, LF or both reaches the reader
    // unchanged.
    void WriteUserHolidays(const std::string& text) {
        std::ofstream(m_settings / "holidays.txt", std::ios::binary) << text;
    }
    fs::path m_settings;
};

// Serialize is called directly and not through WriteObject, so the bytes hold no class name or
// schema, and offsets can be counted from the end. The archive is closed before the length is
// asked for, since it may still hold buffered bytes.
Bytes Store(CDateTimeObj& o) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        o.Serialize(ar);
        ar.Close();
    }
    Bytes bytes(file.GetLength());
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

// The bytes are taken by value: the file gets a writable pointer, and the caller's record stays as
// it was for the next case. Exceptions of the reader pass through to the test.
void Load(CDateTimeObj& o, Bytes bytes) {
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    o.Serialize(ar);
}

// Offset of the object's own record: after the CZvObj head and the main font. The
// fixed part is 208 bytes; the trailing block as written holds 16 more.
size_t OwnRecord(const Bytes& b) {
    // Counting back from the end, 208 + 16 = 224, saves knowing how long the head and the font
    // are. It holds just for bytes as Store returns them, so the offset must be taken before a
    // record is cut or lengthened.
    return b.size() - 224;
}

// Lowest byte first, the order of the record: 0x110 is stored as 10 01 00 00. The four bytes must
// already exist, as nothing is appended.
void PutAt(Bytes& b, size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = BYTE(v >> (8 * i));
}

// A file that cannot be opened gives an empty string, so a comparison with the expected text fails
// and no exception is raised.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// ---------------------------------------------------------------- record

TEST_F(DateTimeObjTest, RecordKeepsTheWholeDateTimeAndWeekStart) {
    // Each value differs from its default, so a field that was not stored or not read back shows
    // up in the comparison.
    CDateTimeObj o(CRect(100, 100, 900, 300));
    o.m_draw.m_nMode = CDateTimeDraw::kDate;
    o.m_draw.m_nFormat = IDS_DATE_NUMERIC;
    o.m_draw.m_nYear = 2000;
    o.m_draw.m_nMonth = 12;
    o.m_draw.m_nDay = 25;
    o.m_draw.m_nHour = 17;
    o.m_draw.m_nMinute = 45;
    o.m_draw.m_nTopWeek = 1;
    o.m_draw.m_nOrient = 1;
    o.m_draw.m_nHoliCircle = 1;
    o.m_draw.m_crFestColor = RGB(1, 2, 3);
    o.m_draw.m_marks[24] = 1;
    o.m_draw.m_holiFlags[3] = 1;
    const Bytes bytes = Store(o);
    const size_t own = OwnRecord(bytes);
    EXPECT_EQ(bytes[own], 0x10);
    EXPECT_EQ(bytes[own + 1], 0x01) << "version 0x110";
    // The length field is the last of the fixed part, at 204, and the block it counts starts at
    // 208.
    EXPECT_EQ(bytes[own + 204], 16) << "the trailing block's length";
    CDateTimeObj back;
    Load(back, bytes);
    EXPECT_EQ(back.m_draw.m_nYear, 2000);
    EXPECT_EQ(back.m_draw.m_nMonth, 12);
    EXPECT_EQ(back.m_draw.m_nDay, 25);
    EXPECT_EQ(back.m_draw.m_nHour, 17);
    EXPECT_EQ(back.m_draw.m_nMinute, 45);
    EXPECT_EQ(back.m_draw.m_nTopWeek, 1);
    EXPECT_EQ(back.m_draw.m_nOrient, 1);
    EXPECT_EQ(back.m_draw.m_nHoliCircle, 1);
    EXPECT_EQ(back.m_draw.m_crFestColor, RGB(1, 2, 3));
    EXPECT_EQ(back.m_draw.m_marks, o.m_draw.m_marks);
    EXPECT_EQ(back.m_draw.m_holiFlags, o.m_draw.m_holiFlags);
    // Comparing whole records also covers fields that have no check of their own here.
    EXPECT_EQ(Store(back), bytes) << "saved again byte for byte";
    EXPECT_EQ(back.GetAttrMask(ZV_ATTR_ALL), 0x12Du);
    EXPECT_EQ(back.m_fontMain.Underline, -1);
    EXPECT_EQ(back.m_fontMain.Strikeout, -1);
    // A record whose trailing block is empty (as other writers leave it) keeps year and
    // month; day, time and week start are those of the defaults.
    Bytes bare(bytes.begin(), bytes.begin() + long(own + 208));
    // The record now ends right after its length field, with the length set to 0. Year and month
    // lie in the fixed part and survive. The other values lived in the 16 bytes that were cut off.
    PutAt(bare, own + 204, 0);
    CDateTimeObj older;
    Load(older, bare);
    EXPECT_EQ(older.m_draw.m_nYear, 2000);
    EXPECT_EQ(older.m_draw.m_nMonth, 12);
    EXPECT_EQ(older.m_draw.m_nDay, 4) << "the day of the defaults (the clock's)";
    // A week start of 1 was stored, so 0 shows that the value came from the defaults.
    EXPECT_EQ(older.m_draw.m_nTopWeek, 0);
}

TEST_F(DateTimeObjTest, DamagedAndNewerRecords) {
    CDateTimeObj o(CRect(0, 0, 500, 200));
    const Bytes good = Store(o);
    const size_t own = OwnRecord(good);
    // A stored orientation of 2 or more is vertical.
    Bytes b = good;
    // The orientation is stored 16 bytes into the own record. 5 is read as 1, so the object holds
    // one of two values afterwards.
    PutAt(b, own + 16, 5);
    CDateTimeObj vertical;
    Load(vertical, b);
    EXPECT_EQ(vertical.m_draw.m_nOrient, 1);
    // A longer trailing block is skipped past what this reader knows of it; one longer
    // than the record is refused without reaching for the bytes it claims.
    b = good;
    // The length grows from 16 to 19 and three bytes are added to match. The known part must still
    // be read from the front of the block.
    PutAt(b, own + 204, 19);
    b.insert(b.end(), {7, 7, 7});
    CDateTimeObj tail;
    Load(tail, b);
    EXPECT_EQ(tail.m_draw.m_nDay, o.m_draw.m_nDay);
    // The record has 16 bytes left after the length field. 20 is just four too many, while the
    // other two would overflow a signed sum or demand a huge buffer if the length were believed
    // before it is checked.
    for (DWORD forged : {20u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        b = good;
        PutAt(b, own + 204, forged);
        CDateTimeObj refused;
        // Month 3 is neither the stored month nor the default, so it survives only if the reader
        // checks the length before it assigns anything.
        refused.m_draw.m_nMonth = 3;
        EXPECT_THROW(Load(refused, b), CArchiveException) << forged;
        EXPECT_EQ(refused.m_draw.m_nMonth, 3) << "nothing taken from a refused record";
    }
    // Records before version 110 end with the marks.
    b = Bytes(good.begin(), good.begin() + long(own + 192));
    // Version 100 lies below 0x110, so the reader must stop at offset 192 and not ask for the
    // length field at 204, which is no longer there.
    PutAt(b, own, 100);
    CDateTimeObj older;
    Load(older, b);
    EXPECT_EQ(older.m_draw.m_nYear, o.m_draw.m_nYear);
    // Cut short anywhere: refused.
    for (size_t cut : {own + 3, own + 40, own + 191, own + 207, own + 220}) {
        // The cuts fall inside the version, among the fixed fields, one byte before the marks end,
        // inside the length field, and after 12 of the 16 trailing bytes. Each needs its own check
        // in the reader.
        CDateTimeObj shortRecord;
        EXPECT_THROW(Load(shortRecord, Bytes(good.begin(), good.begin() + long(cut))),
                     CArchiveException)
            << cut;
    }
    // A newer schema of the class is refused with its cause.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // WriteObject puts the class's name and schema before the object, which Store leaves out,
        // and the schema is what this case changes.
        ar.WriteObject(&o);
        ar.Close();
    }
    Bytes whole(file.GetLength());
    file.SeekToBegin();
    file.Read(whole.data(), UINT(whole.size()));
    const std::string name = "CDateTimeObj";
    auto at = std::search(whole.begin(), whole.end(), name.begin(), name.end());
    ASSERT_NE(at, whole.end());
    // Before the name stand two bytes of schema and two of name length, so the schema begins four
    // bytes before it.
    const size_t schemaAt = size_t(at - whole.begin()) - 4;
    whole[schemaAt] = 2;
    whole[schemaAt + 1] = 0;
    CMemFile in(whole.data(), UINT(whole.size()));
    CArchive ar(&in, CArchive::load);
    try {
        // If an object does come back, it is freed at once and the test fails on the next line. A
        // refusal goes to the handler, where the cause is checked so that another archive error
        // does not pass for this one.
        delete ar.ReadObject(RUNTIME_CLASS(CDateTimeObj));
        ADD_FAILURE() << "a newer schema was read";
    } catch (CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    }
}

TEST_F(DateTimeObjTest, CurrentDayObjectsTakeTheMonthsHolidaysNotTheStoredMarks) {
    // The first entry holds in every year, the second in 2031 alone and the third in 2030 alone,
    // so the same file gives different days as the clock's year changes.
    WriteUserHolidays("7/4\n7/20/2031\n7/21/2030\n");
    CDateTimeObj o(CRect(0, 0, 2000, 1000));
    o.m_draw.m_nMode = CDateTimeDraw::kCalendar;
    o.m_draw.m_nFormat = IDS_CALENDAR_BLOCK;
    o.m_draw.m_nOption = 1;
    // All 31 marks are stored as set. Any that remain after loading would show that the stored
    // marks were used.
    o.m_draw.m_marks.fill(1);
    CDateTimeObj back;
    Load(back, Store(o));
    HolidayMarks want{};
    // Day 4 is index 3 and day 20 is index 19.
    want[3] = want[19] = 1;
    EXPECT_EQ(back.m_draw.m_marks, want) << "July 2031 from the file";
    // A fixed calendar keeps what it stored.
    o.m_draw.m_nOption = 0;
    CDateTimeObj fixed;
    Load(fixed, Store(o));
    EXPECT_EQ(fixed.m_draw.m_marks[0], 1);
    // Drawn a month later, a current calendar shows that month's days.
    SetNow(2030, 7, 1, 8, 0);
    // The marks loaded for 2031 are still in the object, with day 20 set. The layout has to look
    // the days up again for the year it shows, or it would mark the 20th and miss the 21st.
    const auto lay = back.m_draw.LayoutCalendar(CRect(0, 0, 2000, 1000), 0, 0);
    EXPECT_EQ(lay.year, 2030);
    int marked = 0;
    // Days are counted by the mark's colour, which differs from that of weekly holidays. The year
    // and month titles are left out by their text. That skips day 7 too, which is not in the file
    // and so does not change the count.
    for (const auto& item : lay.items)
        if (item.colour == back.m_draw.m_crFestColor && item.text != "2030" && item.text != "7")
            ++marked;
    EXPECT_EQ(marked, 2) << "4 and 21 July 2030";
}

// ---------------------------------------------------------------- defaults

TEST_F(DateTimeObjTest, DefaultsFromTheProfile) {
    // The panel is one shared object that new date/time objects copy from. A format of 0 in it
    // means that none has been chosen yet.
    CDateTimePanel* panel = GetDateTimePanel();
    const CDateTimeDraw& d = panel->m_draw;
    EXPECT_EQ(d.m_nMode, 0);
    EXPECT_EQ(d.m_nFormat, 0u);
    EXPECT_EQ(d.m_nOption, 0);
    EXPECT_EQ(d.m_nOrient, 0);
    EXPECT_EQ(d.m_nTopWeek, 0);
    EXPECT_EQ(d.m_crFestColor, RGB(0, 255, 0));
    EXPECT_EQ(d.m_crHoliColor, RGB(255, 0, 0));
    EXPECT_EQ(d.m_nHoliCircle, 0);
    EXPECT_EQ(d.m_holiFlags, (std::array<int, 7>{1, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(d.m_nYear, 2031) << "the date of the defaults' making";
    struct Case {
        int flags;
        std::array<int, 7> weekly;
    };
    // The bits run against the array: bit 0 is the last entry and bit 6 the first. So 1 sets entry
    // 6, 64 sets entry 0 and 127 sets all seven.
    for (const Case& c : {Case{1, {0, 0, 0, 0, 0, 0, 1}}, Case{64, {1, 0, 0, 0, 0, 0, 0}},
                          Case{127, {1, 1, 1, 1, 1, 1, 1}}}) {
        // Each case reads with a panel of its own, so a value left from the case before cannot
        // hide a failed read.
        m_profile.WriteInt(CDateTimePanel::kSection, "HoliFlag", c.flags);
        CDateTimePanel p;
        p.LoadSettings();
        EXPECT_EQ(p.m_draw.m_holiFlags, c.weekly) << c.flags;
    }
    // The setting is a list of three numbers, and the first decides whether circles are drawn.
    for (const char* circle : {"1,0,0", "0,0,0"}) {
        m_profile.WriteString(CDateTimePanel::kSection, "HoliCircle", circle);
        CDateTimePanel p;
        p.LoadSettings();
        EXPECT_EQ(p.m_draw.m_nHoliCircle != 0, circle[0] == '1') << circle;
    }
    // Saved and read again, through the profile and through the record.
    CDateTimePanel p;
    p.LoadSettings();
    p.m_draw.m_nMode = 2;
    p.m_draw.m_nFormat = IDS_CALENDAR_BLOCK_KANJI;
    p.m_draw.m_nOption = 1;
    p.m_draw.m_nTopWeek = 1;
    p.m_draw.m_nHoliCircle = 1;
    p.m_draw.m_crHoliColor = RGB(9, 8, 7);
    p.m_draw.m_holiFlags = {0, 1, 0, 0, 0, 0, 1};
    p.m_draw.m_marks[30] = 1;
    p.SaveSettings();
    EXPECT_EQ(m_profile.GetString(CDateTimePanel::kSection, "HoliCircle"), "1,0,0");
    // Entries 1 and 6 are set. Entry 1 is bit 5, 32, and entry 6 is bit 0, 1, which gives 33 or
    // 0x21, the same mapping as in reading.
    EXPECT_EQ(m_profile.GetInt(CDateTimePanel::kSection, "HoliFlag", -1), 0x21);
    CDateTimePanel q;
    q.LoadSettings();
    EXPECT_EQ(q.m_draw.m_nFormat, IDS_CALENDAR_BLOCK_KANJI);
    EXPECT_EQ(q.m_draw.m_nTopWeek, 1);
    EXPECT_EQ(q.m_draw.m_crHoliColor, RGB(9, 8, 7));
    EXPECT_EQ(q.m_draw.m_holiFlags, p.m_draw.m_holiFlags);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        p.Serialize(ar);
        ar.Close();
    }
    file.SeekToBegin();
    // This panel never reads the profile, so what it holds after loading comes from the record.
    // The mark on day 31 is checked here and not after the profile round trip.
    CDateTimePanel r;
    {
        CArchive ar(&file, CArchive::load);
        r.Serialize(ar);
    }
    EXPECT_EQ(r.m_draw.m_nHoliCircle, 1);
    EXPECT_EQ(r.m_draw.m_marks, p.m_draw.m_marks);
    EXPECT_EQ(r.m_draw.m_nOption, 1);
    // New objects take the defaults' block and fonts.
    GetDateTimePanel()->m_draw.CopySettings(p.m_draw);
    // The object is made after the shared panel changed, since the defaults are copied when an
    // object is constructed. The week start of 1 shows that the whole block came over and not just
    // the format.
    CDateTimeObj made(CRect(0, 0, 100, 100));
    EXPECT_EQ(made.m_draw.m_nFormat, IDS_CALENDAR_BLOCK_KANJI);
    EXPECT_EQ(made.m_draw.m_nTopWeek, 1);
}

// ---------------------------------------------------------------- rectangle and page

TEST_F(DateTimeObjTest, RectangleFollowsTheContent) {
    CDateTimeObj o(CRect(1000, 500, 1100, 700));
    CDateTimeDraw page;
    // FALSE fills the page from the object, TRUE takes the page's values back into it. Filling
    // first matters: the later call can then tell what the user changed from what was there.
    o.ExchangeDateTimePage(page, FALSE);
    page.m_nMode = CDateTimeDraw::kDate;
    page.m_nFormat = IDS_DATE_NUMERIC;
    page.m_nYear = 2024;
    page.m_nMonth = 2;
    page.m_nDay = 29;
    o.ExchangeDateTimePage(page, TRUE);
    CRect flat = o.m_position;
    // The top left corner stays put and the size follows the text, although the object began
    // higher than wide.
    EXPECT_EQ(flat.TopLeft(), CPoint(1000, 500));
    EXPECT_GT(flat.Width(), 3 * flat.Height()) << "a line of text";
    // Turned upright: the rectangle is exchanged before the text is measured.
    page.m_nOrient = 1;
    // The width is now that of a single line. Without the exchange of sides the upright text would
    // be measured against the wrong one.
    o.ExchangeDateTimePage(page, TRUE);
    EXPECT_EQ(o.m_position.TopLeft(), CPoint(1000, 500));
    EXPECT_GT(o.m_position.Height(), 3 * o.m_position.Width());
    // Calendars: a strip is ten times as wide as high, a block twice.
    page.m_nOrient = 0;
    page.m_nMode = CDateTimeDraw::kCalendar;
    page.m_nFormat = IDS_CALENDAR_STRIP;
    o.m_position = CRect(0, 0, 300, 400);
    o.ExchangeDateTimePage(page, TRUE);
    // The height of 400 is kept and the width is worked out from it, 10 * 400 = 4000. The old
    // width of 300 plays no part.
    EXPECT_EQ(o.m_position, CRect(0, 0, 4000, 400));
    // Only colours change: the rectangle stays as the user made it.
    o.m_position = CRect(0, 0, 3000, 400);
    page.m_crFestColor = RGB(1, 1, 1);
    o.ExchangeDateTimePage(page, TRUE);
    // Mode, format and orientation are the same as in the exchange before, so the width of 3000 is
    // not forced back to 4000.
    EXPECT_EQ(o.m_position, CRect(0, 0, 3000, 400));
    // Another format takes its proportion.
    page.m_nFormat = IDS_CALENDAR_BLOCK;
    o.ExchangeDateTimePage(page, TRUE);
    // A block is 2 * 400 = 800 wide, again from the height.
    EXPECT_EQ(o.m_position, CRect(0, 0, 800, 400));
    // A strip turned by 90 degrees is ten times as high as wide.
    o.m_nRotation = 90;
    o.m_position = CRect(0, 0, 300, 500);
    o.m_draw.m_nFormat = IDS_CALENDAR_STRIP;
    // Called directly, without the page. For a turned calendar the width is the side that is kept:
    // 300 wide gives 3000 high, and the old height of 500 is dropped.
    o.BuildText();
    EXPECT_EQ(o.m_position, CRect(0, 0, 300, 3000));
}

TEST_F(DateTimeObjTest, DrawingLeavesTheObjectAsItWas) {
    CDateTimeObj o(CRect(100, 100, 1500, 500));
    o.m_draw.m_nMode = CDateTimeDraw::kDate;
    o.m_draw.m_nFormat = IDS_DATE_JAPANESE; // drawn with the double-byte font
    o.m_fontMain = MakeFontRec("DejaVu Sans", 120, ANSI_CHARSET);
    o.m_fontMain.Underline = o.m_fontMain.Strikeout = -1;
    // The two fonts differ in face and in size, 120 against 90, so the checks below can tell which
    // of them each part of the drawing font came from.
    o.m_fontMultiByte = MakeFontRec("IPAGothic", 90, SHIFTJIS_CHARSET);
    const Bytes before = Store(o);
    const CDateTimeDraw block = o.m_draw;
    QImage img = NewSurface(400, 200, false);
    LabelDC target(img, 72);
    for (int mode : {0, 1, 2}) {
        o.m_draw.m_nMode = mode;
        o.m_draw.m_nFormat = CDateTimeDraw::GetFirstFormatId(mode);
        // The reference is taken after mode and format are set, since those are the test's own
        // changes and not the drawing's.
        const Bytes now = Store(o);
        for (int rotation : {0, 90}) {
            o.m_nRotation = rotation;
            o.Draw(&target.dc, ZV_DRAW_MARKS | ZV_DRAW_FRAME);
            // The rotation goes back to 0 before the bytes are compared, so any difference left
            // was made by Draw.
            o.m_nRotation = 0;
            EXPECT_EQ(Store(o), now) << mode << " " << rotation;
        }
    }
    // With the block restored, the object must equal the very first record, which shows that six
    // draws added up to no change.
    o.m_draw = block;
    EXPECT_EQ(Store(o), before);
    const FONTREC used = o.DrawingFont();
    EXPECT_STREQ(used.lf.lfFaceName, "IPAGothic");
    EXPECT_EQ(used.Point, 120) << "the main font's size";
    EXPECT_EQ(used.Underline, -1);
    // Clones carry the block.
    std::unique_ptr<CZvObj> copy(o.Clone());
    auto* clone = dynamic_cast<CDateTimeObj*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Store(*clone), before);
}

// ---------------------------------------------------------------- older format

namespace {

// Describes a record of the older format in plain values, and Build turns it into bytes. The
// defaults make a valid version 2 date with a fixed day, so a case changes just the fields it is
// about.
struct LegacyRecord {
    UINT version = 2;
    int mode = 0, index = 0, fixed = 1, vertical = 0;
    DWORD dataLength = 18;
    int year = 2002, month = 6;
    std::vector<DWORD> extensions; // lengths
    // The parts follow one another: 8 bytes, a header of 24, a body of 210 or 204, a zero DWORD,
    // the data length, the data, the extensions and an end tag. In version 2 the body starts at
    // 32, the length field at 246 and the data at 250, offsets that the damaged cases count on.
    Bytes Build() const {
        Bytes b(8, 0);
        Bytes header(24, 0);
        header[8] = 10;   // left
        header[10] = 20;  // top
        header[12] = 100; // right
        header[14] = 60;  // bottom
        b.insert(b.end(), header.begin(), header.end());
        Bytes body(version >= 2 ? 210 : 204, 0);
        // Version 2 has six bytes more in front of the mode, among them the vertical flag at 12.
        // All later fields move by the same six, so they are placed relative to this offset.
        const int at = version >= 2 ? 18 : 12;
        auto put16 = [&](int o, int v) {
            body[size_t(o)] = BYTE(v);
            body[size_t(o + 1)] = BYTE(v >> 8);
        };
        // In version 1 the mode stands at offset 12, so writing the flag there would put it in the
        // mode's place.
        if (version >= 2)
            put16(12, vertical);
        put16(at, mode);
        put16(at + 2, index);
        put16(at + 4, fixed);
        std::memcpy(&body[size_t(at + 6 + 18)], "DejaVu Sans", 11);
        // The size is in whole points here, while the imported font counts tenths: 12 becomes 120.
        put16(at + 6 + 146, 12); // 12 points
        b.insert(b.end(), body.begin(), body.end());
        PutDword(b, 0);
        PutDword(b, dataLength);
        Bytes data(dataLength, 0);
        // The data begins with a year of two bytes and a month. A shorter block has no room for
        // them and stays zero.
        if (dataLength >= 4) {
            data[0] = BYTE(year);
            data[1] = BYTE(year >> 8);
            data[2] = BYTE(month);
        }
        b.insert(b.end(), data.begin(), data.end());
        // An extension is a tag, a length and that many bytes. The filler is not zero, so a reader
        // that skips the wrong distance does not land on something that looks like an empty field.
        for (DWORD len : extensions) {
            PutDword(b, 0x80000011);
            PutDword(b, len);
            b.insert(b.end(), len, 0xAB);
        }
        PutDword(b, 0x80000002);
        return b;
    }
};

// Returns the number of bytes taken, or 0 for a refused record. Coordinates are stored in dots of
// the layout's resolution: at 180 an inch one dot is four label units, so left 10 becomes 40 and
// bottom 60 becomes 240.
UINT Import(CDateTimeObj& o, const Bytes& b, UINT version) {
    Bytes copy = b;
    CMemFile file(copy.data(), UINT(copy.size()));
    LegacyLayoutRecord layout;
    layout.resolution = 180;
    return o.ImportOld(&file, version, &layout);
}

} // namespace

TEST_F(DateTimeObjTest, OlderFormatRecords) {
    // Pairs a record with what the import should make of it. The format is the present id, which
    // the older index is translated to through a table for each mode.
    struct Case {
        LegacyRecord r;
        UINT format;
        int option, orient, rotation;
    };
    LegacyRecord date;
    date.index = 10; // the first kanji-numeral format
    LegacyRecord current = date;
    // The stored flag has the opposite sense of the present option: fixed 0 gives option 1, the
    // current day.
    current.fixed = 0;
    current.index = 2;
    LegacyRecord vertical = date;
    vertical.vertical = 1;
    vertical.index = 13; // past the table: the first format
    LegacyRecord time;
    time.mode = 1;
    time.index = 3;
    // Two extensions, one of them with length 0, must both be stepped over to reach the end tag.
    time.extensions = {5, 0};
    LegacyRecord calendar;
    calendar.mode = 2;
    calendar.index = 1;
    LegacyRecord first;
    first.version = 1;
    first.index = 1;
    first.vertical = 1; // no such field before version 2
    for (const Case& c :
         {Case{date, IDS_DATE_KANJI, 0, 0, 0}, Case{current, IDS_DATE_NUMERIC, 1, 0, 0},
          Case{vertical, IDS_DATE_JAPANESE, 0, 1, 270}, Case{time, IDS_TIME_24, 0, 0, 0},
          Case{calendar, IDS_CALENDAR_BLOCK_KANJI, 0, 0, 0},
          Case{first, IDS_DATE_JAPANESE_ERA, 0, 0, 0}}) {
        const Bytes b = c.r.Build();
        CDateTimeObj o;
        // All bytes must be used up. A reader that stopped early would leave the file in the
        // middle of this record, and whatever follows it would be misread.
        EXPECT_EQ(Import(o, b, c.r.version), b.size()) << c.format;
        EXPECT_EQ(o.m_draw.m_nMode, c.r.mode);
        EXPECT_EQ(o.m_draw.m_nFormat, c.format);
        EXPECT_EQ(o.m_draw.m_nOption, c.option) << c.format;
        EXPECT_EQ(o.m_draw.m_nOrient, c.orient) << c.format;
        // Vertical writing in the older record comes in as orientation 1 together with a rotation
        // of 270. The version 1 case asks for vertical as well but has no field for it, so it
        // stays at 0.
        EXPECT_EQ(o.m_nRotation, c.rotation) << c.format;
        EXPECT_EQ(o.m_position, CRect(40, 80, 400, 240));
        EXPECT_EQ(o.m_fontMain.Point, 120);
        EXPECT_EQ(o.m_fontMain.Underline, -1);
        if (c.r.mode == 2) {
            EXPECT_EQ(o.m_draw.m_nYear, 2002);
            EXPECT_EQ(o.m_draw.m_nMonth, 6);
        }
    }
    // Short anywhere, a data or extension length past the end, an unknown mode: refused.
    const Bytes whole = time.Build();
    // The cuts end in the first 8 bytes, twice in the body, right after the length field with all
    // of its data gone, and one byte short of a full end tag.
    for (size_t cut : {size_t(5), size_t(40), size_t(240), size_t(250), whole.size() - 1}) {
        CDateTimeObj o;
        EXPECT_EQ(Import(o, Bytes(whole.begin(), whole.begin() + long(cut)), 2), 0u) << cut;
    }
    LegacyRecord forged = time;
    forged.dataLength = 2;
    Bytes b = forged.Build();
    // Offset 246 is the data length. The record is built with two bytes of data and the false
    // length is written over it afterwards, so the claim goes far past the end of the file.
    PutAt(b, 8 + 24 + 210 + 4, 0x7FFFFFF0);
    CDateTimeObj o;
    EXPECT_EQ(Import(o, b, 2), 0u);
    LegacyRecord unknown;
    unknown.mode = 3;
    EXPECT_EQ(Import(o, unknown.Build(), 2), 0u);
}

// ---------------------------------------------------------------- page logic

TEST_F(DateTimeObjTest, PageLimitsAndEnabling) {
    // The page's logic runs without a window: typed texts go in, and the settings block and the
    // enabling flags are read back.
    CDateTimePageModel page;
    page.m_draw.m_nYear = 2000;
    page.m_draw.m_nMonth = 1;
    page.m_draw.m_nDay = 31;
    // Open fills the list for the current mode and picks its first format if the block holds 0.
    // The year, month and day set before are kept.
    page.Open();
    EXPECT_EQ(page.m_draw.m_nFormat, IDS_DATE_JAPANESE) << "no format chosen yet: the first";
    EXPECT_EQ(page.m_formatNames.size(), 13u);
    struct Year {
        const char* typed;
        bool taken;
    };
    for (const Year& y :
         {Year{"1970", false}, Year{"1971", true}, Year{"2037", true}, Year{"2038", false},
          Year{"20x1", false}, Year{"", false}, Year{"99999999999999", false}}) {
        // The year is reset for each case, so a refused text must leave 2000 and cannot pass on
        // the value of an accepted one.
        page.m_draw.m_nYear = 2000;
        EXPECT_EQ(page.TakeYear(y.typed) != FALSE, y.taken) << y.typed;
        EXPECT_EQ(page.m_draw.m_nYear, y.taken ? std::atoi(y.typed) : 2000) << y.typed;
    }
    struct Number {
        const char* typed;
        int hour; // -1: refused
        int minute;
    };
    // One text is tried as hour and as minute: 24 and 59 are too large for an hour but good
    // minutes. An empty field counts as 0, a leading zero as in "07" is refused, and a number too
    // long for an int must be refused and not wrap into range.
    for (const Number& n :
         {Number{"07", -1, -1}, Number{"7", 7, 7}, Number{"24", -1, 24}, Number{"", 0, 0},
          Number{"0", 0, 0}, Number{"59", -1, 59}, Number{"60", -1, -1}, Number{"1a", -1, -1},
          Number{"-1", -1, -1}, Number{"99999999999999999999", -1, -1}}) {
        // 5 is not the value of any accepted text, so finding it afterwards means that nothing was
        // taken.
        page.m_draw.m_nHour = page.m_draw.m_nMinute = 5;
        EXPECT_EQ(page.TakeHour(n.typed) != FALSE, n.hour >= 0) << n.typed;
        EXPECT_EQ(page.m_draw.m_nHour, n.hour >= 0 ? n.hour : 5) << n.typed;
        EXPECT_EQ(page.TakeMinute(n.typed) != FALSE, n.minute >= 0) << n.typed;
        EXPECT_EQ(page.m_draw.m_nMinute, n.minute >= 0 ? n.minute : 5) << n.typed;
    }
    // February with day 31 chosen: the last day of February.
    page.m_draw.m_nYear = 2023;
    page.SetMonth(2);
    // The day is limited when the month is set, by the year stored at that moment: 28 for 2023, 29
    // for 2024. The year therefore has to be in place first.
    EXPECT_EQ(page.m_draw.m_nDay, 28);
    page.m_draw.m_nDay = 31;
    page.m_draw.m_nYear = 2024;
    // February is already the month. The call must limit the day all the same, for the year has
    // changed since.
    page.SetMonth(2);
    EXPECT_EQ(page.m_draw.m_nDay, 29);
    EXPECT_EQ(DayListItems(2024, 2).size(), 29u);
    // What may be used in each mode, with and without the current date.
    auto e = page.GetEnabling();
    EXPECT_TRUE(e.year && e.month && e.day && e.orientation);
    EXPECT_FALSE(e.time || e.holidays);
    // TRUE means that the mode changed. The format then moves to the first one of the new mode,
    // since a date's id means nothing to a calendar. Choosing the same mode again returns FALSE.
    EXPECT_TRUE(page.SetMode(CDateTimeDraw::kCalendar));
    EXPECT_EQ(page.m_draw.m_nFormat, IDS_CALENDAR_STRIP_KANJI);
    e = page.GetEnabling();
    EXPECT_TRUE(e.holidays && e.year && e.month);
    EXPECT_FALSE(e.orientation || e.day || e.time);
    EXPECT_FALSE(page.SetMode(CDateTimeDraw::kCalendar));
    page.SetMode(CDateTimeDraw::kTime);
    EXPECT_EQ(page.m_draw.m_nFormat, IDS_TIME_JAPANESE_12);
    EXPECT_TRUE(page.GetEnabling().time);
    // With the current date in use, nothing stored is shown, so each of the date and time fields
    // is closed to editing.
    page.ToggleCurrent();
    e = page.GetEnabling();
    EXPECT_FALSE(e.year || e.month || e.day || e.time);
    int y, m;
    // The block still holds February 2024, but the holidays are asked for the month that is shown,
    // and that is the clock's.
    page.HolidayYearMonth(y, m);
    EXPECT_EQ(y, 2031);
    EXPECT_EQ(m, 7);
    // The holidays dialog's lists.
    const std::vector<CString> days = HolidayDayItems(2024, 2);
    ASSERT_EQ(days.size(), 29u);
    // The items depend on the year as well as the month: 1 February 2024 is a Thursday, and the
    // leap day makes 29 of them.
    EXPECT_EQ(U(days[0]), "1日 木 Thursday");
    EXPECT_EQ(HolidayDayItems(2023, 2).size(), 28u);
    const std::vector<CString> weekdays = HolidayWeekdayNames();
    ASSERT_EQ(weekdays.size(), 7u);
    EXPECT_EQ(U(weekdays[0]), "日 Sunday");
    EXPECT_EQ(MonthNames()[11], "December");
}

// ---------------------------------------------------------------- holidays file

TEST_F(DateTimeObjTest, HolidayEntriesMarkTheirDays) {
    // CR LF, a lone LF and a lone CR each end a line, and CR LF counts once, which gives four
    // lines. Blanks around the numbers, as in " 2/ 29 ", do not spoil an entry.
    const auto lines = ParseHolidayText("12/25\r\n1/1/2001\n5/5/1999\r 2/ 29 \n");
    ASSERT_EQ(lines.size(), 4u);
    struct Case {
        int year, month;
        std::vector<int> days;
    };
    for (const Case& c :
         {Case{2001, 12, {25}}, Case{2002, 12, {25}}, Case{2001, 1, {1}}, Case{2002, 1, {}},
          Case{2001, 5, {}}, Case{1999, 5, {5}}, Case{2024, 2, {29}}, Case{2001, 13, {}}}) {
        HolidayMarks marks;
        // The marks start out all set, so MarkHolidays must clear them before it marks the month's
        // days. Month 13 has no days and leaves them cleared too.
        marks.fill(1);
        MarkHolidays(lines, c.year, c.month, marks);
        std::vector<int> got;
        for (int d = 1; d <= 31; ++d)
            if (marks[size_t(d - 1)])
                got.push_back(d);
        EXPECT_EQ(got, c.days) << c.year << "/" << c.month;
    }
    // Text that is no entry marks nothing and reading it never stalls.
    for (const char* junk : {"13/1", "2/40", "0/5", "1/0", "hello", "1/1 junk", "1/1/1/1", "/",
                             "1/", "1//2001", "1/1/-5", "99999999999/1", "1/1 2/2", "\xff\xfe"}) {
        // Day numbers too high for any month, zeros, missing or extra parts and trailing text all
        // make a line that is no entry. A line counts as a whole or not at all: "1/1 2/2" does not
        // give 1 January.
        HolidayMarks marks{};
        const auto parsed = ParseHolidayText(junk);
        ASSERT_EQ(parsed.size(), 1u) << junk;
        EXPECT_FALSE(parsed[0].entry) << junk;
        // The text is kept exactly, for such lines are written back when the list is saved.
        EXPECT_EQ(parsed[0].text, junk);
        // Each month is tried, since a line that was misread might mark a day in a month other
        // than the one it seems to name.
        for (int month = 1; month <= 12; ++month)
            MarkHolidays(parsed, 2001, month, marks);
        EXPECT_EQ(marks, HolidayMarks{}) << junk;
    }
}

TEST_F(DateTimeObjTest, HolidayListRoundTripKeepsWhatItDoesNotEdit) {
    CHolidayList list;
    // The marks are indexed by month and day, both from 0, so 12/25 is [11][24]. The doubled 1/1
    // sets the same mark twice and is written once, and the blank line is dropped.
    list.LoadText("1/1\n5/5/2001\n\n# our own days\n12/25\r\n13/1\n2/40\n2/29\n1/1\n");
    EXPECT_TRUE(list.m_marks[0][0]);
    EXPECT_TRUE(list.m_marks[11][24]);
    EXPECT_TRUE(list.m_marks[1][28]);
    EXPECT_FALSE(list.m_marks[4][4]) << "a dated entry is no every-year day";
    EXPECT_EQ(list.Text(), "1/1\n2/29\n12/25\n5/5/2001\n# our own days\n13/1\n2/40\n")
        << "every-year days in order, then the other lines as they were";
    // Ticking and unticking days of the twelve months.
    list.m_marks[0][0] = 0;
    // The new day is written between 2/29 and 12/25, because the list goes by month and day and
    // not by when a day was ticked. The other lines keep their own order behind it.
    list.m_marks[6][3] = 1;
    EXPECT_EQ(list.Text(), "2/29\n7/4\n12/25\n5/5/2001\n# our own days\n13/1\n2/40\n");
    CHolidayList again;
    again.LoadText(list.Text());
    // Text that the list wrote itself must come back unchanged, or each save would alter the file
    // a little more.
    EXPECT_EQ(again.Text(), list.Text());
}

TEST_F(DateTimeObjTest, ShippedFileIsOnlyReadAndTheUsersCopyReplacedWhole) {
    // The program's folder holds the shipped file, which nobody may write.
    const fs::path program = fs::path(std::getenv("TMPDIR")) / "program-dt";
    fs::create_directories(program);
    const fs::path shipped = program / "holidays.txt";
    std::ofstream(shipped) << "1/1\n5/5/2001\n";
    // Without write permission an attempt to save over the shipped file would fail for an ordinary
    // user, and the comparison after Save covers the rest.
    fs::permissions(shipped, fs::perms::owner_read | fs::perms::group_read);
    SetProgramFolder((program.string() + "/").c_str());
    EXPECT_EQ(ShippedHolidayFilePath(), shipped.string());
    EXPECT_EQ(UserHolidayFilePath(), (m_settings / "holidays.txt").string());

    CHolidayList list;
    // SetUp removed the user's file, so Load falls back to the one in the program folder. Once a
    // user's file exists, it takes the place of the shipped one and the two are not merged.
    list.Load();
    EXPECT_TRUE(list.m_marks[0][0]) << "read from the shipped file";
    CDateTimeDraw draw;
    draw.LoadHolidays(2001, 5);
    EXPECT_TRUE(draw.m_marks[4]);
    list.m_marks[11][24] = 1;
    // Save returns 0 or an errno value. The user's file gets the full list, the shipped days and
    // the dated line included, since the shipped file is not read beside it afterwards.
    ASSERT_EQ(list.Save(), 0);
    EXPECT_EQ(ReadFile(shipped), "1/1\n5/5/2001\n") << "the shipped file is left alone";
    EXPECT_EQ(ReadFile(m_settings / "holidays.txt"), "1/1\n12/25\n5/5/2001\n");
    draw.LoadHolidays(2001, 12);
    EXPECT_TRUE(draw.m_marks[24]) << "the user's copy is the one in force";
    for (const auto& entry : fs::directory_iterator(m_settings))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "no temporary file left: " << entry.path();

    // A settings folder that cannot be made: the error comes back and nothing changes.
    const std::string saved = std::getenv("ZV_USER_SETTINGS_DIR");
    // A plain file stands where the folder's parent should be, so making the folder fails with
    // ENOTDIR whatever rights the user has. The old setting is held as a string, because setenv
    // may invalidate the pointer that getenv gave.
    const fs::path blocker = fs::path(std::getenv("TMPDIR")) / "not-a-folder";
    std::ofstream(blocker) << "x";
    ::setenv("ZV_USER_SETTINGS_DIR", (blocker / "settings").c_str(), 1);
    list.m_marks[6][3] = 1;
    EXPECT_EQ(list.Save(), ENOTDIR);
    ::setenv("ZV_USER_SETTINGS_DIR", saved.c_str(), 1);
    // The user's file from the first save is compared after the setting is back. 7/4 was ticked
    // before the failed save and must not appear in it.
    EXPECT_EQ(ReadFile(m_settings / "holidays.txt"), "1/1\n12/25\n5/5/2001\n");
    // The owner's rights are given back before the folder is removed with all it holds.
    fs::permissions(shipped, fs::perms::owner_all);
    fs::remove_all(program);
}

// The fuzz targets' seeds: records of every kind the readers meet.
TEST_F(DateTimeObjTest, WriteFuzzSeeds) {
    // This test writes files for use outside the test run, so it is skipped unless the variable
    // names a folder. The folder must exist, as it is not created here.
    const char* dir = std::getenv("ZV_WRITE_FUZZ_SEEDS");
    if (!dir)
        GTEST_SKIP() << "set ZV_WRITE_FUZZ_SEEDS to a folder to write them";
    // A leading byte tells the kinds apart: 0 before an object's own record, and the version, 1 or
    // 2, before one of the older format.
    auto write = [&](const std::string& name, BYTE first, const Bytes& b) {
        std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
        out.put(char(first));
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    };
    CDateTimeObj date(CRect(0, 0, 900, 200));
    date.m_draw.m_nFormat = IDS_DATE_JAPANESE;
    date.m_draw.m_marks[4] = 1;
    write("record_date", 0, Store(date));
    CDateTimeObj calendar(CRect(0, 0, 2000, 1000));
    calendar.m_draw.m_nMode = 2;
    calendar.m_draw.m_nFormat = IDS_CALENDAR_BLOCK_KANJI;
    calendar.m_draw.m_nOption = 1;
    calendar.m_draw.m_nTopWeek = 3;
    calendar.m_draw.m_nHoliCircle = 1;
    write("record_calendar", 0, Store(calendar));
    Bytes tail = Store(date);
    // The offset is taken while the record still has its written length. The block then claims 18
    // bytes, and the two added next make the claim true, so this seed is a valid longer record.
    PutAt(tail, OwnRecord(tail) + 204, 18);
    tail.insert(tail.end(), {1, 2});
    write("record_tail", 0, tail);
    LegacyRecord v2;
    v2.index = 10;
    v2.vertical = 1;
    write("legacy_v2_date", 2, v2.Build());
    LegacyRecord v1;
    v1.version = 1;
    v1.mode = 1;
    v1.extensions = {3};
    write("legacy_v1_time", 1, v1.Build());
    LegacyRecord cal;
    cal.mode = 2;
    cal.index = 1;
    write("legacy_v2_calendar", 2, cal.Build());
}
