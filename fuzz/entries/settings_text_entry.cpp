/*
 * Parses arbitrary text into a settings tree, formats the tree and parses the result. Even damaged
 * input must yield a root, while the formatted text must parse undamaged and format to itself
 * again.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "platform/registry/settingstree.h"

#include <cstdlib>
#include <string_view>

int ZvFuzzSettingsText(const std::uint8_t* data, std::size_t size) {
    using namespace zv::settings;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParseResult first = ParseSettingsText(text, "HKEY_CURRENT_USER");
    if (!first.root)
        std::abort();
    // Whatever was read is written in a form that reads back to itself.
    const std::string written = FormatSettingsText(*first.root, "HKEY_CURRENT_USER");
    ParseResult second = ParseSettingsText(written, "HKEY_CURRENT_USER");
    if (!second.root || second.damaged ||
        FormatSettingsText(*second.root, "HKEY_CURRENT_USER") != written)
        std::abort();
    return 0;
}
