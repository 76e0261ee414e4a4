// The run's record, editing and copying.
#include "text_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A stand-in for the picture object older records embedded: its body is a DWORD
// length and that many bytes.
class CImageObj : public CObject {
    DECLARE_SERIAL(CImageObj)
public:
    // Counting destructor calls lets a test see that a picture was freed, and how many, without
    // holding a pointer to it.
    ~CImageObj() override { ++s_freed; }
    void Serialize(CArchive& ar) override {
        DWORD n = 0;
        ar >> n;
        // The length is checked before the vector is sized, so a damaged value such as 0x7FFFFFFF
        // ends in an archive exception and not in a huge allocation.
        if (n > 1024)
            AfxThrowArchiveException(CArchiveException::genericException);
        std::vector<BYTE> body(n);
        if (n)
            ar.EnsureRead(body.data(), n);
        // Reached after the whole body has been read, so a body cut short is not counted.
        ++s_bodies;
    }
    // The counters are shared by the whole test program. A test that checks one sets it to zero
    // just before the reads it measures.
    static int s_bodies;
    static int s_freed;
};
int CImageObj::s_bodies = 0;
int CImageObj::s_freed = 0;
// Registers the class under its name, which is how an archive finds it when a new-class reference
// spells out "CImageObj".
IMPLEMENT_SERIAL(CImageObj, CObject, 0)

class CNotAPicture : public CObject {
    DECLARE_SERIAL(CNotAPicture)
public:
    ~CNotAPicture() override { ++s_freed; }
    static int s_freed;
};
int CNotAPicture::s_freed = 0;
IMPLEMENT_SERIAL(CNotAPicture, CObject, 0)

struct Record {
    // The defaults describe a complete version 110 record, so a test changes just the fields it
    // examines. 0x82A0 is one double-byte character held in a single WORD, lead byte high.
    std::vector<WORD> chars{'A', 0x82A0, 'b'};
    FONTREC font = MakeFontRec("Face", 120);
    DWORD reserved = 0, align = 24, rotation = 900, vertical = 0;
    // The number of these words is written before the pitch and version, but the words themselves
    // end the record.
    std::vector<DWORD> extra;
    DWORD pitch = 25, version = 110;
    DWORD line = 0x0000FF, fill = 0x00FF00, back = 0xFF0000;
    Bytes objectRef{0, 0}; // null reference
    Bytes trailing;        // bytes after the object reference (a picture body)

    // Writes the fields in file order without using the class under test, so an error in
    // CZvString's own Serialize cannot hide in the expected bytes.
    Bytes Build() const {
        Bytes b;
        PutWord(b, WORD(chars.size()));
        for (WORD c : chars)
            PutWord(b, c);
        // The font goes out as the raw memory of FONTREC, so its size and field offsets are part
        // of the file format. The store test below pins the size at 176 bytes.
        const BYTE* f = reinterpret_cast<const BYTE*>(&font);
        b.insert(b.end(), f, f + sizeof font);
        // Seven DWORDs, 28 bytes. The order matters: the extra-word count is the fifth, and the
        // damaged-record test patches it by offset.
        for (DWORD v : {reserved, align, rotation, vertical, DWORD(extra.size()), pitch, version})
            PutDword(b, v);
        // Records before version 102 have neither colours nor an object reference, so their extra
        // words follow the version at once.
        if (version >= 102) {
            PutDword(b, line);
            PutDword(b, fill);
            PutDword(b, back);
            b.insert(b.end(), objectRef.begin(), objectRef.end());
            b.insert(b.end(), trailing.begin(), trailing.end());
        }
        for (DWORD v : extra)
            PutDword(b, v);
        return b;
    }
};

// A new-class object reference followed by its body.
Bytes PictureReference(const char* className, DWORD bodyBytes) {
    // Follows the MFC archive form: the tag 0xFFFF announces a new class, then come schema, name
    // length and the name without a terminator. As the first object in an archive, it makes the
    // class entry 1 and the object entry 2 of the archive's table. Later back references in these
    // tests rely on those numbers.
    Bytes b;
    PutWord(b, 0xFFFF);
    PutWord(b, 0); // schema
    PutWord(b, WORD(std::strlen(className)));
    b.insert(b.end(), className, className + std::strlen(className));
    PutDword(b, bodyBytes);
    b.insert(b.end(), bodyBytes, 0xAB);
    return b;
}

// Checks the stored bytes against an independently built record first, then loads them back. A
// round trip alone would pass even if storing and loading shared the same mistake.
TEST(ZvStringArchive, StoresTheVersion110Record) {
    CZvString s(MakeFontRec("Face", 120));
    WORD chars[] = {'A', 0x82A0, 13};
    s.InsertChars(0, chars, 3);
    s.m_nRotation = -450;
    s.m_bVertical = 1;
    s.m_nCharPitch = -20;
    s.m_nTextAlign = 30;
    s.m_crLine = 1;
    s.m_crFill = 2;
    s.m_crBack = 3;
    Bytes got = StoreString(s);

    Record r;
    r.chars = {'A', 0x82A0, 13};
    r.align = 30;
    // The angle is stored as a sign-extended DWORD: -450 becomes 0xFFFFFE3E.
    r.rotation = DWORD(-450);
    r.vertical = 1;
    r.pitch = DWORD(-20);
    r.line = 1;
    r.fill = 2;
    r.back = 3;
    // The font is taken from the string itself, so the comparison tests the record's layout and
    // not the values the constructor put in the font.
    r.font = s.m_font;
    EXPECT_EQ(got, r.Build());
    // Character count 2, three characters 6, font 176, seven DWORDs 28, three colours 12 and the
    // null reference 2 make 226 bytes.
    EXPECT_EQ(got.size(), 2u + 6u + 176u + 28u + 12u + 2u);

    CZvString back;
    LoadString(back, got);
    EXPECT_EQ(back.GetSize(), 3);
    EXPECT_EQ(back[1], 0x82A0);
    EXPECT_EQ(back.m_nRotation, -450); // a negative angle survives
    EXPECT_EQ(back.m_bVertical, 1);
    EXPECT_EQ(back.m_nCharPitch, -20);
    EXPECT_EQ(back.m_nTextAlign, 30);
    EXPECT_EQ(back.m_crLine, 1u);
    EXPECT_EQ(back.m_crFill, 2u);
    EXPECT_EQ(back.m_crBack, 3u);
    EXPECT_EQ(std::memcmp(&back.m_font, &s.m_font, sizeof(FONTREC)), 0);
}

TEST(ZvStringArchive, ReadsEveryVersion) {
    struct Case {
        const char* name;
        DWORD version, reserved, pitch, rotation, vertical;
        std::vector<DWORD> extra;
        // The rotation is expected from the low word, read as signed: 0x00010384 gives 0x0384,
        // which is 900, and 0xFE3E gives 65086 - 65536 = -450.
        int wantPitch, wantRotation, wantVertical;
        bool colours;
    };
    const Case cases[] = {
        {"v0 reserved 1 gives pitch 50", 0, 1, 7, 0, 0, {}, 50, 0, 0, false},
        {"v0 reserved 2 gives pitch 100", 0, 2, 7, 0, 0, {}, 100, 0, 0, false},
        {"v0 other reserved keeps the pitch", 0, 5, 7, 0, 0, {}, 7, 0, 0, false},
        {"v101 has no colours; extra words follow the version",
         101,
         0,
         3,
         1800,
         0,
         {9, 9},
         3,
         1800,
         0,
         false},
        {"v110 ignores the reserved field", 110, 2, 4, 0, 0, {}, 4, 0, 0, true},
        {"high word of the rotation is dropped", 110, 0, 0, 0x00010384, 0, {}, 0, 900, 0, true},
        {"low-word files keep negative angles", 110, 0, 0, 0x0000FE3E, 0, {}, 0, -450, 0, true},
        {"vertical keeps bit 0", 110, 0, 0, 0, 3, {}, 0, 0, 1, true},
        {"extra words after the object reference", 110, 0, 0, 0, 0, {1, 2, 3}, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        r.version = c.version;
        r.reserved = c.reserved;
        r.pitch = c.pitch;
        r.rotation = c.rotation;
        r.vertical = c.vertical;
        r.extra = c.extra;
        CZvString s;
        // A colour no record here contains. If it is still there after loading, the loader left
        // the colours alone, as it must for versions before 102.
        s.m_crLine = 0x111111;
        LoadString(s, r.Build());
        EXPECT_EQ(s.m_nCharPitch, c.wantPitch);
        EXPECT_EQ(s.m_nRotation, c.wantRotation);
        EXPECT_EQ(s.m_bVertical, c.wantVertical);
        EXPECT_EQ(s.GetSize(), 3);
        // 0x0000FF is the line colour a Record has by default.
        EXPECT_EQ(s.m_crLine, c.colours ? 0x0000FFu : 0x111111u);
    }
}

TEST(ZvStringArchive, StyleFlagsFollowTheLogFont) {
    Record r;
    r.font.lf.lfWeight = 700;
    r.font.lf.lfItalic = 1;
    // The stored flags contradict the weight and the italic byte on purpose. The loader is
    // expected to derive them from the LOGFONT and to ignore the stored value.
    r.font.flags = 0;
    CZvString s;
    LoadString(s, r.Build());
    EXPECT_EQ(s.m_font.flags, FONTREC_ITALIC | FONTREC_BOLD);
}

TEST(ZvStringArchive, StoredFontFieldsAreBounded) {
    Record r;
    // The fill covers the whole array, so a plain strlen on the stored name would run past it.
    // Loading must cut the name to LF_FACESIZE - 1 characters.
    std::memset(r.font.lf.lfFaceName, 'F', LF_FACESIZE); // no terminator
    std::memset(r.font.styleName, 'S', LF_FACESIZE);
    std::memset(r.font.fullName, 'N', LF_FULLFACESIZE);
    // The last byte of fullName doubles as a marker, so bounding that name must not overwrite it
    // with a terminator.
    r.font.fullName[LF_FULLFACESIZE - 1] = char(0xF0); // synthetic bold marker stays
    r.font.Point = 5'000'000;
    r.font.lf.lfWidth = -40;
    r.font.Effect = 9;
    r.font.Underline = 1 << 30;
    r.font.Strikeout = -7;
    r.pitch = 0x7FFFFFFF;
    CZvString s;
    LoadString(s, r.Build());
    EXPECT_EQ(std::strlen(s.m_font.lf.lfFaceName), size_t(LF_FACESIZE - 1));
    EXPECT_EQ(std::strlen(s.m_font.styleName), size_t(LF_FACESIZE - 1));
    EXPECT_EQ(SyntheticMarker(s.m_font), 0xF0);
    // The limits differ by field: a large point size is capped at 32767, a negative width and an
    // unknown effect become 0, underline is capped at 2, strikeout is raised to -1 and the pitch
    // is capped at 100.
    EXPECT_EQ(s.m_font.Point, 32767);
    EXPECT_EQ(s.m_font.lf.lfWidth, 0);
    EXPECT_EQ(s.m_font.Effect, 0);
    EXPECT_EQ(s.m_font.Underline, 2);
    EXPECT_EQ(s.m_font.Strikeout, -1);
    EXPECT_EQ(s.m_nCharPitch, 100);

    // Zero is replaced by 10, but -1 must pass through unchanged: CArtObj writes that value into
    // its own font record.
    r.font.Point = 0;
    LoadString(s, r.Build());
    EXPECT_EQ(s.m_font.Point, 10);
    r.font.Point = -1; // the owner's "not used" marker is kept
    LoadString(s, r.Build());
    EXPECT_EQ(s.m_font.Point, -1);
}

TEST(ZvStringArchive, SkipsAnEmbeddedPictureAndTheBodyBehindIt) {
    Record r;
    // The reference carries the first body of 5 bytes. The second body has no class header, just
    // its length 3 and the bytes.
    r.objectRef = PictureReference("CImageObj", 5);
    // The second body: read into a temporary picture and dropped.
    PutDword(r.trailing, 3);
    r.trailing.insert(r.trailing.end(), {1, 2, 3});
    r.extra = {77};
    Bytes bytes = r.Build();
    // Reading one byte too many or too few would make the final check see something other than
    // 0x5A.
    bytes.push_back(0x5A); // the next record's first byte
    CImageObj::s_bodies = 0;
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CZvString s;
    // Serialize is called directly, not through LoadString, because the archive must stay open to
    // read the byte behind the record.
    s.Serialize(ar);
    EXPECT_EQ(CImageObj::s_bodies, 2);
    EXPECT_EQ(s.GetSize(), 3);
    BYTE next = 0;
    ar >> next;
    EXPECT_EQ(next, 0x5A);
}

// The picture slot may name an object that an earlier record read and owns: the run
// must neither free it nor, once it has dropped a picture of its own, hand a later
// reference to that freed picture on.
TEST(ZvStringArchive, APictureSlotLeavesObjectsOfOtherRecordsAlone) {
    // Builds a body without a class header, the form in which the second picture body is stored.
    auto bodyOf = [](DWORD n) {
        Bytes b;
        PutDword(b, n);
        b.insert(b.end(), n, 0xCD);
        return b;
    };
    struct Case {
        const char* name;
        const char* ownerClass; // an object read before the run, kept by the test
        bool refused;
    };
    const Case cases[] = {
        {"reference to an earlier object of another class", "CNotAPicture", true},
        {"reference to an earlier picture", "CImageObj", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = PictureReference(c.ownerClass, 0); // class 1, object 2
        Record r;
        // Object number 2 in little-endian form. Number 1 went to the class when the owner's
        // object was read.
        r.objectRef = {0x02, 0x00};
        r.trailing = bodyOf(1); // the second body, when the reference is a picture
        const Bytes run = r.Build();
        bytes.insert(bytes.end(), run.begin(), run.end());
        // The owner's object of the previous pass was freed at the end of that pass and was
        // counted, so the counters start again here.
        CImageObj::s_freed = CNotAPicture::s_freed = 0;
        CMemFile file(bytes.data(), UINT(bytes.size()));
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> owner(ar.ReadObject(nullptr));
        ASSERT_TRUE(owner);
        CZvString s;
        if (c.refused)
            EXPECT_THROW(s.Serialize(ar), CArchiveException);
        else
            EXPECT_NO_THROW(s.Serialize(ar));
        // Only the temporary second body was freed; the owner's object is alive.
        EXPECT_EQ(CNotAPicture::s_freed, 0);
        EXPECT_EQ(CImageObj::s_freed, c.refused ? 0 : 1);
    }

    // A second run naming the first run's dropped picture reads a null reference.
    Record first;
    // The first run reads two pictures, the referenced one and the second body, and both must be
    // freed by the time it returns.
    first.objectRef = PictureReference("CImageObj", 0); // class 1, object 2
    first.trailing = bodyOf(0);
    Record second;
    // No second body follows this reference: number 2 must now read as null, and a null reference
    // has none. An unchanged free count then shows that the dropped picture was not freed again.
    second.objectRef = {0x02, 0x00};
    Bytes bytes = first.Build();
    const Bytes more = second.Build();
    bytes.insert(bytes.end(), more.begin(), more.end());
    CImageObj::s_freed = 0;
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CZvString a, b;
    a.Serialize(ar);
    EXPECT_EQ(CImageObj::s_freed, 2);
    EXPECT_NO_THROW(b.Serialize(ar));
    EXPECT_EQ(CImageObj::s_freed, 2);
    EXPECT_EQ(b.GetSize(), 3);
}

TEST(ZvStringArchive, RefusesDamagedRecords) {
    const Bytes good = Record().Build();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // The good record has 226 bytes. The cuts fall in or before the count (0, 1), within and after
    // the characters (3, 8), in the font (100), in the DWORDs (194), before the colours (212) and
    // inside the object reference (225).
    for (size_t cut : {size_t(0), size_t(1), size_t(3), size_t(8), size_t(100),
                       size_t(8 + 176 + 10), good.size() - 14, good.size() - 1})
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + long(cut))});
    {
        Bytes b; // a count far beyond the bytes present
        // In MFC's count form 0xFFFF means that a DWORD count follows. Here that count is
        // 0x7FFFFFFF, with one character behind it.
        PutWord(b, 0xFFFF);
        PutDword(b, 0x7FFFFFFF);
        PutWord(b, 'A');
        cases.push_back({"oversized character count", b});
    }
    {
        Record r;
        r.extra.assign(2, 0);
        Bytes b = r.Build();
        // Claim four billion extra words with two present.
        size_t at = 2 + 6 + 176 + 16;
        // Offset 200 lies behind the count, three characters, the font and four DWORDs, so these
        // bytes are the extra-word count.
        b[at] = b[at + 1] = b[at + 2] = b[at + 3] = 0xFF;
        cases.push_back({"oversized extra-word count", b});
    }
    {
        Record r;
        // This class is registered and can be created, so the refusal must come from checking its
        // type.
        r.objectRef = PictureReference("CNotAPicture", 0);
        cases.push_back({"object reference of another class", r.Build()});
    }
    {
        Record r;
        r.objectRef = PictureReference("CNoSuchClass", 0);
        cases.push_back({"unknown class", r.Build()});
    }
    {
        Record r;
        // The referenced body is complete, but the record ends where the length of the second one
        // should start.
        r.objectRef = PictureReference("CImageObj", 2);
        cases.push_back({"picture without its second body", r.Build()});
    }
    {
        Record r;
        r.objectRef = {0x05, 0x00}; // a back reference to nothing
        cases.push_back({"dangling object reference", r.Build()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(c.bytes.size()) + " bytes)");
        CZvString s;
        // One character is put in beforehand, so a load that cleared or filled the run before
        // failing would change the size.
        WORD keep[] = {'k'};
        s.InsertChars(0, keep, 1);
        EXPECT_THROW(LoadString(s, c.bytes), CArchiveException);
        EXPECT_EQ(s.GetSize(), 1); // a refused record leaves the run as it was
    }
}

TEST(ZvStringEditing, InsertsDeletesAndAppends) {
    CZvString s;
    // Four bytes give three characters, because 0x82 0xA0 is joined into one WORD.
    s.InsertString(0, "a\x82\xa0z", 4);
    ASSERT_EQ(s.GetSize(), 3);
    EXPECT_EQ(s[1], 0x82A0);
    s.InsertString(3, "q\x82", 2); // a lead byte at the end stands alone
    ASSERT_EQ(s.GetSize(), 5);
    EXPECT_EQ(s[4], 0x82);
    WORD cr = 13;
    EXPECT_FALSE(s.EndsWithNewline());
    s.InsertChars(5, &cr, 1);
    EXPECT_TRUE(s.EndsWithNewline());
    CZvString t;
    t.InsertString(0, "XY", 2);
    // Two characters plus the six of s make eight. The -1 passed to Delete below removes
    // everything from the index to the end.
    t.AppendChars(s);
    EXPECT_EQ(t.GetSize(), 8);
    t.Delete(2, -1);
    EXPECT_EQ(t.GetSize(), 2);
    t.Delete(0, 1);
    EXPECT_EQ(t[0], 'Y');
    // An empty run has no last character to look at and must simply answer no.
    CZvString empty;
    EXPECT_FALSE(empty.EndsWithNewline());
}

TEST(ZvStringEditing, CopiesKeepTheAttributesNotTheLayout) {
    CZvString s(MakeFontRec("Face", 200));
    s.InsertString(0, "ab", 2);
    s.m_nRotation = 900;
    s.m_bVertical = 1;
    s.m_nCharPitch = 30;
    s.m_nTextAlign = 6;
    s.m_crFill = 0x123456;
    // The advance and the glyphs are layout results, not attributes. The copy constructor resets
    // the advance to 0, while assignment carries 77 over but drops the glyphs.
    s.m_nAdvance = 77;
    s.m_glyphs.resize(2);
    CZvString copy(s);
    EXPECT_EQ(copy.GetSize(), 2);
    EXPECT_EQ(copy.m_nRotation, 900);
    EXPECT_EQ(copy.m_bVertical, 1);
    EXPECT_EQ(copy.m_nCharPitch, 30);
    EXPECT_EQ(copy.m_nTextAlign, 6);
    EXPECT_EQ(copy.m_crFill, 0x123456u);
    EXPECT_EQ(copy.m_nAdvance, 0);
    CZvString assigned;
    assigned = s;
    EXPECT_EQ(assigned.m_nAdvance, 77);
    EXPECT_TRUE(assigned.m_glyphs.empty());
    assigned.SetFontSize(40, 90);
    EXPECT_EQ(assigned.m_font.lf.lfWidth, 40);
    EXPECT_EQ(assigned.m_font.Point, 90);
}

TEST(ZvStringEditing, RunTimeClassNamesCObjectAsBase) {
    const CRuntimeClass* cls = RUNTIME_CLASS(CZvString);
    EXPECT_STREQ(cls->m_lpszClassName, "CZvString");
    EXPECT_EQ(cls->m_pBaseClass, RUNTIME_CLASS(CObject));
    // The class is marked versionable, yet that mark must not show in the schema number, which
    // stays 0.
    EXPECT_TRUE(cls->IsVersionable());
    EXPECT_EQ(cls->GetSchema(), 0u);
}

} // namespace
