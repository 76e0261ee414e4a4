// Compound files against a file system whose write takes nothing and reports no
// error: saving fails and leaves no file, instead of asking again for ever.
#include "platform/storage/storage.h"
#include "tests/support/stuck_write.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(StuckWrite, SavingACompoundFileFailsInsteadOfLoopingForEver) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "zvstuck-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string file = tmpl + "/label.lbl";
    const int answer = zvtest::StuckWriteChild(tmpl, [&] {
        IStorage* root = nullptr;
        HRESULT hr = StgCreateDocfile(file.c_str(),
                                      STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &root);
        if (hr == S_OK) {
            hr = root->Commit(STGC_DEFAULT);
            root->Release();
        }
        return hr == S_OK ? 1 : 0;
    });
    EXPECT_EQ(answer, 0) << "-1: the write never ended";
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(tmpl)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 0u) << "no file, whole or in part";
    std::error_code ec;
    fs::remove_all(tmpl, ec);
}

} // namespace
