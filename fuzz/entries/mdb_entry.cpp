#include "fuzz/entries/fuzz_entries.h"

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

int Convert(const std::uint8_t* data, std::size_t size, bool isolated) {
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
        if (isolated)
            DaoConvertJetDatabase(in.c_str(), temp.c_str(), "");
        else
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

} // namespace

int ZvFuzzMdb(const std::uint8_t* data, std::size_t size) {
    return Convert(data, size, false);
}

int ZvFuzzMdbIsolated(const std::uint8_t* data, std::size_t size) {
    return Convert(data, size, true);
}
