/*
 * Keeps measured font figures between runs in a text file, keyed by font file and face index. The
 * first Find or Store loads the file through Parse; Store changes the map and marks it dirty, and
 * Save prunes it and writes it back through Format. An entry is trusted only while the font file's
 * size and modification time match those recorded with it. Format and Parse must agree on the
 * order of the fields, since a line carries no names for them.
 */
#include "platform/gdi/fonts/designmetrics.h"

#include "platform/core/paths.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zvfont {

namespace {

// Parse compares the whole first line with this, so a change to the line layout needs a new value
// here, or older files would be read with the wrong fields.
constexpr std::string_view kMagic = "zvfontmetrics 1";
// No real cache comes near these; anything larger is not ours.
constexpr std::size_t kMaxFileSize = 4 << 20;
constexpr std::size_t kMaxEntries = 20000;
// Beyond what a font's 16-bit design figures can hold.
constexpr double kMaxUnits = 1 << 17;

bool FileStamp(const std::string& file, std::int64_t& size, std::int64_t& mtimeNs) {
    struct stat st;
    if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = std::int64_t(st.st_size);
    // Whole nanoseconds in one integer, so stamps compare exactly: 2 s and 5 ns become 2000000005.
    mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write may take only part of the text, so the loop goes on with the rest. A result of
        // zero counts as failure, since retrying it could loop forever.
        if (n <= 0)
            return false;
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

// Reads the next blank-separated field of `line` into `v`; the whole field must be a number.
template <typename T> bool Next(std::string_view& line, T& v) {
    // The field must be followed by a blank, so this cannot read the last item of a line; that
    // place belongs to the file name. On failure the line is left unconsumed.
    const std::size_t end = line.find(' ');
    if (end == 0 || end == std::string_view::npos)
        return false;
    const char* first = line.data();
    const char* last = first + end;
    auto [p, ec] = std::from_chars(first, last, v);
    // The second test refuses a number with something behind it, such as "12x".
    if (ec != std::errc() || p != last)
        return false;
    line.remove_prefix(end + 1);
    return true;
}

void Append(std::string& out, double v) {
    char buf[32];
    // This gives the shortest text that reads back as the same double, so a reloaded entry still
    // equals a fresh measurement in Store. The buffer is long enough for any double in this form.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? p : buf);
}

} // namespace

bool DesignMetrics::IsUsable() const {
    // The finite test matters for parsed files too, since from_chars accepts "inf" and "nan".
    for (double v : {upem, winAscent, winDescent, avgUnits, lineGap, hheaSpan, maxAdv})
        if (!std::isfinite(v) || std::fabs(v) > kMaxUnits)
            return false;
    return upem >= 1 && avgUnits > 0 && maxAdv >= 0 && winAscent + winDescent > 0;
}

DesignMetricsCache::DesignMetricsCache(std::string path) : m_path(std::move(path)) {}

std::string DesignMetricsCache::DefaultPath() {
    // A relative value is passed over, so the location never depends on the working directory.
    std::string base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.cache";
    return base.empty() ? std::string() : base + "/zelvo/fontmetrics";
}

std::string DesignMetricsCache::Format(const Entries& entries) {
    std::string out(kMagic);
    out += '\n';
    std::size_t count = 0;
    for (const auto& [key, e] : entries) {
        // A name the line form cannot carry is simply not kept.
        if (key.file.empty() || key.file[0] != '/' ||
            key.file.find_first_of(std::string_view("\n\0", 2)) != std::string::npos)
            continue;
        // Line layout: index, size, time, seven figures, then the file name. The name comes last
        // so that it may contain blanks.
        out += std::to_string(key.index) + ' ' + std::to_string(e.size) + ' ' +
               std::to_string(e.mtimeNs);
        for (double v : {e.dm.upem, e.dm.winAscent, e.dm.winDescent, e.dm.avgUnits, e.dm.lineGap,
                         e.dm.hheaSpan, e.dm.maxAdv}) {
            out += ' ';
            Append(out, v);
        }
        out += ' ';
        out += key.file;
        out += '\n';
        ++count;
    }
    // Counts the lines written, not the entries given, because skipped names would otherwise make
    // Parse refuse the file.
    out += "end " + std::to_string(count) + '\n';
    return out;
}

bool DesignMetricsCache::Parse(std::string_view text, Entries& out) {
    out.clear();
    if (text.size() > kMaxFileSize)
        return false;
    // Entries gather here and reach the caller only after the end line has been checked, so a
    // failure leaves the output empty.
    Entries read;
    auto takeLine = [&text](std::string_view& line) {
        const std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos)
            return false; // a last line without its end is a truncated file
        line = text.substr(0, nl);
        text.remove_prefix(nl + 1);
        return true;
    };
    std::string_view line;
    if (!takeLine(line) || line != kMagic)
        return false;
    for (;;) {
        if (!takeLine(line))
            return false;
        // Entry lines start with a number, so they cannot be mistaken for this one. It must give
        // the exact entry count and be the last line: "end 2" after three entries fails.
        if (line.substr(0, 4) == "end ") {
            std::string_view count = line.substr(4);
            std::size_t n = 0;
            auto [p, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
            if (ec != std::errc() || p != count.data() + count.size() || n != read.size() ||
                !text.empty())
                return false;
            out = std::move(read);
            return true;
        }
        if (read.size() >= kMaxEntries)
            return false;
        Key key;
        Entry e;
        if (!Next(line, key.index) || !Next(line, e.size) || !Next(line, e.mtimeNs))
            return false;
        for (double* v : {&e.dm.upem, &e.dm.winAscent, &e.dm.winDescent, &e.dm.avgUnits,
                          &e.dm.lineGap, &e.dm.hheaSpan, &e.dm.maxAdv})
            if (!Next(line, *v))
                return false;
        key.file = std::string(line);
        // The emplace stands last because it moves the key the earlier tests read; it also refuses
        // a file and index listed twice.
        if (key.index < 0 || key.index > 0xFFFF || e.size < 0 || key.file.empty() ||
            key.file[0] != '/' || key.file.find('\0') != std::string::npos || !e.dm.IsUsable() ||
            !read.emplace(std::move(key), e).second)
            return false;
    }
}

void DesignMetricsCache::Load() {
    // Set before any attempt, so a missing or unreadable file is not tried again on each look-up.
    m_loaded = true;
    if (m_path.empty())
        return;
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::string text;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) <= kMaxFileSize) {
        text.resize(std::size_t(st.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        // A short read is not reported here: the cut text lacks its end line and Parse refuses it.
        text.resize(got);
    }
    ::close(fd);
    if (!Parse(text, m_entries))
        m_dirty = true; // rebuilt by the next Save
}

std::optional<DesignMetrics> DesignMetricsCache::Find(const std::string& file, int index) {
    if (!m_loaded)
        Load();
    auto it = m_entries.find(Key{file, index});
    std::int64_t size = 0, mtime = 0;
    // The font file is examined only when the key is known. A stale entry stays in the map until
    // Store replaces it or Save drops it.
    if (it == m_entries.end() || !FileStamp(file, size, mtime) || it->second.size != size ||
        it->second.mtimeNs != mtime)
        return std::nullopt;
    return it->second.dm;
}

void DesignMetricsCache::Store(const std::string& file, int index, const DesignMetrics& dm) {
    if (!m_loaded)
        Load();
    Entry e;
    e.dm = dm;
    if (!dm.IsUsable() || !FileStamp(file, e.size, e.mtimeNs))
        return;
    Entry& slot = m_entries[Key{file, index}];
    // A newly inserted slot never equals the entry, since its default average width of 0 is not
    // usable. Storing unchanged figures therefore leaves the cache clean.
    if (slot == e)
        return;
    slot = e;
    m_dirty = true;
}

bool DesignMetricsCache::Save() {
    // With nothing to write this is success; with changes but no path it is failure.
    if (!m_dirty || m_path.empty())
        return !m_dirty;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        std::int64_t size = 0, mtime = 0;
        const bool current = FileStamp(it->first.file, size, mtime) && size == it->second.size &&
                             mtime == it->second.mtimeNs;
        it = current ? std::next(it) : m_entries.erase(it);
    }
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(m_path).parent_path();
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    // Only the last folder is made private to the user; one that already exists keeps its mode.
    // Errors from creating its parents show up here.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    FileReplacement r;
    if (CreateFileReplacement(m_path, r) != 0)
        return false;
    // The dirty flag stays set on failure, so a later Save tries again.
    if (!WriteAll(r.fd, Format(m_entries)) || CommitFileReplacement(r, m_path, 0600) != 0) {
        DiscardFileReplacement(r);
        return false;
    }
    m_dirty = false;
    return true;
}

} // namespace zvfont
