// Feeds arbitrary bytes, as a Jet .mdb file, to the converter's reading and
// writing, in this process so that the fuzzer sees its coverage: it must give
// a converted database or an engine error and leave no file behind. The
// program runs the same code in a child process because libmdb itself runs
// away with memory (or worse) on some damaged files; run this target with
//   fuzz_mdb -fork=1 -ignore_ooms=1 -rss_limit_mb=1024 CORPUS_DIR
// (seed the corpus with the Jet fixtures) and read each crash's stack: those
// inside libmdb are the reader's, the isolation covers them.
#include "fuzz/entries/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return ZvFuzzMdb(data, size);
}
