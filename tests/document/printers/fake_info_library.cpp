// A printer information library for tests whose answers are written into the
// device name it is asked with, so each test printer answers as the test
// needs without any state: "flags=0x..." (code 269, also without settings),
// "model=0x..." (278), "colors=0x..." (271). Tape and feed tables are empty
// (count 0), so tapes come from the driver's device capabilities; every other
// code, and any code but 269 and 278 without settings, answers -1.
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
bool Token(const char* device, const char* key, std::int32_t* out) {
    if (!device)
        return false;
    const char* p = std::strstr(device, key);
    if (!p)
        return false;
    *out = std::int32_t(std::strtoul(p + std::strlen(key), nullptr, 0));
    return true;
}
} // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t
MyDeviceCapabilities(const char* device, const char*, std::uint32_t code, char*,
                     const void* devmode) {
    std::int32_t v = -1;
    switch (code & 0xFFFF) {
    case 278:
        return Token(device, "model=", &v) ? v : 0x3030;
    case 269:
        return Token(device, "flags=", &v) ? v : -1;
    default:
        break;
    }
    if (!devmode)
        return -1;
    switch (code & 0xFFFF) {
    case 257:
    case 270:
        return 0;
    case 271:
        return Token(device, "colors=", &v) ? v : -1;
    default:
        return -1;
    }
}
