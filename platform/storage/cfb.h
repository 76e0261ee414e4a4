// The compound-file container: an in-memory tree of storages and streams, a
// strict reader that validates a whole file before handing out its tree, and a
// writer that serialises a tree into a fresh standard file (version 3,
// 512-byte sectors, 64-byte mini sectors below the 4096-byte cut-off).
#pragma once

#include "platform/storage/stgtypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zv::cfb {

// Raised by the reader for anything that is not a sound compound file, and by
// the writer when the tree cannot be stored (I/O failure, too large).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Element names are at most 31 UTF-16 code units and never contain / \ : !
constexpr size_t kMaxNameLength = 31;
// Nesting deeper than this is refused on reading and on creation, so that no
// walk over the tree can run out of stack.
constexpr int kMaxDepth = 64;
// Streams below this size live in the mini stream.
constexpr uint32_t kMiniStreamCutoff = 4096;
// Version 3 files store stream sizes in 32 bits.
constexpr uint64_t kMaxStreamSize = 0xFFFFFFFFull;

bool IsValidName(std::u16string_view name);
// The container's name order: shorter names first, then code unit by code
// unit after upper-casing. Names that compare equal are the same element.
int CompareNames(std::u16string_view a, std::u16string_view b);

struct NameLess {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const {
        return CompareNames(a, b) < 0;
    }
};

struct Node;
using NodePtr = std::shared_ptr<Node>;

struct Node {
    enum class Kind { Storage, Stream };
    Kind kind = Kind::Storage;
    std::u16string name;
    CLSID clsid;
    DWORD stateBits = 0;
    FILETIME ctime;
    FILETIME mtime;
    std::vector<BYTE> data;                               // streams only
    std::map<std::u16string, NodePtr, NameLess> children; // storages only
    // Set when the element was destroyed or replaced while an object still
    // referred to it; such objects then report STG_E_REVERTED.
    bool removed = false;

    static NodePtr MakeStorage(std::u16string name);
    static NodePtr MakeStream(std::u16string name);
    // Deep copy (fresh nodes, not marked removed).
    NodePtr Clone() const;
    // Marks this node and everything below it as removed.
    void MarkRemoved();
};

// Where the reader takes its bytes from. Read must fill exactly n bytes at
// offset off (off + n <= Size()) or throw IoError.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    virtual void Read(uint64_t off, void* dst, size_t n) const = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, size_t size)
        : m_data(static_cast<const BYTE*>(data)), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    void Read(uint64_t off, void* dst, size_t n) const override;

private:
    const BYTE* m_data;
    size_t m_size;
};

// Reads through an open file descriptor (not owned).
class FileSource : public ByteSource {
public:
    explicit FileSource(int fd);
    uint64_t Size() const override { return m_size; }
    void Read(uint64_t off, void* dst, size_t n) const override;

private:
    int m_fd;
    uint64_t m_size = 0;
};

// Where the writer sends its bytes, in order.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const void* data, size_t n) = 0;
};

class VectorSink : public ByteSink {
public:
    void Write(const void* data, size_t n) override;
    std::vector<BYTE> bytes;
};

// True when the first bytes carry the compound-file signature.
bool HasSignature(const void* data, size_t size);

// Parses and validates a whole compound file: header, sector allocation
// tables, directory and every stream's sector chain. Chains that loop, leave
// the file or share a sector with another chain, directory entries with bad
// names, types, sizes or tree links, and truncated files raise FormatError.
// Allocations are bounded by the size of the source. Returns the root storage.
NodePtr Read(const ByteSource& src);

// Serialises the tree rooted at root (a storage) as a version 3 compound file.
void Write(const Node& root, ByteSink& sink);

} // namespace zv::cfb
