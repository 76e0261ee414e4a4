#include "platform/core/cstring.h"
#include "platform/core/dbcs.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include <cstring>

// Mixed single- and double-byte strings in CP932. Several double-byte
// characters have trail bytes that look like ASCII ('\\', 'A', 'a'), which is
// where byte-wise code goes wrong.
namespace {
const char kHyo[] = "\x95\x5c";  // 表 (trail byte '\\')
const char kSo[] = "\x83\x5c";   // ソ (trail byte '\\')
const char kA[] = "\x83\x41";    // ア (trail byte 'A')
const char kPara[] = "\x81\x61"; // ∥ (trail byte 'a')
const char kHalfKa[] = "\xb1";   // ｱ (single byte)

std::string S(std::initializer_list<const char*> parts) {
    std::string s;
    for (const char* p : parts)
        s += p;
    return s;
}
} // namespace

TEST(Dbcs, StepsAndTruncatesWithoutSplittingPairs) {
    struct Case {
        std::string text;
        int chars;                 // characters counted with CharNext
        std::vector<int> safeLens; // DbcsSafeLength for maxBytes 0..len
    };
    const Case cases[] = {
        {"", 0, {0}},
        {"ab", 2, {0, 1, 2}},
        {S({kHyo}), 1, {0, 0, 2}},
        {S({"a", kHyo, "b"}), 3, {0, 1, 1, 3, 4}},
        {S({kHyo, kSo}), 2, {0, 0, 2, 2, 4}},
        {S({kHalfKa, kA, kHalfKa}), 3, {0, 1, 1, 3, 4}},
        {S({"x", "\x95"}), 2, {0, 1, 2}}, // lone lead byte at the end is one character
    };
    for (const Case& c : cases) {
        const char* p = c.text.c_str();
        int n = 0;
        for (const char* q = p; *q; q = CharNext(q))
            ++n;
        EXPECT_EQ(n, c.chars) << c.text;
        int len = int(c.text.size());
        for (int max = 0; max <= len; ++max)
            EXPECT_EQ(DbcsSafeLength(p, len, max), c.safeLens[size_t(max)])
                << c.text << " max " << max;
        // Stepping back from the end visits the same character starts.
        int back = 0;
        for (const char* q = p + len; q > p; q = CharPrev(p, q))
            ++back;
        EXPECT_EQ(back, c.chars) << c.text;
    }
}

TEST(Dbcs, CompareNoCaseFoldsOnlySingleByteLetters) {
    struct Case {
        std::string a, b;
        int expected;
    };
    const Case cases[] = {
        {"Label", "LABEL", 0},
        {S({"ab", kHyo}), S({"AB", kHyo}), 0},
        {S({kA}), S({"\x83\x61"}), -1},   // trail bytes 'A' and 'a' are not folded
        {S({kPara}), S({"\x81\x41"}), 1}, // ∥ vs 、
        {S({kHalfKa}), "a", 1},
        {"abc", "abcd", -1},
        {S({"x", kSo}), S({"X", kSo}), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DbcsCompareNoCase(c.a.c_str(), c.b.c_str()), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(DbcsCompareNoCase(c.b.c_str(), c.a.c_str()), -c.expected) << c.b << " / " << c.a;
        EXPECT_EQ(CString(c.a).CompareNoCase(c.b.c_str()), c.expected);
    }
}

TEST(CStringDbcs, SearchesNeverMatchTrailBytes) {
    CString path(S({"C:\\", kHyo, "\\", kSo})); // C:\表\ソ
    EXPECT_EQ(path.Find('\\'), 2);
    EXPECT_EQ(path.ReverseFind('\\'), 5);
    EXPECT_EQ(path.Find('\\', 3), 5);
    EXPECT_EQ(path.FindOneOf("\\/"), 2);
    EXPECT_EQ(CString(S({kA, "A"})).Find("A"), 2);

    CString t(S({kA, "a", kPara, "b"}));
    t.MakeUpper();
    EXPECT_EQ(t, CString(S({kA, "A", kPara, "B"})));
    t.MakeLower();
    EXPECT_EQ(t, CString(S({kA, "a", kPara, "b"})));

    CString r(S({"a", kHyo, "b"}));
    r.MakeReverse();
    EXPECT_EQ(r, CString(S({"b", kHyo, "a"})));

    CString rep(S({kHyo, "\\"}));
    EXPECT_EQ(rep.Replace('\\', '/'), 1);
    EXPECT_EQ(rep, CString(S({kHyo, "/"})));
    EXPECT_EQ(rep.Remove('/'), 1);
    EXPECT_EQ(rep, CString(kHyo));
}

TEST(CString, BasicOperations) {
    CString s("  Hello  ");
    s.Trim();
    EXPECT_EQ(s, "Hello");
    EXPECT_EQ(s.Left(2), "He");
    EXPECT_EQ(s.Right(3), "llo");
    EXPECT_EQ(s.Mid(1, 3), "ell");
    EXPECT_EQ(s.Mid(10), "");
    EXPECT_EQ(s.Left(-1), "");
    CString f;
    f.Format("%d-%s", 42, "x");
    EXPECT_EQ(f, "42-x");
    f.AppendFormat("%03d", 7);
    EXPECT_EQ(f, "42-x007");
    char* buf = f.GetBuffer(32);
    std::strcpy(buf, "abc");
    f.ReleaseBuffer();
    EXPECT_EQ(f.GetLength(), 3);
    CString emb("a\0b", 3);
    EXPECT_EQ(emb.GetLength(), 3);
}

TEST(CString, KeysOfPairsCompareByContentNotByPointer) {
    // Equal texts in different buffers must be the same key.
    std::map<std::pair<CString, int>, int> m;
    m[{CString(std::string("Objects")), 1}] = 7;
    std::string other = "Objects";
    EXPECT_EQ(m.count({CString(other), 1}), 1u);
    EXPECT_TRUE((std::pair<CString, int>{"a", 1} < std::pair<CString, int>{"b", 0}));
    EXPECT_EQ(CString("abc") <=> CString("abd"), std::strong_ordering::less);
}
