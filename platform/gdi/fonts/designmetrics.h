// The design-unit figures a face's text metrics are made from, and the
// per-user disk cache that keeps them for the faces that must be opened whole
// to be measured (Type 1), so that listing the installed fonts at start-up
// does not parse those faces again on every run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace zvfont {

struct DesignMetrics {
    double upem = 2048;
    double winAscent = 0, winDescent = 0;
    double avgUnits = 0;
    double lineGap = 0, hheaSpan = 0, maxAdv = 0;

    bool operator==(const DesignMetrics&) const = default;
    // Figures the metrics rule can use: finite, a positive em and average
    // width, a positive cell, and nothing beyond what a font's 16-bit tables
    // can give.
    bool IsUsable() const;
};

// Design figures of font files, each stored with the file's size and
// modification time: an entry counts only while the file on disk still has
// both. The cache file is outside input: one that is malformed, truncated or
// too large is ignored as a whole (and rewritten by the next Save).
class DesignMetricsCache {
public:
    struct Key {
        std::string file;
        int index = 0;
        bool operator<(const Key& o) const {
            return std::tie(file, index) < std::tie(o.file, o.index);
        }
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
        DesignMetrics dm;
        bool operator==(const Entry&) const = default;
    };
    using Entries = std::map<Key, Entry>;

    // `path`: the cache file (native path); empty keeps the cache in memory only.
    explicit DesignMetricsCache(std::string path);

    // The stored figures of face `index` of `file` when the file's present
    // size and modification time are those stored with them.
    std::optional<DesignMetrics> Find(const std::string& file, int index);
    // Remembers the figures of a face as the file now is (nothing when the
    // file cannot be examined, or the figures are unusable).
    void Store(const std::string& file, int index, const DesignMetrics& dm);
    // Writes the cache when it changed since it was read: a private file
    // beside it, renamed over it, so a reader sees the old or the new whole.
    // Entries of files that changed or went away are left out. False when it
    // could not be written (the next run measures again).
    bool Save();

    // The text form. Parse takes everything or nothing: false for any
    // malformed, truncated or implausible content.
    static std::string Format(const Entries& entries);
    static bool Parse(std::string_view text, Entries& out);

    // Where the process keeps its cache: "zelvo/fontmetrics" under
    // $XDG_CACHE_HOME (when absolute), else under ~/.cache; empty when there
    // is no home folder.
    static std::string DefaultPath();

private:
    void Load();

    std::string m_path;
    Entries m_entries;
    bool m_loaded = false;
    bool m_dirty = false;
};

} // namespace zvfont
