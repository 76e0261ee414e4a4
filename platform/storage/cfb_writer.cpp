// Compound-file writer: lays out a fresh version 3 file from a tree.
// Sector order: allocation table, allocation index (only past 109 table
// sectors), directory, mini allocation table, mini stream, then the large
// streams, each chain contiguous. Every storage's children form a balanced
// binary search tree in the container's name order, coloured so that it is a
// valid red-black tree, as other readers expect.

#include "platform/storage/cfb.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zv::cfb {

namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kPerSector = kSectorSize / 4;
constexpr uint32_t kMiniSectorSize = 64;

void Put16(BYTE* p, uint16_t v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}
void Put32(BYTE* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (8 * i));
}

uint64_t CeilDiv(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

// One directory entry to be written; its index in m_entries is its directory id. start counts mini
// sectors when mini is set and ordinary sectors otherwise. An empty stream keeps size 0 and
// kEndOfChain.
struct Entry {
    const Node* node = nullptr;
    bool root = false;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint8_t color = 1; // 0 red, 1 black
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
    bool mini = false;
};

class Out;

// The file's regions in sector order, their sizes in sectors and where they start.
struct Regions {
    uint64_t fat = 1, difat = 0, dir = 0, miniFat = 0, miniStream = 0, big = 0;
    uint64_t miniStreamBytes = 0;
    uint32_t difatStart = 0, dirStart = 0, miniFatStart = 0, miniStreamStart = 0, bigStart = 0;
};

// The constructor flattens the tree into m_entries with the root at index 0; WriteTo then places
// and writes the data. Entries hold raw pointers, so the tree must stay alive and unchanged until
// WriteTo returns. Placement, tables and stream data all walk m_entries in the same order, which
// keeps starts, links and bytes in step.
class Layout {
public:
    explicit Layout(const Node& root) {
        m_entries.push_back({&root, true});
        AddChildren(0, root, 0);
    }
    void WriteTo(ByteSink& sink);

private:
    void AddChildren(uint32_t parentId, const Node& storage, int depth);
    uint32_t LinkTree(uint32_t first, uint32_t count, int depth, int redDepth);
    // Places the streams and sizes the tables; the entries get their chains' starts.
    Regions PlaceStreams();
    void WriteHeader(Out& out, const Regions& r) const;
    void WriteAllocationTable(Out& out, const Regions& r) const;
    void WriteAllocationIndex(Out& out, const Regions& r) const;
    void WriteDirectory(Out& out, const Regions& r) const;
    void WriteMiniAllocationTable(Out& out, const Regions& r) const;
    void WriteStreams(Out& out, const Regions& r) const;

    std::vector<Entry> m_entries;
};

// Appends all children of storage as one block of ids before descending into any of them, so that
// LinkTree can treat the block as a sorted array. For a root with storages A and B, and C inside
// A, the ids are 1, 2 and 3.
void Layout::AddChildren(uint32_t parentId, const Node& storage, int depth) {
    if (depth > kMaxDepth)
        throw FormatError("storages nested too deeply");
    const uint32_t first = uint32_t(m_entries.size());
    const uint32_t count = uint32_t(storage.children.size());
    // Map order is the container's name order, so consecutive ids are sorted.
    for (const auto& [key, child] : storage.children) {
        if (child->kind == Node::Kind::Stream && child->data.size() > kMaxStreamSize)
            throw FormatError("stream too large for the file format");
        m_entries.push_back({child.get()});
    }
    if (count) {
        // Nodes on the last, incomplete level of the balanced tree are red.
        int fullLevels = 0;
        // Counts the completely filled levels: 4 children give 2, since 3 nodes fill two levels
        // and three levels would take 7. The node left over sits at depth 2 and becomes red.
        while ((uint64_t(2) << fullLevels) - 1 <= count)
            ++fullLevels;
        m_entries[parentId].child = LinkTree(first, count, 0, fullLevels);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The reference is to the tree's node, not to the Entry, so it stays valid when the
        // recursive call makes m_entries grow.
        const Node& child = *m_entries[first + i].node;
        if (child.kind == Node::Kind::Storage)
            AddChildren(first + i, child, depth + 1);
    }
}

// Makes the middle id the top and builds both halves the same way. With first 1 and count 4 the
// top is 3, its left child 2 has 1 below it, and its right child is 4. Only 1 is at redDepth 2 and
// red, so each path down passes two black nodes.
uint32_t Layout::LinkTree(uint32_t first, uint32_t count, int depth, int redDepth) {
    if (count == 0)
        return kNoStream;
    uint32_t mid = first + count / 2;
    Entry& e = m_entries[mid];
    e.color = depth == redDepth ? 0 : 1;
    uint32_t left = LinkTree(first, count / 2, depth + 1, redDepth);
    uint32_t right = LinkTree(mid + 1, count - count / 2 - 1, depth + 1, redDepth);
    m_entries[mid].left = left;
    m_entries[mid].right = right;
    return mid;
}

// Buffers small writes; large blocks go straight to the sink.
class Out {
public:
    explicit Out(ByteSink& sink) : m_sink(sink) { m_buf.reserve(kBuf); }
    ~Out() = default;
    void Put(const void* data, size_t n) {
        if (n >= kBuf) {
            // What is already buffered has to go out first, or bytes would reach the sink out of
            // order.
            Flush();
            m_sink.Write(data, n);
            return;
        }
        if (m_buf.size() + n > kBuf)
            Flush();
        auto* p = static_cast<const BYTE*>(data);
        m_buf.insert(m_buf.end(), p, p + n);
    }
    void Zeros(size_t n) {
        static const BYTE zero[kSectorSize] = {};
        while (n) {
            size_t k = std::min<size_t>(n, kSectorSize);
            Put(zero, k);
            n -= k;
        }
    }
    void Word32(uint32_t v) {
        BYTE b[4];
        Put32(b, v);
        Put(b, 4);
    }
    void Flush() {
        if (!m_buf.empty())
            m_sink.Write(m_buf.data(), m_buf.size());
        m_buf.clear();
    }

private:
    static constexpr size_t kBuf = 1 << 16;
    ByteSink& m_sink;
    std::vector<BYTE> m_buf;
};

void Layout::WriteTo(ByteSink& sink) {
    // Positions must be settled before the header is written, since the sink takes bytes in order
    // and cannot go back. The calls below follow the sector order of the regions.
    const Regions r = PlaceStreams();
    Out out(sink);
    WriteHeader(out, r);
    WriteAllocationTable(out, r);
    WriteAllocationIndex(out, r);
    WriteDirectory(out, r);
    WriteMiniAllocationTable(out, r);
    WriteStreams(out, r);
    // Out's destructor does not flush, so without this call the buffered tail of the file would be
    // lost.
    out.Flush();
}

Regions Layout::PlaceStreams() {
    // Small streams go into the mini stream, the rest into sectors after the fixed
    // tables (their numbers are fixed once the table sizes are).
    Regions r;
    uint64_t miniSectors = 0;
    for (Entry& e : m_entries) {
        if (e.root || e.node->kind != Node::Kind::Stream)
            continue;
        e.size = e.node->data.size();
        if (e.size == 0)
            continue;
        if (e.size < kMiniStreamCutoff) {
            e.mini = true;
            // miniSectors is a running total and thus the next free mini sector: after a first
            // stream of 100 bytes, which takes 2, the next one starts at 2.
            e.start = uint32_t(miniSectors);
            miniSectors += CeilDiv(e.size, kMiniSectorSize);
        } else {
            e.start = uint32_t(r.big); // relative, shifted below
            r.big += CeilDiv(e.size, kSectorSize);
        }
    }
    r.dir = CeilDiv(m_entries.size() * 128, kSectorSize);
    r.miniFat = CeilDiv(miniSectors * 4, kSectorSize);
    r.miniStreamBytes = miniSectors * kMiniSectorSize;
    r.miniStream = CeilDiv(r.miniStreamBytes, kSectorSize);
    const uint64_t data = r.dir + r.miniFat + r.miniStream + r.big;
    // The allocation table covers itself and its index too.
    for (;;) {
        // A larger table may need still more table. With 128 data sectors, one table sector is too
        // few for 129 entries, so fat becomes 2; 130 entries then fit and the loop ends. At 110
        // table sectors the first index sector is added.
        r.difat = r.fat > 109 ? CeilDiv(r.fat - 109, kPerSector - 1) : 0;
        uint64_t need = CeilDiv(data + r.fat + r.difat, kPerSector);
        if (need <= r.fat)
            break;
        r.fat = need;
    }
    const uint64_t total = r.fat + r.difat + data;
    // Keeps sector numbers below the reserved markers, so the casts of region starts to 32 bits
    // lose nothing.
    if (total >= 0xFFFFFFF0ull)
        throw FormatError("too much data for one compound file");
    r.difatStart = uint32_t(r.fat);
    r.dirStart = uint32_t(r.fat + r.difat);
    r.miniFatStart = uint32_t(r.dirStart + r.dir);
    r.miniStreamStart = uint32_t(r.miniFatStart + r.miniFat);
    r.bigStart = uint32_t(r.miniStreamStart + r.miniStream);
    // bigStart is known only now. The condition must match the ones in WriteAllocationTable and
    // WriteStreams, or starts and chains would drift apart.
    for (Entry& e : m_entries)
        if (!e.root && e.size && !e.mini)
            e.start += r.bigStart;
    Entry& root = m_entries[0];
    root.size = r.miniStreamBytes;
    root.start = r.miniStreamBytes ? r.miniStreamStart : kEndOfChain;
    return r;
}

void Layout::WriteHeader(Out& out, const Regions& r) const {
    BYTE h[kSectorSize] = {};
    const BYTE sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, sig, 8);
    Put16(h + 24, 0x003E);
    Put16(h + 26, 3);
    Put16(h + 28, 0xFFFE);
    Put16(h + 30, 9);
    Put16(h + 32, 6);
    Put32(h + 44, uint32_t(r.fat));
    Put32(h + 48, r.dirStart);
    Put32(h + 56, kMiniStreamCutoff);
    Put32(h + 60, r.miniFat ? r.miniFatStart : kEndOfChain);
    Put32(h + 64, uint32_t(r.miniFat));
    Put32(h + 68, r.difat ? r.difatStart : kEndOfChain);
    Put32(h + 72, uint32_t(r.difat));
    // Table sectors come first in the file, so table sector i is simply sector i. With fat 3 the
    // slots read 0, 1, 2 and then kFreeSect.
    for (uint32_t i = 0; i < 109; ++i)
        Put32(h + 76 + 4 * i, i < r.fat ? i : kFreeSect);
    out.Put(h, sizeof h);
}

// Each region is one contiguous run of chains.
void Layout::WriteAllocationTable(Out& out, const Regions& r) const {
    // n counts the words written and so is also the number of the sector being described, which is
    // why the next link is n + 1. A run of 3 beginning at sector 10 writes 11, 12 and kEndOfChain.
    uint64_t n = 0;
    auto emit = [&](uint32_t v) {
        out.Word32(v);
        ++n;
    };
    auto run = [&](uint64_t count) { // a chain of count sectors
        for (uint64_t i = 0; i < count; ++i)
            emit(i + 1 < count ? uint32_t(n + 1) : kEndOfChain);
    };
    for (uint64_t i = 0; i < r.fat; ++i)
        emit(kFatSect);
    for (uint64_t i = 0; i < r.difat; ++i)
        emit(kDifSect);
    run(r.dir);
    run(r.miniFat);
    run(r.miniStream);
    for (const Entry& e : m_entries)
        if (!e.root && e.size && !e.mini)
            run(CeilDiv(e.size, kSectorSize));
    while (n < r.fat * kPerSector)
        emit(kFreeSect);
}

// The table sectors past the 109 held by the header.
void Layout::WriteAllocationIndex(Out& out, const Regions& r) const {
    for (uint64_t d = 0; d < r.difat; ++d) {
        for (uint32_t k = 0; k < kPerSector - 1; ++k) {
            // The header covers table sectors 0 to 108, so the first index sector starts at 109
            // and the second at 109 + 127 = 236. The index doubles as the sector number.
            uint64_t idx = 109 + d * (kPerSector - 1) + k;
            out.Word32(idx < r.fat ? uint32_t(idx) : kFreeSect);
        }
        out.Word32(d + 1 < r.difat ? uint32_t(r.difatStart + d + 1) : kEndOfChain);
    }
}

void Layout::WriteDirectory(Out& out, const Regions& r) const {
    for (const Entry& e : m_entries) {
        BYTE d[128] = {};
        const std::u16string& name = e.root ? std::u16string(u"Root Entry") : e.node->name;
        for (size_t i = 0; i < name.size(); ++i)
            Put16(d + 2 * i, name[i]);
        // The length is in bytes and includes the terminator, which is already there because d
        // starts zeroed: "Root Entry" gives (10 + 1) * 2 = 22.
        Put16(d + 64, uint16_t((name.size() + 1) * 2));
        d[66] = e.root ? 5 : (e.node->kind == Node::Kind::Storage ? 1 : 2);
        d[67] = e.root ? 1 : e.color;
        Put32(d + 68, e.left);
        Put32(d + 72, e.right);
        Put32(d + 76, e.child);
        if (e.node->kind == Node::Kind::Storage)
            GuidToBytes(e.node->clsid, d + 80);
        Put32(d + 96, e.node->stateBits);
        if (e.node->kind == Node::Kind::Storage) {
            Put32(d + 100, e.node->ctime.dwLowDateTime);
            Put32(d + 104, e.node->ctime.dwHighDateTime);
            Put32(d + 108, e.node->mtime.dwLowDateTime);
            Put32(d + 112, e.node->mtime.dwHighDateTime);
        }
        // Empty streams and an empty mini stream have no chain; storages store 0.
        bool storage = !e.root && e.node->kind == Node::Kind::Storage;
        Put32(d + 116, e.size ? e.start : (storage ? 0 : kEndOfChain));
        Put32(d + 120, uint32_t(e.size));
        out.Put(d, sizeof d);
    }
    // Fills the last directory sector with unused slots of type 0: 5 entries take 2 sectors, which
    // leaves 3 slots.
    for (uint64_t i = m_entries.size(); i < r.dir * 4; ++i) {
        BYTE d[128] = {};
        Put32(d + 68, kNoStream);
        Put32(d + 72, kNoStream);
        Put32(d + 76, kNoStream);
        out.Put(d, sizeof d);
    }
}

void Layout::WriteMiniAllocationTable(Out& out, const Regions& r) const {
    // n is the mini sector number across streams. A 200-byte stream followed by a 64-byte one
    // gives 1, 2, 3, kEndOfChain, and then kEndOfChain for mini sector 4.
    uint64_t n = 0;
    for (const Entry& e : m_entries) {
        if (!e.mini)
            continue;
        uint64_t count = CeilDiv(e.size, kMiniSectorSize);
        for (uint64_t i = 0; i < count; ++i, ++n)
            out.Word32(i + 1 < count ? uint32_t(n + 1) : kEndOfChain);
    }
    for (; n < r.miniFat * kPerSector; ++n)
        out.Word32(kFreeSect);
}

// The mini stream, then the large streams.
void Layout::WriteStreams(Out& out, const Regions& r) const {
    for (const Entry& e : m_entries) {
        if (!e.mini)
            continue;
        out.Put(e.node->data.data(), e.size);
        // Padding keeps the next stream on the mini sector its start names: 100 bytes get 28
        // zeros.
        out.Zeros(CeilDiv(e.size, kMiniSectorSize) * kMiniSectorSize - e.size);
    }
    // Completes the mini stream's last sector so that the large streams begin at bigStart: 3 mini
    // sectors are 192 bytes and get 320 zeros.
    out.Zeros(r.miniStream * kSectorSize - r.miniStreamBytes);
    for (const Entry& e : m_entries) {
        if (e.root || !e.size || e.mini)
            continue;
        out.Put(e.node->data.data(), e.size);
        out.Zeros(CeilDiv(e.size, kSectorSize) * kSectorSize - e.size);
    }
}

} // namespace

void Write(const Node& root, ByteSink& sink) {
    if (root.kind != Node::Kind::Storage)
        throw FormatError("the root of a compound file must be a storage");
    // The depth and size limits are tested in the constructor and in PlaceStreams, so a tree that
    // breaks them is refused before the sink gets a byte.
    Layout(root).WriteTo(sink);
}

} // namespace zv::cfb
