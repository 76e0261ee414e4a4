// libFuzzer target over ZvFuzzLegacyDatabase (fuzz/entries), which the corpus replay test also
// runs.
#include "fuzz/entries/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return ZvFuzzLegacyDatabase(data, size);
}
