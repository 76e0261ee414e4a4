/*
 * Pins the byte format of CArchive and how it is read back. Store() runs a writer against a memory
 * file and returns the bytes, Load() feeds bytes to a reader, and LoadCause() reports which
 * archive exception a damaged stream raises. Classes and objects share one run of indexes, given
 * out from 1 in stream order, so an expected tag depends on everything that went before it. The
 * first tests fix the layouts, from plain numbers to object graphs; later ones cut, forge and
 * mutate streams, which must end in an archive exception or a normal load.
 */
#include "platform/core/archive.h"
#include "platform/core/collections.h"
#include "platform/core/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

using Bytes = std::vector<BYTE>;

// Two small serializable classes: A with a plain schema, B versionable.
class CTestA : public CObject {
    DECLARE_SERIAL(CTestA)
public:
    // The default argument also makes this the default constructor, which reading needs: an object
    // is created empty first and filled by Serialize() afterwards.
    CTestA(DWORD v = 0) : value(v) {}
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << value;
        else
            ar >> value;
    }
    DWORD value;
};
// The 1 is the schema that goes into the stream as 01 00 after the new-class tag, and the only one
// accepted on reading.
IMPLEMENT_SERIAL(CTestA, CObject, 1)

class CTestB : public CObject {
    DECLARE_SERIAL(CTestB)
public:
    // Writes the text alone. Loading also records what the archive says about the current object,
    // so that a test can look at it after the archive is gone.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << text;
        } else {
            // Must be asked for here, while the record is being read; outside an object
            // GetObjectSchema() gives UINT(-1).
            schemaSeen = ar.GetObjectSchema();
            document = ar.m_pDocument;
            ar >> text;
        }
    }
    CString text;
    UINT schemaSeen = 0;
    // Holds the archive's m_pDocument as seen during the load. It is only compared as an address,
    // so a test may use a made-up one.
    CDocument* document = nullptr;
};
// The flag lets objects with another stored schema through to Serialize(), which can then tell
// versions apart. Only the 2 is written to the stream.
IMPLEMENT_SERIAL(CTestB, CObject, VERSIONABLE_SCHEMA | 2)

// A holder whose record is an object reference, for nesting.
class CTestNest : public CObject {
    DECLARE_SERIAL(CTestNest)
public:
    // Each object owns the next one, so deleting the outermost frees the whole chain.
    ~CTestNest() override { delete inner; }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << inner;
        else
            ar >> inner;
    }
    // Starts as null, so an object whose record could not be read to the end can still be
    // destroyed.
    CObject* inner = nullptr;
};
IMPLEMENT_SERIAL(CTestNest, CObject, 0)

namespace {
// Returns a copy of the bytes, since the file's own buffer goes away with the file. An exception
// thrown by the writer passes through to the caller.
Bytes Store(const std::function<void(CArchive&)>& write) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        // Close() flushes the archive's buffer; the data and length taken below would otherwise
        // miss what is still held there.
        ar.Close();
    }
    const BYTE* p = file.GetData();
    return Bytes(p, p + file.GetLength());
}

// CMemFile wants a writable buffer, so it works on a copy. The declaration order matters: the
// archive is destroyed before the file, and the file before the bytes it reads.
void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
    Bytes copy(bytes);
    CMemFile file(copy.data(), UINT(copy.size()));
    CArchive ar(&file, CArchive::load);
    read(ar);
}

// Turns the outcome of a load into a number: the cause of an archive exception, or -1 when none
// was thrown. Exceptions of other types are not caught and fail the test.
int LoadCause(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
    try {
        Load(bytes, read);
    } catch (CArchiveException& e) {
        return e.m_cause;
    }
    return -1;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Leaves out the terminating zero, because names and strings in the stream follow a length and
// have no terminator.
Bytes Str(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

// The list holds plain pointers and does not delete the objects itself, so tests call this after a
// load that created them.
void FreeAll(CObList& list) {
    // Each distinct object once (the list may hold repeats and nulls).
    std::vector<CObject*> seen;
    for (POSITION p = list.GetHeadPosition(); p;) {
        CObject* o = list.GetNext(p);
        if (o && std::find(seen.begin(), seen.end(), o) == seen.end())
            seen.push_back(o);
    }
    for (CObject* o : seen)
        delete o;
    list.RemoveAll();
}
} // namespace

TEST(Archive, PrimitivesAreLittleEndian) {
    Bytes b = Store([](CArchive& ar) {
        ar << BYTE(0x12) << WORD(0x3456) << DWORD(0x789ABCDE) << LONG(-2) << short(-3) << 1.5f
           << 2.0;
    });
    // The negative values are in two's complement: -2 as a LONG is FE FF FF FF, and -3 as a short
    // is FD FF. The float 1.5 is 0x3FC00000 and so ends in C0 3F; the double 2.0 has its only
    // nonzero byte, 40, at the very end.
    EXPECT_EQ(b,
              (Bytes{0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78, 0xFE, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF,
                     0x00, 0x00, 0xC0, 0x3F, 0,    0,    0,    0,    0,    0,    0,    0x40}));
    // The stream carries no type marks, so the reader has to take the same types in the same order
    // as they were written.
    Load(b, [](CArchive& ar) {
        BYTE by;
        WORD w;
        DWORD d;
        LONG l;
        short s;
        float f;
        double g;
        ar >> by >> w >> d >> l >> s >> f >> g;
        EXPECT_EQ(by, 0x12);
        EXPECT_EQ(w, 0x3456);
        EXPECT_EQ(d, 0x789ABCDEu);
        EXPECT_EQ(l, -2);
        EXPECT_EQ(s, -3);
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(g, 2.0);
    });
}

// A length takes one byte up to 254. From 255 on, FF announces a 16-bit length, which serves up to
// 65533, and from 65534 on FF FF FF announces a 32-bit one. For example, 70000 is 0x11170 and is
// written as 70 11 01 00 after the three marks. Each switch is tested on both sides.
TEST(Archive, StringLengthForms) {
    struct Case {
        size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        std::string text(c.length, 'x');
        // Written as i + 1 < length because length - 1 would wrap round for the empty string; it
        // also keeps both bytes of a pair inside the text. Lengths count bytes, so a pair counts
        // as two.
        for (size_t i = 0; i + 1 < c.length; i += 7) { // some double-byte characters
            text[i] = '\x95';
            text[i + 1] = '\x5c';
        }
        Bytes b = Store([&](CArchive& ar) { ar << CString(text); });
        ASSERT_EQ(b.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(Bytes(b.begin(), b.begin() + long(c.prefix.size())), c.prefix) << c.length;
        EXPECT_EQ(std::string(b.begin() + long(c.prefix.size()), b.end()), text);
        Load(b, [&](CArchive& ar) {
            CString back;
            ar >> back;
            EXPECT_EQ(back.str(), text) << c.length;
        });
    }
    // A 16-bit length of 0xFFFE is read as a length (the writer never makes it).
    Bytes odd = Cat({{0xFF, 0xFE, 0xFF}, Bytes(0xFFFE, 'a')});
    // Only FFFF in the 16-bit place leads on to the 32-bit form; FFFE there means 65534
    // characters.
    Load(odd, [](CArchive& ar) {
        CString s;
        ar >> s;
        EXPECT_EQ(s.GetLength(), 0xFFFE);
    });
}

// Counts have no one-byte form: they take 16 bits up to 0xFFFE, and from 0xFFFF on the mark FF FF
// followed by 32 bits. So 0x12345 becomes FF FF 45 23 01 00.
TEST(Archive, CountForms) {
    EXPECT_EQ(Store([](CArchive& ar) { ar.WriteCount(0xFFFE); }), (Bytes{0xFE, 0xFF}));
    EXPECT_EQ(Store([](CArchive& ar) { ar.WriteCount(0xFFFF); }),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(Store([](CArchive& ar) { ar.WriteCount(0x12345); }),
              (Bytes{0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}));
    // Two counts stand back to back, so the second comes out right only if the first read took
    // exactly its two bytes.
    Load(Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, [](CArchive& ar) {
        EXPECT_EQ(ar.ReadCount(), 0xFFFEu);
        EXPECT_EQ(ar.ReadCount(), 0xFFFFu);
    });
    // Collections use the same form.
    CWordArray words;
    // 0xFFFF is the smallest size that needs the long count: 6 bytes of count, then 2 for each
    // word.
    words.SetSize(0xFFFF);
    // Marks the last element, so its bytes CD AB must be the last two of the stream.
    words[0xFFFE] = 0xABCD;
    Bytes b = Store([&](CArchive& ar) { words.Serialize(ar); });
    ASSERT_EQ(b.size(), 6u + 2 * 0xFFFF);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 6), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(Bytes(b.end() - 2, b.end()), (Bytes{0xCD, 0xAB}));
    CWordArray back;
    Load(b, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetSize(), 0xFFFF);
    EXPECT_EQ(back[0xFFFE], 0xABCD);
}

namespace {
// The object list: a1, b1, a2, a1 again, null, b1 again.
const Bytes kObjectList = Cat({
    {0x06, 0x00},                         // count
    {0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00}, // new class, schema 1, name length 6
    Str("CTestA"),
    {0x11, 0x00, 0x00, 0x00},             // class 1, object 2: value 0x11
    {0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00}, // new class, schema 2 (versionable flag not stored)
    Str("CTestB"),
    {0x02, 'h', 'i'},                     // class 3, object 4: "hi"
    {0x01, 0x80, 0x22, 0x00, 0x00, 0x00}, // known class 1, object 5: value 0x22
    {0x02, 0x00},                         // object 2 again
    {0x00, 0x00},                         // null
    {0x04, 0x00},                         // object 4 again
});
} // namespace

// A tag of FF FF introduces a class with its schema and name, 0x8000 plus an index names a class
// already seen, and a smaller nonzero value refers back to an object. Storing must give the exact
// bytes, and loading them must restore both the values and the sharing between entries.
TEST(Archive, ObjectListWithBackReferencesAndNull) {
    CTestA a1(0x11), a2(0x22);
    CTestB b1;
    b1.text = "hi";
    CObList list;
    for (CObject* o : std::initializer_list<CObject*>{&a1, &b1, &a2, &a1, nullptr, &b1})
        list.AddTail(o);
    EXPECT_EQ(Store([&](CArchive& ar) { list.Serialize(ar); }), kObjectList);

    CObList back;
    int marker = 0;
    Load(kObjectList, [&](CArchive& ar) {
        // The address of a local serves as a recognisable document; it is never used as a real
        // one.
        ar.m_pDocument = reinterpret_cast<CDocument*>(&marker);
        back.Serialize(ar);
    });
    ASSERT_EQ(back.GetCount(), 6);
    std::vector<CObject*> o;
    for (POSITION p = back.GetHeadPosition(); p;)
        o.push_back(back.GetNext(p));
    ASSERT_TRUE(o[0]->IsKindOf(RUNTIME_CLASS(CTestA)));
    ASSERT_TRUE(o[1]->IsKindOf(RUNTIME_CLASS(CTestB)));
    ASSERT_TRUE(o[2]->IsKindOf(RUNTIME_CLASS(CTestA)));
    EXPECT_EQ(static_cast<CTestA*>(o[0])->value, 0x11u);
    EXPECT_EQ(static_cast<CTestA*>(o[2])->value, 0x22u);
    auto* b = static_cast<CTestB*>(o[1]);
    EXPECT_EQ(b->text, "hi");
    EXPECT_EQ(b->schemaSeen, 2u);
    EXPECT_EQ(b->document, reinterpret_cast<CDocument*>(&marker));
    // Compares addresses, not values: a repeated entry must come back as the same object, not as a
    // second copy with equal content.
    EXPECT_EQ(o[3], o[0]);
    EXPECT_EQ(o[4], nullptr);
    EXPECT_EQ(o[5], o[1]);
    FreeAll(back);
}

TEST(Archive, VersionableSchemaIsReportedAndFixedSchemaIsEnforced) {
    // CTestB stored with an older schema 1: accepted, the reader sees 1, and a
    // second object of the class (known-class tag) sees it too.
    Bytes older = Cat({{0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00},
                       Str("CTestB"),
                       {0x01, 'x'},
                       {0x01, 0x80, 0x01, 'y'}});
    // Only the first object carries the schema in its class tag. The second has just 01 80, so its
    // 1 must have been remembered together with the class.
    Load(older, [](CArchive& ar) {
        std::unique_ptr<CObject> first(ar.ReadObject(RUNTIME_CLASS(CTestB)));
        std::unique_ptr<CObject> second(ar.ReadObject(RUNTIME_CLASS(CTestB)));
        EXPECT_EQ(static_cast<CTestB*>(first.get())->schemaSeen, 1u);
        EXPECT_EQ(static_cast<CTestB*>(second.get())->schemaSeen, 1u);
        EXPECT_EQ(static_cast<CTestB*>(second.get())->text, "y");
        EXPECT_EQ(ar.GetObjectSchema(), UINT(-1)); // outside any object
    });
    // CTestA has the fixed schema 1; a stored 0 is refused.
    Bytes wrong = Cat({{0xFF, 0xFF, 0x00, 0x00, 0x06, 0x00}, Str("CTestA"), {1, 0, 0, 0}});
    // A null class means that any serializable class is accepted, so the schema is the only thing
    // left to object to here. The delete matters only if the read were to succeed.
    EXPECT_EQ(LoadCause(wrong, [](CArchive& ar) { delete ar.ReadObject(nullptr); }),
              CArchiveException::badSchema);
}

// A 16-bit tag can hold an index up to 0x7FFE. The value 0x7FFF is an escape: a 32-bit tag
// follows, whose top bit marks a class. This test crosses that limit for objects and for classes.
TEST(Archive, LongTagsPastIndex0x7FFE) {
    // 0x7FFE objects of class A take indexes 2..0x7FFF; class B gets 0x8000.
    const int n = 0x7FFE;
    std::vector<std::unique_ptr<CTestA>> as;
    for (int i = 0; i < n; ++i)
        as.push_back(std::make_unique<CTestA>(DWORD(i)));
    CTestB b1, b2;
    CObList list;
    for (auto& a : as)
        list.AddTail(a.get());
    list.AddTail(&b1);             // new class 0x8000, object 0x8001
    list.AddTail(&b2);             // known class 0x8000: long class tag; object 0x8002
    list.AddTail(as[n - 1].get()); // object 0x7FFF: long object tag
    list.AddTail(as[n - 2].get()); // object 0x7FFE: still a short tag
    list.AddTail(&b1);             // object 0x8001
    Bytes b = Store([&](CArchive& ar) { list.Serialize(ar); });

    EXPECT_EQ(Bytes(b.begin(), b.begin() + 2), (Bytes{0x03, 0x80})); // count 0x8003
    // The two single zero bytes are the empty texts of b1 and b2. FF 7F 00 80 00 80 is the escape
    // and then 0x80008000, that is, the class bit plus class 0x8000; the same form without the
    // class bit names objects 0x7FFF and 0x8001. A new class still starts with FF FF, as it stores
    // no index.
    const Bytes tail = Cat({
        {0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00},
        Str("CTestB"),
        {0x00},
        {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x80},
        {0x00},
        {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00},
        {0xFE, 0x7F},
        {0xFF, 0x7F, 0x01, 0x80, 0x00, 0x00},
    });
    ASSERT_GT(b.size(), tail.size());
    EXPECT_EQ(Bytes(b.end() - long(tail.size()), b.end()), tail);

    CObList back;
    Load(b, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.GetCount(), n + 5);
    // Entry n is the first one after the n objects of class A. GetNext() returns the current entry
    // and moves on, so five calls yield the five extra ones in the order they were added.
    POSITION p = back.FindIndex(n);
    CObject* rb1 = back.GetNext(p);
    CObject* rb2 = back.GetNext(p);
    CObject* rLast = back.GetNext(p);
    CObject* rPrev = back.GetNext(p);
    CObject* rb1Again = back.GetNext(p);
    EXPECT_TRUE(rb2->IsKindOf(RUNTIME_CLASS(CTestB)));
    EXPECT_NE(rb1, rb2);
    EXPECT_EQ(rb1Again, rb1);
    EXPECT_EQ(rLast, back.GetAt(back.FindIndex(n - 1)));
    EXPECT_EQ(static_cast<CTestA*>(rLast)->value, DWORD(n - 1));
    EXPECT_EQ(rPrev, back.GetAt(back.FindIndex(n - 2)));
    FreeAll(back);
}

// SerializeClass() writes a class tag without an object: the full form first, then 01 80.
// MapObject() writes nothing at all but uses up index 2, which is why the pointer is then stored
// as 02 00.
TEST(Archive, ClassTagsMapObjectAndSerializeClass) {
    CTestA shared(5);
    Bytes b = Store([&](CArchive& ar) {
        ar.SerializeClass(RUNTIME_CLASS(CTestA));
        ar.SerializeClass(RUNTIME_CLASS(CTestA));
        ar.MapObject(&shared);
        ar << &shared; // a reference to the mapped object, not its record
    });
    EXPECT_EQ(
        b, Cat({{0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00}, Str("CTestA"), {0x01, 0x80}, {0x02, 0x00}}));
    // Reading has to repeat the same calls in the same order. MapObject() leaves no trace in the
    // stream, so without it the index 2 would refer to nothing.
    Load(b, [&](CArchive& ar) {
        ar.SerializeClass(RUNTIME_CLASS(CTestA));
        ar.SerializeClass(RUNTIME_CLASS(CTestA));
        ar.MapObject(&shared);
        CObject* o = nullptr;
        ar >> o;
        // The mapped object itself comes back and no new one is created, so there is nothing to
        // delete.
        EXPECT_EQ(o, &shared);
    });
    // The wrong class where a given class is expected.
    EXPECT_EQ(LoadCause(b, [](CArchive& ar) { ar.SerializeClass(RUNTIME_CLASS(CTestB)); }),
              CArchiveException::badClass);
}

TEST(Archive, CorruptStreamsRaiseTheMatchingCause) {
    // Makes a reader that expects the given class, or any class when it is null. An object that
    // does come out is deleted at once, so an unexpected success does not leak.
    auto readOne = [](const CRuntimeClass* expected) {
        return [expected](CArchive& ar) { delete ar.ReadObject(expected); };
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const CRuntimeClass* expected;
        int cause;
    };
    // The tables are empty at the start of each case, so any back reference points to nothing. The
    // case with the wrong class has a complete record behind the name; its cause must therefore
    // come from the class check and not from missing bytes.
    const Case cases[] = {
        {"unknown class", Cat({{0xFF, 0xFF, 0, 0, 4, 0}, Str("CNot")}), nullptr,
         CArchiveException::badClass},
        {"class that is not serializable", Cat({{0xFF, 0xFF, 0, 0, 5, 0}, Str("CFile")}), nullptr,
         CArchiveException::badClass},
        {"class name too long", Cat({{0xFF, 0xFF, 0, 0, 200, 0}, Bytes(200, 'C')}), nullptr,
         CArchiveException::badClass},
        {"unknown class index", {0x05, 0x80}, nullptr, CArchiveException::badIndex},
        {"class index 0", {0x00, 0x80}, nullptr, CArchiveException::badIndex},
        {"unknown object index", {0x09, 0x00}, nullptr, CArchiveException::badIndex},
        {"long tag to nowhere",
         {0xFF, 0x7F, 0x44, 0x33, 0x22, 0x11},
         nullptr,
         CArchiveException::badIndex},
        {"wrong class for the expected one",
         Cat({{0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00}, Str("CTestA"), {1, 0, 0, 0}}),
         RUNTIME_CLASS(CTestB), CArchiveException::badClass},
        {"truncated tag", {0xFF}, nullptr, CArchiveException::endOfFile},
        {"empty stream", {}, nullptr, CArchiveException::endOfFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadCause(c.bytes, readOne(c.expected)), c.cause) << c.what;

    // A back reference to a class index is refused; so is a back reference
    // of the wrong class.
    Bytes classRef =
        Cat({{0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00}, Str("CTestA"), {1, 0, 0, 0}, {0x01, 0x00}});
    // Index 1 is the class and index 2 the object, so 01 00 asks for an object where a class is
    // stored. The first read must succeed; its object is held in a unique_ptr and freed when the
    // second read throws.
    EXPECT_EQ(LoadCause(classRef,
                        [](CArchive& ar) {
                            std::unique_ptr<CObject> a(ar.ReadObject(nullptr));
                            ar.ReadObject(nullptr);
                        }),
              CArchiveException::badIndex);
    // Here 02 00 does lead to the CTestA just read, but the second call asks for a CTestB.
    Bytes backRef =
        Cat({{0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00}, Str("CTestA"), {1, 0, 0, 0}, {0x02, 0x00}});
    EXPECT_EQ(LoadCause(backRef,
                        [](CArchive& ar) {
                            std::unique_ptr<CObject> a(ar.ReadObject(nullptr));
                            ar.ReadObject(RUNTIME_CLASS(CTestB));
                        }),
              CArchiveException::badClass);
}

TEST(Archive, ForgedLengthsAndCountsNeedTheirBytes) {
    // A string that claims 4 GB and a count of 4 billion words: the reader
    // runs out of bytes (endOfFile) without allocating for the claim.
    Bytes hugeString = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'};
    EXPECT_EQ(LoadCause(hugeString,
                        [](CArchive& ar) {
                            CString s;
                            ar >> s;
                        }),
              CArchiveException::endOfFile);
    // A count of 0xFFFFFFFF with only three bytes behind it. The DWORD array lacks a fourth byte
    // for its first element. The object list takes 01 02 as the tag 0x0201. The string array reads
    // one string of length 1, then a length of 3 with nothing after it.
    Bytes hugeCount = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    EXPECT_EQ(LoadCause(hugeCount,
                        [](CArchive& ar) {
                            CDWordArray a;
                            a.Serialize(ar);
                        }),
              CArchiveException::endOfFile);
    EXPECT_EQ(LoadCause(hugeCount,
                        [](CArchive& ar) {
                            CObList l;
                            l.Serialize(ar);
                            FreeAll(l);
                        }),
              CArchiveException::badIndex); // 0x0201 is no object index
    EXPECT_EQ(LoadCause(hugeCount,
                        [](CArchive& ar) {
                            CStringArray a;
                            a.Serialize(ar);
                        }),
              CArchiveException::endOfFile);
}

// Tries each proper prefix, the empty one included. The count at the front promises six entries,
// so a cut inside a tag, a name or a value, or between two entries, must be noticed as missing
// bytes.
TEST(Archive, EveryTruncationOfTheObjectListIsRefused) {
    for (size_t len = 0; len < kObjectList.size(); ++len) {
        Bytes cut(kObjectList.begin(), kObjectList.begin() + long(len));
        // Declared outside the load, so that objects read before the cut are still reachable and
        // can be freed after the exception.
        CObList list;
        int cause = LoadCause(cut, [&](CArchive& ar) { list.Serialize(ar); });
        EXPECT_EQ(cause, CArchiveException::endOfFile) << "length " << len;
        FreeAll(list);
    }
}

TEST(Archive, MutatedStreamsNeverCrash) {
    // The fixed seed gives the same streams on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        Bytes b = kObjectList;
        int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e)
            b[rng() % b.size()] = BYTE(rng());
        CObList list;
        // A mutated stream may still load, so the outcome is not checked. Only archive exceptions
        // are swallowed; one of another type would fail the test.
        try {
            Load(b, [&](CArchive& ar) { list.Serialize(ar); });
        } catch (CArchiveException&) {
        }
        FreeAll(list);
    }
}

// The record of a CTestNest is just the tag of its inner object, so each 01 80 opens one level
// more. The stream goes 10 levels past the limit; the depth check must therefore stop the read
// before the bytes run out, which would give endOfFile instead.
TEST(Archive, DeepNestingIsLimited) {
    // Nest objects deeper than the limit: new class, then known-class tags.
    Bytes b = Cat({{0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00}, Str("CTestNest")});
    for (int i = 0; i < CArchive::kMaxObjectDepth + 10; ++i)
        b.insert(b.end(), {0x01, 0x80});
    EXPECT_EQ(LoadCause(b, [](CArchive& ar) { delete ar.ReadObject(nullptr); }),
              CArchiveException::genericException);
}

TEST(Archive, StringsAndMapsOfCollections) {
    CStringList names;
    names.AddTail("a");
    names.AddTail("\x95\x5c");
    // Holds a single pair, so the order in which a map walks its entries cannot affect the
    // expected bytes.
    CMapStringToString map;
    map.SetAt("k", "v");
    CByteArray bytes;
    bytes.Add(7);
    Bytes b = Store([&](CArchive& ar) {
        names.Serialize(ar);
        map.Serialize(ar);
        bytes.Serialize(ar);
    });
    // Counts take two bytes and short string lengths one. The list is 02 00 with "a" and a
    // two-byte character, the map is 01 00 with key and value, and the byte array is 01 00 07.
    // Nothing separates the three, so they are read back in the same order.
    EXPECT_EQ(b, (Bytes{0x02, 0x00, 0x01, 'a', 0x02, 0x95, 0x5c, 0x01, 0x00, 0x01, 'k', 0x01, 'v',
                        0x01, 0x00, 0x07}));
    CStringList n2;
    CMapStringToString m2;
    CByteArray b2;
    Load(b, [&](CArchive& ar) {
        n2.Serialize(ar);
        m2.Serialize(ar);
        b2.Serialize(ar);
    });
    EXPECT_EQ(n2.GetTail(), "\x95\x5c");
    CString v;
    EXPECT_TRUE(m2.Lookup("k", v));
    EXPECT_EQ(b2[0], 7);
    // Pointer collections have no stored form.
    CPtrList ptrs;
    // Any address will do, as the pointer is not followed; the list only must not be empty.
    ptrs.AddTail(&b);
    EXPECT_THROW(Store([&](CArchive& ar) { ptrs.Serialize(ar); }), CNotSupportedException);
}

// Uses one memory file for both directions: it is first written through a storing archive and then
// read through a loading one.
TEST(Archive, ModeChecksAndTextLines) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    BYTE x;
    // The refused read must also leave the output untouched, since the text written next is
    // expected at the very start of the file.
    EXPECT_THROW(ar >> x, CArchiveException);
    // WriteString() puts out the bare text without a length in front, unlike the << operator for
    // CString.
    ar.WriteString("line one\r\nline two");
    ar.Close();
    // The file position stands behind the text just written, so it has to go back before the
    // second archive starts to read.
    file.SeekToBegin();
    CArchive in(&file, CArchive::load);
    EXPECT_THROW(in << BYTE(1), CArchiveException);
    CString line;
    // The line ends at CR LF, and neither character is handed to the caller.
    EXPECT_TRUE(in.ReadString(line));
    EXPECT_EQ(line, "line one");
    // The last line has no line end but still counts as a line. Only the next call, with nothing
    // left to read, returns false.
    EXPECT_TRUE(in.ReadString(line));
    EXPECT_EQ(line, "line two");
    EXPECT_FALSE(in.ReadString(line));
}
