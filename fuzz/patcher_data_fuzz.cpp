// The update program's data file: any bytes as "zvpatcher.dat", then the name and
// key checks the update applies to what was read.
#include "setup/patcher_data.h"
#include "setup/patcher_update.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The directory is made on the first input and kept for the whole process, so later inputs
    // reuse one path. If it cannot be made, the file goes straight into /tmp.
    static const std::string path = [] {
        char dir[] = "/tmp/zv-fuzz-patcher-XXXXXX";
        const char* made = ::mkdtemp(dir);
        return std::string(made ? made : "/tmp") + "/zvpatcher.dat";
    }();
    // Opening with "wb" empties the file, so no bytes of a longer earlier input stay behind the
    // new ones.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes; the reader opens the file by its path and must find all
    // of them.
    std::fclose(f);
    zv::patcher::UpdateProfile profile;
    std::string problem;
    if (zv::patcher::ReadUpdateProfile(path, profile, problem)) {
        for (const std::string& token : profile.files)
            (void)zv::patcher::IsPlainRelativeName(token);
        for (const auto& [name, parts] : profile.divide)
            for (const std::string& part : parts)
                (void)zv::patcher::IsPlainRelativeName(part);
        (void)zv::patcher::IsEditorSettingsKey(profile.writeReg.path);
        (void)zv::patcher::IsEditorSettingsKey(profile.editorPathKey);
    }
    return 0;
}
