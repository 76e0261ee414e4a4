// Barcode object records through the shared entry (fuzz/entries/barcode_record_entry.cpp).
#include "fuzz/entries/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return ZvFuzzBarcodeRecord(data, size);
}
