// The library's one export. Its signature carries no buffer size: callers size
// the buffer from the count answer, so the export passes exactly the size the
// records of that answer need, and the bounded path writes no more than that.
#include "driver/zvpcf_tables.h"

// zvpcf.so answers for the 180 dpi model, zvpcf360.so for the 360 dpi one.
#ifndef ZVPCF_DPI
#define ZVPCF_DPI 180
#endif

extern "C" __attribute__((visibility("default"))) std::int32_t
MyDeviceCapabilities(const char* /*device*/, const char* /*port*/, std::uint32_t code, char* output,
                     const void* devmode) {
    return zvpcf::QueryCapabilities(code, output, zvpcf::RequiredBufferSize(code), devmode,
                                    ZVPCF_DPI);
}
