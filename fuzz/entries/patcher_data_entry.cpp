/*
 * Writes the input to a temporary file, reads it with ReadUpdateProfile and, on success, runs the
 * name and settings key checks over the values read. Their answers are dropped, so only a crash or
 * a memory error counts as a finding.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "setup/patcher_data.h"
#include "setup/patcher_update.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int ZvFuzzPatcherData(const std::uint8_t* data, std::size_t size) {
    // The update program reads its data file by name, so the input goes to disk first,
    // in a folder of its own that goes when the process ends.
    struct TempFile {
        std::string dir, path;
        TempFile() {
            char name[] = "/tmp/zv-fuzz-patcher-XXXXXX";
            const char* made = ::mkdtemp(name);
            dir = made ? made : "";
            path = (made ? dir : std::string("/tmp")) + "/zvpatcher.dat";
        }
        ~TempFile() {
            if (!dir.empty()) {
                // rmdir removes only an empty folder, so the file has to go first.
                std::remove(path.c_str());
                ::rmdir(dir.c_str());
            }
        }
    };
    // One folder and file name serve every call in the process.
    static const TempFile file;
    const std::string& path = file.path;
    // Opening with "wb" truncates, so no tail of a longer earlier input remains.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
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
