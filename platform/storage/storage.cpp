/*
 * Keeps a compound file as a tree of nodes in memory and hands out storage and stream objects that
 * work on that tree. Opening parses the whole file into a FileState; creating starts from an empty
 * root. Objects opened from one root share that FileState, and their writes change nodes and set
 * its dirty flag without touching the disk. The disk is written when the root commits, or when a
 * dirty direct-mode root is destroyed, by saving the whole tree. Nodes taken out are marked
 * removed, so reads and writes through objects still holding them return STG_E_REVERTED.
 */
#include "platform/storage/storage.h"

#include "platform/core/cform.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/storage/cfb.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using zv::cfb::Node;
using zv::cfb::NodePtr;

namespace {

// One text per thread, so a failure on another thread does not overwrite it. Successful calls do
// not clear it.
thread_local std::string t_lastError;

HRESULT SetError(HRESULT hr, const std::string& text) {
    t_lastError = text;
    return hr;
}

// Several errno values share one code, so EACCES, EPERM and EROFS look the same to the caller; the
// text recorded beside the code keeps the detail. Values not listed become STG_E_WRITEFAULT.
HRESULT ErrnoToHresult(int err) {
    switch (err) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
        return STG_E_MEDIUMFULL;
    default:
        return STG_E_WRITEFAULT;
    }
}

// The low two bits are a number, not two flags: 0 reads, 1 writes, 2 does both, and 3 has no
// meaning.
bool AccessValid(DWORD mode) {
    return (mode & 3) != 3;
}
// Compares the whole two-bit field, because testing for STGM_WRITE would miss STGM_READWRITE: 2 &
// 1 is 0.
bool AccessWrites(DWORD mode) {
    return (mode & 3) != STGM_READ;
}

// Writes everything to a file descriptor, retrying short writes.
class FdSink : public zv::cfb::ByteSink {
public:
    explicit FdSink(int fd) : m_fd(fd) {}
    void Write(const void* data, size_t n) override {
        auto* p = static_cast<const char*>(data);
        while (n > 0) {
            ssize_t put = ::write(m_fd, p, n);
            // A signal arrived before any byte was taken; p and n still describe the same
            // remainder, so the call is simply repeated.
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // Nothing taken and no error would make the loop ask for ever.
                m_errno = put < 0 ? errno : ENOSPC;
                throw zv::cfb::IoError(StrErrorC(m_errno));
            }
            // After a short write the loop goes on with the rest: of 100 bytes with 60 taken, the
            // next call offers 40 starting at p + 60.
            p += put;
            n -= size_t(put);
        }
    }
    // Public so that SaveTree can still choose an HRESULT from the errno after Write has thrown.
    int m_errno = 0;

private:
    int m_fd;
};

// Works on the text alone: "a.doc" gives ".", "/a.doc" gives "/", and "/x/a.doc" gives "/x".
std::string DirectoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Writes root as a compound file at path without ever leaving a partly
// written file there: the core's file replacement beside path is written and
// put in place (keeping the permissions of the file it replaces).
HRESULT SaveTree(const Node& root, const std::string& path) {
    FileReplacement r;
    if (int err = CreateFileReplacement(path, r))
        return SetError(ErrnoToHresult(err),
                        "cannot create a temporary file beside " + path + ": " + StrErrorC(err));
    // Shared exit for failures while writing: it drops the temporary file, so the file at path
    // keeps its old contents.
    auto fail = [&](HRESULT hr, const std::string& text) {
        DiscardFileReplacement(r);
        return SetError(hr, text);
    };
    FdSink sink(r.fd);
    try {
        zv::cfb::Write(root, sink);
    } catch (const zv::cfb::IoError& e) {
        return fail(ErrnoToHresult(sink.m_errno),
                    std::string("cannot write ") + path + ": " + e.what());
    } catch (const zv::cfb::FormatError& e) {
        return fail(STG_E_CANTSAVE, e.what());
    } catch (const std::bad_alloc&) {
        return fail(STG_E_INSUFFICIENTMEMORY, "out of memory while saving");
    }
    // Until this step path itself is untouched; only a completely written tree gets this far.
    if (int err = CommitFileReplacement(r, path, ReplacementMode(path)))
        return SetError(ErrnoToHresult(err),
                        std::string("cannot replace ") + path + ": " + StrErrorC(err));
    return S_OK;
}

// Reads and validates a whole file; on failure returns the error and leaves root empty.
HRESULT LoadTree(const std::string& path, NodePtr& root) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return SetError(ErrnoToHresult(errno), "cannot open " + path + ": " + StrErrorC(errno));
    HRESULT hr = S_OK;
    try {
        zv::cfb::FileSource src(fd);
        BYTE sig[8] = {};
        // The size test comes first, so the comma expression reads the signature only when eight
        // bytes exist. STG_E_FILEALREADYEXISTS here means that the file is there but is not a
        // storage.
        if (src.Size() < 8 || (src.Read(0, sig, 8), !zv::cfb::HasSignature(sig, 8)))
            hr = SetError(STG_E_FILEALREADYEXISTS, path + " is not a compound file");
        else
            root = zv::cfb::Read(src);
    } catch (const std::exception& e) {
        hr = SetError(STG_E_DOCFILECORRUPT, path + ": " + e.what());
    }
    ::close(fd);
    return hr;
}

// What a root storage and everything opened from it share.
struct FileState {
    std::string path; // empty: held in memory only
    // Fixed by the mode of the root call. Each Writable() tests it, so a child's own mode can
    // narrow access but not widen it.
    bool writable = false;
    // Edits go straight into the shared tree in both modes; this flag only decides whether
    // destroying the root saves them.
    bool transacted = false;
    // Only the root's destructor tests this; an explicit Commit saves whether it is set or not.
    bool dirty = false;
    NodePtr root;
};
using FilePtr = std::shared_ptr<FileState>;

// Fields not assigned here, such as atime and grfLocksSupported, stay zero. A storage reports size
// 0.
STATSTG MakeStat(const Node& n, DWORD flag, DWORD mode) {
    STATSTG st;
    if (!(flag & STATFLAG_NONAME))
        st.pwcsName = n.name;
    st.type = n.kind == Node::Kind::Storage ? STGTY_STORAGE : STGTY_STREAM;
    st.cbSize = n.kind == Node::Kind::Stream ? n.data.size() : 0;
    st.mtime = n.mtime;
    st.ctime = n.ctime;
    st.clsid = n.clsid;
    st.grfStateBits = n.stateBits;
    st.grfMode = mode;
    return st;
}

// File names are UTF-8 on this system; bad sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The leading bits give the sequence length: 0xE3 >> 4 is 14, so three bytes. A
        // continuation byte such as 0x81 matches no pattern and gets 0, which counts as bad.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + size_t(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + size_t(k)]);
            ok = (t & 0xC0) == 0x80;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Only one byte is skipped, so readable text after a broken sequence survives: E3 41 42
        // becomes U+FFFD, "A", "B".
        if (!ok) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        i += size_t(len);
        // Code points above the 16-bit range need a surrogate pair. For U+1F600 the remainder is
        // 0xF600, whose upper part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// Counts the levels of storages below n; streams add none. A storage holding B, which holds C, has
// height 2, and one with only streams has height 0.
int SubtreeHeight(const Node& n) {
    int h = 0;
    for (const auto& [key, child] : n.children)
        if (child->kind == Node::Kind::Storage)
            h = std::max(h, 1 + SubtreeHeight(*child));
    return h;
}

// A cursor on a stream node: position and mode belong to the object, the bytes to the node. Two
// objects on one stream therefore see each other's writes at once but move separately. The shared
// pointers keep the file state and the node alive after the root object is released or the node
// leaves the tree.
class StreamImpl final : public IStream {
public:
    StreamImpl(FilePtr f, NodePtr node, DWORD mode, ULONGLONG pos = 0)
        : m_f(std::move(f)), m_node(std::move(node)), m_mode(mode), m_pos(pos) {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead)
            *pcbRead = 0;
        if (m_node->removed)
            return STG_E_REVERTED;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        const auto& d = m_node->data;
        // With 10 bytes, position 8 and cb 5, n is 2. At or past the end n is 0, and testing that
        // first keeps the unsigned subtraction from wrapping. Both cases return S_OK, so a caller
        // detects the end through *pcbRead.
        ULONG n = m_pos >= d.size() ? 0 : ULONG(std::min<ULONGLONG>(cb, d.size() - m_pos));
        if (n)
            std::memcpy(pv, d.data() + m_pos, n);
        m_pos += n;
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten)
            *pcbWritten = 0;
        if (m_node->removed)
            return STG_E_REVERTED;
        if (!Writable())
            return STG_E_ACCESSDENIED;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        // Leaves before the growth step, so an empty write beyond the end neither lengthens the
        // stream nor marks the file dirty.
        if (cb == 0)
            return S_OK;
        if (m_pos + cb > zv::cfb::kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        auto& d = m_node->data;
        try {
            // Grows only for the part beyond the end: 10 bytes, position 8 and cb 5 give 13. This
            // precedes the copy and the cursor move, so a failed allocation leaves both data and
            // position as they were.
            if (m_pos + cb > d.size())
                d.resize(size_t(m_pos + cb));
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        std::memcpy(d.data() + m_pos, pv, cb);
        m_pos += cb;
        m_f->dirty = true;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override {
        if (m_node->removed)
            return STG_E_REVERTED;
        long double base;
        switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = (long double)m_pos;
            break;
        case STREAM_SEEK_END:
            base = (long double)m_node->data.size();
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        // Computed in floating point so that a step before the start shows as a negative number
        // instead of wrapping: position 10 with a move of -20 gives -10 and is refused, leaving
        // the cursor where it was.
        long double target = base + (long double)move;
        // Positions past the end of the data are accepted up to the size limit; the stream itself
        // grows only when Write is called there.
        if (target < 0 || target > (long double)zv::cfb::kMaxStreamSize)
            return STG_E_INVALIDFUNCTION;
        m_pos = ULONGLONG(target);
        if (newPosition)
            *newPosition = m_pos;
        return S_OK;
    }

    // Does not move the cursor, here or in other objects on the stream. After shrinking below it,
    // Read returns 0 bytes until the cursor is moved back or the stream grows again.
    HRESULT SetSize(ULONGLONG newSize) override {
        if (m_node->removed)
            return STG_E_REVERTED;
        if (!Writable())
            return STG_E_ACCESSDENIED;
        if (newSize > zv::cfb::kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        try {
            m_node->data.resize(size_t(newSize));
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        m_f->dirty = true;
        return S_OK;
    }

    HRESULT CopyTo(IStream* dest, ULONGLONG cb, ULONGLONG* pcbRead,
                   ULONGLONG* pcbWritten) override {
        if (pcbRead)
            *pcbRead = 0;
        if (pcbWritten)
            *pcbWritten = 0;
        if (!dest)
            return STG_E_INVALIDPOINTER;
        if (m_node->removed)
            return STG_E_REVERTED;
        // Copy out first: dest may be a cursor on this same stream.
        const auto& d = m_node->data;
        ULONGLONG n = m_pos >= d.size() ? 0 : std::min<ULONGLONG>(cb, d.size() - m_pos);
        std::vector<BYTE> chunk(d.begin() + ptrdiff_t(m_pos), d.begin() + ptrdiff_t(m_pos + n));
        m_pos += n;
        if (pcbRead)
            *pcbRead = n;
        ULONGLONG done = 0;
        while (done < n) {
            // Write takes its count as a ULONG, so long copies go out in parts of at most 1 GiB;
            // 2.5 GiB takes three calls if each is taken whole.
            ULONG part = ULONG(std::min<ULONGLONG>(n - done, 1u << 30));
            ULONG put = 0;
            HRESULT hr = dest->Write(chunk.data() + done, part, &put);
            done += put;
            // Tested after put has been added, so the reported total includes bytes the
            // destination accepted in the failing call.
            if (FAILED(hr)) {
                if (pcbWritten)
                    *pcbWritten = done;
                return hr;
            }
        }
        if (pcbWritten)
            *pcbWritten = done;
        return S_OK;
    }

    // Writes have already gone into the shared tree, so there is nothing to pass on; reaching the
    // disk takes a Commit on the root storage.
    HRESULT Commit(DWORD) override { return m_node->removed ? STG_E_REVERTED : S_OK; }
    HRESULT Revert() override { return S_OK; }

    HRESULT Stat(STATSTG* st, DWORD flag) override {
        if (!st)
            return STG_E_INVALIDPOINTER;
        if (m_node->removed)
            return STG_E_REVERTED;
        *st = MakeStat(*m_node, flag, m_mode);
        return S_OK;
    }

    HRESULT Clone(IStream** out) override {
        if (!out)
            return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (m_node->removed)
            return STG_E_REVERTED;
        *out = new StreamImpl(m_f, m_node, m_mode, m_pos);
        return S_OK;
    }

private:
    // Evaluated for each call, needing both a writable file and a writing mode on this object.
    bool Writable() const { return m_f->writable && AccessWrites(m_mode); }

    FilePtr m_f;
    NodePtr m_node;
    DWORD m_mode;
    ULONGLONG m_pos;
};

// Walks a list of descriptions taken when the enumeration began, so elements added or destroyed
// later do not disturb it. Clones share the unchanging list and each keep their own position.
class EnumImpl final : public IEnumSTATSTG {
public:
    explicit EnumImpl(std::shared_ptr<const std::vector<STATSTG>> items, size_t at = 0)
        : m_items(std::move(items)), m_at(at) {}
    HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) override {
        if (!rgelt && celt)
            return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        while (n < celt && m_at < m_items->size())
            rgelt[n++] = (*m_items)[m_at++];
        if (fetched)
            *fetched = n;
        // S_FALSE tells the caller that the list ran out: with five items, Next(3) returns S_OK,
        // and a second Next(3) fetches two and returns S_FALSE.
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        size_t left = m_items->size() - m_at;
        // Clamped so that m_at never passes the size, which the subtraction above relies on. With
        // two items left, Skip(5) stops at the end and returns S_FALSE.
        m_at += std::min<size_t>(left, celt);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_at = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumSTATSTG** out) override {
        if (!out)
            return STG_E_INVALIDPOINTER;
        *out = new EnumImpl(m_items, m_at);
        return S_OK;
    }

private:
    std::shared_ptr<const std::vector<STATSTG>> m_items;
    size_t m_at;
};

// A view of one storage node. Children are looked up in the node on each call, so several objects
// on the same storage agree. The root object differs from the rest: it alone writes the file,
// reloads it and reports the file path as its name.
class StorageImpl final : public IStorage {
public:
    StorageImpl(FilePtr f, NodePtr node, DWORD mode, int depth, bool root)
        : m_f(std::move(f)), m_node(std::move(node)), m_mode(mode), m_depth(depth), m_root(root) {}

    // A failure to save cannot be returned from here, so a caller who must know the outcome has to
    // call Commit before the last Release. A transacted root drops uncommitted changes.
    ~StorageImpl() override {
        // A root in direct mode keeps what was written, as if committed.
        if (m_root && !m_f->transacted && m_f->dirty && m_f->writable && !m_f->path.empty())
            Commit(STGC_DEFAULT);
    }

    HRESULT CreateStream(std::u16string_view name, DWORD mode, IStream** out) override {
        if (!out)
            return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (HRESULT hr = CheckCreate(name, mode); FAILED(hr))
            return hr;
        NodePtr node = Node::MakeStream(std::u16string(name));
        // May displace an element of the same name; CheckCreate has let that through only with
        // STGM_CREATE.
        Replace(node);
        *out = new StreamImpl(m_f, node, mode);
        return S_OK;
    }

    HRESULT OpenStream(std::u16string_view name, DWORD mode, IStream** out) override {
        if (!out)
            return STG_E_INVALIDPOINTER;
        *out = nullptr;
        NodePtr node;
        if (HRESULT hr = FindForOpen(name, mode, Node::Kind::Stream, node); FAILED(hr))
            return hr;
        *out = new StreamImpl(m_f, node, mode);
        return S_OK;
    }

    HRESULT CreateStorage(std::u16string_view name, DWORD mode, IStorage** out) override {
        if (!out)
            return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (HRESULT hr = CheckCreate(name, mode); FAILED(hr))
            return hr;
        // Checked before Replace, so a refused creation leaves an existing element of that name in
        // place.
        if (m_depth + 1 > zv::cfb::kMaxDepth)
            return STG_E_INVALIDFUNCTION;
        NodePtr node = Node::MakeStorage(std::u16string(name));
        CoFileTimeNow(&node->ctime);
        node->mtime = node->ctime;
        Replace(node);
        *out = new StorageImpl(m_f, node, mode, m_depth + 1, false);
        return S_OK;
    }

    HRESULT OpenStorage(std::u16string_view name, DWORD mode, IStorage** out) override {
        if (!out)
            return STG_E_INVALIDPOINTER;
        *out = nullptr;
        NodePtr node;
        if (HRESULT hr = FindForOpen(name, mode, Node::Kind::Storage, node); FAILED(hr))
            return hr;
        *out = new StorageImpl(m_f, node, mode, m_depth + 1, false);
        return S_OK;
    }

    HRESULT CopyTo(IStorage* destIface) override {
        // The copy works directly on the destination's nodes, so only a StorageImpl will do; null
        // or another implementation is refused.
        auto* dest = dynamic_cast<StorageImpl*>(destIface);
        if (!dest)
            return STG_E_INVALIDPOINTER;
        if (m_node->removed || dest->m_node->removed)
            return STG_E_REVERTED;
        if (!dest->Writable())
            return STG_E_ACCESSDENIED;
        // The deepest copied storage must still fit: a destination at depth 1 receiving a tree of
        // height 2 reaches depth 3.
        if (dest->m_depth + SubtreeHeight(*m_node) > zv::cfb::kMaxDepth)
            return STG_E_INVALIDFUNCTION;
        try {
            NodePtr copy = m_node->Clone(); // taken first: dest may lie inside this storage
            Merge(*copy, *dest->m_node);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        dest->m_f->dirty = true;
        return S_OK;
    }

    HRESULT MoveElementTo(std::u16string_view name, IStorage* destIface,
                          std::u16string_view newName, DWORD flags) override {
        auto* dest = dynamic_cast<StorageImpl*>(destIface);
        if (!dest)
            return STG_E_INVALIDPOINTER;
        if (flags != STGMOVE_MOVE && flags != STGMOVE_COPY)
            return STG_E_INVALIDFLAG;
        if (m_node->removed || dest->m_node->removed)
            return STG_E_REVERTED;
        auto it = m_node->children.find(name);
        if (it == m_node->children.end())
            return STG_E_FILENOTFOUND;
        if (!zv::cfb::IsValidName(newName))
            return STG_E_INVALIDNAME;
        if (!dest->Writable() || (flags == STGMOVE_MOVE && !Writable()))
            return STG_E_ACCESSDENIED;
        NodePtr src = it->second;
        // Unlike in CopyTo, the element itself becomes a new level, hence the extra 1; a stream
        // adds no level.
        int height = src->kind == Node::Kind::Storage ? 1 + SubtreeHeight(*src) : 0;
        if (dest->m_depth + height > zv::cfb::kMaxDepth)
            return STG_E_INVALIDFUNCTION;
        NodePtr copy;
        try {
            // Cloned before anything is removed, so running out of memory here leaves the source
            // element in place.
            copy = src->Clone();
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        copy->name = std::u16string(newName);
        if (flags == STGMOVE_MOVE) {
            // Look up again: the destination may be this very storage.
            auto again = m_node->children.find(name);
            if (again != m_node->children.end()) {
                // The destination receives the copy, not this node, so objects open on the moved
                // element do not follow it and report STG_E_REVERTED.
                again->second->MarkRemoved();
                m_node->children.erase(again);
            }
            m_f->dirty = true;
        }
        // An element already called newName in the destination is replaced without an error,
        // whereas RenameElement refuses such a clash.
        dest->Replace(copy);
        return S_OK;
    }

    HRESULT Commit(DWORD) override {
        if (m_node->removed)
            return STG_E_REVERTED;
        // For a child storage, a memory-only file or a read-only one this succeeds without
        // writing. The root saves the entire tree, including changes made through children that
        // never called Commit.
        if (!m_root || m_f->path.empty() || !m_f->writable)
            return S_OK;
        HRESULT hr = SaveTree(*m_f->root, m_f->path);
        // Cleared only on success, so after a failed Commit a direct-mode root tries once more
        // when it is destroyed.
        if (SUCCEEDED(hr))
            m_f->dirty = false;
        return hr;
    }

    HRESULT Revert() override {
        if (!m_root)
            return S_OK;
        NodePtr fresh;
        // The old tree stays in use until the new one is loaded, so a failed reload changes
        // nothing. Without a file on disk, as with a memory-only storage or one not yet saved, the
        // result is an empty root.
        if (!m_f->path.empty() && ::access(m_f->path.c_str(), F_OK) == 0) {
            if (HRESULT hr = LoadTree(m_f->path, fresh); FAILED(hr))
                return hr;
        } else {
            fresh = Node::MakeStorage(u"Root Entry");
        }
        // The old root is marked before it is let go, so another object still holding it gets
        // STG_E_REVERTED rather than editing a tree that is no longer saved.
        m_f->root->MarkRemoved();
        m_f->root = fresh;
        // This object moves to the new tree and stays usable; children have to be opened again
        // from it.
        m_node = fresh;
        m_f->dirty = false;
        return S_OK;
    }

    HRESULT EnumElements(IEnumSTATSTG** out) override {
        if (!out)
            return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (m_node->removed)
            return STG_E_REVERTED;
        // The descriptions are copied out now, so the enumerator holds no nodes and does not keep
        // the file state alive.
        auto items = std::make_shared<std::vector<STATSTG>>();
        items->reserve(m_node->children.size());
        for (const auto& [key, child] : m_node->children)
            items->push_back(MakeStat(*child, STATFLAG_DEFAULT, 0));
        *out = new EnumImpl(std::move(items));
        return S_OK;
    }

    HRESULT DestroyElement(std::u16string_view name) override {
        if (m_node->removed)
            return STG_E_REVERTED;
        if (!Writable())
            return STG_E_ACCESSDENIED;
        auto it = m_node->children.find(name);
        if (it == m_node->children.end())
            return STG_E_FILENOTFOUND;
        // Marked while the iterator is still valid. Objects open on the element keep the node in
        // memory but see it as removed.
        it->second->MarkRemoved();
        m_node->children.erase(it);
        Touch();
        return S_OK;
    }

    HRESULT RenameElement(std::u16string_view oldName, std::u16string_view newName) override {
        if (m_node->removed)
            return STG_E_REVERTED;
        if (!Writable())
            return STG_E_ACCESSDENIED;
        if (!zv::cfb::IsValidName(newName))
            return STG_E_INVALIDNAME;
        auto it = m_node->children.find(oldName);
        if (it == m_node->children.end())
            return STG_E_FILENOTFOUND;
        auto clash = m_node->children.find(newName);
        // Finding the same entry is no clash: it happens when the map treats the new name as equal
        // to the old one, as when both are identical.
        if (clash != m_node->children.end() && clash != it)
            return STG_E_ACCESSDENIED;
        // Open objects keep the node, so they follow the rename.
        NodePtr node = it->second;
        m_node->children.erase(it);
        node->name = std::u16string(newName);
        // The map key has to match the node's name, so the entry is taken out and added again
        // instead of changing the name in place.
        m_node->children.emplace(node->name, node);
        Touch();
        return S_OK;
    }

    // A null pointer leaves that time as it is, and the access time is ignored. The containing
    // storage does not get a new modification time.
    HRESULT SetElementTimes(std::u16string_view name, const FILETIME* c, const FILETIME*,
                            const FILETIME* m) override {
        if (m_node->removed)
            return STG_E_REVERTED;
        if (!Writable())
            return STG_E_ACCESSDENIED;
        auto it = m_node->children.find(name);
        if (it == m_node->children.end())
            return STG_E_FILENOTFOUND;
        if (c)
            it->second->ctime = *c;
        if (m)
            it->second->mtime = *m;
        m_f->dirty = true;
        return S_OK;
    }

    HRESULT SetClass(REFCLSID clsid) override {
        if (m_node->removed)
            return STG_E_REVERTED;
        if (!Writable())
            return STG_E_ACCESSDENIED;
        m_node->clsid = clsid;
        m_f->dirty = true;
        return S_OK;
    }

    HRESULT SetStateBits(DWORD bits, DWORD mask) override {
        if (m_node->removed)
            return STG_E_REVERTED;
        if (!Writable())
            return STG_E_ACCESSDENIED;
        // Only bits set in mask change: old bits 0xF2 with bits 0x05 and mask 0x0F become 0xF5.
        m_node->stateBits = (m_node->stateBits & ~mask) | (bits & mask);
        m_f->dirty = true;
        return S_OK;
    }

    HRESULT Stat(STATSTG* st, DWORD flag) override {
        if (!st)
            return STG_E_INVALIDPOINTER;
        if (m_node->removed)
            return STG_E_REVERTED;
        *st = MakeStat(*m_node, flag, m_mode);
        // The root node is named "Root Entry" internally, so the file path takes its place here; a
        // memory-only root reports an empty name.
        if (m_root && !(flag & STATFLAG_NONAME))
            st->pwcsName = Utf8ToUtf16(m_f->path);
        return S_OK;
    }

private:
    bool Writable() const { return m_f->writable && AccessWrites(m_mode); }

    // Called after the set of children or their names changed. The root's own modification time is
    // left alone.
    void Touch() {
        m_f->dirty = true;
        if (!m_root)
            CoFileTimeNow(&m_node->mtime);
    }

    // Checks shared by CreateStream and CreateStorage, made before the tree is changed. The order
    // settles which code is returned when several apply: a read-only parent gives
    // STG_E_ACCESSDENIED even if the name is invalid too.
    HRESULT CheckCreate(std::u16string_view name, DWORD mode) {
        if (m_node->removed)
            return STG_E_REVERTED;
        if (!AccessValid(mode))
            return STG_E_INVALIDFLAG;
        if (!Writable())
            return STG_E_ACCESSDENIED;
        if (!zv::cfb::IsValidName(name))
            return STG_E_INVALIDNAME;
        // With STGM_CREATE an existing element is no error, whatever its kind; Replace then takes
        // it out.
        if (!(mode & STGM_CREATE) && m_node->children.count(name))
            return STG_E_FILEALREADYEXISTS;
        return S_OK;
    }

    HRESULT FindForOpen(std::u16string_view name, DWORD mode, Node::Kind kind, NodePtr& out) {
        if (m_node->removed)
            return STG_E_REVERTED;
        if (!AccessValid(mode) || (mode & STGM_CREATE))
            return STG_E_INVALIDFLAG;
        if (!zv::cfb::IsValidName(name))
            return STG_E_INVALIDNAME;
        auto it = m_node->children.find(name);
        // An element of the other kind counts as not found, so opening a stream as a storage gives
        // STG_E_FILENOTFOUND.
        if (it == m_node->children.end() || it->second->kind != kind)
            return STG_E_FILENOTFOUND;
        // A child cannot be opened for writing through a parent that is itself read-only.
        if (AccessWrites(mode) && !Writable())
            return STG_E_ACCESSDENIED;
        out = it->second;
        return S_OK;
    }

    // Puts node into this storage, replacing an element of the same name.
    void Replace(const NodePtr& node) {
        auto it = m_node->children.find(node->name);
        if (it != m_node->children.end()) {
            // Objects still open on the displaced element would otherwise go on writing to a node
            // outside the tree.
            it->second->MarkRemoved();
            m_node->children.erase(it);
        }
        m_node->children.emplace(node->name, node);
        Touch();
    }

    // Hands the nodes of from over to into without copying them, so from has to be a clone;
    // otherwise source and destination would share nodes. Storages present on both sides are
    // joined: S holding "a" merged into S holding "b" leaves S with both. In other clashes the
    // incoming element wins.
    static void Merge(Node& from, Node& into) {
        for (auto& [key, child] : from.children) {
            auto it = into.children.find(key);
            if (it != into.children.end() && it->second->kind == Node::Kind::Storage &&
                child->kind == Node::Kind::Storage) {
                Merge(*child, *it->second);
                continue;
            }
            if (it != into.children.end()) {
                it->second->MarkRemoved();
                into.children.erase(it);
            }
            into.children.emplace(child->name, child);
        }
        // Also runs for each joined substorage, so the source's class and state bits replace those
        // of the destination at each merged level.
        into.clsid = from.clsid;
        into.stateBits = from.stateBits;
    }

    FilePtr m_f;
    NodePtr m_node;
    DWORD m_mode;
    // Storages between this one and the root, whose own depth is 0; compared with kMaxDepth before
    // deeper levels are added.
    int m_depth;
    bool m_root;
};

} // namespace

// Nothing is written to disk here. An existing file accepted through STGM_CREATE keeps its
// contents until the first save replaces it, and a transacted root that is never committed leaves
// no new file.
HRESULT StgCreateDocfile(const char* cp932Path, DWORD mode, IStorage** out) {
    if (!out)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!AccessValid(mode) || !AccessWrites(mode))
        return SetError(STG_E_INVALIDFLAG, "a new compound file must be opened for writing");
    auto f = std::make_shared<FileState>();
    f->writable = true;
    f->transacted = (mode & STGM_TRANSACTED) != 0;
    f->root = Node::MakeStorage(u"Root Entry");
    // A null path gives a storage that lives only in memory: path stays empty, and both Commit and
    // the destructor then skip saving.
    if (cp932Path) {
        if (!*cp932Path)
            return SetError(STG_E_INVALIDNAME, "empty file name");
        const std::string native = NativePath(cp932Path);
        const char* path = native.c_str();
        std::string dir = DirectoryOf(path);
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return SetError(STG_E_PATHNOTFOUND, "no folder " + dir);
        // Saving creates a temporary file beside the target, so the folder itself must be
        // writable. Testing now reports this before any work is put into the storage.
        if (::access(dir.c_str(), W_OK) != 0)
            return SetError(STG_E_ACCESSDENIED, "cannot write into " + dir);
        if (::stat(path, &st) == 0) {
            if (!(mode & STGM_CREATE))
                return SetError(STG_E_FILEALREADYEXISTS, std::string(path) + " exists");
            if (S_ISDIR(st.st_mode))
                return SetError(STG_E_ACCESSDENIED, std::string(path) + " is a folder");
        }
        f->path = path;
        f->dirty = true; // a new file is written even when nothing is put in it
    }
    *out = new StorageImpl(f, f->root, mode, 0, true);
    return S_OK;
}

// Reads the entire file into memory and closes it again, so later reads do not go back to the disk
// and changes made to the file meanwhile are not seen, except through Revert.
HRESULT StgOpenStorage(const char* cp932Path, DWORD mode, IStorage** out) {
    if (!out)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!cp932Path || !*cp932Path)
        return SetError(STG_E_INVALIDNAME, "empty file name");
    const std::string native = NativePath(cp932Path);
    const char* path = native.c_str();
    if (!AccessValid(mode) || (mode & STGM_CREATE))
        return SetError(STG_E_INVALIDFLAG, "invalid open mode");
    auto f = std::make_shared<FileState>();
    f->path = path;
    f->writable = AccessWrites(mode);
    f->transacted = (mode & STGM_TRANSACTED) != 0;
    if (HRESULT hr = LoadTree(f->path, f->root); FAILED(hr))
        return hr;
    // Comes after loading, so a missing or damaged file is reported as such before its permissions
    // matter.
    if (f->writable && ::access(path, W_OK) != 0)
        return SetError(STG_E_ACCESSDENIED, std::string("cannot write ") + path);
    *out = new StorageImpl(f, f->root, mode, 0, true);
    return S_OK;
}

// Looks only at the first eight bytes, so S_OK does not promise that the rest can be parsed.
// Failures here leave the text of StgLastErrorText unchanged.
HRESULT StgIsStorageFile(const char* cp932Path) {
    if (!cp932Path)
        return STG_E_INVALIDNAME;
    int fd = ::open(NativePath(cp932Path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return STG_E_FILENOTFOUND;
    BYTE sig[8] = {};
    ssize_t got = ::pread(fd, sig, 8, 0);
    ::close(fd);
    // A file shorter than eight bytes, or one that cannot be read, gives S_FALSE like any other
    // file without the signature.
    return got == 8 && zv::cfb::HasSignature(sig, 8) ? S_OK : S_FALSE;
}

// The pointer refers to this thread's string, so copy the text before another storage call on the
// same thread can replace it. It is worth reading only after a failure that records one; many
// methods return a bare code.
const char* StgLastErrorText() {
    return t_lastError.c_str();
}
