// The text object: its record at every stored version, damaged records, character
// editing over single- and double-byte text, and numbering.
#include "text/text_classes.h"
#include "text/textobj.h"

#include "document/objects/obj_profile.h"
#include "platform/core/archive.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// The record starts zeroed, so the face name stays terminated after a cut copy and the unset
// fields have fixed values when Build writes the whole structure as raw bytes.
FONTREC Font(const char* face, LONG point, BYTE charset = ANSI_CHARSET) {
    FONTREC f{};
    std::strncpy(f.lf.lfFaceName, face, LF_FACESIZE - 1);
    f.lf.lfWeight = FW_NORMAL;
    f.lf.lfCharSet = charset;
    f.lf.lfHeight = -point;
    f.Point = point;
    return f;
}

const FONTREC kWestern = Font("DejaVu Sans", 200);
const FONTREC kGothic = Font("IPAGothic", 200, SHIFTJIS_CHARSET);

// The caller owns the run. An empty list gives a run without characters, which the damage tests
// use.
CZvString* MakeRun(const std::vector<WORD>& chars, const FONTREC& font = kWestern) {
    auto* run = new CZvString(font);
    if (!chars.empty())
        run->InsertChars(0, chars.data(), int(chars.size()));
    return run;
}

// One WORD for each byte, so this suits ASCII only: where char is signed, a byte above 0x7F would
// turn into 0xFFxx, and a double-byte character would come out as two.
std::vector<WORD> W(const char* s) {
    return std::vector<WORD>(s, s + std::strlen(s));
}

// The fields of a record, written field by field as the file format lays them out.
struct Record {
    // The version decides the layout: from 101 the pitches are stored as values, below that they
    // follow from codeA and codeB, and from 110 a further object list ends the record.
    WORD version = 110;
    DWORD codeA = 0, codeB = 0, orientation = 0, hAlign = 0, vAlign = 0, caret = 0, length = 0,
          option = 0;
    DWORD charPitch = 10, linePitch = 20;
    std::vector<NUMBERRANGE> ranges;
    // The all-ones value means "not forged", and Build then writes the real number of ranges;
    // runCount works the same way.
    DWORD rangeCount = DWORD(-1); // forged count when set
    std::vector<std::vector<WORD>> runs;
    DWORD runCount = DWORD(-1);
    bool trailingObject = false;
    bool repeatRun = false;             // the last run written again as a reference
    // Needs trailingObject as well, since Build refers to the last object it wrote; without it the
    // reference would name an ordinary run.
    bool referenceDroppedAfter = false; // the next record names the dropped object

    // Writes the parts in file order: base object, font, fixed fields, ranges, runs, trailing
    // list. The archive has its own scope, so it is closed and gone before the bytes are read back
    // from the memory file.
    Bytes Build() const {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            // The base object's part comes first in the record, and its rectangle is the stored
            // frame.
            CZvObj head(CRect(100, 100, 2000, 600));
            head.CZvObj::Serialize(ar);
            ar.Write(&kWestern, sizeof(FONTREC));
            ar << version << codeA << codeB << orientation << DWORD(0) << hAlign << vAlign << caret
               << length << option;
            if (version >= 101) {
                ar << charPitch << linePitch;
                // Zero fields follow the pitches: four from version 110, two for 101 to 109. Older
                // records have two zeros and no pitches, so a wrong count here would shift
                // everything behind it.
                for (int i = 0, n = version >= 110 ? 4 : 2; i < n; ++i)
                    ar << DWORD(0);
            } else {
                ar << DWORD(0) << DWORD(0);
            }
            // A forged count changes this number only. The ranges really written stay the same, so
            // the reader is promised data that is not there.
            ar.WriteCount(rangeCount != DWORD(-1) ? rangeCount : DWORD(ranges.size()));
            for (const NUMBERRANGE& r : ranges)
                ar.Write(&r, sizeof r);
            ar.WriteCount(runCount != DWORD(-1) ? runCount
                                                : DWORD(runs.size() + (repeatRun ? 1 : 0)));
            // Kept alive to the end: the archive tells objects apart by address.
            std::vector<std::unique_ptr<CZvString>> alive;
            for (const auto& chars : runs) {
                alive.emplace_back(MakeRun(chars));
                ar.WriteObject(alive.back().get());
            }
            // The archive has already seen this address, so it writes a reference and not a second
            // copy. It needs at least one run in the list.
            if (repeatRun)
                ar.WriteObject(alive.back().get());
            if (version >= 110) {
                ar.WriteCount(trailingObject ? 1 : 0);
                if (trailingObject) {
                    alive.emplace_back(MakeRun(W("zzz")));
                    ar.WriteObject(alive.back().get());
                }
            }
            // Written after the text object's own data, as the next record of the same file would
            // be.
            if (referenceDroppedAfter)
                ar.WriteObject(alive.back().get());
            // Closing flushes what the archive still buffers; the length taken below would
            // otherwise be too short.
            ar.Close();
        }
        Bytes bytes(file.GetLength());
        file.SeekToBegin();
        file.Read(bytes.data(), UINT(bytes.size()));
        return bytes;
    }
};

// The bytes are taken by value because the memory file wants a writable buffer. An exception from
// a damaged record passes through to the caller, and the refusal test relies on that.
void Load(CTextObj& t, Bytes bytes) {
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    t.Serialize(ar);
}

Bytes Store(CTextObj& t) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        t.Serialize(ar);
        ar.Close();
    }
    Bytes bytes(file.GetLength());
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

// The length is passed along so that the string holds exactly the bytes of the text, whatever
// their values.
std::string Text(const CTextObj& t) {
    CString s;
    t.GetText(s, FALSE);
    return std::string(s, size_t(s.GetLength()));
}

// Runs as "chars|chars" with each run's characters (double-byte shown as {hex}).
std::string Runs(const CTextObj& t) {
    std::string out;
    // GetNext returns the run at p and moves p on; it becomes null after the last run, which ends
    // the loop.
    for (POSITION p = t.m_runs.GetHeadPosition(); p;) {
        const auto* run = static_cast<const CZvString*>(t.m_runs.GetNext(p));
        // The bar depends on earlier output, so an empty run at the very front leaves no trace,
        // while one further on shows as two bars in a row.
        if (!out.empty())
            out += '|';
        for (INT_PTR i = 0; i < run->GetSize(); ++i) {
            WORD c = run->GetAt(i);
            if (c == 13)
                out += "\\r";
            else if (c > 0xFF) {
                // "{82A0}" takes six characters and the terminator, which fits in eight.
                char buf[8];
                std::snprintf(buf, sizeof buf, "{%04X}", c);
                out += buf;
            } else
                out += char(c);
        }
    }
    return out;
}

class TextObjTest : public ::testing::Test {
protected:
    // Both settings are global, so they are made anew before each test.
    void SetUp() override {
        SetEditorServices(&profile);
        // Full-width digits, letters and blank of the double-byte code page.
        CTextObj::s_charClass = {0x824F, 0x8258, 0x8260, 0x8279, 0x8281, 0x829A, 0x8140};
    }
    // The services object is a member of the fixture and dies with it, so the global pointer must
    // be cleared first.
    void TearDown() override { SetEditorServices(nullptr); }
    CEditorServices profile;
};

// ---------------------------------------------------------------- record

TEST_F(TextObjTest, RecordVersionsReadTheSameLayoutValues) {
    // From version 101 the codes must be ignored: the 101 case stores 9 and 9 and still reads
    // pitches 10 and 20. In version 100 the unknown code 7 gives a line pitch of 0.
    struct Case {
        WORD version;
        DWORD codeA, codeB;
        int charPitch, linePitch;
    } cases[] = {
        {110, 0, 0, 10, 20},   {105, 0, 0, 10, 20}, {101, 9, 9, 10, 20},
        {100, 2, 1, 50, 25}, // older codes: line pitch from A, character pitch from B
        {100, 0, 2, 100, -25}, {100, 7, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Record r;
        r.version = c.version;
        r.codeA = c.codeA;
        r.codeB = c.codeB;
        r.hAlign = 1;
        r.vAlign = 2;
        r.caret = 2;
        // Six characters: a, b, CR, c, d, e. GetText writes the CR as CR LF, so the text is one
        // byte longer than the length.
        r.length = 6;
        r.orientation = 1;
        r.ranges = {{1, 3}};
        r.runs = {W("ab\r"), W("cde")};
        CTextObj t;
        Load(t, r.Build());
        SCOPED_TRACE(c.version);
        EXPECT_EQ(t.m_nCharPitch, c.charPitch);
        EXPECT_EQ(t.m_nLinePitch, c.linePitch);
        EXPECT_EQ(t.m_nHAlign, 1);
        EXPECT_EQ(t.m_nVAlign, 2);
        EXPECT_EQ(t.m_nOrientation, 1);
        EXPECT_EQ(t.m_nCaret, 2);
        EXPECT_EQ(t.GetLength(), 6);
        EXPECT_EQ(Text(t), "ab\r\ncde");
        ASSERT_EQ(t.m_ranges.size(), 1u);
        EXPECT_FALSE(t.m_bNewText);
        EXPECT_FALSE(t.m_bInEdit);
    }
}

// An old reserved object must not survive a save. Loading drops it, and storing the loaded copy
// again must give the same bytes, so one save settles the record.
TEST_F(TextObjTest, SavingWritesTheCurrentRecordAndOneEmptyList) {
    Record r;
    r.runs = {W("ab\r"), W("cd")};
    r.length = 5;
    r.caret = 1;
    r.ranges = {{3, 5}};
    r.trailingObject = true; // read and dropped
    CTextObj t;
    Load(t, r.Build());
    EXPECT_EQ(t.m_runs.GetCount(), 2);
    CTextObj again;
    Load(again, Store(t));
    EXPECT_EQ(Store(again), Store(t));
    EXPECT_EQ(Text(again), "ab\r\ncd");
    const Bytes saved = Store(t);
    // The record ends with the empty reserved list: a zero count.
    ASSERT_GE(saved.size(), 2u);
    // A small count is stored as a 16-bit word, so an empty list at the end shows as two zero
    // bytes.
    EXPECT_EQ(saved[saved.size() - 1], 0);
    EXPECT_EQ(saved[saved.size() - 2], 0);
}

TEST_F(TextObjTest, OlderInvalidValuesAreReplaced) {
    Record r;
    r.version = 105;
    // Neither value is valid: option 3 and alignment 7 must both be read as 0, and the record is
    // still accepted.
    r.option = 3;
    r.hAlign = 7;
    CTextObj t;
    Load(t, r.Build());
    EXPECT_EQ(t.m_nTextOption, 0);
    EXPECT_EQ(t.m_nHAlign, 0);
}

TEST_F(TextObjTest, DamagedRecordsAreRefusedOrRepaired) {
    // Repaired: the stored length, caret and ranges follow the characters.
    {
        Record r;
        r.runs = {W("abc"), W("de")};
        // The length is counted again from the runs, 3 + 2 = 5, and the caret is pulled back to
        // that end.
        r.length = 999;
        r.caret = 500;
        // Taken in order, {0, 2} is the first valid range. {1, 3} crosses it and goes, {3, 5} only
        // comes after it and stays, and the second {0, 2} is a repeat.
        r.ranges = {{-1, 2}, {3, 2}, {4, 9}, {0, 2}, {1, 3}, {3, 5}, {0, 2}};
        CTextObj t;
        Load(t, r.Build());
        EXPECT_EQ(t.GetLength(), 5);
        EXPECT_EQ(t.m_nCaret, 5);
        ASSERT_EQ(t.m_ranges.size(),
                  2u); // negative, reversed, past the end, crossing, repeated dropped
        EXPECT_EQ(t.m_ranges[0].first, 0);
        EXPECT_EQ(t.m_ranges[1].first, 3);
    }
    // Repaired: a carriage return inside a run ends it; empty runs go.
    {
        Record r;
        // "ab" and the CR form one run. The rest, "cd", has the same font as "e" and joins it once
        // the empty run is gone.
        r.runs = {W("ab\rcd"), {}, W("e")};
        CTextObj t;
        Load(t, r.Build());
        EXPECT_EQ(Runs(t), "ab\\r|cde");
        EXPECT_EQ(t.GetLength(), 6);
    }
    // Refused: cut short anywhere, counts past the data.
    Record good;
    good.runs = {W("abc")};
    good.ranges = {{0, 1}};
    const Bytes full = good.Build();
    Record hugeRanges = good;
    hugeRanges.rangeCount = 0x7FFFFFFF;
    Record hugeRuns = good;
    hugeRuns.runCount = 0x10000000;
    Record sharedRun = good;
    // A run may stand in the list only once, so a reference back to an earlier run makes the whole
    // record invalid.
    sharedRun.repeatRun = true;
    const std::vector<Bytes> refused = {
        Bytes(full.begin(), full.begin() + 100),
        Bytes(full.begin(), full.begin() + 250),
        Bytes(full.begin(), full.end() - 1),
        hugeRanges.Build(),
        hugeRuns.Build(),
        sharedRun.Build(),
    };
    for (size_t i = 0; i < refused.size(); ++i) {
        CTextObj t;
        EXPECT_THROW(Load(t, refused[i]), CArchiveException) << i;
        // A refused record must leave no runs behind, including those read before the fault was
        // met.
        EXPECT_EQ(t.m_runs.GetCount(), 0) << i;
    }
}

// The reserved list is read and freed; a later record of the same file that names one
// of its objects must read a null reference, never the freed object.
TEST_F(TextObjTest, ALaterReferenceToADroppedObjectReadsAsNull) {
    Record r;
    r.runs = {W("ab")};
    r.length = 2;
    r.trailingObject = true;
    r.referenceDroppedAfter = true;
    Bytes bytes = r.Build();
    CMemFile file(bytes.data(), UINT(bytes.size()));
    // The archive stays open after the text object is read, because references are resolved in the
    // table of this one archive; the Load helper would have closed it.
    CArchive ar(&file, CArchive::load);
    CTextObj t;
    t.Serialize(ar);
    EXPECT_EQ(Text(t), "ab");
    EXPECT_EQ(ar.ReadObject(nullptr), nullptr);
}

// ---------------------------------------------------------------- editing

TEST_F(TextObjTest, InsertAndDeleteKeepRunsMinimal) {
    CTextObj t(CRect(0, 0, 1000, 500));
    t.m_fontMain = kWestern;
    t.SetText("abcd", FALSE);
    EXPECT_EQ(Runs(t), "abcd");

    // A CR typed mid-run ends the first part.
    t.m_nCaret = t.m_nSelAnchor = t.m_nSelEnd = 2;
    // InsertChar gives the new character the font in m_fontMain, so it must match the run's font
    // here; a different one would split the run, as happens further down.
    t.m_fontMain = t.GetRunAt(0)->m_font;
    t.InsertChar(13);
    EXPECT_EQ(Runs(t), "ab\\r|cd");
    // A CR at a line start is a run of its own.
    t.InsertChar(13);
    EXPECT_EQ(Runs(t), "ab\\r|\\r|cd");

    // Another font splits the run; a second character extends the new run.
    t.m_nCaret = t.m_nSelAnchor = t.m_nSelEnd = 5;
    FONTREC other = t.GetRunAt(4)->m_font;
    other.Point = 400;
    t.m_fontMain = other;
    t.InsertChar('X');
    t.InsertChar('Y');
    EXPECT_EQ(Runs(t), "ab\\r|\\r|c|XY|d");
    EXPECT_EQ(t.GetLength(), 8);

    // Deleting the run between equal fonts joins its neighbours.
    t.m_nSelAnchor = 5;
    t.m_nSelEnd = 7;
    EXPECT_TRUE(t.DeleteChars(0));
    EXPECT_EQ(Runs(t), "ab\\r|\\r|cd");
    EXPECT_EQ(t.m_nCaret, 5);

    // Backspace and forward delete; nothing outside the text.
    EXPECT_TRUE(t.DeleteChars(-1));
    EXPECT_EQ(Runs(t), "ab\\r|\\r|d");
    // A positive argument counts forward from the caret. Only d follows position 4, so asking for
    // five is refused outright and not cut down to one. Zero without a selection does nothing
    // either.
    EXPECT_FALSE(t.DeleteChars(5));
    EXPECT_FALSE(t.DeleteChars(0));
    t.m_nCaret = t.m_nSelAnchor = t.m_nSelEnd = 0;
    EXPECT_FALSE(t.DeleteChars(-1));
    EXPECT_TRUE(t.DeleteChars(3));
    EXPECT_EQ(Runs(t), "\\r|d");
}

TEST_F(TextObjTest, DoubleByteTextRoundTrips) {
    CTextObj t(CRect(0, 0, 1000, 500));
    t.m_fontMain = kWestern;
    // The literals are split where the next character is a hex digit, which the escape before it
    // would otherwise take in. The text is nine bytes.
    const std::string mixed = "A\x82\xa0"
                              "B\r\n\x82\x4f"
                              "9";
    t.SetText(CString(mixed.c_str(), int(mixed.size())), FALSE);
    EXPECT_EQ(t.GetLength(), 6); // A, one double-byte character, B, CR, one more, 9
    EXPECT_EQ(t.GetCharAt(1), 0x82A0);
    EXPECT_EQ(Text(t), mixed);
    // Deleting the double-byte character removes one index, not two bytes.
    t.m_nCaret = t.m_nSelAnchor = t.m_nSelEnd = 2;
    EXPECT_TRUE(t.DeleteChars(-1));
    EXPECT_EQ(Text(t), "AB\r\n\x82\x4f"
                       "9");
    // The double-byte characters went into the double-byte face; the shared
    // default of new text did not change.
    EXPECT_EQ(t.GetRunAt(1)->m_font.lf.lfCharSet, GetFontPanel()->m_multiByteFont.lf.lfCharSet);
    // Takes the panel's default font before and after setting double-byte text. The comparison is
    // bytewise over the whole record, so a change to any field would show.
    FONTREC def;
    GetFontPanel()->GetFont(def);
    const FONTREC before = def;
    t.SetText("\x82\xa0", FALSE);
    GetFontPanel()->GetFont(def);
    EXPECT_EQ(std::memcmp(&def, &before, sizeof def), 0);
    // A lone lead byte at the end is dropped, never read past.
    const char lone[] = {'x', char(0x82)};
    t.SetText(CString(lone, 2), FALSE);
    EXPECT_EQ(Text(t), "x");
}

// All cases start from "abcdef" with the range {2, 4} over "cd". The end is exclusive, which is
// why typing at 4 leaves the range alone. Deleting 1 to 3 takes b and c, so only d stays in the
// range, now at 1 to 2.
TEST_F(TextObjTest, EditingMovesNumberingRanges) {
    struct Case {
        const char* what;
        int anchor, end, caret;
        bool insert;
        NUMBERRANGE after;
        // When this is set the range must vanish, and the values in after are not looked at.
        bool gone;
    } cases[] = {
        {"insert at start moves", 2, 2, 2, true, {3, 5}, false},
        {"insert inside grows", 3, 3, 3, true, {2, 5}, false},
        {"insert at end leaves", 4, 4, 4, true, {2, 4}, false},
        {"delete over whole range", 1, 5, 0, false, {0, 0}, true},
        {"delete across start", 1, 3, 0, false, {1, 2}, false},
        {"delete before shifts", 0, 1, 0, false, {1, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTextObj t(CRect(0, 0, 1000, 500));
        t.m_fontMain = kWestern;
        t.SetText("abcdef", FALSE);
        t.m_ranges = {{2, 4}};
        t.m_nSelAnchor = c.anchor;
        t.m_nSelEnd = c.end;
        t.m_nCaret = c.caret;
        if (c.insert) {
            t.m_fontMain = t.GetRunAt(0)->m_font;
            t.InsertChar('+');
        } else {
            t.DeleteChars(0);
        }
        if (c.gone) {
            EXPECT_TRUE(t.m_ranges.empty());
        } else {
            ASSERT_EQ(t.m_ranges.size(), 1u);
            EXPECT_EQ(t.m_ranges[0].first, c.after.first);
            EXPECT_EQ(t.m_ranges[0].end, c.after.end);
        }
    }
}

// Query 13 answers whether the selection can be toggled as a numbering range: yes if it is free of
// other ranges or equal to one, no if it overlaps one partly.
TEST_F(TextObjTest, QueriesAndClone) {
    CTextObj t(CRect(0, 0, 1000, 500));
    EXPECT_FALSE(t.Query(11, 0, nullptr));
    EXPECT_FALSE(t.Query(12, 0, nullptr));
    EXPECT_FALSE(t.Query(13, 0, nullptr));
    t.SetText("12345", FALSE);
    t.m_nSelAnchor = 1;
    t.m_nSelEnd = 3;
    EXPECT_TRUE(t.Query(13, 0, nullptr));
    t.ToggleNumberingRange();
    EXPECT_TRUE(t.Query(13, 0, nullptr)); // equal: can be removed
    t.m_nSelEnd = 4;
    EXPECT_FALSE(t.Query(13, 0, nullptr)); // partly overlapping
    t.m_nSelEnd = 3;
    // Clone returns a new object that the caller must free. The copy takes over text and ranges
    // but starts outside editing.
    std::unique_ptr<CTextObj> copy(static_cast<CTextObj*>(t.Clone()));
    EXPECT_EQ(copy->m_ranges.size(), 1u);
    EXPECT_EQ(Text(*copy), "12345");
    EXPECT_FALSE(copy->m_bInEdit);
    EXPECT_EQ(copy->m_pSelect, nullptr);
    // The selection is back at 1 to 3, equal to the stored range, so this second toggle removes
    // it.
    t.ToggleNumberingRange();
    EXPECT_TRUE(t.m_ranges.empty());
}

// ---------------------------------------------------------------- numbering

TEST_F(TextObjTest, NumberingSteps) {
    const std::string fw9 = "\x82\x58", fw0 = "\x82\x4f", fw1 = "\x82\x50", fwBlank = "\x81\x40";
    const std::string fwZ = "\x82\x79", fwA = "\x82\x60";
    // A step counts from the right, and each character wraps within its own kind: digits 0 to 9,
    // letters within their case. A wrap carries left and skips other characters, so "A-9" becomes
    // "B-0".
    struct Case {
        std::string text;
        int step;
        std::string result;
        // In "  9" the carry turns a blank into 1, giving " 10". Stepping back gives " 09", so the
        // original blank is lost.
        bool reversible = true; // blanks become digits and stay so
    } cases[] = {
        {"009", 1, "010"},
        {"999", 1, "000"},
        {"  9", 1, " 10", false},
        {"AZ", 1, "BA"},
        {"zz", 1, "aa"},
        {"b", -1, "a"},
        {"a", -1, "z"},
        {"10", -1, "09"},
        {" 0", -1, "99", false},
        {"A-9", 1, "B-0"},
        {"007", 3, "010"},
        {"010", -3, "007"},
        {fw0 + fw9, 1, fw1 + fw0},
        {fwBlank + fw9, 1, fw1 + fw0, false},
        {"1" + fw9, 1, "2" + fw0}, // carries between single- and double-byte digits
        {fwZ, 1, fwA},
        {fw0, -1, fw9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.step));
        CTextObj t(CRect(0, 0, 1000, 500));
        t.SetText(CString(c.text.c_str(), int(c.text.size())), FALSE);
        t.m_nSelAnchor = 0;
        // Toggling over the whole text makes all of it one range; StepNumbering changes only
        // characters inside ranges.
        t.m_nSelEnd = t.GetLength();
        t.ToggleNumberingRange();
        t.StepNumbering(c.step);
        EXPECT_EQ(Text(t), c.result);
        t.StepNumbering(-c.step);
        if (c.reversible)
            EXPECT_EQ(Text(t), c.text);
    }
}

TEST_F(TextObjTest, NumberingPlusThenMinusIsTheIdentity) {
    CTextObj t(CRect(0, 0, 1000, 500));
    t.SetText("No. 0A9-z", FALSE);
    // The ranges cover "0A" and "9-z" and touch at 6, which is allowed. Each has 10 * 26 = 260
    // states, so a step of 1000 wraps through all of them more than three times. The blank at 3
    // stays outside.
    t.m_ranges = {{4, 6}, {6, 9}};
    for (int n : {1, 7, 26, 100, 1000}) {
        t.StepNumbering(n);
        t.StepNumbering(-n);
        EXPECT_EQ(Text(t), "No. 0A9-z") << n;
    }
}

// A range over two lines is boxed once per line; a piece starting with CR draws
// nothing; the frames are drawn only with the marks flag.
TEST_F(TextObjTest, NumberingFramesBoxEachLinePiece) {
    CTextObj t(CRect(100, 100, 3000, 2000));
    t.SetText("ab12\r\n34cd", FALSE);
    ASSERT_EQ(t.GetLength(), 9); // a b 1 2 CR 3 4 c d
    t.m_ranges = {{2, 7}};
    // The line boxes depend on the layout, so it is computed before they are asked for.
    t.RecalcLayout(TRUE, 0);
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    CRect first, cr, second;
    // The return value is the number of characters handled on this line. A caller adds it to reach
    // the next piece: 2 + 3 = 5, the start of the second line.
    EXPECT_EQ(t.GetRangeLineBox(&ic, first, 2, 7), 3) << "1, 2 and the CR";
    EXPECT_EQ(t.GetRangeLineBox(&ic, cr, 4, 7), 1);
    EXPECT_TRUE(cr.IsRectNull());
    EXPECT_EQ(t.GetRangeLineBox(&ic, second, 5, 7), 2);
    EXPECT_LT(first.bottom, second.bottom) << "the second box is on the second line";
    EXPECT_GT(first.Width(), 0);
    EXPECT_GT(second.Width(), 0);
    EXPECT_GE(first.left, t.m_rcText.left);
    EXPECT_LE(second.right, t.m_rcText.right);

    // Drawn: dotted pixels appear on the box edges with the marks flag only.
    auto draw = [&](UINT flags) {
        // The mapping below turns ten units into one pixel, so the object's right edge at 3000
        // falls on pixel 300, inside the 400 pixels of the image.
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        DeviceInfo info = ScreenDeviceInfo();
        info.width = image.width();
        info.height = image.height();
        info.dpiX = info.dpiY = 72;
        CDC dc;
        dc.CreateImageDC(&image, &info);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(720, 720);
        dc.SetViewportExt(72, 72);
        dc.SetTextColor(RGB(0, 0, 0));
        t.Draw(&dc, flags);
        // The context draws into the local image, so it is released before the image is returned.
        dc.DeleteDC();
        return image;
    };
    const QImage plain = draw(0), marked = draw(ZV_DRAW_MARKS);
    int differing = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            differing += plain.pixel(x, y) != marked.pixel(x, y);
    EXPECT_GT(differing, 20);
    // The lambda refers to t itself, so this changes the next drawing: without ranges the marks
    // flag must not alter a single pixel.
    t.m_ranges.clear();
    EXPECT_EQ(draw(ZV_DRAW_MARKS), plain);
}

// ---------------------------------------------------------------- layout

TEST_F(TextObjTest, LayoutOfEmptyAndCrEndedText) {
    CTextObj t(CRect(100, 100, 2000, 2000));
    // Text without characters still gets the height of one line from the main font, so the frame
    // has zero width but a height of 200.
    t.m_fontMain.Point = 200;
    t.RecalcLayout(TRUE, 0);
    EXPECT_EQ(t.m_position.Width(), 0);
    EXPECT_EQ(t.m_position.Height(), 200);

    t.SetText("Ab", FALSE);
    const int one = t.m_rcText.Height();
    t.m_nCaret = t.m_nSelAnchor = t.m_nSelEnd = 2;
    t.m_fontMain = t.GetRunAt(0)->m_font;
    t.m_nLinePitch = 50;
    t.InsertChar(13);
    t.RecalcLayout(TRUE, 0);
    // The final CR opens an empty line whose height comes from the main font and the line pitch:
    // 100 + 50 = 150 percent, so a Point of 200 adds 300.
    EXPECT_EQ(t.m_rcText.Height(), one + 150 * t.m_fontMain.Point / 100);
}

TEST_F(TextObjTest, AnchorFrameGrowsByTheLargerHalfAtTheEnd) {
    CTextObj t;
    t.m_rcText = CRect(0, 0, 10, 10);
    t.m_nHAlign = 1;
    t.m_nVAlign = 0;
    // Centred, the width grows from 10 to 15. The extra 5 splits into 2 on the left and 3 on the
    // right, which gives -2 and 13.
    t.AnchorFrame(15, 10);
    EXPECT_EQ(t.m_rcText.left, -2);
    EXPECT_EQ(t.m_rcText.right, 13);
    // Vertical writing: h 0 keeps the top, v 0 keeps the right edge.
    t.m_nOrientation = 1;
    t.m_nHAlign = 0;
    t.m_rcText = CRect(0, 0, 10, 10);
    t.AnchorFrame(30, 40);
    EXPECT_EQ(t.m_rcText.top, 0);
    EXPECT_EQ(t.m_rcText.right, 10);
    EXPECT_EQ(t.m_rcText.Width(), 40);
    EXPECT_EQ(t.m_rcText.Height(), 30);
}

// Writes the records above as seeds of the text object's fuzz target when asked.
TEST_F(TextObjTest, FuzzSeeds) {
    const char* dir = std::getenv("ZV_WRITE_FUZZ_SEEDS");
    if (!dir)
        GTEST_SKIP() << "set ZV_WRITE_FUZZ_SEEDS to a folder to write them";
    Record current;
    current.runs = {W("No.\r"), W("0A9-z")};
    // "No." and its CR take positions 0 to 3, so this range covers "0A9" at the start of the
    // second run.
    current.ranges = {{4, 7}};
    current.length = 9;
    Record older = current;
    older.version = 105;
    Record oldest = current;
    oldest.version = 100;
    oldest.codeA = 2;
    Record damaged = current;
    damaged.ranges = {{-1, 4}, {8, 2}, {3, 99}};
    damaged.runs = {W("a\rb"), {}};
    const std::pair<const char*, Record> seeds[] = {
        {"current", current}, {"v105", older}, {"v100", oldest}, {"damaged", damaged}};
    for (const auto& [name, r] : seeds) {
        const Bytes b = r.Build();
        FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

// Registration must come first, since the object is created from its class name alone.
// CreateObject hands over ownership, hence the unique_ptr.
TEST(TextObjClasses, LabelFilesCanCreateTheTextObject) {
    RegisterTextClasses();
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CTextObj"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CFontObj)));
}

} // namespace
