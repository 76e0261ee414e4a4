/*
 * Takes the same input as a key list, serial settings, a baud value and a raw block, then packs
 * the resulting port names at levels 1 and 2. Results are not checked.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "driver/portmon_rules.h"

#include <string>
#include <vector>

int ZvFuzzPortmon(const std::uint8_t* data, std::size_t size) {
    using namespace zvportmon;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto names = SplitKeyList(text.data(), text.size());
    std::vector<std::u16string> ports;
    for (const auto& n : names) {
        IsNetworkPortName(n);
        ports.push_back(ToU16(n));
        DeviceNameOf(ports.back());
        CanonicalPortName(ports.back());
        IsAcceptablePortName(ports.back());
    }
    SerialSettings s;
    // The result is ignored, so s is applied even after a refused parse.
    ParseSerialSettings(text, s);
    termios tio{};
    ApplySettings(s, tio);
    BaudFromPortsValue(text);
    ComNumberOf(1, data, DWORD(size));
    const PortTexts texts{u"Vantrel Monitor", u"other port", u"COM%c:for Zelvo"};
    for (DWORD level : {1u, 2u}) {
        DWORD needed = 0, count = 0;
        // The first call only asks for the size; the second gets a buffer of exactly that size, so
        // writing further overruns it.
        PackPortInfo(level, ports, texts, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed);
        PackPortInfo(level, ports, texts, buffer.data(), needed, &needed, &count);
    }
    return 0;
}
