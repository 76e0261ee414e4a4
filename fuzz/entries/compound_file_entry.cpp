/*
 * Reads bytes as a compound file, writes the tree out and reads it back, aborting if the two trees
 * differ.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "platform/storage/cfb.h"

#include <cstdlib>

namespace {

// Child counts are compared first, so stepping through both child lists together cannot run past
// the end of the second.
bool SameTree(const zv::cfb::Node& a, const zv::cfb::Node& b) {
    if (a.kind != b.kind || a.data != b.data || a.children.size() != b.children.size())
        return false;
    auto i = a.children.begin();
    auto j = b.children.begin();
    for (; i != a.children.end(); ++i, ++j) {
        if (zv::cfb::CompareNames(i->first, j->first) != 0 || !SameTree(*i->second, *j->second))
            return false;
    }
    return true;
}

} // namespace

int ZvFuzzCompoundFile(const std::uint8_t* data, std::size_t size) {
    zv::cfb::NodePtr root;
    try {
        zv::cfb::MemorySource src(data, size);
        root = zv::cfb::Read(src);
    } catch (const zv::cfb::FormatError&) {
        return 0;
    }
    zv::cfb::VectorSink sink;
    zv::cfb::Write(*root, sink);
    zv::cfb::MemorySource again(sink.bytes.data(), sink.bytes.size());
    // This read stands outside the try block: a refusal of our own output must end the run as a
    // failure, not pass quietly.
    if (!SameTree(*root, *zv::cfb::Read(again)))
        std::abort();
    return 0;
}
