/*
 * Pins down how dates and times are formatted, counted and read from the clock, and how paths are
 * split and files created or replaced on disk. The date tests mostly run tables of parts through
 * one formatter or class, so a new rule is usually a new row. The tests that write files work in a
 * temporary folder of their own and remove it in their last step, which lets several of them count
 * directory entries. Two pieces of process-wide state are touched: the installed clock, which a
 * ScopedServices confines to its test, and the ZV_CLOCK variable, which is saved first and put
 * back last.
 */
#include "platform/core/clock.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/core/services.h"
#include "platform/core/timeval.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(TimeFormat, CodesOfTheDefaultLocale) {
    // The struct counts years from 1900 and months from 0. Weekday and day of the year are filled
    // in by hand and must agree with the date: 5 January is tm_yday 4, which %j shows as 005.
    struct tm t = {};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 21;
    t.tm_min = 5;
    t.tm_sec = 3;
    t.tm_wday = 5; // Friday
    t.tm_yday = 4;
    struct Case {
        const char* format;
        const char* expected;
    };
    // The # flag drops leading zeros, or picks the long form of %c and %x. An unknown code such as
    // %q is copied as it stands, while a lone percent sign at the end vanishes. 5 January 2024
    // comes before the year's first Sunday, so %U gives 00, but after its first Monday, so %W
    // gives 01. The double-byte literal is split in two because the digit 1 would otherwise be
    // read as part of the hex escape before it.
    const Case cases[] = {
        {"%Y/%m/%d", "2024/01/05"},
        {"%#m/%#d %#H:%M", "1/5 21:05"},
        {"%y %j %#j", "24 005 5"},
        {"%I:%M %p", "09:05 PM"},
        {"%p%#I", "PM9"},
        {"%a %A %b %B", "Fri Friday Jan January"},
        {"%c", "01/05/24 21:05:03"},
        {"%x|%X", "01/05/24|21:05:03"},
        {"%#c", "Friday, January 5, 2024 21:05:03"},
        {"%#x", "Friday, January 5, 2024"},
        {"%w %U %W", "5 00 01"},
        {"100%% %q", "100% %q"},
        {"%Y\x94\x4e%#m\x8c\x8e", "2024\x94\x4e"
                                  "1\x8c\x8e"}, // 2024年1月: double-byte text kept
        {"trailing %", "trailing "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZvFormatTime(c.format, t), CString(c.expected)) << c.format;
    // Midnight is the edge of the 12-hour clock: hour 0 has to print as 12, not 00.
    t.tm_hour = 0;
    EXPECT_EQ(ZvFormatTime("%I %p", t), "12 AM");
}

// The calendar's facts against days a reader can check on any wall calendar, with
// the parts out of range that stored records may hold.
TEST(TimeFormat, CalendarFactsAndJapaneseEras) {
    // Weekdays run from 0 for Sunday here, unlike the GetDayOfWeek methods tested further down,
    // which start at 1.
    struct Day {
        int y, m, d, weekday;
    };
    // Months and days out of range carry over into their neighbours: month 13 is next January, day
    // 0 the last day of the month before, and month -11 lies twelve months before month 1.
    for (const Day& c :
         {Day{1970, 1, 1, 4}, Day{2000, 2, 29, 2}, Day{2001, 12, 20, 4}, Day{2019, 5, 1, 3},
          Day{2024, 2, 29, 4}, Day{1900, 3, 1, 4}, Day{2024, 13, 1, 3}, // January 2025
          Day{2024, 3, 0, 4},                                           // 29 February 2024
          Day{2024, -11, 1, 0},                                         // January 2023
          Day{1582, 10, 15, 5}})
        EXPECT_EQ(DayOfWeek(c.y, c.m, c.d), c.weekday) << c.y << "-" << c.m << "-" << c.d;
    // The three leap-year rules: 2024 divides by 4, 1900 by 100 but not by 400, and 2000 by 400.
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    // Unlike DayOfWeek, DaysInMonth does not carry a bad month over; it answers 0, which callers
    // must expect.
    for (int bad : {0, 13, -1, 1 << 30})
        EXPECT_EQ(DaysInMonth(2024, bad), 0) << bad;
    // No weekday is pinned here. The point is to run the arithmetic on the largest inputs, where a
    // build that traps signed overflow would stop.
    EXPECT_EQ(DayOfWeek(INT32_MAX, INT32_MAX, INT32_MAX),
              DayOfWeek(INT32_MAX, INT32_MAX, INT32_MAX))
        << "no overflow at the ends of the range";

    struct Era {
        int y, m, d;
        const char* name; // the era name in the code page
        int year;
    };
    const char* meiji = "\x96\xbe\x8e\xa1";
    const char* taisho = "\x91\xe5\x90\xb3";
    const char* showa = "\x8f\xba\x98\x61";
    const char* heisei = "\x95\xbd\x90\xac";
    const char* reiwa = "\x97\xdf\x98\x61";
    // The rows sit on both sides of each change of era. An era's first calendar year is its year
    // 1, so the year shown is y - first + 1: 1989 - 1926 + 1 = 64, while the next day starts again
    // at 1. Before the first era the name is empty and the year stays the Western one.
    for (const Era& c :
         {Era{1868, 9, 7, "", 1868}, Era{1868, 9, 8, meiji, 1}, Era{1912, 7, 29, meiji, 45},
          Era{1912, 7, 30, taisho, 1}, Era{1926, 12, 24, taisho, 15}, Era{1926, 12, 25, showa, 1},
          Era{1989, 1, 7, showa, 64}, Era{1989, 1, 8, heisei, 1}, Era{2019, 4, 30, heisei, 31},
          Era{2019, 5, 1, reiwa, 1}, Era{2024, 2, 29, reiwa, 6}}) {
        const struct tm t = MakeCalendarTm(c.y, c.m, c.d, 0, 0, 0);
        EXPECT_EQ(ZvFormatTime("%EC", t), CString(c.name)) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(ZvFormatTime("%#Ey", t), CString(std::to_string(c.year).c_str()))
            << c.y << "-" << c.m << "-" << c.d;
    }
    EXPECT_EQ(ZvFormatTime("%Ey %EY %Ed", MakeCalendarTm(2020, 1, 5, 0, 0, 0)), "02 2020 05")
        << "padded era year; other E forms are the plain codes";
    // The index is checked at both ends: -1 and the count itself, one past the last era, give an
    // empty name.
    EXPECT_EQ(JapaneseEraName(-1), "");
    EXPECT_EQ(JapaneseEraName(kJapaneseEraCount), "");
    // Hours of the Japanese 12-hour clock run 0-11; the Western ones 12, 1-11.
    struct Hour {
        int hour;
        const char* shown;
    };
    // Noon is 0 with %K and 12 with %I, exactly as midnight is, so only %p tells the two apart.
    for (const Hour& c :
         {Hour{0, "0 12 AM"}, Hour{11, "11 11 AM"}, Hour{12, "0 12 PM"}, Hour{23, "11 11 PM"}})
        EXPECT_EQ(ZvFormatTime("%#K %#I %p", MakeCalendarTm(2024, 1, 1, c.hour, 0, 0)),
                  CString(c.shown));
    // Parts out of range print as numbers; no table is indexed with them.
    struct tm odd = MakeCalendarTm(2024, 1, 1, 0, 0, 0);
    // The expected names are those of the values wrapped round: -13 + 24 = 11 is December counted
    // from 0, and 99 = 14 * 7 + 1 is Monday.
    odd.tm_mon = -13;
    odd.tm_wday = 99;
    EXPECT_EQ(ZvFormatTime("%b %A", odd), "Dec Monday");
}

// "Now" for labels: a clock in the services, else ZV_CLOCK, else the system's.
TEST(TimeFormat, ClockSeamAndItsVariable) {
    zv::ScopedServices scope;
    const char* saved = std::getenv("ZV_CLOCK");
    // The text is copied because setenv may invalidate the pointer getenv returned; after that,
    // saved only tells whether the variable was set at all.
    const std::string keep = saved ? saved : "";
    ::setenv("ZV_CLOCK", "2031-07-04 09:15", 1);
    // The seconds may be left out and then count as 0; a blank or a T may stand between date and
    // time.
    struct tm t = zv::ClockLocalNow();
    EXPECT_EQ(ZvFormatTime("%Y-%m-%d %H:%M:%S", t), "2031-07-04 09:15:00");
    ::setenv("ZV_CLOCK", "2031-07-04T09:15:59", 1);
    EXPECT_EQ(ZvFormatTime("%H:%M:%S", zv::ClockLocalNow()), "09:15:59");
    zv::FixedClock fixed(2000, 2, 29, 23, 59);
    zv::SetClock(&fixed);
    EXPECT_EQ(ZvFormatTime("%Y-%m-%d %H:%M", zv::ClockLocalNow()), "2000-02-29 23:59")
        << "the installed clock comes first";
    // With the installed clock taken out, the checks that follow reach ZV_CLOCK and the system
    // clock again.
    zv::SetClock(nullptr);
    std::time_t parsed;
    // Each text is refused for its own reason: empty, 29 February in a common year, no time, hour
    // 24, second 60, text after the time, a year before 1970, and slashes for dashes.
    for (const char* bad :
         {"", "2031-02-29 10:00", "2031-07-04", "2031-07-04 24:00", "2031-07-04 10:00:60",
          "2031-07-04 10:00 junk", "1969-12-31 10:00", "2031/07/04 10:00"})
        EXPECT_FALSE(zv::ParseClockText(bad, parsed)) << bad;
    ::setenv("ZV_CLOCK", "not a time", 1);
    // The system time is read before and after, so the result is bracketed and no tolerance is
    // needed.
    const std::time_t before = std::time(nullptr);
    const std::time_t now = zv::ClockNow();
    EXPECT_GE(now, before) << "a text that is no time leaves the system clock";
    EXPECT_LE(now, std::time(nullptr));
    // A variable that was not set is removed again, since an empty one is a different state for
    // getenv.
    if (saved)
        ::setenv("ZV_CLOCK", keep.c_str(), 1);
    else
        ::unsetenv("ZV_CLOCK");
}

TEST(CTime, FromPartsAndArithmetic) {
    CTime t(2023, 12, 31, 23, 59, 30);
    EXPECT_EQ(t.GetYear(), 2023);
    EXPECT_EQ(t.GetMonth(), 12);
    EXPECT_EQ(t.GetDayOfWeek(), 1); // a Sunday
    // The 45 seconds carry through minute, hour, day, month and year at once: 23:59:30 becomes
    // 00:00:15 on 1 January.
    CTime later = t + CTimeSpan(0, 0, 0, 45);
    EXPECT_EQ(later.Format("%Y-%m-%d %H:%M:%S"), "2024-01-01 00:00:15");
    EXPECT_EQ((later - t).GetTotalSeconds(), 45);
    EXPECT_TRUE(later > t);
    CTime norm(2023, 13, 1, 0, 0, 0); // month 13 normalises
    EXPECT_EQ(norm.GetYear(), 2024);
    EXPECT_EQ(norm.GetMonth(), 1);
    // One day and two hours make 26 total hours, while %H shows just the 2 left over after the
    // whole days.
    CTimeSpan span(1, 2, 3, 4);
    EXPECT_EQ(span.Format("%D days %H:%M:%S"), "1 days 02:03:04");
    EXPECT_EQ(span.GetTotalHours(), 26);
    EXPECT_GT(CTime::GetCurrentTime().GetYear(), 2020);
}

TEST(COleDateTime, DayNumbersAndDefaultFormat) {
    struct Case {
        int y, mo, d, h, mi, s;
        double value;
        const char* shown;
    };
    // The value counts days from 30 December 1899, with the time as a fraction. Below zero the
    // fraction still counts forward: -1.25 is 6:00 on day -1, not 18:00 on day -2. The default
    // format leaves out a time of midnight, and leaves out the date on day 0 when there is a time.
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0, "1899/12/30"},
        {1899, 12, 30, 6, 0, 0, 0.25, "6:00:00"},
        {1899, 12, 29, 6, 0, 0, -1.25, "1899/12/29 6:00:00"},
        {1900, 1, 1, 0, 0, 0, 2.0, "1900/01/01"},
        {2024, 1, 5, 9, 5, 3, 45296.0 + (9 * 3600 + 5 * 60 + 3) / 86400.0, "2024/01/05 9:05:03"},
        {2000, 2, 29, 12, 0, 0, 36585.5, "2000/02/29 12:00:00"},
    };
    for (const Case& c : cases) {
        COleDateTime dt(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(dt.GetStatus(), COleDateTime::valid);
        // The tolerance is in days: 1e-9 of a day is under a tenth of a millisecond.
        EXPECT_NEAR(dt.m_dt, c.value, 1e-9) << c.shown;
        // The way back needs rounding: 9:05:03 is 32703/86400 of a day, which a double cannot hold
        // exactly, so cutting off the fraction could lose a second.
        COleDateTime back(c.value);
        EXPECT_EQ(back.GetYear(), c.y) << c.shown;
        EXPECT_EQ(back.GetMonth(), c.mo);
        EXPECT_EQ(back.GetDay(), c.d);
        EXPECT_EQ(back.GetHour(), c.h);
        EXPECT_EQ(back.GetSecond(), c.s);
        EXPECT_EQ(back.Format(), CString(c.shown));
    }
    EXPECT_EQ(COleDateTime(2024, 1, 5, 0, 0, 0).GetDayOfWeek(), 6); // Friday
    // A day that does not exist is refused here, not carried over as CTime carries month 13; the
    // parts then read -1.
    COleDateTime bad(2023, 2, 29, 0, 0, 0);
    EXPECT_EQ(bad.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(bad.GetYear(), -1);
    EXPECT_EQ(bad.Format(), "Invalid DateTime");
    // Null is a state apart from invalid and formats as nothing.
    COleDateTime nul;
    nul.SetStatus(COleDateTime::null);
    EXPECT_EQ(nul.Format(), "");
    EXPECT_EQ(COleDateTime(45296.5).Format("%Y %#H"), "2024 12");
}

TEST(Paths, ProgramTempAndDocumentsFolders) {
    CString exe = AfxGetModuleFileName();
    // This ties the test to the name of its own program: it must appear within the last 20
    // characters of the path, so renaming the program breaks the check.
    EXPECT_TRUE(exe.Right(20).Find("test_core_time") >= 0) << exe.c_str();
    CString folder = GetProgramFolder();
    // Folders come back with their closing slash, so a file name can be appended directly.
    EXPECT_EQ(folder.Right(1), "/");
    EXPECT_EQ(exe.Left(folder.GetLength()), folder);
    EXPECT_EQ(GetTempFolder().Right(1), "/");
    EXPECT_EQ(GetDocumentsFolder().Right(1), "/");
    char buf[512];
    EXPECT_EQ(GetModuleFileName(nullptr, buf, sizeof buf), DWORD(exe.GetLength()));
    // When the buffer is too small the answer is the size needed with the closing zero, one more
    // than the length a successful call returns.
    EXPECT_EQ(GetModuleFileName(nullptr, buf, 3), DWORD(exe.GetLength() + 1)); // too small
}

TEST(Paths, UniqueTempFilesAreNewAndUnpredictable) {
    // A writable array is needed, as mkdtemp puts the chosen name over the X characters.
    char tmpl[] = "/tmp/zvpathsXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    CString dir = CString(tmpl) + "/";
    // The set drops duplicates, so a size of 50 at the end proves that no name came twice.
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        CString p = CreateUniqueTempFile("lbl", "zvl", dir);
        EXPECT_EQ(p.Left(dir.GetLength() + 3), dir + "lbl");
        EXPECT_EQ(p.Right(4), ".zvl");
        EXPECT_TRUE(fs::exists(p.str()));
        // Only the owner may read or write the file, whatever its folder allows.
        EXPECT_EQ(fs::status(p.str()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        names.insert(p.str());
    }
    EXPECT_EQ(names.size(), 50u);
    char out[512];
    // Only the first three characters of the prefix are used. The file is created even though a
    // number is given, as GetStatus finds below. In a missing folder this call answers 0, where
    // CreateUniqueTempFile throws.
    EXPECT_NE(GetTempFileName(dir, "abcdef", 7, out), 0u);
    EXPECT_EQ(CString(out).Left(dir.GetLength() + 3), dir + "abc");
    EXPECT_EQ(GetTempFileName(dir + "missing/", "x", 0, out), 0u);
    EXPECT_THROW(CreateUniqueTempFile("x", "tmp", dir + "missing/"), CFileException);

    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus(CString(out), st));
    EXPECT_EQ(st.m_size, 0);
    EXPECT_FALSE(st.m_attribute & CFile::directory);
    EXPECT_TRUE(CFile::GetStatus(dir, st));
    EXPECT_TRUE(st.m_attribute & CFile::directory);
    EXPECT_FALSE(CFile::GetStatus(dir + "nothing", st));
    fs::remove_all(tmpl);
}

TEST(SafeSaveFile, ReplacesOnlyOnCommitAndKeepsPermissions) {
    namespace fs = std::filesystem;
    // The process id keeps runs that happen at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("zvsafe-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string target = (dir / "label.txt").string();
    { std::ofstream(target) << "old"; }
    // These permissions differ from the owner-only ones of a fresh temporary file, so finding them
    // after the commit shows that the target's own were carried over.
    fs::permissions(target, fs::perms(0640));
    auto slurp = [](const std::string& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto entries = [&] {
        return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    };
    {
        CSafeSaveFile save(target.c_str());
        // The unnamed stream is flushed and closed at the end of the statement, so the bytes are
        // in the file before anything else happens. The count of 2 shows that the temporary file
        // lies beside its target.
        std::ofstream(save.NativeTempPath()) << "half written";
        EXPECT_EQ(entries(), 2);
    } // not committed: the temporary file goes, the old file stays
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(), 1);
    {
        CSafeSaveFile save(target.c_str());
        EXPECT_EQ(save.TempPath().Find("/label.txt"), -1);
        std::ofstream(save.NativeTempPath()) << "new";
        EXPECT_TRUE(save.Commit());
        EXPECT_FALSE(save.Commit()) << "once only";
    }
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(entries(), 1);
    // A folder that does not exist: no temporary file can be made.
    EXPECT_THROW(CSafeSaveFile((dir / "missing" / "x").c_str()), CFileException);
    fs::remove_all(dir);
}

TEST(FileReplacement, HiddenUnpredictableBesideTheTargetAndGoneOnFailure) {
    fs::path dir = fs::temp_directory_path() / ("zvreplace-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string target = (dir / "user.reg").string();
    FileReplacement a, b;
    // The calls return 0 for success. Two replacements for the same target are open at once, so
    // their names have to differ.
    ASSERT_EQ(CreateFileReplacement(target, a), 0);
    ASSERT_EQ(CreateFileReplacement(target, b), 0);
    EXPECT_NE(a.path, b.path);
    EXPECT_EQ(fs::path(a.path).parent_path(), dir);
    // Searching backwards from position 0 can only match at the start, which makes this a test of
    // the prefix; its leading dot hides the file.
    EXPECT_EQ(fs::path(a.path).filename().string().rfind(".user.reg.", 0), 0u) << a.path;
    EXPECT_EQ(fs::status(a.path).permissions() & fs::perms::all, fs::perms(0600));
    const std::string discarded = b.path;
    DiscardFileReplacement(b);
    EXPECT_FALSE(fs::exists(discarded));

    ASSERT_EQ(::write(a.fd, "new", 3), 3);
    // The commit gives the file the mode passed here in place of the 0600 it was created with.
    ASSERT_EQ(CommitFileReplacement(a, target, 0640), 0);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(ReplacementMode(target), mode_t(0640));

    // A name as long as a file name may be still gets a replacement.
    const std::string longName = (dir / std::string(255, 'n')).string();
    // The usual limit for a file name is 255 bytes, so the added dots and random part do not fit
    // unless the target's name is shortened.
    FileReplacement l;
    EXPECT_EQ(CreateFileReplacement(longName, l), 0);
    DiscardFileReplacement(l);

    // A replacement that cannot be put in place (a folder is in the way) is
    // removed; the folder stays.
    const std::string blocked = (dir / "blocked").string();
    fs::create_directory(blocked);
    FileReplacement c;
    // Creation succeeds because it only needs the parent folder; the commit is what fails, since a
    // file cannot be renamed over a folder.
    ASSERT_EQ(CreateFileReplacement(blocked, c), 0);
    const std::string temp = c.path;
    EXPECT_NE(CommitFileReplacement(c, blocked, 0644), 0);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::is_directory(blocked));
    // The two entries are user.reg and the folder blocked: none of the four replacements has left
    // a file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    fs::remove_all(dir);
}

TEST(PathParts, BothSeparatorsAndNeverATrailByte) {
    // "\x95\x5C" is one double-byte character whose trail byte is "\".
    struct Case {
        // In each row the folder, which keeps its last separator, and the name together give the
        // path again. A search from the end for a backslash would cut the double-byte character in
        // two and leave the name empty.
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/home/u/Labels/a.lbl", "/home/u/Labels/", "a.lbl"},
        {"C:\\Data\\\x95\x5C.mdb", "C:\\Data\\", "\x95\x5C.mdb"},
        {"\x83\x5C\x83\x74\x83\x67/\x95\x5C", "\x83\x5C\x83\x74\x83\x67/", "\x95\x5C"},
        {"Data\\Sub/x.zvdb", "Data\\Sub/", "x.zvdb"},
        {"plain.lbl", "", "plain.lbl"},
        {"folder/", "folder/", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathFolderPart(c.path), CString(c.folder)) << c.path;
        EXPECT_EQ(PathNamePart(c.path), CString(c.name)) << c.path;
    }
    EXPECT_EQ(PathNameStart(nullptr), 0);
}

TEST(PathParts, ExistenceOfEntriesAndFiles) {
    fs::path dir = fs::temp_directory_path() / ("zvexists-" + std::to_string(::getpid()));
    fs::create_directories(dir / "\xE8\xA1\xA8"); // a folder named in UTF-8
    { std::ofstream(dir / "\xE8\xA1\xA8" / "f.txt") << "x"; }
    const std::string cpFolder = dir.string() + "/\x95\x5C"; // the same name in the code page
    EXPECT_TRUE(PathExists(cpFolder.c_str()));
    // A folder exists but is not an existing file, so the two questions differ here.
    EXPECT_FALSE(IsExistingFile(cpFolder.c_str()));
    EXPECT_TRUE(IsExistingFile((cpFolder + "/f.txt").c_str()));
    EXPECT_FALSE(PathExists((cpFolder + "/g.txt").c_str()));
    EXPECT_FALSE(PathExists(""));
    EXPECT_FALSE(IsExistingFile(nullptr));
    fs::remove_all(dir);
}
