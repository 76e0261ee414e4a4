// Archive records of the label objects: golden bytes per kind, read back,
// merge links, older-format records and malformed input.
#include "objects_test_util.h"

#include "document/objects/bkgrobj.h"
#include "document/objects/grpobj.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"

#include <functional>

namespace {

// Turns label objects into archive bytes with StoreObject and back with LoadObject, and compares
// both directions with fixture files. Small factory functions build the objects, and the kGolden
// table pairs them with their files for the round-trip and truncation tests. Malformed input is
// written by hand through Stream and must end in a CArchiveException with the expected cause.
// Older records take another path: ImportOld and ReadOldHeader read from a CMemFile, scale by the
// layout's resolution and return the bytes used, or 0 for a refused record.
std::unique_ptr<CZvObj> MakeHead() {
    auto o = std::make_unique<CZvObj>(CRect(10, 20, 730, 380));
    PlainAttrs(*o);
    o->m_wAutoKind = 3;
    // Sets the colour alone. The pen style 6 and width 5 that the head test expects come from
    // PlainAttrs, so this has to follow that call.
    o->m_pen.color = 0x0000FF;
    o->m_brush = ZvBrush{3, 0x00FF00, 7};
    o->m_nDrawMode = 9;
    o->m_nRotation = 90;
    return o;
}

// The roundness is set for all shapes, since it is part of the rectangle record even where no
// corner is rounded.
std::unique_ptr<CRectObj> MakeRect(CRect r, int shape, int rx, int ry) {
    auto o = std::make_unique<CRectObj>(r);
    PlainAttrs(*o);
    o->m_nShape = shape;
    o->m_roundness = CPoint(rx, ry);
    return o;
}

std::unique_ptr<CPolyObj> MakePoly(int kind, std::vector<POINT> pts) {
    auto o = std::make_unique<CPolyObj>();
    PlainAttrs(*o);
    o->m_nKind = kind;
    for (POINT p : pts)
        o->AddPoint(p, nullptr, FALSE);
    return o;
}

// Builds an outer group of two inner ones, the second holding an ellipse and a line. The order of
// the AddMember calls is the order in the archive, and the tree test relies on it. release()
// passes the members on, so the groups hold them from then on.
std::unique_ptr<CZvObj> MakeGroupOfGroups() {
    auto inner1 = new CGrpObj;
    PlainAttrs(*inner1);
    inner1->AddMember(MakeRect({0, 0, 100, 100}, 0, 25, 25).release());
    auto inner2 = new CGrpObj;
    PlainAttrs(*inner2);
    inner2->AddMember(MakeRect({200, 0, 400, 50}, 2, 12, 12).release());
    inner2->AddMember(MakePoly(2, {{203, 3}, {397, 47}}).release());
    auto outer = std::make_unique<CGrpObj>();
    PlainAttrs(*outer);
    outer->AddMember(inner1);
    outer->AddMember(inner2);
    return outer;
}

struct GoldenCase {
    const char* file;
    // A function and not a finished object, because constructing a label object uses the fixture's
    // defaults holders, which are not there yet when this table is initialized.
    std::function<std::unique_ptr<CZvObj>()> make;
};

// One entry per kind of record. Changing a value here without its fixture file breaks the byte
// comparison.
const GoldenCase kGolden[] = {
    {"head.bin", [] { return MakeHead(); }},
    {"rect.bin",
     [] {
         return std::unique_ptr<CZvObj>(MakeRect({100, 100, 500, 200}, 0, 25, 25));
     }},
    {"roundrect.bin",
     [] {
         auto o = MakeRect({0, 0, 400, 100}, 1, 40, 10);
         o->m_pen = ZvPen{0, 1, 1, 0x112233};
         o->m_brush = ZvBrush{5, 0x445566, 12};
         o->m_nDrawMode = 4;
         o->m_nRotation = 180;
         return std::unique_ptr<CZvObj>(std::move(o));
     }},
    {"ellipse.bin",
     [] {
         auto o = MakeRect({-50, -60, 150, 40}, 2, 50, 25);
         o->m_pen = ZvPen{2, 1, 1, 0};
         o->m_brush = ZvBrush{0, 0xABCDEF, 0};
         o->m_backColor = 0x010203;
         o->m_nDrawMode = 8;
         o->m_nRotation = 270;
         return std::unique_ptr<CZvObj>(std::move(o));
     }},
    {"polygon.bin",
     [] {
         return std::unique_ptr<CZvObj>(MakePoly(0, {{3, 3}, {197, 3}, {100, 97}}));
     }},
    {"polyline.bin",
     [] {
         auto o = MakePoly(1, {{3, 3}, {150, 297}, {297, 3}, {200, 100}});
         // Moving stretches the position but leaves the stored points alone, so this record has
         // points that must be mapped onto a different rectangle.
         o->MoveTo(CRect(0, 0, 600, 300));
         o->m_nDrawMode = 9;
         return std::unique_ptr<CZvObj>(std::move(o));
     }},
    {"line.bin",
     [] {
         auto o = MakePoly(2, {{100, 200}, {400, 200}});
         o->m_pen.color = 0x0000FF;
         return std::unique_ptr<CZvObj>(std::move(o));
     }},
    {"group.bin", [] { return MakeGroupOfGroups(); }},
    {"background.bin",
     [] {
         auto o = std::make_unique<CBkgrObj>();
         // The position is assigned directly, without going through MoveTo.
         o->m_position = CRect(0, 0, 2880, 1440);
         o->m_brush = ZvBrush{3, 0, 7};
         return std::unique_ptr<CZvObj>(std::move(o));
     }},
};

class ObjectRecords : public ObjectsTest {};

TEST_F(ObjectRecords, EveryKindWritesItsGoldenRecordAndReadsItBack) {
    for (const GoldenCase& c : kGolden) {
        SCOPED_TRACE(c.file);
        const Bytes golden = ReadFixture(c.file);
        // Without this check a fixture that cannot be found would be reported as a confusing byte
        // difference.
        ASSERT_FALSE(golden.empty());
        auto obj = c.make();
        const Bytes mine = StoreObject(obj.get());
        EXPECT_EQ(mine, golden);
        // Reports the offset of the first difference, which leads to the field concerned faster
        // than two dumped byte arrays.
        for (size_t i = 0; i < std::min(mine.size(), golden.size()); ++i)
            if (mine[i] != golden[i]) {
                ADD_FAILURE() << "first difference at byte " << i << " of " << golden.size();
                break;
            }
        auto back = LoadObject(golden);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetRuntimeClass(), obj->GetRuntimeClass());
        // Storing the loaded object again must give the same bytes, which shows that reading loses
        // no stored field.
        EXPECT_EQ(StoreObject(back.get()), golden);
    }
}

TEST_F(ObjectRecords, HeadIsFiftyEightBytesWithFieldsInPlace) {
    auto o = MakeHead();
    const Bytes b = StoreObject(o.get());
    const size_t tag = 2 + 2 + 2 + 6; // new class: tag, schema, length, "CZvObj"
    // 12 bytes of class tag and 58 of head, 70 in all.
    ASSERT_EQ(b.size(), tag + CZvObj::kRecordHeadSize);
    // Puts a little-endian value together byte by byte, as fields such as the one at offset 18 are
    // not aligned. The top byte is cast before the shift so that it cannot run into the sign bit
    // of an int.
    auto at32 = [&](size_t off) {
        return DWORD(b[tag + off] | b[tag + off + 1] << 8 | b[tag + off + 2] << 16 |
                     DWORD(b[tag + off + 3]) << 24);
    };
    EXPECT_EQ(at32(0), 10u);
    EXPECT_EQ(b[tag + 16], 3); // auto-format kind
    // The position takes 16 bytes and the auto-format kind 2, so the pen starts at 18. Its four
    // 32-bit fields end at 34, where the brush begins.
    EXPECT_EQ(at32(18), 6u);   // pen style
    EXPECT_EQ(at32(34), 3u);   // brush style
    EXPECT_EQ(at32(42), 7u);   // pattern index
    EXPECT_EQ(b[tag + 50], 9); // draw mode
    EXPECT_EQ(b[tag + 52], 90);
    EXPECT_EQ(at32(54), 0u);

    auto back = LoadObject(b);
    EXPECT_EQ(back->m_position, CRect(10, 20, 730, 380));
    EXPECT_EQ(back->m_pen, (ZvPen{6, 5, 5, 0x0000FF}));
    EXPECT_EQ(back->m_brush, (ZvBrush{3, 0x00FF00, 7}));
    EXPECT_EQ(back->m_nDrawMode, 9);
    EXPECT_EQ(back->m_nRotation, 90);
    EXPECT_EQ(back->m_wAutoKind, 3);
}

TEST_F(ObjectRecords, GroupOfGroupsKeepsItsTree) {
    auto back = LoadObject(ReadFixture("group.bin"));
    auto* g = DYNAMIC_DOWNCAST(CGrpObj, back.get());
    ASSERT_TRUE(g);
    ASSERT_EQ(g->GetMemberCount(), 2);
    // The tail is the group that was added last, so this also checks that the member order
    // survives.
    auto* second = DYNAMIC_DOWNCAST(CGrpObj, g->GetMembers().GetTail());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetMemberCount(), 2);
    auto* line = DYNAMIC_DOWNCAST(CPolyObj, second->GetMembers().GetTail());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetCount(), 2);
    EXPECT_EQ(line->m_nKind, CPolyObj::line);
}

TEST_F(ObjectRecords, PolygonReadsIntoTheLargerOfCountAndCapacity) {
    // count 3, capacity 2
    Bytes b = ReadFixture("polygon.bin");
    const size_t tag = 2 + 2 + 2 + 8;
    // The capacity lies 10 bytes behind the common head: 14 + 58 + 10 = 82 in this record.
    const size_t capAt = tag + CZvObj::kRecordHeadSize + 10;
    b[capAt] = 2;
    b[capAt + 1] = 0;
    auto back = LoadObject(b);
    auto* p = DYNAMIC_DOWNCAST(CPolyObj, back.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetCount(), 3);
    // Space must be made for the three points that follow, not for the stored 2, or the last one
    // would be written past the array.
    EXPECT_EQ(p->GetCapacity(), 3);
    EXPECT_EQ(p->GetPoints()[2].x, 100);
}

TEST_F(ObjectRecords, MergeLinkIsStoredByIndexAndDroppedWhenTheFieldIsGone) {
    // Lets the loading code find the fake document behind the archive's document pointer, through
    // which field indexes become pointers again.
    SetObjDocumentResolver(&FakeDoc::Resolve);
    FakeDoc doc;
    Field fa("a"), fb("b");
    CDBMergeField *a = fa.p, *b = fb.p;
    doc.merge.fields = {a, b};
    CRectObj r(CRect(0, 0, 100, 100));
    r.m_pDocument = &doc;
    r.SetMergeLink(b, 0);
    Bytes bytes = StoreObject(&r);
    auto back = LoadObject(bytes, doc.AsDocument());
    EXPECT_EQ(back->m_pMergeField, b);
    EXPECT_EQ(back->m_pDocument, &doc);

    // The rectangle still points to b, but b no longer has an index in the list, so the link
    // cannot be written.
    doc.merge.fields = {a}; // the field was removed from the merge link
    bytes = StoreObject(&r);
    back = LoadObject(bytes, doc.AsDocument());
    EXPECT_EQ(back->m_pMergeField, nullptr);

    // An index past the end of the list loads unlinked.
    doc.merge.fields = {a, b};
    // Stored while both fields exist and loaded with one, so the index in the bytes has no entry
    // to refer to.
    bytes = StoreObject(&r);
    doc.merge.fields = {a};
    EXPECT_EQ(LoadObject(bytes, doc.AsDocument())->m_pMergeField, nullptr);
}

TEST_F(ObjectRecords, PolygonWithMorePointsThanTheCountHoldsRefusesToSave) {
    CPolyObj p;
    p.m_nKind = CPolyObj::polyline;
    p.m_pen.widthX = p.m_pen.widthY = 1;
    for (int i = 0; i < CPolyObj::kMaxStoredPoints; ++i)
        p.AddPoint(POINT{i, (i % 2) * 10}, nullptr, FALSE);
    ASSERT_EQ(p.GetCount(), CPolyObj::kMaxStoredPoints);
    // The largest allowed count must still save and load. One more point has to be refused, since
    // a count cut to 16 bits would turn 65536 into 0.
    EXPECT_EQ(LoadObject(StoreObject(&p))->GetRuntimeClass(), RUNTIME_CLASS(CPolyObj));

    p.AddPoint(POINT{-5, -5}, nullptr, FALSE);
    ASSERT_EQ(p.GetCount(), CPolyObj::kMaxStoredPoints + 1);
    try {
        StoreObject(&p);
        FAIL() << "saved a shape whose points do not fit the record";
    } catch (CArchiveException& e) {
        char msg[256] = {};
        EXPECT_TRUE(e.GetErrorMessage(msg, sizeof msg));
        EXPECT_NE(std::string(msg).find("65536 points"), std::string::npos) << msg;
    }
}

// ------------------------------------------------------------------ malformed

struct Stream {
    Bytes b;
    // Low byte first. Negative values keep their low 16 bits, so -3 is written as FD FF.
    void W16(int v) { b.push_back(BYTE(v)), b.push_back(BYTE(v >> 8)); }
    void W32(int v) { W16(v & 0xFFFF), W16((v >> 16) & 0xFFFF); }
    void NewClass(const char* name) {
        // 0xFFFF announces a class not seen before in the archive. The schema number, the name
        // length and the name without a final zero follow.
        W16(0xFFFF), W16(0), W16(int(strlen(name)));
        b.insert(b.end(), name, name + strlen(name));
    }
    // Writes the same 58 bytes as the common head: 16 for the position, 2 for the kind, 16 for the
    // pen, 12 for the brush, 4 for the back colour and 8 for the rest.
    void Head(CRect r) {
        W32(r.left), W32(r.top), W32(r.right), W32(r.bottom), W16(0);
        W32(6), W32(5), W32(5), W32(0), W32(3), W32(0), W32(0), W32(0xFFFFFF), W16(13), W16(0),
            W32(0);
    }
    // Ends with the member count. The caller has to append that many members, or a fault on
    // purpose.
    void GroupBody(int members) { Head({0, 0, 10, 10}), W16(0), W16(members); }
    void RectBody() { Head({0, 0, 10, 10}), W16(0), W16(0), W32(2), W32(2); }
};

// Checks the cause as well as the type, so a record refused for the wrong reason also fails the
// test.
void ExpectArchiveError(const Bytes& b, int cause) {
    try {
        LoadObject(b);
        ADD_FAILURE() << "malformed record was accepted";
    } catch (CArchiveException& e) {
        EXPECT_EQ(e.m_cause, cause);
    }
}

TEST_F(ObjectRecords, MalformedGroupsRaiseArchiveErrors) {
    // Classes and objects share indexes: class CGrpObj 1, the group 2,
    // class CRectObj 3, the rectangle 4.
    Stream self;
    // Object 2 is the group being read, so it would become its own member.
    self.NewClass("CGrpObj"), self.GroupBody(1), self.W16(2);
    ExpectArchiveError(self.b, CArchiveException::badIndex);

    Stream twice;
    // The second member refers back to rectangle 4, which the group already holds. Accepting it
    // would put one object into the list twice.
    twice.NewClass("CGrpObj"), twice.GroupBody(2), twice.NewClass("CRectObj"), twice.RectBody(),
        twice.W16(4);
    ExpectArchiveError(twice.b, CArchiveException::badIndex);

    // An inner group (object 3) that holds its enclosing group (object 2).
    Stream enclosing;
    // 0x8001 is the tag for a new object of the known class 1, so the inner group needs no class
    // name.
    enclosing.NewClass("CGrpObj"), enclosing.GroupBody(1), enclosing.W16(0x8001),
        enclosing.GroupBody(1), enclosing.W16(2);
    ExpectArchiveError(enclosing.b, CArchiveException::badIndex);

    // A member that is a serializable object but not a label object.
    Stream wrong;
    wrong.NewClass("CGrpObj"), wrong.GroupBody(1), wrong.NewClass("CZvPanel");
    // 8 * 4 + 2 = 34 bytes make a complete holder record, so reading it succeeds and the class
    // check is what fails.
    for (int i = 0; i < 8; ++i)
        wrong.W32(0);
    wrong.W16(13);
    ExpectArchiveError(wrong.b, CArchiveException::badClass);

    Stream nullMember;
    // Tag 0 stands for a null pointer in the archive, which a group must not accept as a member.
    nullMember.NewClass("CGrpObj"), nullMember.GroupBody(1), nullMember.W16(0);
    ExpectArchiveError(nullMember.b, CArchiveException::badIndex);
}

TEST_F(ObjectRecords, WrongClassAtTopLevelIsRefused) {
    CZvPanel panel;
    // The panel's record is well formed, but its class is not a label object.
    ExpectArchiveError(StoreObject(&panel), CArchiveException::badClass);
}

Bytes NestedGroups(int depth) {
    Stream s;
    s.NewClass("CGrpObj"), s.GroupBody(1);
    // Groups in the middle announce one member and the innermost none. For depth 3 the counts are
    // 1, 1 and 0.
    for (int i = 1; i < depth; ++i)
        s.W16(0x8001), s.GroupBody(i + 1 < depth ? 1 : 0);
    if (depth == 1)
        s.b.resize(s.b.size() - 2), s.W16(0);
    return s.b;
}

TEST_F(ObjectRecords, NestingIsBoundedAtSixtyFourLevels) {
    auto ok = LoadObject(NestedGroups(CGrpObj::kMaxNesting));
    ASSERT_TRUE(ok);
    // One level more than allowed must fail, which together with the load above fixes the limit
    // exactly.
    ExpectArchiveError(NestedGroups(CGrpObj::kMaxNesting + 1), CArchiveException::genericException);
    // A deep stream far past the bound fails the same way instead of
    // exhausting the stack.
    ExpectArchiveError(NestedGroups(5000), CArchiveException::genericException);
    // The bound is per read: a later read starts at depth 0 again.
    EXPECT_TRUE(LoadObject(NestedGroups(CGrpObj::kMaxNesting)));
}

TEST_F(ObjectRecords, EveryCutShortRecordRaisesAnArchiveError) {
    for (const GoldenCase& c : kGolden) {
        const Bytes golden = ReadFixture(c.file);
        // Runs from the empty stream up to one byte short of the full record. A partly read object
        // must not be returned for any of these lengths.
        for (size_t n = 0; n < golden.size(); ++n) {
            SCOPED_TRACE(std::string(c.file) + " cut at " + std::to_string(n));
            Bytes cut(golden.begin(), golden.begin() + long(n));
            EXPECT_THROW(LoadObject(cut), CArchiveException);
        }
    }
}

// ------------------------------------------------------------------ older format

Bytes OldHeader(int first, int flags, int color, CRect dots) {
    Stream s;
    s.W16(first), s.b.push_back(BYTE(flags)), s.b.push_back(0), s.W16(color), s.W16(0);
    // The rectangle is in dots of the old layout's resolution and starts at byte 8. Zeros fill the
    // header up to its fixed 24 bytes.
    s.W16(dots.left), s.W16(dots.top), s.W16(dots.right), s.W16(dots.bottom);
    while (s.b.size() < 24)
        s.b.push_back(0);
    return s.b;
}

LegacyLayoutRecord Layout(int dpi) {
    LegacyLayoutRecord l;
    l.resolution = dpi;
    // The entries have red values 10, 20, 30, 40 and 50, so a result shows directly which index
    // was used.
    for (int i = 0; i < 5; ++i)
        l.colors[i] = RGB(BYTE(10 * (i + 1)), 0, 0);
    l.backColor = RGB(1, 2, 3);
    return l;
}

UINT ImportWith(CZvObj& obj, const Bytes& b, const LegacyLayoutRecord& layout) {
    // CMemFile wants a writable pointer, hence the cast. The import only reads from the file.
    CMemFile f(const_cast<BYTE*>(b.data()), UINT(b.size()));
    return obj.ImportOld(&f, 1, &layout);
}

TEST_F(ObjectRecords, OldHeaderScalesEdgesAndRefusesImpossibleResolutions) {
    // Edges are scaled by 720 / dpi: at 360 the factor is 2 and (10,20,100,200) becomes
    // (20,40,200,400), at 180 it is 4. Flag 0x10 gives a rotation of 270 and 0x20 a merge link.
    // Colour indexes are held within 0 to 4, so -3 uses entry 0.
    struct Case {
        int dpi, flags, color;
        UINT size;
        CRect pos;
        int rotation;
        COLORREF pen;
        bool linked;
    } cases[] = {
        {360, 0, 2, 24, {20, 40, 200, 400}, 0, RGB(30, 0, 0), false},
        {180, 0x10, 9, 24, {40, 80, 400, 800}, 270, RGB(50, 0, 0), false}, // index 9 -> entry 4
        {720, 0x20, -3, 24, {10, 20, 100, 200}, 0, RGB(10, 0, 0), true},
        {0, 0, 0, 0, {}, 0, 0, false}, // no resolution: refused
        {-300, 0, 0, 0, {}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        Bytes b = OldHeader(0, c.flags, c.color, {10, 20, 100, 200});
        LegacyLayoutRecord layout = Layout(c.dpi);
        CMemFile f(b.data(), UINT(b.size()));
        CZvObj o;
        EXPECT_EQ(o.ReadOldHeader(&f, &layout), c.size);
        // A refused header returns 0, and the object's fields are not checked in that case.
        if (!c.size)
            continue;
        EXPECT_EQ(o.m_position, c.pos);
        EXPECT_EQ(o.m_nRotation, c.rotation);
        EXPECT_EQ(o.m_pen.color, c.pen);
        // The old header has a single colour, which goes to both pen and brush.
        EXPECT_EQ(o.m_brush.color, c.pen);
        EXPECT_EQ(o.m_backColor, RGB(1, 2, 3));
        EXPECT_EQ(o.HasMergeLink(), c.linked);
    }
    // A short header is refused.
    Bytes shortHeader(10, 0);
    CMemFile f(shortHeader.data(), UINT(shortHeader.size()));
    CZvObj o;
    LegacyLayoutRecord layout = Layout(360);
    EXPECT_EQ(o.ReadOldHeader(&f, &layout), 0u);
    EXPECT_EQ(o.ImportOld(&f, 1, &layout), 0u); // the base refuses every record
}

TEST_F(ObjectRecords, OldRectangleRecords) {
    auto record = [](int shape, int style, int width, int pattern, int transparent) {
        Bytes b = OldHeader(0, 0, 1, {0, 0, 1000, 300}); // 2000 x 600 units at 360 dpi
        Stream s;
        // The five 16-bit fields and 4 closing bytes add 14 to the header's 24, which gives the 38
        // expected as the return value.
        s.W16(shape), s.W16(style), s.W16(width), s.W16(pattern), s.W16(transparent), s.W32(0);
        b.insert(b.end(), s.b.begin(), s.b.end());
        return b;
    };
    const LegacyLayoutRecord layout = Layout(360);
    CRectObj round;
    // Width 2 becomes 5 units, colour index 1 picks RGB(20, 0, 0) and pattern 9 maps to cell 16.
    // Without the transparent flag the draw mode is 13.
    EXPECT_EQ(ImportWith(round, record(3, 0, 2, 9, 0), layout), 38u);
    EXPECT_EQ(round.m_nShape, CRectObj::roundRectangle);
    EXPECT_EQ(round.m_roundness, CPoint(120, 120)); // not 500 by 150
    EXPECT_EQ(round.m_pen.style, DWORD(ZV_PS_INSIDEFRAME));
    EXPECT_EQ(round.m_pen.widthX, 5);
    EXPECT_EQ(round.m_brush, (ZvBrush{3, RGB(20, 0, 0), 16}));
    EXPECT_EQ(round.m_nDrawMode, 13);

    CRectObj ellipse;
    // Old shape number 1 is an ellipse, whereas newer records use 2 for it, so the numbers cannot
    // be copied across. Style 2 gives an empty brush, and the transparent flag gives mode 9.
    EXPECT_EQ(ImportWith(ellipse, record(1, 2, 4, 40, 1), layout), 38u);
    EXPECT_EQ(ellipse.m_nShape, CRectObj::ellipse);
    EXPECT_EQ(ellipse.m_brush.style, DWORD(ZV_BS_NULL));
    EXPECT_EQ(ellipse.m_nDrawMode, 9);

    const int cells[22] = {0,  7,  6,  5,  32, 4,  3,  2,  19, 16, 25,
                           13, 10, 22, 42, 41, 55, 56, 39, 37, 45, 1};
    // Runs past both ends of the table: -2 and -1 must give cell 0 like the first entry, 22 and 23
    // cell 1 like the last.
    for (int p = -2; p < 24; ++p)
        EXPECT_EQ(CRectObj::OldPatternToCell(p), cells[p < 0 ? 0 : (p > 21 ? 21 : p)]);

    CRectObj cut;
    Bytes b = record(0, 0, 2, 0, 0);
    // The header is complete at 24 bytes but the rectangle's own fields are cut off, so the whole
    // record is refused.
    b.resize(30);
    EXPECT_EQ(ImportWith(cut, b, layout), 0u);
    CRectObj badWidth;
    EXPECT_EQ(ImportWith(badWidth, record(0, 0, -4, 0, 0), layout), 0u);
}

TEST_F(ObjectRecords, OldLineAndPolylineRecords) {
    const LegacyLayoutRecord layout = Layout(720);
    Bytes b = OldHeader(4, 0, 0, {100, 50, 400, 50});
    Stream s;
    s.W16(2), s.W16(0), s.W16(4), s.W16(0), s.W32(0), s.W32(0);
    b.insert(b.end(), s.b.begin(), s.b.end());
    CPolyObj line;
    // The return value is 38 although 40 bytes were supplied, so it is not simply the length of
    // the file.
    EXPECT_EQ(ImportWith(line, b, layout), 38u);
    EXPECT_EQ(line.m_nKind, CPolyObj::line);
    ASSERT_EQ(line.GetCount(), 2);
    // At 720 dpi the factor is 1, so the label points keep the old x values 100 and 400.
    auto pts = line.GetLabelPoints();
    EXPECT_EQ(pts[0].x, 100);
    EXPECT_EQ(pts[1].x, 400);
    EXPECT_EQ(line.m_nDrawMode, 9);

    // A polyline record with two separators gives three polylines.
    Bytes p = OldHeader(0, 0, 3, {0, 0, 200, 200});
    Stream r;
    r.W16(0), r.W16(1), r.W16(4);
    while (r.b.size() < 14)
        r.b.push_back(0);
    r.W16(0), r.W16(0), r.W16(100), r.W16(100); // frame
    r.W16(0);
    // The count of 8 includes the two separators, leaving six points.
    r.W16(8), r.W16(0), r.W16(0); // count at 24, padding to 30
    // A pair of 32767 ends one piece and starts the next. Here that makes three pieces of two
    // points each.
    const int xy[8][2] = {{0, 0},  {10, 10},       {32767, 32767}, {20, 20},
                          {30, 0}, {32767, 32767}, {50, 50},       {100, 100}};
    for (auto& q : xy)
        r.W16(q[0]), r.W16(q[1]);
    p.insert(p.end(), r.b.begin(), r.b.end());
    CMemFile f(p.data(), UINT(p.size()));
    CObList list;
    FakeDoc doc;
    // One old record can yield several objects, so they are added to a list and not read into an
    // existing object.
    CPolyObj::CreateFromOld(&f, 1, &layout, &doc, &list);
    ASSERT_EQ(list.GetCount(), 3);
    // GetNext moves pos on before the object is deleted. The list holds plain pointers, so the
    // test deletes the objects itself.
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        auto* o = static_cast<CPolyObj*>(list.GetNext(pos));
        EXPECT_EQ(o->m_nKind, CPolyObj::polyline);
        EXPECT_EQ(o->m_pDocument, &doc);
        EXPECT_EQ(o->GetCount(), 2);
        EXPECT_EQ(o->m_pen.color, RGB(40, 0, 0));
        EXPECT_EQ(o->m_nDrawMode, 9);
        delete o;
    }
    // The last piece is scaled from the record frame onto the header rectangle.
}

} // namespace
