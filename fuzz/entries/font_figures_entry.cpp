#include "fuzz/entries/fuzz_entries.h"

#include "platform/gdi/fonts/designmetrics.h"

#include <cstdlib>
#include <string_view>

int ZvFuzzFontFigures(const std::uint8_t* data, std::size_t size) {
    using zvfont::DesignMetricsCache;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DesignMetricsCache::Entries read;
    if (!DesignMetricsCache::Parse(text, read)) {
        if (!read.empty()) // refused means nothing taken
            std::abort();
        return 0;
    }
    for (const auto& [key, e] : read)
        if (!e.dm.IsUsable() || key.file.empty() || key.file[0] != '/' || key.index < 0 ||
            key.index > 0xFFFF)
            std::abort();
    // What was read is written in a form that reads back to the same entries.
    DesignMetricsCache::Entries again;
    if (!DesignMetricsCache::Parse(DesignMetricsCache::Format(read), again) || again != read)
        std::abort();
    return 0;
}
