// Every fuzz target's corpus (its seeds and the inputs that once found a fault) through
// the targets' own entry points, so that the normal suite and its sanitizer pass keep
// trying them without clang. Each input must end within kSecondsPerInput (a hang
// guard, generous for the sanitizer build) and the process must stay below
// kMaxResidentBytes.
#include "fuzz/entries/fuzz_entries.h"
#include "platform/core/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr double kSecondsPerInput = 20;
constexpr long kMaxResidentBytes = 1536L << 20;

struct Target {
    const char* name;
    int (*entry)(const std::uint8_t*, std::size_t);
};

void PrintTo(const Target& t, std::ostream* os) {
    *os << t.name;
}

class CorpusReplay : public ::testing::TestWithParam<Target> {};

long PeakResidentBytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss * 1024L;
}

TEST_P(CorpusReplay, EveryInputEndsCleanlyWithinBounds) {
    const Target t = GetParam();
    const std::filesystem::path dir = std::filesystem::path(ZV_FUZZ_CORPUS_DIR) / t.name;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(t.entry(bytes.data(), bytes.size()), 0) << f;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took.count(), kSecondsPerInput) << f;
    }
    EXPECT_LT(PeakResidentBytes(), kMaxResidentBytes);
}

// The label-file target reads every class a label file may name, pictures included,
// from the libraries' registration tables: this program refers to none of the classes,
// so one the linker dropped or a table forgot would be missing here.
TEST(LabelFileTarget, KnowsEveryClassALabelFileMayName) {
    const std::uint8_t one = 0;
    EXPECT_EQ(ZvFuzzLabelFile(&one, 1), 0);
    for (const char* name : {"CRectObj", "CPolyObj", "CGrpObj", "CBkgrObj", "CZvOleObj", "CZvItem",
                             "CDBMerge", "CZvPanel", "CImageObj", "CImagePanel", "CFrameObj",
                             "CFramePanel", "CTextObj", "CZvString", "CFontObj", "CFontPanel"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(CRuntimeClass::FromName(name), nullptr);
        std::unique_ptr<CObject> made(CRuntimeClass::CreateObject(name));
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CorpusReplay,
    ::testing::Values(
        Target{"label_file", ZvFuzzLabelFile}, Target{"native_payload", ZvFuzzNativePayload},
        Target{"presentation", ZvFuzzPresentation}, Target{"dib", ZvFuzzDib},
        Target{"settings_text", ZvFuzzSettingsText}, Target{"csv_line", ZvFuzzCsvLine},
        Target{"barcode_record", ZvFuzzBarcodeRecord},
        Target{"delimited_text", ZvFuzzDelimitedText}, Target{"patcher_data", ZvFuzzPatcherData},
        Target{"status_monitor", ZvFuzzStatusMonitor}, Target{"portmon", ZvFuzzPortmon},
        Target{"text_string", ZvFuzzTextString}, Target{"text_object", ZvFuzzTextObject},
        Target{"native_text", ZvFuzzNativeText}, Target{"merge_payload", ZvFuzzMergePayload},
        Target{"cups_answer", ZvFuzzCupsAnswer}, Target{"lpoptions", ZvFuzzLpOptions},
        Target{"compound_file", ZvFuzzCompoundFile}, Target{"image_record", ZvFuzzImageRecord},
        Target{"pict_record", ZvFuzzPictRecord}, Target{"packed_picture", ZvFuzzPackedPicture},
        Target{"metafile", ZvFuzzMetafile}, Target{"compressed_form", ZvFuzzCompressedForm},
        Target{"picture_file", ZvFuzzPictureFile}, Target{"mdb", ZvFuzzMdbIsolated},
        Target{"property_set", ZvFuzzPropertySet}, Target{"devmode", ZvFuzzDevMode},
        Target{"legacy_text", ZvFuzzLegacyText}, Target{"object_payload", ZvFuzzObjectPayload},
        Target{"shared_answer", ZvFuzzSharedAnswer}, Target{"legacy_label", ZvFuzzLegacyLabel},
        Target{"legacy_database", ZvFuzzLegacyDatabase},
        Target{"composite_template", ZvFuzzCompositeTemplate},
        Target{"record_payload", ZvFuzzRecordPayload}, Target{"font_figures", ZvFuzzFontFigures},
        Target{"datetime_record", ZvFuzzDateTimeRecord}, Target{"holiday_file", ZvFuzzHolidayFile},
        Target{"art_object", ZvFuzzArtObject}, Target{"clip_category", ZvFuzzClipCategory},
        Target{"ole_picture", ZvFuzzOlePicture}, Target{"postal_data", ZvFuzzPostalData},
        Target{"montage_record", ZvFuzzMontageRecord}),
    [](const ::testing::TestParamInfo<Target>& i) { return std::string(i.param.name); });

} // namespace
