// The per-user cache of listed fonts' design figures: what it keeps, when an
// entry stops counting, how a damaged file is treated, and that the font
// listing takes its figures from it.
#include "platform/gdi/fonts/designmetrics.h"
#include "platform/gdi/fonts/fontinstance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utime.h>

using namespace zvfont;
namespace fs = std::filesystem;

namespace {

const char* kLatinFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class DesignMetricsCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zvfigures-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_font = m_dir / "face.pfb";
        Write(m_font, "not really a font, but a file with a size and a time");
        m_cache = (m_dir / "cache" / "zelvo" / "fontmetrics").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static void Write(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path m_dir, m_font;
    std::string m_cache;
};

// Figures with fractions, as a face without cell figures gets them.
DesignMetrics Figures() {
    DesignMetrics dm;
    dm.upem = 2048;
    dm.winAscent = 1638.4;
    dm.winDescent = 409.6;
    dm.avgUnits = 1001;
    dm.lineGap = -3;
    dm.hheaSpan = 2300.25;
    dm.maxAdv = 2100;
    return dm;
}

TEST_F(DesignMetricsCacheTest, AnotherRunFindsTheSameFiguresInAPrivateFile) {
    {
        DesignMetricsCache cache(m_cache);
        EXPECT_FALSE(cache.Find(m_font.string(), 2));
        cache.Store(m_font.string(), 2, Figures());
        ASSERT_TRUE(cache.Save());
    }
    struct stat st {};
    ASSERT_EQ(::stat(m_cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(fs::path(m_cache).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing but the cache itself is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(m_cache).parent_path()),
                            fs::directory_iterator()),
              1);

    DesignMetricsCache again(m_cache);
    const auto found = again.Find(m_font.string(), 2);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, Figures()); // exact, fractions included
    EXPECT_FALSE(again.Find(m_font.string(), 0)) << "another face of the same file";
}

TEST_F(DesignMetricsCacheTest, AChangedOrRemovedFileIsMeasuredAgainAndItsEntryDropped) {
    const fs::path other = m_dir / "other.pfb";
    Write(other, "x");
    {
        DesignMetricsCache cache(m_cache);
        cache.Store(m_font.string(), 0, Figures());
        cache.Store(other.string(), 0, Figures());
        ASSERT_TRUE(cache.Save());
    }
    // Same size, other time: a replaced font of the same length.
    struct stat st {};
    ASSERT_EQ(::stat(m_font.c_str(), &st), 0);
    utimbuf times{st.st_atime, st.st_mtime - 100};
    ASSERT_EQ(::utime(m_font.c_str(), &times), 0);
    {
        DesignMetricsCache cache(m_cache);
        EXPECT_FALSE(cache.Find(m_font.string(), 0));
        EXPECT_TRUE(cache.Find(other.string(), 0));
        fs::remove(other);
        EXPECT_FALSE(cache.Find(other.string(), 0));
        // A change of its own makes it write; stale entries go then.
        cache.Store(m_font.string(), 1, Figures());
        ASSERT_TRUE(cache.Save());
    }
    DesignMetricsCache::Entries kept;
    ASSERT_TRUE(DesignMetricsCache::Parse(Read(m_cache), kept));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->first.index, 1);
}

TEST_F(DesignMetricsCacheTest, ADamagedCacheIsIgnoredWholeAndRewritten) {
    const std::string good = [&] {
        DesignMetricsCache::Entries e;
        DesignMetricsCache cache("");
        struct stat st {};
        ::stat(m_font.c_str(), &st);
        DesignMetricsCache::Entry entry;
        entry.size = st.st_size;
        entry.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        entry.dm = Figures();
        e[{m_font.string(), 0}] = entry;
        return DesignMetricsCache::Format(e);
    }();
    DesignMetricsCache::Entries parsed;
    ASSERT_TRUE(DesignMetricsCache::Parse(good, parsed));
    ASSERT_EQ(parsed.size(), 1u);

    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    const struct {
        const char* what;
        std::string text;
    } damaged[] = {
        {"empty", ""},
        {"another format", replaced("zvfontmetrics 1", "zvfontmetrics 2")},
        {"cut inside a line", good.substr(0, good.size() / 2)},
        {"without its last line end", good.substr(0, good.size() - 1)},
        {"without its end line", good.substr(0, good.find("end "))},
        {"a count that disagrees", replaced("end 1", "end 2")},
        {"something after the end", good + "0 1 2 3\n"},
        {"a word for a number", replaced("2048", "lots")},
        {"a number with a tail", replaced("2048", "2048x")},
        {"an em of nothing", replaced(" 2048 ", " 0 ")},
        {"no average width", replaced(" 1001 ", " 0 ")},
        {"not a number", replaced(" 1001 ", " nan ")},
        {"out of any font's range", replaced(" 1001 ", " 1e300 ")},
        {"a face index beyond a collection", "zvfontmetrics 1\n70000" + good.substr(17)},
        {"a relative file name", replaced(" /", " ")},
        {"a NUL in the name", replaced("face.pfb", std::string("fa\0ce.pfb", 9))},
        {"one entry twice",
         [&] {
             const auto first = good.find('\n') + 1, end = good.find("end ");
             const std::string line = good.substr(first, end - first);
             return good.substr(0, first) + line + line + "end 2\n";
         }()},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        DesignMetricsCache::Entries out;
        EXPECT_FALSE(DesignMetricsCache::Parse(d.text, out));
        EXPECT_TRUE(out.empty());

        fs::create_directories(fs::path(m_cache).parent_path());
        Write(m_cache, d.text);
        DesignMetricsCache cache(m_cache);
        EXPECT_FALSE(cache.Find(m_font.string(), 0));
        // Nothing new was measured, yet the damaged file is replaced by a sound one.
        ASSERT_TRUE(cache.Save());
        EXPECT_TRUE(DesignMetricsCache::Parse(Read(m_cache), out));
    }
}

TEST_F(DesignMetricsCacheTest, AFolderThatCannotBeMadeOnlyCostsTheNextRunItsMeasuring) {
    Write(m_dir / "cache", "a file where the folder should be");
    DesignMetricsCache cache(m_cache);
    cache.Store(m_font.string(), 0, Figures());
    EXPECT_FALSE(cache.Save());
    EXPECT_TRUE(cache.Find(m_font.string(), 0)) << "still known for this run";
}

// The listing takes a face's figures from the user's cache while the file is
// unchanged, and measures the face itself once it is not. Each case runs in
// a child process, whose font listing has not started yet and so still reads
// the cache named by the environment.
TEST_F(DesignMetricsCacheTest, TheFontListingTakesItsFiguresFromTheUsersCache) {
    struct stat st {};
    ASSERT_EQ(::stat(kLatinFile, &st), 0) << "fonts-dejavu-core must be installed";
    const std::int64_t mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Figures no real face has: a cell of twice the em.
    DesignMetricsCache::Entry doctored;
    doctored.size = st.st_size;
    doctored.dm.upem = 1000;
    doctored.dm.winAscent = 1500;
    doctored.dm.winDescent = 500;
    doctored.dm.avgUnits = 500;
    doctored.dm.hheaSpan = 2000;
    doctored.dm.maxAdv = 1000;
    auto listedCellHeight = [] {
        LONG height = 0;
        EnumFonts(
            "DejaVu Sans", DEFAULT_CHARSET, false,
            [](const ENUMLOGFONTEX*, const NEWTEXTMETRICEX* ntm, DWORD, LPARAM data) {
                *reinterpret_cast<LONG*>(data) = ntm->ntmTm.tmHeight;
                return 0; // the first style (regular) is enough
            },
            LPARAM(&height));
        return height;
    };
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "file unchanged" : "file changed since");
        doctored.mtimeNs = current ? mtime : mtime - 1;
        const fs::path home = m_dir / (current ? "a" : "b");
        fs::create_directories(home / "zelvo");
        Write(home / "zelvo" / "fontmetrics",
              DesignMetricsCache::Format({{{kLatinFile, 0}, doctored}}));
        // Listed at 16 pixels of em: the doctored cell is 32, the real face's 19.
        const int expected = current ? 32 : 19;
        EXPECT_EXIT(
            {
                ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
                std::exit(listedCellHeight() == expected ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
