/*
 * Holds the name rules, the tree node helpers and the byte sources and sink that the compound-file
 * code builds on. CompareNames folds case through UpperUnit, and since NameLess calls it, that
 * order decides both map lookups and which names count as duplicates. The two sources check each
 * request against a size taken at construction and throw IoError instead of returning short data.
 */
#include "platform/core/cform.h"
#include "platform/storage/cfb.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::cfb {

namespace {

// Simple upper-casing used for name comparison: ASCII, Latin-1, Greek,
// Cyrillic and full-width Latin letters, which covers every name a label file
// carries; other code units compare as they are.
char16_t UpperUnit(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 0x20);
    if (c < 0x80)
        return c;
    // 0xF7 is the division sign; minus 0x20 it would become 0xD7, the multiplication sign, and the
    // two would compare equal. 0xFF stays as it is because its capital lies outside Latin-1.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return char16_t(c - 0x20);
    // Final sigma, 0x3C2, is skipped because no letter is assigned at 0x3A2.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return char16_t(c - 0x20);
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    // This row sits 0x50 above its capitals: 0x450 maps to 0x400.
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    if (c >= 0xFF41 && c <= 0xFF5A)
        return char16_t(c - 0x20);
    return c;
}

} // namespace

bool IsValidName(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    for (char16_t c : name) {
        if (c == 0 || c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return false;
    }
    return true;
}

int CompareNames(std::u16string_view a, std::u16string_view b) {
    // Raw lengths can be compared because UpperUnit maps one unit to exactly one unit.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = UpperUnit(a[i]), y = UpperUnit(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

NodePtr Node::MakeStorage(std::u16string name) {
    auto n = std::make_shared<Node>();
    n->kind = Kind::Storage;
    n->name = std::move(name);
    return n;
}

NodePtr Node::MakeStream(std::u16string name) {
    auto n = std::make_shared<Node>();
    n->kind = Kind::Stream;
    n->name = std::move(name);
    return n;
}

NodePtr Node::Clone() const {
    auto n = std::make_shared<Node>();
    n->kind = kind;
    n->name = name;
    n->clsid = clsid;
    n->stateBits = stateBits;
    n->ctime = ctime;
    n->mtime = mtime;
    n->data = data;
    for (const auto& [key, child] : children)
        n->children.emplace(key, child->Clone());
    return n;
}

void Node::MarkRemoved() {
    removed = true;
    for (auto& [key, child] : children)
        child->MarkRemoved();
}

void MemorySource::Read(uint64_t off, void* dst, size_t n) const {
    // Subtracting from m_size after the first test avoids the wrap-around that off + n could
    // suffer.
    if (off > m_size || n > m_size - off)
        throw IoError("read past the end of the data");
    if (n)
        std::memcpy(dst, m_data + off, n);
}

FileSource::FileSource(int fd) : m_fd(fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        throw IoError(std::string("cannot query the file: ") + StrErrorC(errno));
    m_size = uint64_t(st.st_size);
}

void FileSource::Read(uint64_t off, void* dst, size_t n) const {
    if (off > m_size || n > m_size - off)
        throw IoError("read past the end of the file");
    auto* p = static_cast<char*>(dst);
    // pread may return fewer bytes than asked, so the loop advances until n is used up. It takes
    // an explicit offset and leaves the descriptor's position alone.
    while (n > 0) {
        ssize_t got = ::pread(m_fd, p, n, off_t(off));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(std::string("cannot read the file: ") + StrErrorC(errno));
        }
        if (got == 0)
            throw IoError("the file became shorter while it was read");
        p += got;
        n -= size_t(got);
        off += uint64_t(got);
    }
}

void VectorSink::Write(const void* data, size_t n) {
    auto* p = static_cast<const BYTE*>(data);
    bytes.insert(bytes.end(), p, p + n);
}

static const BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool HasSignature(const void* data, size_t size) {
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

} // namespace zv::cfb
