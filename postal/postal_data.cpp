/*
 * Gives indexed read access to a postal table image, either mapped from a file by Open or supplied
 * by the caller through Attach. Both paths end in Check, which verifies header, checksum, table
 * layout and every record before the image is accepted. The getters then turn an index into a byte
 * offset and copy the fields out without bounds checks, relying on that pass. Only a mapping made
 * by Open is owned and unmapped by Close.
 */
#include "postal/postal_data.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zvpostal {
namespace {

constexpr char kMagic[8] = {'Z', 'V', 'P', 'O', 'S', 'T', 'L', '\x1a'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 64;
// Bytes per row for prefectures, cities, towns, items and code references, in file order. The
// getters' field offsets must fit these: a town uses 22 of its 24 bytes, an item 14 of 16.
constexpr size_t kRowSize[5] = {12, 16, 24, 16, 8};

// Standard reflected CRC-32. The table is filled once, on the first call, by the initializer of a
// local static, which C++ runs only once even with several threads.
uint32_t Crc32(const uint8_t* p, size_t n) {
    static uint32_t table[256];
    static const bool ready = [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return true;
    }();
    (void)ready;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Returns false so that a caller can report and leave in one statement; why may be null.
bool Fail(std::string* why, const char* text) {
    if (why)
        *why = text;
    return false;
}

} // namespace

PostalData::~PostalData() {
    Close();
}

// m_mapping is null for an attached image, so the caller's bytes are left alone. The unmapping
// needs m_size and therefore comes before the reset.
void PostalData::Close() {
    if (m_mapping)
        ::munmap(m_mapping, m_size);
    m_mapping = nullptr;
    m_base = nullptr;
    m_size = 0;
}

// memcpy allows any alignment and reads in the machine's byte order. The caller must keep at + 4
// within the image.
uint32_t PostalData::U32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, m_base + at, 4);
    return v;
}

bool PostalData::Open(const char* path, std::string* why) {
    Close();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(why, "cannot open the data file");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < off_t(kHeaderSize) ||
        st.st_size > off_t(0x7FFFFFFF)) {
        ::close(fd);
        return Fail(why, "not a data file");
    }
    // The mapping stays valid after the descriptor is closed, so the descriptor is not kept.
    void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return Fail(why, "cannot map the data file");
    // m_mapping is set only after this succeeds, because Attach begins with Close, which would
    // otherwise unmap the very bytes to be checked.
    if (!Attach(static_cast<const uint8_t*>(map), size_t(st.st_size), why)) {
        ::munmap(map, size_t(st.st_size));
        return false;
    }
    m_mapping = map;
    return true;
}

// Drops the current image first, so a failed call leaves the object closed rather than on the old
// data.
bool PostalData::Attach(const uint8_t* bytes, size_t size, std::string* why) {
    Close();
    if (!bytes || size < kHeaderSize || size > 0x7FFFFFFF)
        return Fail(why, "too short");
    // Set before the check because Check and the getters read through m_base.
    m_base = bytes;
    m_size = size;
    if (!Check(why)) {
        m_base = nullptr;
        m_size = 0;
        return false;
    }
    return true;
}

bool PostalData::Check(std::string* why) {
    if (std::memcmp(m_base, kMagic, 8) != 0)
        return Fail(why, "not a postal data file");
    uint16_t version, header;
    std::memcpy(&version, m_base + 8, 2);
    std::memcpy(&header, m_base + 10, 2);
    if (version != kVersion || header != kHeaderSize)
        return Fail(why, "unknown version");
    if (U32(12) != m_size)
        return Fail(why, "file size does not match");
    // Covers only what follows the header; the counts and offsets in the header are tested by the
    // layout arithmetic below.
    if (U32(16) != Crc32(m_base + kHeaderSize, m_size - kHeaderSize))
        return Fail(why, "checksum does not match");
    auto& counts = m_counts;
    auto& offsets = m_offsets;
    // Six counts fill bytes 20 to 43, the last being the size of the names in bytes; five offsets
    // fill 44 to 63.
    for (int i = 0; i < 6; ++i)
        counts[i] = U32(20 + 4 * size_t(i));
    // Tables must follow each other without gaps: with 47 prefectures the cities start at 64 + 47
    // * 12 = 628. The sum is 64-bit so that large counts cannot wrap.
    uint64_t at = kHeaderSize;
    for (int i = 0; i < 5; ++i) {
        offsets[i] = U32(44 + 4 * size_t(i));
        if (offsets[i] != at)
            return Fail(why, "tables out of place");
        at += uint64_t(counts[i]) * kRowSize[i];
    }
    const uint64_t stringBytes = counts[5];
    if (at + stringBytes != m_size || stringBytes == 0 || m_base[m_size - 1] != 0)
        return Fail(why, "names out of place");
    m_strings = size_t(at);
    // The terminating zero must come within 101 bytes and inside the names, which allows names of
    // up to kNameMax bytes.
    auto nameOk = [&](uint32_t off) {
        if (off >= stringBytes)
            return false;
        const size_t room = std::min<uint64_t>(stringBytes - off, kNameMax + 1);
        return std::memchr(m_base + m_strings + off, 0, room) != nullptr;
    };
    auto codeOk = [](uint32_t code) { return code < 10000000u; };
    for (uint32_t p = 0; p < PrefCount(); ++p) {
        const Pref r = GetPref(p);
        // Added in 64 bits, since 0xFFFFFFFF + 2 would wrap to 1 and pass. After this test the
        // 32-bit sum in the loop cannot wrap.
        if (!nameOk(r.name) || uint64_t(r.firstCity) + r.cityCount > CityCount())
            return Fail(why, "bad prefecture");
        // Each child must point back to its parent, so the ranges of two parents cannot overlap.
        for (uint32_t c = r.firstCity; c < r.firstCity + r.cityCount; ++c)
            if (GetCity(c).pref != p)
                return Fail(why, "bad city");
    }
    for (uint32_t c = 0; c < CityCount(); ++c) {
        const City r = GetCity(c);
        if (!nameOk(r.name) || r.pref >= PrefCount() ||
            uint64_t(r.firstTown) + r.townCount > TownCount())
            return Fail(why, "bad city");
        for (uint32_t t = r.firstTown; t < r.firstTown + r.townCount; ++t)
            if (GetTown(t).city != c)
                return Fail(why, "bad town");
    }
    for (uint32_t t = 0; t < TownCount(); ++t) {
        const Town r = GetTown(t);
        // A town may lack a code of its own only if it has items; every item must carry one.
        if (!nameOk(r.name) || r.city >= CityCount() || (r.code != kNoCode && !codeOk(r.code)) ||
            uint64_t(r.firstItem) + r.itemCount > ItemCount() ||
            (r.itemCount == 0 && r.code == kNoCode))
            return Fail(why, "bad town");
        for (uint32_t i = r.firstItem; i < r.firstItem + r.itemCount; ++i)
            if (GetItem(i).town != t)
                return Fail(why, "bad item");
    }
    for (uint32_t i = 0; i < ItemCount(); ++i) {
        const Item r = GetItem(i);
        if (!nameOk(r.name) || r.town >= TownCount() || !codeOk(r.code))
            return Fail(why, "bad item");
    }
    // Codes must not decrease, but equal neighbours are allowed, so one code can lead to several
    // places.
    uint32_t last = 0;
    for (uint32_t i = 0; i < CodeCount(); ++i) {
        const CodeRef r = GetCode(i);
        // The top bit selects the table: 0x80000005 is item 5, plain 5 is town 5.
        const bool item = (r.ref & kItemRef) != 0;
        const uint32_t index = r.ref & ~kItemRef;
        if (!codeOk(r.code) || r.code < last ||
            (item ? index >= ItemCount() : index >= TownCount()))
            return Fail(why, "bad code index");
        last = r.code;
    }
    return true;
}

// As in the other getters, i must be below the matching count. Row 2 starts at 64 + 2 * 12 = 88,
// with its fields at 88, 92 and 96.
Pref PostalData::GetPref(uint32_t i) const {
    const size_t at = m_offsets[0] + size_t(i) * kRowSize[0];
    return {U32(at), U32(at + 4), U32(at + 8)};
}

City PostalData::GetCity(uint32_t i) const {
    const size_t at = m_offsets[1] + size_t(i) * kRowSize[1];
    return {U32(at), U32(at + 4), U32(at + 8), U32(at + 12)};
}

Town PostalData::GetTown(uint32_t i) const {
    const size_t at = m_offsets[2] + size_t(i) * kRowSize[2];
    return {U32(at),      U32(at + 4),     U32(at + 8),    U32(at + 12),
            U32(at + 16), m_base[at + 20], m_base[at + 21]};
}

Item PostalData::GetItem(uint32_t i) const {
    const size_t at = m_offsets[3] + size_t(i) * kRowSize[3];
    return {U32(at), U32(at + 4), U32(at + 8), m_base[at + 12], m_base[at + 13]};
}

CodeRef PostalData::GetCode(uint32_t i) const {
    const size_t at = m_offsets[4] + size_t(i) * kRowSize[4];
    return {U32(at), U32(at + 4)};
}

} // namespace zvpostal
