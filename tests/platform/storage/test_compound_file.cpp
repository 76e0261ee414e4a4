// Compound files: round trips through the project's reader and writer, the
// same files read by an independent reader (olefile), and the storage and
// stream operations the document code relies on.

#include "platform/storage/cfb.h"
#include "platform/storage/storage.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>
#include <sys/resource.h>

using namespace zvtest;

namespace {

// Direct mode: changes are kept without a commit unless a test adds STGM_TRANSACTED.
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// With STGM_CREATE an existing file or element of that name is replaced; with kRW alone the create
// calls refuse it.
constexpr DWORD kCreate = STGM_CREATE | kRW;

// Used for what a test expects and for what was read back. The clsid is set only for storages, so
// it must not be compared for streams.
struct Element {
    bool storage = false;
    std::vector<BYTE> data;
    CLSID clsid;
};
using Tree = std::map<std::string, Element>; // "a/b/c" -> element

// Gives names a printable form that serves as map key: U+0005 becomes \x05 and U+30E9 becomes
// \x30e9. The expected keys in BuildSample and the listing of the independent reader have to use
// the same spelling.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x20 || c > 0x7E) {
            // Room for the longest case: backslash, x, four hex digits and the closing zero make
            // 7.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(c));
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Walks a storage depth first and flattens it into paths. The prefix is empty at the top and ends
// in a slash below. The function must return void because ASSERT_EQ does; a fatal failure ends
// only the current level, and the caller goes on.
void Collect(IStorage* stg, const std::string& prefix, Tree& out) {
    ComPtr<IEnumSTATSTG> en;
    ASSERT_EQ(stg->EnumElements(en.Out()), S_OK);
    STATSTG st;
    // Asks for one element at a time, so the fetched count can be null and any result but S_OK
    // ends the loop.
    while (en->Next(1, &st, nullptr) == S_OK) {
        std::string path = prefix + Narrow(st.pwcsName);
        Element e;
        if (st.type == STGTY_STORAGE) {
            e.storage = true;
            e.clsid = st.clsid;
            ComPtr<IStorage> sub;
            ASSERT_EQ(stg->OpenStorage(st.pwcsName, STGM_READ | STGM_SHARE_EXCLUSIVE, sub.Out()),
                      S_OK);
            Collect(sub.Get(), path + "/", out);
        } else {
            e.data = StreamBytes(stg, st.pwcsName);
            // Compares the size reported by the enumeration with the number of bytes the stream
            // really yields.
            EXPECT_EQ(e.data.size(), st.cbSize) << path;
        }
        // A storage gets an entry of its own besides those of its children, so empty storages show
        // up in comparisons too.
        out[path] = std::move(e);
    }
}

Tree ReadTree(const std::string& file) {
    ComPtr<IStorage> root;
    // A failed open is recorded but does not stop the test; the empty tree returned then fails the
    // caller's comparisons as well.
    EXPECT_EQ(StgOpenStorage(file.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, root.Out()), S_OK)
        << StgLastErrorText();
    Tree t;
    if (root)
        Collect(root.Get(), "", t);
    return t;
}

// Streams just under, at and over the small-stream cut-off, empty streams,
// several megabytes, nested storages and a storage with many children (so
// that the sibling trees are deep).
Tree BuildSample(const std::string& file) {
    Tree expect;
    ComPtr<IStorage> root;
    EXPECT_EQ(StgCreateDocfile(file.c_str(), kCreate, root.Out()), S_OK);
    // 63, 64 and 65 straddle one mini sector, 4095 to 4097 the small-stream cut-off.
    const size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 5000, 3 * 1024 * 1024 + 17};
    unsigned seed = 1;
    for (size_t n : sizes) {
        std::u16string name(u"s");
        // The seed starts at 1, so the ten names run from sB to sK. It is raised only in the
        // Pattern call below, which ties each letter to its own data.
        name.push_back(char16_t(u'A' + seed));
        auto data = Pattern(n, seed++);
        PutStream(root.Get(), name, data);
        expect[Narrow(name)] = {false, data, {}};
    }
    // The hex escape ends after 05 because S is no hex digit; a name going on with a letter from A
    // to F would be swallowed into the escape.
    PutStream(root.Get(), u"\x05SummaryInformation", Pattern(200, 99));
    expect["\\x05SummaryInformation"] = {false, Pattern(200, 99), {}};
    PutStream(root.Get(), u"Contents", Pattern(7000, 98));
    expect["Contents"] = {false, Pattern(7000, 98), {}};

    ComPtr<IStorage> a, b, c;
    EXPECT_EQ(root->CreateStorage(u"Embedding 1", kCreate, a.Out()), S_OK);
    CLSID cls{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The only storage with a class, so that a lost or misplaced class id shows in the comparison.
    EXPECT_EQ(a->SetClass(cls), S_OK);
    expect["Embedding 1"] = {true, {}, cls};
    PutStream(a.Get(), u"\x01Ole10Native", Pattern(4100, 7));
    expect["Embedding 1/\\x01Ole10Native"] = {false, Pattern(4100, 7), {}};
    EXPECT_EQ(a->CreateStorage(u"inner", kCreate, b.Out()), S_OK);
    expect["Embedding 1/inner"] = {true, {}, {}};
    EXPECT_EQ(b->CreateStorage(u"deeper", kCreate, c.Out()), S_OK);
    expect["Embedding 1/inner/deeper"] = {true, {}, {}};
    PutStream(c.Get(), u"leaf", Pattern(10, 8));
    expect["Embedding 1/inner/deeper/leaf"] = {false, Pattern(10, 8), {}};
    ComPtr<IStorage> empty;
    // Nothing is put in here: a storage without children has to survive the round trip as well.
    EXPECT_EQ(root->CreateStorage(u"empty storage", kCreate, empty.Out()), S_OK);
    expect["empty storage"] = {true, {}, {}};

    ComPtr<IStorage> many;
    EXPECT_EQ(root->CreateStorage(u"many", kCreate, many.Out()), S_OK);
    expect["many"] = {true, {}, {}};
    for (int i = 0; i < 300; ++i) {
        // 7919 shares no factor with 1000, so the 300 names are all different, yet created out of
        // order: item0, item919, item838.
        std::string n = std::string("item").append(std::to_string(i * 7919 % 1000));
        std::u16string w(n.begin(), n.end());
        // Every fifth stream lies above the small-stream cut-off and the others below it: i = 5
        // gives 4205 bytes, i = 6 gives 6. Both kinds of storage are thus mixed in one directory.
        auto data = Pattern(size_t(i % 5 == 0 ? 4200 + i : i), 1000 + unsigned(i));
        PutStream(many.Get(), w, data);
        expect["many/" + n] = {false, data, {}};
    }
    // Releasing the root would save too in direct mode, but only the commit returns a result that
    // can be checked.
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK) << StgLastErrorText();
    return expect;
}

// Equal sizes plus every expected path being found mean that the two sets of paths are the same,
// so extra elements are caught without a second loop.
void ExpectSameTree(const Tree& expect, const Tree& got) {
    ASSERT_EQ(expect.size(), got.size());
    for (const auto& [path, e] : expect) {
        auto it = got.find(path);
        ASSERT_NE(it, got.end()) << path;
        EXPECT_EQ(it->second.storage, e.storage) << path;
        EXPECT_TRUE(it->second.data == e.data) << path;
        // For streams the clsid of a collected element is never filled in, hence the condition.
        if (e.storage) {
            EXPECT_TRUE(it->second.clsid == e.clsid) << path;
        }
    }
}

} // namespace

TEST(CompoundFile, RoundTripKeepsEveryStreamAndStorage) {
    TempDir dir;
    std::string file = dir.File("sample.zvl");
    Tree expect = BuildSample(file);
    ExpectSameTree(expect, ReadTree(file));

    // Reading and committing again without changes gives the same bytes.
    auto first = ReadAll(file);
    {
        // The inner block releases the root before the file is read again, so a write on release
        // would be noticed as well.
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(file.c_str(), kRW | STGM_TRANSACTED, root.Out()), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    EXPECT_TRUE(first == ReadAll(file));
    // The file consists of whole 512-byte units, the header being the first.
    EXPECT_EQ(first.size() % 512, 0u);
}

// Guards against a reader and a writer that share the same mistake: the file goes through a script
// based on another library, and its output is compared with what was put in.
TEST(CompoundFile, IndependentReaderSeesTheSameStreams) {
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile is not installed";
    TempDir dir;
    std::string file = dir.File("sample.zvl");
    Tree expect = BuildSample(file);
    // The script's listing and the stream dumps are read back from this folder.
    std::filesystem::create_directory(dir.Path() / "out");
    int status = 0;
    // The error output is merged into the captured text, so the assertion below can show why the
    // script failed.
    std::string err = RunCommand(Python() + " " + Script("olefile_dump.py") + " " + file + " " +
                                     dir.File("out") + " 2>&1",
                                 &status);
    ASSERT_EQ(status, 0) << err;
    std::ifstream listing(dir.File("out/listing.txt"));
    std::string line;
    int n = 0;
    size_t seen = 0;
    // n counts every line, those of storages too, because a dump is named after its line: a stream
    // on the fifth line is in 4.bin.
    for (; std::getline(listing, line); ++n) {
        std::istringstream fields(line);
        std::string kind, path, extra;
        std::getline(fields, kind, '\t');
        std::getline(fields, path, '\t');
        std::getline(fields, extra, '\t');
        auto it = expect.find(path);
        // The lookup works only if the listing spells special characters the way Narrow does.
        ASSERT_NE(it, expect.end()) << "olefile found an unexpected element " << path;
        ++seen;
        EXPECT_EQ(kind == "storage", it->second.storage) << path;
        if (kind == "stream") {
            auto bytes = ReadAll(dir.File("out/" + std::to_string(n) + ".bin"));
            EXPECT_TRUE(bytes == it->second.data) << path;
        }
    }
    // olefile lists every element except empty storages' absence: all of them.
    EXPECT_EQ(seen, expect.size());
}

TEST(CompoundFile, NewFileAppearsOnlyAtCommitAndOldFileSurvivesUntilThen) {
    TempDir dir;
    std::string file = dir.File("label.zvl");
    BuildSample(file);
    auto before = ReadAll(file);
    {
        // Created over an existing file in transacted mode and dropped
        // without commit: the old file is untouched.
        ComPtr<IStorage> root;
        // STGM_CREATE in transacted mode must not touch the old file yet; replacing it is left to
        // the commit.
        ASSERT_EQ(StgCreateDocfile(file.c_str(), kCreate | STGM_TRANSACTED, root.Out()), S_OK);
        PutStream(root.Get(), u"Contents", Pattern(10, 1));
    }
    // The block above has ended, so this also covers what happens when the uncommitted root is
    // released.
    EXPECT_TRUE(before == ReadAll(file));
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(file.c_str(), kCreate | STGM_TRANSACTED, root.Out()), S_OK);
        PutStream(root.Get(), u"Contents", Pattern(10, 1));
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    Tree t = ReadTree(file);
    // One element only: the commit replaces the whole file, and nothing of the earlier sample is
    // merged in.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t["Contents"].data == Pattern(10, 1));
    // No temporary file is left behind.
    int files = 0;
    // The folder belongs to this test alone, so any second regular file would be a leftover of a
    // save.
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);

    // Direct mode keeps what was written when the root is released.
    {
        ComPtr<IStorage> root;
        // Opened without STGM_TRANSACTED and never committed, so the release at the end of the
        // block has to do the saving.
        ASSERT_EQ(StgOpenStorage(file.c_str(), kRW, root.Out()), S_OK);
        PutStream(root.Get(), u"extra", Pattern(5, 2));
    }
    // The stream from the earlier commit and the one just added.
    EXPECT_EQ(ReadTree(file).size(), 2u);

    // Without STGM_CREATE an existing file is refused.
    ComPtr<IStorage> again;
    EXPECT_EQ(StgCreateDocfile(file.c_str(), kRW, again.Out()), STG_E_FILEALREADYEXISTS);
    // A missing folder has its own error code, distinct from the one for a missing file.
    EXPECT_EQ(StgCreateDocfile(dir.File("no/such/folder.zvl").c_str(), kCreate, again.Out()),
              STG_E_PATHNOTFOUND);
}

TEST(CompoundFile, OpenErrorsAreReported) {
    TempDir dir;
    ComPtr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(dir.File("missing.zvl").c_str(), STGM_READ, root.Out()),
              STG_E_FILENOTFOUND);
    // Eleven bytes of text: too short for a header and without the signature.
    WriteAll(dir.File("plain.txt"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    EXPECT_EQ(StgOpenStorage(dir.File("plain.txt").c_str(), STGM_READ, root.Out()),
              STG_E_FILEALREADYEXISTS);
    // S_FALSE is a success code, so callers must compare with S_OK; SUCCEEDED would take a plain
    // text file for a compound file.
    EXPECT_EQ(StgIsStorageFile(dir.File("plain.txt").c_str()), S_FALSE);
    EXPECT_EQ(StgIsStorageFile(dir.File("missing.zvl").c_str()), STG_E_FILENOTFOUND);
    BuildSample(dir.File("ok.zvl"));
    EXPECT_EQ(StgIsStorageFile(dir.File("ok.zvl").c_str()), S_OK);
    auto bytes = ReadAll(dir.File("ok.zvl"));
    // The first half still has its signature, so the file is recognised and reported as corrupt,
    // not as a file of another kind.
    bytes.resize(bytes.size() / 2);
    WriteAll(dir.File("cut.zvl"), bytes);
    EXPECT_EQ(StgOpenStorage(dir.File("cut.zvl").c_str(), STGM_READ, root.Out()),
              STG_E_DOCFILECORRUPT);
    EXPECT_NE(std::string(StgLastErrorText()), "");
    // The same pointer went through every failed open above, and none of them may leave an object
    // in it.
    EXPECT_FALSE(root);
}

TEST(Storage, CreateOpenReplaceAndNames) {
    ComPtr<IStorage> root;
    // Passing null for the name gives a storage for which the test needs no path or folder of its
    // own.
    ASSERT_EQ(StgCreateDocfile(nullptr, kCreate | STGM_DELETEONRELEASE, root.Out()), S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(root->CreateStream(u"Contents", kRW, s.Out()), S_OK);
    // kRW lacks STGM_CREATE, so an existing element is refused rather than replaced.
    EXPECT_EQ(root->CreateStream(u"Contents", kRW, s.Out()), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->CreateStream(u"CONTENTS", kRW, s.Out()), STG_E_FILEALREADYEXISTS)
        << "names ignore case";
    EXPECT_EQ(root->OpenStream(u"contents", kRW, s.Out()), S_OK);
    EXPECT_EQ(root->OpenStream(u"nothing", kRW, s.Out()), STG_E_FILENOTFOUND);
    ComPtr<IStorage> sub;
    // Streams and storages share one set of names, but opening by the wrong kind is answered as if
    // nothing were there.
    EXPECT_EQ(root->OpenStorage(u"Contents", kRW, sub.Out()), STG_E_FILENOTFOUND)
        << "a stream is no storage";

    // The limit of 31 follows from the directory entry: its name field has 64 bytes, which is 32
    // UTF-16 units, and one of them is the closing zero.
    struct {
        std::u16string name;
        HRESULT expect;
    } names[] = {
        {u"", STG_E_INVALIDNAME},
        {u"a/b", STG_E_INVALIDNAME},
        {u"a\\b", STG_E_INVALIDNAME},
        {u"a:b", STG_E_INVALIDNAME},
        {u"a!b", STG_E_INVALIDNAME},
        {std::u16string(31, u'x'), S_OK},
        {std::u16string(32, u'x'), STG_E_INVALIDNAME},
        {u"\x05SummaryInformation", S_OK},
        {u"\x30e9\x30d9\x30eb", S_OK}, // Japanese
    };
    // kCreate makes the result depend on the name alone, not on whether such an element already
    // exists.
    for (const auto& n : names)
        EXPECT_EQ(root->CreateStream(n.name, kCreate, s.Out()), n.expect) << Narrow(n.name);

    // STGM_CREATE replaces an element, and an open stream on the old one is dead.
    ComPtr<IStream> old;
    // Has to be opened before the replacement, since the point is what happens to a stream object
    // whose element disappears.
    ASSERT_EQ(root->OpenStream(u"Contents", kRW, old.Out()), S_OK);
    // The replacement may be of another kind: here a storage takes the place of a stream.
    ASSERT_EQ(root->CreateStorage(u"Contents", kCreate, sub.Out()), S_OK);
    ULONG n = 0;
    EXPECT_EQ(old->Write("x", 1, &n), STG_E_REVERTED);
    STATSTG st;
    ASSERT_EQ(sub->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(st.type, STGTY_STORAGE);
    EXPECT_EQ(st.pwcsName, u"Contents");
}

TEST(Storage, EnumerateRenameDestroy) {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(nullptr, kCreate, root.Out()), S_OK);
    PutStream(root.Get(), u"bb", Pattern(3, 1));
    PutStream(root.Get(), u"a", Pattern(4, 2));
    PutStream(root.Get(), u"C", Pattern(5, 3));
    ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(u"Embedding 1", kCreate, sub.Out()), S_OK);

    // Takes a fresh enumerator on each call, so every list shows the current state of the storage.
    auto names = [&] {
        std::vector<std::u16string> out;
        ComPtr<IEnumSTATSTG> en;
        EXPECT_EQ(root->EnumElements(en.Out()), S_OK);
        STATSTG st[10];
        ULONG got = 0;
        // Asking for more than there is gives S_FALSE with the real number in got. The helper
        // therefore holds only while the storage has fewer than ten elements.
        EXPECT_EQ(en->Next(10, st, &got), S_FALSE);
        for (ULONG i = 0; i < got; ++i)
            out.push_back(st[i].pwcsName);
        return out;
    };
    // The container's order: shorter names first, then without regard to case.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"a", u"C", u"bb", u"Embedding 1"}));

    // Kept open across the rename and the removal below, to see what each does to an existing
    // stream object.
    ComPtr<IStream> open;
    ASSERT_EQ(root->OpenStream(u"bb", kRW, open.Out()), S_OK);
    // The three refused renames must leave bb in place, or the valid one after them would not find
    // it.
    EXPECT_EQ(root->RenameElement(u"bb", u"a"), STG_E_ACCESSDENIED) << "target name taken";
    EXPECT_EQ(root->RenameElement(u"zz", u"y"), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->RenameElement(u"bb", u"bad/name"), STG_E_INVALIDNAME);
    ASSERT_EQ(root->RenameElement(u"bb", u"Contents"), S_OK);
    ASSERT_EQ(root->RenameElement(u"Embedding 1", u"Embedding 2"), S_OK);
    // The new names are sorted in again: Contents, with 8 letters, goes before Embedding 2, with
    // 11.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"a", u"C", u"Contents", u"Embedding 2"}));
    // An open stream follows its element through the rename.
    ASSERT_EQ(open->Write("zz", 2, nullptr), S_OK);
    EXPECT_EQ(StreamBytes(root.Get(), u"Contents")[0], 'z');
    // The storage object taken before the rename still works under the new name.
    PutStream(sub.Get(), u"still", Pattern(1, 1));

    ASSERT_EQ(root->DestroyElement(u"Contents"), S_OK);
    EXPECT_EQ(root->DestroyElement(u"Contents"), STG_E_FILENOTFOUND);
    // The rename kept the stream object alive; the removal of its element ends it.
    EXPECT_EQ(open->Write("z", 1, nullptr), STG_E_REVERTED);
    ASSERT_EQ(root->DestroyElement(u"Embedding 2"), S_OK);
    ComPtr<IStream> s;
    // Destroying a storage also invalidates objects already open on it, so nothing can be added
    // through the old pointer.
    EXPECT_EQ(sub->CreateStream(u"x", kRW, s.Out()), STG_E_REVERTED);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"a", u"C"}));
}

TEST(Stream, ReadWriteSeekAndCloneBackPatch) {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(nullptr, kCreate, root.Out()), S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(root->CreateStream(u"set", kRW, s.Out()), S_OK);

    // Write a placeholder, keep a second cursor on it, write on, patch through the clone.
    DWORD zero = 0;
    ASSERT_EQ(s->Write(&zero, 4, nullptr), S_OK);
    ComPtr<IStream> mark;
    ULONGLONG pos = 0;
    // A clone starts at the cursor of its original, so the original goes back to the placeholder
    // first.
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Clone(mark.Out()), S_OK);
    // Puts the original behind the placeholder again; otherwise the payload would overwrite it.
    ASSERT_EQ(s->Seek(4, STREAM_SEEK_SET, &pos), S_OK);
    ASSERT_EQ(s->Write("payload", 7, nullptr), S_OK);
    // The placeholder's 4 bytes plus the 7 of the payload.
    DWORD size = 11;
    ASSERT_EQ(mark->Write(&size, 4, nullptr), S_OK);
    // A move by zero from the current position changes nothing and only reports where the cursor
    // is.
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos, 11u) << "the clone has its own cursor";
    ASSERT_EQ(mark->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos, 4u);
    auto bytes = StreamBytes(root.Get(), u"set");
    ASSERT_EQ(bytes.size(), 11u);
    EXPECT_EQ(bytes[0], 11);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.end()), "payload");

    // Seeking: before the start fails, past the end reads nothing and a write there fills zeros.
    EXPECT_EQ(s->Seek(-12, STREAM_SEEK_END, &pos), STG_E_INVALIDFUNCTION);
    // The stream has 11 bytes, so one before the end is 10, while the 12 tried above would land at
    // -1.
    EXPECT_EQ(s->Seek(-1, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos, 10u);
    char c = 0;
    ULONG got = 0;
    EXPECT_EQ(s->Read(&c, 1, &got), S_OK);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(c, 'd');
    // Reading at the end is no error: the result is S_OK with a count of 0, so a read loop has to
    // stop on the count.
    EXPECT_EQ(s->Read(&c, 1, &got), S_OK);
    EXPECT_EQ(got, 0u);
    // The stream ends at 11, so the write at 15 leaves a gap of bytes 11 to 14 that must read as
    // zero, and the size becomes 16.
    ASSERT_EQ(s->Seek(15, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Write("!", 1, nullptr), S_OK);
    bytes = StreamBytes(root.Get(), u"set");
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[12], 0);
    EXPECT_EQ(bytes[15], '!');
    ASSERT_EQ(s->SetSize(2), S_OK);
    EXPECT_EQ(StreamBytes(root.Get(), u"set").size(), 2u);

    // CopyTo between streams.
    ComPtr<IStream> other;
    ASSERT_EQ(root->CreateStream(u"copy", kRW, other.Out()), S_OK);
    // CopyTo starts at the cursor, which still stands behind the two bytes that are left; without
    // this nothing would be copied.
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    ULONGLONG r = 0, w = 0;
    // Asking for 100 bytes when 2 are left still succeeds; the two counters tell how much really
    // moved.
    ASSERT_EQ(s->CopyTo(other.Get(), 100, &r, &w), S_OK);
    EXPECT_EQ(r, 2u);
    EXPECT_EQ(w, 2u);
}

TEST(Storage, ReadOnlyOpenRefusesChanges) {
    TempDir dir;
    std::string file = dir.File("ro.zvl");
    BuildSample(file);
    auto before = ReadAll(file);
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(file.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, root.Out()),
                  S_OK);
        ComPtr<IStream> s;
        EXPECT_EQ(root->CreateStream(u"new", kCreate, s.Out()), STG_E_ACCESSDENIED);
        // Write access is already refused when the stream is opened, not only at the first write.
        EXPECT_EQ(root->OpenStream(u"Contents", kRW, s.Out()), STG_E_ACCESSDENIED);
        // The same stream opens for reading, and the write after it shows that the access mode is
        // checked on the stream as well.
        ASSERT_EQ(root->OpenStream(u"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, s.Out()), S_OK);
        EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->DestroyElement(u"Contents"), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->RenameElement(u"Contents", u"x"), STG_E_ACCESSDENIED);
        // A commit on a read-only root succeeds because there is nothing to save; the comparison
        // below shows that it does not rewrite the file.
        EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    EXPECT_TRUE(before == ReadAll(file));
}

TEST(Storage, CopyToAnotherFileKeepsSubStorageByteForByte) {
    TempDir dir;
    std::string src = dir.File("src.zvl"), dst = dir.File("dst.zvl");
    Tree expect = BuildSample(src);
    {
        ComPtr<IStorage> from, to, fromSub, toSub;
        // The source is opened for reading only, so copying must work without any write access to
        // it.
        ASSERT_EQ(StgOpenStorage(src.c_str(), STGM_READ, from.Out()), S_OK);
        ASSERT_EQ(StgCreateDocfile(dst.c_str(), kCreate | STGM_TRANSACTED, to.Out()), S_OK);
        ASSERT_EQ(
            from->OpenStorage(u"Embedding 1", STGM_READ | STGM_SHARE_EXCLUSIVE, fromSub.Out()),
            S_OK);
        // The target is created without a class, so the class id checked near the end can only
        // have come from CopyTo.
        ASSERT_EQ(to->CreateStorage(u"Embedding 7", kCreate, toSub.Out()), S_OK);
        ASSERT_EQ(fromSub->CopyTo(toSub.Get()), S_OK);
        // Changing the copy afterwards leaves the source alone.
        PutStream(toSub.Get(), u"added", Pattern(3, 3));
        // Whole-file copy into a third storage, then move one element.
        ComPtr<IStorage> all;
        ASSERT_EQ(to->CreateStorage(u"all", kCreate, all.Out()), S_OK);
        ASSERT_EQ(from->CopyTo(all.Get()), S_OK);
        ASSERT_EQ(to->MoveElementTo(u"Embedding 7", all.Get(), u"moved", STGMOVE_MOVE), S_OK);
        // After the move the old name is gone, so a second move finds nothing.
        EXPECT_EQ(to->MoveElementTo(u"Embedding 7", all.Get(), u"again", STGMOVE_MOVE),
                  STG_E_FILENOTFOUND);
        ASSERT_EQ(to->Commit(STGC_DEFAULT), S_OK);
    }
    Tree got = ReadTree(dst);
    ASSERT_EQ(got.count("Embedding 7"), 0u);
    for (const auto& [path, e] : expect) {
        auto it = got.find("all/" + path);
        ASSERT_NE(it, got.end()) << path;
        EXPECT_TRUE(it->second.data == e.data) << path;
        if (path.rfind("Embedding 1/", 0) == 0) {
            // "Embedding 1/" is 12 characters long; cutting it off turns "Embedding 1/inner" into
            // "all/moved/inner".
            auto moved = got.find("all/moved/" + path.substr(12));
            ASSERT_NE(moved, got.end()) << path;
            EXPECT_TRUE(moved->second.data == e.data) << path;
        }
    }
    EXPECT_TRUE(got["all/moved"].clsid == expect["Embedding 1"].clsid);
    // The stream added after the copy travels with the move, but must not turn up in the source
    // file, which the next check reads.
    EXPECT_EQ(got.count("all/moved/added"), 1u);
    EXPECT_EQ(ReadTree(src).count("Embedding 1/added"), 0u);
}

TEST(Storage, TransactedRevertAndNestingLimit) {
    TempDir dir;
    std::string file = dir.File("t.zvl");
    BuildSample(file);
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(file.c_str(), kRW | STGM_TRANSACTED, root.Out()), S_OK);
    ComPtr<IStream> s;
    // Opened before the revert on purpose: it has to be dead afterwards even though its element
    // exists again.
    ASSERT_EQ(root->OpenStream(u"Contents", kRW, s.Out()), S_OK);
    ASSERT_EQ(root->DestroyElement(u"many"), S_OK);
    ASSERT_EQ(root->Revert(), S_OK);
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_REVERTED)
        << "objects opened before a revert are dead";
    ComPtr<IStorage> many;
    // The removal of this storage was undone by the revert, so it opens again.
    EXPECT_EQ(root->OpenStorage(u"many", STGM_READ | STGM_SHARE_EXCLUSIVE, many.Out()), S_OK);

    // Storages nest up to the limit; one level more is refused.
    ComPtr<IStorage> cur = root;
    HRESULT hr = S_OK;
    int levels = 0;
    // The bound of 100 only ends the loop if no limit is enforced; the check after it would then
    // fail.
    while (SUCCEEDED(hr) && levels < 100) {
        ComPtr<IStorage> next;
        // On a refusal cur is not advanced, so it ends up as the deepest storage that was allowed.
        hr = cur->CreateStorage(u"n", kCreate, next.Out());
        if (SUCCEEDED(hr)) {
            cur = next;
            ++levels;
        }
    }
    EXPECT_EQ(levels, zv::cfb::kMaxDepth);
    // The limit is one for storages: the deepest one still takes a stream, and the commit has to
    // be able to write it.
    PutStream(cur.Get(), u"bottom", Pattern(9, 9));
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK) << StgLastErrorText();
    root.Reset();
    EXPECT_EQ(ReadTree(file).count("n/n/n"), 1u);
}

TEST(CompoundFile, CodePageFileNames) {
    TempDir dir;
    // "ラベル.zvl" in the code page; on disk the name is UTF-8.
    std::string cp932 = dir.Path().string() + "/\x83\x89\x83\x78\x83\x8B.zvl";
    {
        ComPtr<IStorage> root;
        // The path is given in the code page, as callers of the storage functions pass it.
        ASSERT_EQ(StgCreateDocfile(cp932.c_str(), kCreate, root.Out()), S_OK);
        PutStream(root.Get(), u"Contents", Pattern(10, 1));
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    // Asks the file system directly with the UTF-8 bytes, so a name stored unconverted would not
    // be found.
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "\xE3\x83\xA9\xE3\x83\x99\xE3\x83\xAB.zvl"));
    EXPECT_EQ(StgIsStorageFile(cp932.c_str()), S_OK);
    ComPtr<IStorage> root;
    // The same code page spelling has to lead back to the file when opening, not just when
    // creating.
    ASSERT_EQ(StgOpenStorage(cp932.c_str(), STGM_READ, root.Out()), S_OK);
    EXPECT_TRUE(StreamBytes(root.Get(), u"Contents") == Pattern(10, 1));
}

// A file laid out as another writer might (version 4, 4096-byte sectors,
// chains out of order, a free sector, an unbalanced sibling tree).
TEST(CompoundFile, ReadsFilesOfOtherLayouts) {
    TempDir dir;
    std::string file = dir.File("foreign.cfb");
    int status = 0;
    std::string err =
        RunCommand(Python() + " " + Script("foreign_cfb.py") + " " + file + " 2>&1", &status);
    ASSERT_EQ(status, 0) << err;
    // Rebuilds the bytes the script is expected to have written, so both must use the same
    // formula. For Big, i = 36 gives 252 % 251 = 1.
    auto pattern = [](size_t n, unsigned mul, unsigned mod) {
        std::vector<BYTE> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = BYTE(i * mul % mod);
        return v;
    };
    Tree t = ReadTree(file);
    // Big, Small, Sub and Sub/Inner; the storage counts as an element of its own.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_TRUE(t["Big"].data == pattern(5000, 7, 251));
    EXPECT_TRUE(t["Small"].data == pattern(100, 3, 256));
    EXPECT_TRUE(t["Sub"].storage);
    EXPECT_TRUE(t["Sub/Inner"].data == pattern(3000, 5, 256));

    // Saved again, it becomes a version 3 file with the same contents.
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(file.c_str(), kRW, root.Out()), S_OK);
        // Nothing was changed, yet the commit writes the file anew, which is how the layout gets
        // converted.
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    auto bytes = ReadAll(file);
    // Byte 26 of the header is the low byte of the major version.
    EXPECT_EQ(bytes[26], 3);
    // t was read before the file was rewritten, so this compares the two layouts by content.
    ExpectSameTree(t, ReadTree(file));
}

// A save that fails part-way (here: the file-size limit) reports the failure,
// leaves the previous file as it was and no temporary file behind.
TEST(CompoundFile, FailedSaveKeepsThePreviousFile) {
    TempDir dir;
    std::string file = dir.File("label.zvl");
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(file.c_str(), kCreate, root.Out()), S_OK);
        PutStream(root.Get(), u"Contents", Pattern(1000, 1));
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    const auto before = ReadAll(file);

    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(file.c_str(), kRW | STGM_TRANSACTED, root.Out()), S_OK);
    // One megabyte is far above the limit of 64 KB set below, so the save is bound to fail on the
    // way.
    PutStream(root.Get(), u"Contents", Pattern(1 << 20, 2));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write call fails instead, and the storage code can report it.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so that an ordinary process
    // may raise the soft one again.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    HRESULT hr = root->Commit(STGC_DEFAULT);
    // The limit holds for the whole process, so it is lifted right after the commit, before any
    // check, and the signal handler is put back with it.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(FAILED(hr));
    EXPECT_TRUE(before == ReadAll(file));
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        files += e.is_regular_file();
    // Just the earlier file: the partly written output of the failed save is gone.
    EXPECT_EQ(files, 1);
    // With the limit lifted the same storage saves.
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root.Reset();
    // The second commit writes the full megabyte, which shows that the failed one did not lose the
    // pending change.
    EXPECT_TRUE(ReadTree(file)["Contents"].data == Pattern(1 << 20, 2));
}
