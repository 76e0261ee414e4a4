// Compound-file reader. Nothing in the file is trusted: every sector number,
// count and size is checked against the file before it is used, each sector
// may belong to one chain only (which also catches loops), and each directory
// entry may be reached once (which catches cycles in the sibling trees).

#include "platform/storage/cfb.h"

#include <cstring>
#include <string>
#include <vector>

namespace zv::cfb {

namespace {

constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kDirEntrySize = 128;
constexpr uint32_t kMiniSectorSize = 64;

uint16_t Get16(const BYTE* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Get32(const BYTE* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t Get64(const BYTE* p) {
    return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32);
}

[[noreturn]] void Fail(const std::string& what) {
    throw FormatError(what);
}

// One decoded 128-byte directory slot. Links are indexes into m_entries: left and right join the
// siblings of one storage, child leads to the top of a storage's own sibling tree. start is a
// sector number or, for streams below the cut-off, a mini sector number.
struct DirEntry {
    std::u16string name;
    uint8_t type = 0;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    CLSID clsid;
    DWORD stateBits = 0;
    FILETIME ctime, mtime;
    uint32_t start = 0;
    uint64_t size = 0;
};

// Run fills the member tables in a fixed order, and later steps rely on the earlier ones. m_src is
// a reference, so the source must outlive the reader.
class Reader {
public:
    explicit Reader(const ByteSource& src) : m_src(src) {}
    NodePtr Run();

private:
    void ReadHeader();
    void ReadFat();
    std::vector<uint32_t> Chain(uint32_t start, std::vector<uint8_t>& used,
                                const std::vector<uint32_t>& table, uint64_t limit,
                                const char* what);
    std::vector<BYTE> ReadSectors(const std::vector<uint32_t>& sectors, uint64_t size);
    void ReadDirectory();
    void ReadMiniStream();
    void BuildTree(NodePtr root);
    void LoadStream(Node& node, const DirEntry& e);

    // Sector 0 follows the header, which takes one full sector: with 512-byte sectors, sector 2
    // lies at offset 1536; with 4096-byte sectors, sector 0 lies at 4096.
    uint64_t SectorOffset(uint32_t s) const { return uint64_t(s + 1) << m_shift; }

    const ByteSource& m_src;
    BYTE m_header[kHeaderSize] = {};
    uint32_t m_shift = 9;
    uint32_t m_sectorSize = 512;
    uint16_t m_major = 3;
    uint32_t m_sectorCount = 0; // whole sectors present after the header
    std::vector<uint32_t> m_fat;
    std::vector<uint8_t> m_used; // one flag per sector: owned by some chain or table
    std::vector<uint32_t> m_miniFat;
    // One flag per mini sector, kept apart from m_used because mini sectors have a numbering of
    // their own.
    std::vector<uint8_t> m_miniUsed;
    std::vector<BYTE> m_miniStream;
    std::vector<DirEntry> m_entries;
};

void Reader::ReadHeader() {
    if (m_src.Size() < kHeaderSize)
        Fail("the file is too short to be a compound file");
    m_src.Read(0, m_header, kHeaderSize);
    if (!HasSignature(m_header, kHeaderSize))
        Fail("the file is not a compound file");
    if (Get16(m_header + 28) != 0xFFFE)
        Fail("bad byte-order mark");
    m_major = Get16(m_header + 26);
    m_shift = Get16(m_header + 30);
    // Two pairings pass: version 3 with 512-byte sectors and version 4 with 4096-byte sectors.
    // This also keeps the later shifts by m_shift in range.
    if (!((m_major == 3 && m_shift == 9) || (m_major == 4 && m_shift == 12)))
        Fail("unsupported version or sector size");
    if (Get16(m_header + 32) != 6)
        Fail("unsupported mini sector size");
    if (Get32(m_header + 56) != kMiniStreamCutoff)
        Fail("unsupported mini stream cut-off");
    m_sectorSize = 1u << m_shift;
    uint64_t size = m_src.Size();
    if (size < m_sectorSize)
        Fail("the file is cut short");
    // The header sector is not counted and a trailing partial sector is dropped: 1700 bytes in
    // 512-byte sectors give 3 - 1 = 2. The size check above keeps the subtraction from wrapping.
    uint64_t count = size / m_sectorSize - 1;
    if (count >= kMaxRegSect)
        Fail("the file is too large");
    m_sectorCount = uint32_t(count);
}

// Collects the numbers of the table sectors, first from the 109 header slots and then from the
// index chain, and loads those sectors into m_fat so that m_fat[s] is the link that follows sector
// s.
void Reader::ReadFat() {
    const uint32_t perSector = m_sectorSize / 4;
    const uint32_t fatCount = Get32(m_header + 44);
    const uint32_t difatFirst = Get32(m_header + 68);
    const uint32_t difatCount = Get32(m_header + 72);
    // Both counts are capped by the sectors present before anything is reserved, so a huge count
    // cannot force a huge allocation.
    if (fatCount > m_sectorCount)
        Fail("allocation table count exceeds the file");
    if (difatCount > m_sectorCount)
        Fail("allocation index count exceeds the file");
    m_used.assign(m_sectorCount, 0);

    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(fatCount);
    for (uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(Get32(m_header + 76 + 4 * i));

    uint32_t next = difatFirst;
    std::vector<BYTE> buf(m_sectorSize);
    // An index sector holds perSector - 1 table sector numbers and ends with the number of the
    // next index sector: 127 plus one link for 512-byte sectors. The loop stops once fatCount
    // numbers are known, so the link read last is not checked.
    for (uint32_t i = 0; i < difatCount && fatSectors.size() < fatCount; ++i) {
        if (next >= m_sectorCount)
            Fail("allocation index chain leaves the file");
        if (m_used[next])
            Fail("allocation index chain loops");
        m_used[next] = 1;
        m_src.Read(SectorOffset(next), buf.data(), m_sectorSize);
        for (uint32_t k = 0; k + 1 < perSector && fatSectors.size() < fatCount; ++k)
            fatSectors.push_back(Get32(buf.data() + 4 * k));
        next = Get32(buf.data() + 4 * (perSector - 1));
    }
    if (fatSectors.size() < fatCount)
        Fail("allocation index is shorter than its count");

    m_fat.resize(size_t(fatCount) * perSector);
    for (size_t i = 0; i < fatSectors.size(); ++i) {
        uint32_t s = fatSectors[i];
        if (s >= m_sectorCount)
            Fail("allocation table sector outside the file");
        if (m_used[s])
            Fail("allocation table sector used twice");
        // Marking the table's own sectors means that no later chain can claim them as data.
        m_used[s] = 1;
        m_src.Read(SectorOffset(s), buf.data(), m_sectorSize);
        for (uint32_t k = 0; k < perSector; ++k)
            m_fat[i * perSector + k] = Get32(buf.data() + 4 * k);
    }
}

// Follows a chain through table, marking each link in used; reaching a sector
// twice means a loop or an overlap. limit bounds the number of links.
std::vector<uint32_t> Reader::Chain(uint32_t start, std::vector<uint8_t>& used,
                                    const std::vector<uint32_t>& table, uint64_t limit,
                                    const char* what) {
    std::vector<uint32_t> out;
    uint32_t cur = start;
    while (cur != kEndOfChain) {
        // Both sizes are tested because the table can be shorter or longer than the set of sectors
        // it describes. In the main table a free-sector marker fails here too, being above
        // m_sectorCount.
        if (cur >= used.size() || cur >= table.size())
            Fail(std::string(what) + ": sector chain leaves the file");
        if (used[cur])
            Fail(std::string(what) + ": sector chain loops or overlaps another");
        if (out.size() >= limit)
            Fail(std::string(what) + ": sector chain is longer than its data");
        used[cur] = 1;
        out.push_back(cur);
        cur = table[cur];
    }
    return out;
}

// Returns exactly size bytes. A chain longer than that is accepted and its surplus is not read; a
// shorter one is refused before the buffer is allocated.
std::vector<BYTE> Reader::ReadSectors(const std::vector<uint32_t>& sectors, uint64_t size) {
    if (uint64_t(sectors.size()) << m_shift < size)
        Fail("stream is longer than its sector chain");
    std::vector<BYTE> out(static_cast<size_t>(size));
    size_t done = 0;
    size_t i = 0;
    while (done < size) {
        // Gather a run of consecutive sectors into one read.
        size_t j = i + 1;
        // The last test stops the run once it covers what is left. For size 1200 and sectors 5, 6,
        // 9 the first read takes 1024 bytes at sector 5 and the second 176 bytes at sector 9.
        while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1 &&
               (uint64_t(j - i) << m_shift) < size - done)
            ++j;
        size_t n = size_t(std::min<uint64_t>(uint64_t(j - i) << m_shift, size - done));
        m_src.Read(SectorOffset(sectors[i]), out.data() + done, n);
        done += n;
        i = j;
    }
    return out;
}

void Reader::ReadDirectory() {
    auto sectors = Chain(Get32(m_header + 48), m_used, m_fat, m_sectorCount, "directory");
    if (sectors.empty())
        Fail("the directory is empty");
    std::vector<BYTE> dir = ReadSectors(sectors, uint64_t(sectors.size()) << m_shift);
    size_t count = dir.size() / kDirEntrySize;
    m_entries.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const BYTE* p = dir.data() + i * kDirEntrySize;
        DirEntry& e = m_entries[i];
        e.type = p[66];
        if (e.type == 0)
            continue; // unused slot; must not be linked (checked in BuildTree)
        uint16_t nameBytes = Get16(p + 64);
        if (nameBytes < 2 || nameBytes > 64 || (nameBytes & 1))
            Fail("directory entry with a bad name length");
        // The stored length counts bytes and includes the terminator: 22 means 10 units plus a
        // zero. The cap of 64 gives at most 31 units, which matches kMaxNameLength.
        size_t units = nameBytes / 2 - 1;
        if (Get16(p + 2 * units) != 0)
            Fail("directory entry name is not terminated");
        for (size_t k = 0; k < units; ++k)
            e.name.push_back(char16_t(Get16(p + 2 * k)));
        // The root's stored name is not tested, as Run gives the root a fixed one.
        if (e.type != 5 && !IsValidName(e.name))
            Fail("directory entry with a bad name");
        if (p[67] > 1)
            Fail("directory entry with a bad colour");
        // Links, start and size are only copied here; BuildTree, ReadMiniStream and LoadStream
        // check them before use.
        e.left = Get32(p + 68);
        e.right = Get32(p + 72);
        e.child = Get32(p + 76);
        e.clsid = GuidFromBytes(p + 80);
        e.stateBits = Get32(p + 96);
        e.ctime = FILETIME{Get32(p + 100), Get32(p + 104)};
        e.mtime = FILETIME{Get32(p + 108), Get32(p + 112)};
        e.start = Get32(p + 116);
        // Version 3 writers may leave garbage in the high half of the size.
        e.size = m_major == 3 ? Get32(p + 120) : Get64(p + 120);
    }
    // ReadMiniStream and BuildTree take entry 0 as the root without testing its type again. Index
    // 0 exists because a directory of one sector already holds at least four entries.
    if (m_entries[0].type != 5)
        Fail("the first directory entry is not the root");
}

void Reader::ReadMiniStream() {
    // The root entry's start and size describe the mini stream, which is held in memory whole so
    // that LoadStream can cut small streams out of it.
    const DirEntry& root = m_entries[0];
    // Bounding the size first also keeps the rounding below from overflowing.
    if (root.size > m_src.Size())
        Fail("mini stream larger than the file");
    // A last partial mini sector is read whole; the sector chain always covers it.
    uint64_t miniBytes = (root.size + kMiniSectorSize - 1) / kMiniSectorSize * kMiniSectorSize;
    auto sectors =
        Chain(root.size ? root.start : kEndOfChain, m_used, m_fat, m_sectorCount, "mini stream");
    m_miniStream = ReadSectors(sectors, miniBytes);
    m_miniUsed.assign(size_t(miniBytes / kMiniSectorSize), 0);

    const uint32_t miniFatCount = Get32(m_header + 64);
    uint32_t first = Get32(m_header + 60);
    if (miniFatCount == 0)
        first = kEndOfChain; // some writers leave a stale start with a zero count
    auto fatSectors = Chain(first, m_used, m_fat, m_sectorCount, "mini allocation table");
    std::vector<BYTE> raw = ReadSectors(fatSectors, uint64_t(fatSectors.size()) << m_shift);
    m_miniFat.resize(raw.size() / 4);
    for (size_t i = 0; i < m_miniFat.size(); ++i)
        m_miniFat[i] = Get32(raw.data() + 4 * i);
}

// The size alone picks the route: 4095 bytes come from mini sectors, 4096 from ordinary sectors
// through ReadSectors. An empty stream ignores its stored start.
void Reader::LoadStream(Node& node, const DirEntry& e) {
    if (e.size > kMaxStreamSize || e.size > m_src.Size())
        Fail("stream larger than the file");
    if (e.size < kMiniStreamCutoff) {
        // Chains longer than the data are accepted (the surplus is ignored) but
        // their sectors still count as used, so they cannot be shared.
        auto chain = Chain(e.size ? e.start : kEndOfChain, m_miniUsed, m_miniFat, m_miniUsed.size(),
                           "small stream");
        if (chain.size() * kMiniSectorSize < e.size)
            Fail("small stream is longer than its chain");
        node.data.resize(size_t(e.size));
        size_t done = 0;
        for (uint32_t ms : chain) {
            size_t n = std::min<size_t>(kMiniSectorSize, size_t(e.size) - done);
            // Chain kept ms below m_miniUsed.size(), so a full mini sector exists at this place in
            // m_miniStream. A 100-byte stream copies 64 and then 36 bytes; surplus links copy 0.
            std::memcpy(node.data.data() + done, m_miniStream.data() + size_t(ms) * kMiniSectorSize,
                        n);
            done += n;
        }
    } else {
        auto chain = Chain(e.start, m_used, m_fat, m_sectorCount, "stream");
        node.data = ReadSectors(chain, e.size);
    }
}

// Walks the directory with two explicit stacks instead of recursion: storages still to be opened,
// and siblings of the current one. A long one-sided sibling chain therefore costs heap memory, not
// call stack. Sibling order and colours are not used, because the children map sorts the names
// itself.
void Reader::BuildTree(NodePtr root) {
    std::vector<uint8_t> seen(m_entries.size(), 0);
    // Entry 0 counts as reached, so no link can lead back to the root.
    seen[0] = 1;
    struct Pending {
        // A raw pointer is enough: the parent's children map owns the node by the time this item
        // is popped.
        Node* storage;
        uint32_t child;
        int depth;
    };
    std::vector<Pending> storages{{root.get(), m_entries[0].child, 0}};
    std::vector<uint32_t> stack;
    while (!storages.empty()) {
        Pending p = storages.back();
        storages.pop_back();
        stack.clear();
        if (p.child != kNoStream)
            stack.push_back(p.child);
        while (!stack.empty()) {
            uint32_t id = stack.back();
            stack.pop_back();
            if (id >= m_entries.size())
                Fail("directory link outside the directory");
            if (seen[id])
                Fail("directory tree has a cycle or a shared entry");
            seen[id] = 1;
            const DirEntry& e = m_entries[id];
            if (e.type != 1 && e.type != 2)
                Fail("directory tree links an entry of a bad type");
            if (e.left != kNoStream)
                stack.push_back(e.left);
            if (e.right != kNoStream)
                stack.push_back(e.right);
            NodePtr node = e.type == 1 ? Node::MakeStorage(e.name) : Node::MakeStream(e.name);
            node->clsid = e.clsid;
            node->stateBits = e.stateBits;
            node->ctime = e.ctime;
            node->mtime = e.mtime;
            if (e.type == 1) {
                // The root has depth 0, so a storage at depth 64 passes and a storage inside it
                // fails.
                if (p.depth + 1 > kMaxDepth)
                    Fail("storages nested too deeply");
                storages.push_back({node.get(), e.child, p.depth + 1});
            } else {
                if (e.child != kNoStream)
                    Fail("stream entry with children");
                LoadStream(*node, e);
            }
            // The map compares through CompareNames, so names that differ only in letter case,
            // such as "Data" and "DATA", are refused here.
            if (!p.storage->children.emplace(e.name, node).second)
                Fail("two elements of one storage have the same name");
        }
    }
}

// The order is fixed: the header gives the sector size and count, the allocation table is needed
// to follow chains, the directory holds the root entry that locates the mini stream, and BuildTree
// loads small streams from it.
NodePtr Reader::Run() {
    ReadHeader();
    ReadFat();
    ReadDirectory();
    ReadMiniStream();
    const DirEntry& r = m_entries[0];
    NodePtr root = Node::MakeStorage(u"Root Entry");
    root->clsid = r.clsid;
    root->stateBits = r.stateBits;
    root->ctime = r.ctime;
    root->mtime = r.mtime;
    BuildTree(root);
    return root;
}

} // namespace

NodePtr Read(const ByteSource& src) {
    try {
        return Reader(src).Run();
    } catch (const IoError& e) {
        // A failed read is passed on as FormatError with its message, and running out of memory
        // becomes the same type, so callers have one exception to handle for both.
        throw FormatError(e.what());
    } catch (const std::bad_alloc&) {
        throw FormatError("the file describes more data than can be held");
    }
}

} // namespace zv::cfb
