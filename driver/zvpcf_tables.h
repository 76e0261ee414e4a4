// Capability answers of the printer information library for one printer model.
// No state, no input or output: every answer comes from constant tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zvpcf {

// Capability codes the library answers (compared as 16-bit values).
enum : std::uint16_t {
    ZVDC_TAPES = 257,
    ZVDC_FLAGS = 269,
    ZVDC_FEEDS = 270,
    ZVDC_MODEL = 278,
};

constexpr std::size_t kTapeRecordSize = 138;
constexpr std::size_t kFeedRecordSize = 103;
constexpr int kTapeCount = 5;
constexpr int kRepeatCount = 3;
constexpr int kFeedCount = 4;
constexpr std::int32_t kFlagWord = 0x20B97377;
constexpr std::int32_t kModelCode = 0x3030;
// The same printer family at 360 dpi (zvpcf360.so): every dot value doubled.
constexpr int kDpi = 180;
constexpr int kFineDpi = 360;
constexpr std::int32_t kFineModelCode = 0x3031;

// Bytes that a complete answer to `code` writes into a buffer (0 for codes that write none).
std::size_t RequiredBufferSize(std::uint32_t code);

// The answer to one capability question. `out` may be null; when it is not,
// records are written only when `outSize` holds all of them, otherwise nothing
// is written and the answer is -1. `devmode` is only tested for null. `dpi`
// chooses the model: kDpi or kFineDpi.
std::int32_t QueryCapabilities(std::uint32_t code, void* out, std::size_t outSize,
                               const void* devmode, int dpi = kDpi);

} // namespace zvpcf
