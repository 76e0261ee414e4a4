// The compound-file reader against damaged input, and the shape of what the
// writer produces (sibling trees that other readers can search).

#include "platform/storage/cfb.h"
#include "platform/storage/storage.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace zvtest;
using zv::cfb::Node;

namespace {

// Assembles the value low byte first, so the result does not depend on the host's byte order or on
// alignment. There is no bounds check: off + 3 must lie inside b.
uint32_t Get32(const std::vector<BYTE>& b, size_t off) {
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
           uint32_t(b[off + 3]) << 24;
}
// Overwrites four bytes in place, low byte first, so 0x7FFFFFF0 is stored as F0 FF FF 7F. It never
// grows the buffer, so the offset must already exist.
void Put32(std::vector<BYTE>& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[off + size_t(i)] = BYTE(v >> (8 * i));
}
void Put16(std::vector<BYTE>& b, size_t off, uint16_t v) {
    b[off] = BYTE(v);
    b[off + 1] = BYTE(v >> 8);
}

// Runs the writer into memory. The move is spelled out because bytes is a member of the sink, and
// returning a member would otherwise copy it.
std::vector<BYTE> Serialize(const Node& root) {
    zv::cfb::VectorSink sink;
    zv::cfb::Write(root, sink);
    return std::move(sink.bytes);
}

// Names within one parent must differ: emplace keeps the child that is already there, and the new
// data would be dropped without notice.
void AddStream(Node& parent, std::u16string name, std::vector<BYTE> data) {
    auto n = Node::MakeStream(name);
    n->data = std::move(data);
    parent.children.emplace(name, n);
}

// Root: A (5000 bytes, in sectors), B and C (100 bytes each, in the mini
// stream), storage S holding D (10 bytes). Directory ids in the written file:
// 0 root, 1 A, 2 B, 3 C (the root of the sibling tree), 4 S, 5 D.
std::vector<BYTE> Fixture() {
    auto root = Node::MakeStorage(u"Root Entry");
    AddStream(*root, u"A", Pattern(5000, 1));
    AddStream(*root, u"B", Pattern(100, 2));
    AddStream(*root, u"C", Pattern(100, 3));
    auto s = Node::MakeStorage(u"S");
    AddStream(*s, u"D", Pattern(10, 4));
    root->children.emplace(u"S", s);
    return Serialize(*root);
}

// Turns entry ids and sector numbers into byte positions. Sector s starts at (s + 1) * 512 because
// the header fills the first 512 bytes. Only a reference to the bytes is kept, so the vector must
// outlive this object.
struct Offsets {
    explicit Offsets(const std::vector<BYTE>& b) : bytes(b) {}
    // Four entries of 128 bytes fill a sector, so ids 4 and 5 fall into the directory's second
    // sector. The sum is right only while the writer puts the directory sectors one after another.
    size_t Entry(uint32_t id) const { return (Get32(bytes, 48) + 1) * 512 + id * 128; }
    // Looks only at the first allocation table sector, whose 512 / 4 = 128 slots cover sectors 0
    // to 127. That is enough for the small fixture.
    size_t Fat(uint32_t sector) const { return (Get32(bytes, 76) + 1) * 512 + sector * 4; }
    size_t MiniFat(uint32_t mini) const { return (Get32(bytes, 60) + 1) * 512 + mini * 4; }
    uint32_t Start(uint32_t id) const { return Get32(bytes, Entry(id) + 116); }
    const std::vector<BYTE>& bytes;
};

// One way to break a file, with the label that a failing check prints. The edit gets the copy to
// change and, separately, the offsets of the intact file.
struct Damage {
    const char* what;
    std::function<void(std::vector<BYTE>&, const Offsets&)> apply;
};

// EveryDamagedFileIsRejected expects a FormatError for each row, so a new row must break a rule
// the reader enforces. The rows patch entries by id and depend on the order described at Fixture.
const Damage kDamage[] = {
    {"empty file", [](auto& b, auto&) { b.clear(); }},
    {"cut inside the header", [](auto& b, auto&) { b.resize(100); }},
    {"header only", [](auto& b, auto&) { b.resize(512); }},
    {"cut inside the last stream", [](auto& b, auto&) { b.resize(b.size() - 1024); }},
    {"cut by one byte", [](auto& b, auto&) { b.pop_back(); }},
    {"bad signature", [](auto& b, auto&) { b[0] ^= 1; }},
    {"bad byte order", [](auto& b, auto&) { Put16(b, 28, 0xFEFF); }},
    {"version 3 with 4096-byte sectors", [](auto& b, auto&) { Put16(b, 30, 12); }},
    {"sector size 2^20", [](auto& b, auto&) { Put16(b, 30, 20); }},
    {"mini sector size 128", [](auto& b, auto&) { Put16(b, 32, 7); }},
    {"mini stream cut-off 0", [](auto& b, auto&) { Put32(b, 56, 0); }},
    {"huge table count", [](auto& b, auto&) { Put32(b, 44, 0xFFFFFFFF); }},
    {"zero table count", [](auto& b, auto&) { Put32(b, 44, 0); }},
    {"table sector outside the file", [](auto& b, auto&) { Put32(b, 76, 0x7FFFFFF0); }},
    {"huge index count", [](auto& b, auto&) { Put32(b, 72, 0xFFFFFFFF); }},
    {"index chain into data",
     [](auto& b, auto& o) {
         // The counts are raised together with the start link, so the header announces an index
         // sector; that sector is really the first one of stream A and holds pattern bytes.
         Put32(b, 44, 2);
         Put32(b, 72, 1);
         Put32(b, 68, o.Start(1));
     }},
    {"index chain loops",
     [](auto& b, auto& o) {
         // Two index sectors are announced, so that following the link in the first one leads
         // straight back to it.
         Put32(b, 44, 3);
         Put32(b, 72, 2);
         // Start reads the intact file, so the edits already made to b cannot change the result.
         uint32_t s = o.Start(1);
         Put32(b, 68, s);
         for (int i = 0; i < 127; ++i)
             Put32(b, (s + 1) * 512 + size_t(i) * 4, 0xFFFFFFFF);
         // The first 127 slots were filled with free marks; the last one, at 127 * 4 = 508, is the
         // link to the next index sector and now names its own sector.
         Put32(b, (s + 1) * 512 + 508, s);
     }},
    {"directory outside the file", [](auto& b, auto&) { Put32(b, 48, 100000); }},
    {"directory chain loops",
     [](auto& b, auto& o) { Put32(b, o.Fat(Get32(b, 48) + 1), Get32(b, 48)); }},
    {"stream chain loops",
     [](auto& b, auto& o) { Put32(b, o.Fat(o.Start(1) + 9), o.Start(1) + 3); }},
    {"stream chain leaves the file",
     [](auto& b, auto& o) { Put32(b, o.Fat(o.Start(1) + 2), 5000); }},
    {"stream chain hits a free-sector mark",
     [](auto& b, auto& o) { Put32(b, o.Fat(o.Start(1)), 0xFFFFFFFF); }},
    {"stream chain runs through the directory",
     [](auto& b, auto& o) { Put32(b, o.Entry(1) + 116, Get32(b, 48)); }},
    {"stream chain starts in the allocation table",
     [](auto& b, auto& o) { Put32(b, o.Entry(1) + 116, 0); }},
    {"two small streams share sectors",
     [](auto& b, auto& o) { Put32(b, o.Entry(3) + 116, o.Start(2)); }},
    {"small stream chain loops",
     [](auto& b, auto& o) { Put32(b, o.MiniFat(o.Start(2) + 1), o.Start(2)); }},
    {"small stream beyond the mini stream",
     [](auto& b, auto& o) { Put32(b, o.Entry(5) + 116, 40); }},
    {"stream longer than its chain",
     [](auto& b, auto& o) { Put32(b, o.Entry(1) + 120, 5000 + 512 * 30); }},
    {"huge stream size", [](auto& b, auto& o) { Put32(b, o.Entry(1) + 120, 0xFFFFFFF0); }},
    {"small stream longer than its chain",
     [](auto& b, auto& o) { Put32(b, o.Entry(2) + 120, 300); }},
    {"huge mini stream", [](auto& b, auto& o) { Put32(b, o.Entry(0) + 120, 0x7FFFFFC0); }},
    {"odd name length", [](auto& b, auto& o) { Put16(b, o.Entry(2) + 64, 5); }},
    {"name length over 64", [](auto& b, auto& o) { Put16(b, o.Entry(2) + 64, 66); }},
    {"name without its closing zero", [](auto& b, auto& o) { Put16(b, o.Entry(2) + 2, 'x'); }},
    {"empty name", [](auto& b, auto& o) { Put16(b, o.Entry(2), 0), Put16(b, o.Entry(2) + 64, 2); }},
    {"name with a slash", [](auto& b, auto& o) { Put16(b, o.Entry(2), '/'); }},
    {"linked unused entry", [](auto& b, auto& o) { b[o.Entry(2) + 66] = 0; }},
    {"linked second root", [](auto& b, auto& o) { b[o.Entry(2) + 66] = 5; }},
    {"unknown entry type", [](auto& b, auto& o) { b[o.Entry(2) + 66] = 7; }},
    {"bad colour", [](auto& b, auto& o) { b[o.Entry(2) + 67] = 9; }},
    {"first entry is no root", [](auto& b, auto& o) { b[o.Entry(0) + 66] = 1; }},
    {"sibling links itself", [](auto& b, auto& o) { Put32(b, o.Entry(3) + 68, 3); }},
    {"sibling links back up", [](auto& b, auto& o) { Put32(b, o.Entry(2) + 68, 3); }},
    {"child links the root", [](auto& b, auto& o) { Put32(b, o.Entry(4) + 76, 0); }},
    {"child links its own parent", [](auto& b, auto& o) { Put32(b, o.Entry(4) + 76, 4); }},
    {"link outside the directory", [](auto& b, auto& o) { Put32(b, o.Entry(3) + 72, 500); }},
    {"two elements share an entry", [](auto& b, auto& o) { Put32(b, o.Entry(4) + 76, 2); }},
    {"duplicate names", [](auto& b, auto& o) { Put16(b, o.Entry(3), 'b'); }},
    {"stream with children", [](auto& b, auto& o) { Put32(b, o.Entry(5) + 76, 1); }},
};

} // namespace

// Pins the entry ids that the damage rows patch. If the writer ordered its entries differently,
// this test would fail, rather than the rows quietly damaging some other entry.
TEST(CompoundFileDamage, FixtureIsSound) {
    auto bytes = Fixture();
    Offsets o(bytes);
    // The offsets the damage table relies on.
    ASSERT_EQ(Get32(bytes, o.Entry(1)), uint32_t('A'));
    // Four bytes cover two UTF-16 units, so this checks the letter and the zero that closes the
    // one-letter name.
    ASSERT_EQ(Get32(bytes, o.Entry(3)), uint32_t('C'));
    // C must be the top of the sibling tree: the row that links entry 2 back to entry 3 makes a
    // loop only if 2 lies below 3.
    ASSERT_EQ(Get32(bytes, o.Entry(0) + 76), 3u);
    ASSERT_EQ(Get32(bytes, o.Entry(5)), uint32_t('D'));
    zv::cfb::MemorySource src(bytes.data(), bytes.size());
    auto root = zv::cfb::Read(src);
    ASSERT_EQ(root->children.size(), 4u);
    EXPECT_TRUE(root->children.at(u"A")->data == Pattern(5000, 1));
    EXPECT_TRUE(root->children.at(u"S")->children.at(u"D")->data == Pattern(10, 4));
}

TEST(CompoundFileDamage, EveryDamagedFileIsRejected) {
    TempDir dir;
    const auto good = Fixture();
    for (const Damage& d : kDamage) {
        auto bytes = good;
        // The offsets come from the intact file because an edit may empty or shorten its own copy,
        // which could then no longer be read for them.
        d.apply(bytes, Offsets(good));
        // Has to follow the edit: a resize changes the length handed over here.
        zv::cfb::MemorySource src(bytes.data(), bytes.size());
        // A non-fatal check, so one accepted file does not hide the results of the rows after it.
        EXPECT_THROW(zv::cfb::Read(src), zv::cfb::FormatError) << d.what;
        // Through the storage interface: an error result, no storage.
        std::string file = dir.File("damaged.zvl");
        WriteAll(file, bytes);
        ComPtr<IStorage> root;
        HRESULT hr = StgOpenStorage(file.c_str(), STGM_READ, root.Out());
        // Either code counts as a refusal here. OpenErrorsAreReported shows both: one for a file
        // that is no compound file, the other for one cut in half.
        EXPECT_TRUE(hr == STG_E_DOCFILECORRUPT || hr == STG_E_FILEALREADYEXISTS)
            << d.what << " " << hr;
        EXPECT_FALSE(root) << d.what;
    }
}

// Random damage to the structural part of a file: every outcome is either a
// sound tree or FormatError (run under the sanitizers this also shows that no
// read strays).
TEST(CompoundFileDamage, RandomDamageNeverEscapesAsAnythingElse) {
    const auto good = Fixture();
    // The fixed seed gives the same 4000 files on each run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    int accepted = 0;
    for (int i = 0; i < 4000; ++i) {
        auto bytes = good;
        // One to six bytes are overwritten.
        int flips = 1 + int(rng() % 6);
        for (int k = 0; k < flips; ++k) {
            // Mostly the header, the allocation table and the directory.
            size_t at = rng() % 4 == 0 ? rng() % bytes.size() : rng() % 2048;
            // The new value may equal the old one or land in stream data, so some files stay
            // readable.
            bytes[at] = BYTE(rng());
        }
        // About one file in eight is also cut, to a length from 0 to one byte less than the whole.
        if (rng() % 8 == 0)
            bytes.resize(rng() % bytes.size());
        zv::cfb::MemorySource src(bytes.data(), bytes.size());
        // Only FormatError is swallowed. An exception of another type leaves the loop and fails
        // the test.
        try {
            auto root = zv::cfb::Read(src);
            ++accepted;
        } catch (const zv::cfb::FormatError&) {
        }
    }
    // Without this, a reader that refused every file would pass.
    EXPECT_GT(accepted, 0);
}

namespace {

// The links are directory ids, with 0xFFFFFFFF for no link. In color, 0 is red and 1 is black.
struct ParsedEntry {
    std::u16string name;
    uint32_t left, right, child;
    int color;
};

// Checks one storage's sibling tree: a binary search tree in the container's
// name order that satisfies the red-black rules. Returns the black height.
int CheckTree(const std::vector<ParsedEntry>& e, uint32_t id, const std::u16string* lo,
              const std::u16string* hi, size_t& count) {
    // A missing link counts as a black leaf, which gives an empty tree a black height of 1.
    if (id == 0xFFFFFFFF)
        return 1;
    // A link outside the directory makes at() throw instead of reading past the vector.
    const ParsedEntry& n = e.at(id);
    ++count;
    // The bounds are names of ancestors, handed down the recursion, and null means no bound on
    // that side. They catch a node that is in order with its parent but on the wrong side of a
    // grandparent.
    if (lo) {
        EXPECT_LT(zv::cfb::CompareNames(*lo, n.name), 0);
    }
    if (hi) {
        EXPECT_LT(zv::cfb::CompareNames(n.name, *hi), 0);
    }
    if (n.color == 0) {
        for (uint32_t c : {n.left, n.right})
            if (c != 0xFFFFFFFF) {
                EXPECT_EQ(e.at(c).color, 1) << "red node with a red child";
            }
    }
    int l = CheckTree(e, n.left, lo, &n.name, count);
    int r = CheckTree(e, n.right, &n.name, hi, count);
    EXPECT_EQ(l, r) << "black heights differ";
    // A black node with two red leaves: each leaf returns 1, the node 1 + 1 = 2.
    return l + (n.color == 1 ? 1 : 0);
}

} // namespace

TEST(CompoundFileWriter, SiblingTreesAreRedBlackSearchTrees) {
    // Covers the empty storage and sizes around powers of two, where a balanced tree gains a
    // level.
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 33, 100, 300}) {
        auto root = Node::MakeStorage(u"Root Entry");
        for (int i = 0; i < n; ++i) {
            // 1009 is prime and larger than the biggest n, so all names differ. They arrive
            // unsorted and with mixed lengths: x0, x37, and for i = 28 x27.
            std::string s = std::string("x").append(std::to_string(i * 37 % 1009));
            AddStream(*root, std::u16string(s.begin(), s.end()), {});
        }
        auto bytes = Serialize(*root);
        size_t dir = (Get32(bytes, 48) + 1) * 512;
        std::vector<ParsedEntry> entries;
        // Entry 0 is the root storage and its n streams follow it, so n + 1 entries are read in a
        // row.
        for (size_t id = 0; id <= size_t(n); ++id) {
            size_t at = dir + id * 128;
            ParsedEntry p;
            // The stored length is in bytes and includes the closing zero: "x0" has length 6, and
            // 6 / 2 - 1 = 2 units.
            size_t units = (bytes[at + 64] | bytes[at + 65] << 8) / 2 - 1;
            for (size_t k = 0; k < units; ++k)
                p.name.push_back(char16_t(bytes[at + 2 * k] | bytes[at + 2 * k + 1] << 8));
            p.left = Get32(bytes, at + 68);
            p.right = Get32(bytes, at + 72);
            p.child = Get32(bytes, at + 76);
            p.color = bytes[at + 67];
            entries.push_back(p);
        }
        size_t count = 0;
        uint32_t top = entries[0].child;
        if (top != 0xFFFFFFFF) {
            EXPECT_EQ(entries.at(top).color, 1) << "root of the tree is black, n=" << n;
        }
        CheckTree(entries, top, nullptr, nullptr, count);
        // The order and colour checks see only linked nodes; the count shows that no entry was
        // left out of the tree.
        EXPECT_EQ(count, size_t(n));
    }
}
