// Feeds arbitrary bytes, as a Jet .mdb file, to the converter's reading and
// writing, in this process so that the fuzzer sees its coverage: it must give
// a converted database or an engine error and leave no file behind. The
// program runs the same code in a child process because libmdb itself runs
// away with memory (or worse) on some damaged files; run this target with
//   fuzz_mdb -fork=1 -ignore_ooms=1 -rss_limit_mb=1024 CORPUS_DIR
// (seed the corpus with the Jet fixtures) and read each crash's stack: those
// inside libmdb are the reader's, the isolation covers them.

#include "platform/dao/dao.h"
#include "platform/dao/jetimport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The folder goes when the process ends normally (each fork of a -fork run has its
// own); its name is kept outside any object that is destroyed at exit.
char gFolder[] = "/tmp/zvmdbfuzz-XXXXXX";

std::string& Folder() {
    static std::string dir = [] {
        if (!mkdtemp(gFolder))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(gFolder, ec);
        });
        return std::string(gFolder);
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in = Folder() + "/input.mdb";
    std::string out = Folder() + "/input.zvdb";
    std::string temp = out + ".part";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    bool converted = true;
    try {
        DaoConvertJetDatabaseInProcess(in.c_str(), temp.c_str(), "");
    } catch (CDaoException&) {
        converted = false;
    }
    // A failed conversion leaves no file behind; a converted one opens as a
    // database of the layer.
    if (!converted && std::filesystem::exists(temp))
        std::abort();
    if (converted) {
        CDaoDatabase db;
        db.Open(temp.c_str());
        db.Close();
    }
    std::filesystem::remove(temp, ec);
    std::filesystem::remove(in, ec);
    return 0;
}
