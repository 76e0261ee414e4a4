/*
 * Turns names, registry values and settings strings into decisions and bytes. The functions work
 * on their arguments and constant tables alone, so they share no changing state and need no order
 * of calls. The name tests rest on a comparison that ignores ASCII case. Port records are packed
 * in two passes, sizing and then filling, and both take the description from the same function so
 * that the sizes match. A settings string is parsed into SerialSettings, which ApplySettings then
 * writes into a termios by way of the speed table.
 */
#include "driver/portmon_rules.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zvportmon {

namespace {

// Maps only a to z, whatever the locale; other letters compare by their exact code.
char16_t Upper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool StartsNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Replaces each "%c" of a format with the given characters in turn.
std::u16string FormatChars(std::u16string_view format, std::initializer_list<char16_t> chars) {
    std::u16string out;
    // The characters are used up in order: with {'2', '2'} the format "COM%c (%c)" gives "COM2
    // (2)". Once they run out, a further "%c" is copied as it stands.
    auto next = chars.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'c' &&
            next != chars.end()) {
            out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace

std::u16string ToU16(std::string_view ascii) {
    // Widens byte by byte without decoding, so only ASCII input is sure to come out as the same
    // text.
    return std::u16string(ascii.begin(), ascii.end());
}

std::string ToCodePage(std::u16string_view text) {
    // Port names are ASCII; anything else cannot name a device and becomes '?'.
    std::string out;
    for (char16_t c : text)
        out += (c < 0x80) ? char(c) : '?';
    return out;
}

std::u16string FromWide(LPCWSTR text) {
    return text ? std::u16string(text) : std::u16string();
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

std::vector<std::string> SplitKeyList(const char* buffer, std::size_t length) {
    std::vector<std::string> out;
    std::size_t i = 0;
    // Ends at an empty name or at the length, whichever comes first. For "A:", NUL, "B:", NUL, NUL
    // with length 7, i goes 0, 3, 6 and stops on the last NUL.
    while (i < length && buffer[i]) {
        // Bounded by what is left, so a last name without its NUL is still taken and nothing past
        // the buffer is read.
        const std::size_t n = strnlen(buffer + i, length - i);
        out.emplace_back(buffer + i, n);
        i += n + 1;
    }
    return out;
}

bool IsNetworkPortName(std::string_view name) {
    // The length test comes first because the code below reads name[2] unconditionally. The digits
    // may be missing: "Ne:" passes.
    if (name.size() < 3 || (name[0] != 'N' && name[0] != 'n') || (name[1] != 'E' && name[1] != 'e'))
        return false;
    std::size_t i = 2;
    if (name[i] == '-')
        ++i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9')
        ++i;
    // Exactly one character may be left, the colon. In "Ne-01:" the digits end at i = 5 and the
    // size is 6.
    return i + 1 == name.size() && name[i] == ':';
}

bool IsZvcomName(std::u16string_view name) {
    return StartsNoCase(name, u"ZVCOM") && !name.empty() && name.back() == u':';
}

bool IsAcceptablePortName(std::u16string_view name) {
    // The last test refuses "ZVCOM::", which has the right length and ending but no character to
    // number the device.
    return name.size() == 7 && IsZvcomName(name) && name[5] != u':';
}

std::u16string DeviceNameOf(std::u16string_view portName) {
    // substr(2) throws on a text shorter than two characters, so short names are turned into an
    // empty device name here.
    std::u16string_view d = portName.size() > 2 ? portName.substr(2) : std::u16string_view();
    if (!d.empty() && d.back() == u':')
        d.remove_suffix(1);
    return std::u16string(d);
}

std::u16string CanonicalPortName(std::u16string_view name) {
    std::u16string out(name);
    // The sixth character keeps its case: "zvcoma:" becomes "ZVCOMa:".
    for (std::size_t i = 0; i < out.size() && i < 5; ++i)
        out[i] = Upper(out[i]);
    return out;
}

std::optional<char> ComNumberOf(DWORD type, const BYTE* data, DWORD size) {
    if (type != 1 /* REG_SZ */ || !data)
        return std::nullopt;
    // Four characters and the ending NUL: COM1 to COM9 (COM10 has no place in the port names).
    std::size_t n = strnlen(reinterpret_cast<const char*>(data), size);
    // OR with 0x20 folds the case of the three letters. A size above 5 means data after the NUL
    // and is refused, while four bytes without a NUL pass. The fourth character need not be a
    // digit, but a colon would end the port name too early.
    if (n != 4 || (size > 5) || (data[0] | 0x20) != 'c' || (data[1] | 0x20) != 'o' ||
        (data[2] | 0x20) != 'm' || data[3] == ':')
        return std::nullopt;
    return char(data[3]);
}

std::u16string AddPortEntry(std::u16string_view format308, char16_t n) {
    return FormatChars(format308, {n, n});
}

std::u16string PortNameOfEntry(std::u16string_view entry) {
    // An entry without a colon comes back whole.
    const auto colon = entry.find(u':');
    return std::u16string(colon == std::u16string_view::npos ? entry : entry.substr(0, colon + 1));
}

std::u16string DescriptionOf(std::u16string_view portName, const PortTexts& texts) {
    // The size test guards portName[5]; a bare "ZVCOM" gets the text for other ports.
    if (StartsNoCase(portName, u"ZVCOM") && portName.size() > 5)
        return FormatChars(texts.zvcomFormat, {portName[5]});
    return texts.otherPort;
}

DWORD PortInfoSize(DWORD level, std::u16string_view portName, const PortTexts& texts) {
    const auto chars = [](std::size_t n) { return DWORD(n * sizeof(WCHAR)); };
    switch (level) {
    case 1:
        // The extra character is the ending NUL: "ZVCOM1:" adds (7 + 1) * 2 = 16 bytes to the
        // record. Level 2 has three strings and so adds three.
        return DWORD(sizeof(PORT_INFO_1W)) + chars(portName.size() + 1);
    case 2:
        return DWORD(sizeof(PORT_INFO_2W)) + chars(portName.size() + texts.monitorName.size() +
                                                   DescriptionOf(portName, texts).size() + 3);
    default:
        return 0;
    }
}

DWORD PackPortInfo(DWORD level, const std::vector<std::u16string>& ports, const PortTexts& texts,
                   LPBYTE buffer, DWORD size, DWORD* needed, DWORD* returned) {
    DWORD total = 0;
    for (const auto& p : ports)
        total += PortInfoSize(level, p, texts);
    // Set before any check can fail, so a caller may first ask for the size with a null buffer and
    // a size of 0.
    if (needed)
        *needed = total;
    if (returned)
        *returned = 0;
    if (size < total || (total > 0 && !buffer))
        return ERROR_INSUFFICIENT_BUFFER;
    // An unknown level sizes each port as 0 and so passes the test above; it is caught here,
    // before anything is written. With no ports, any level succeeds with a count of 0.
    if (!ports.empty() && level != 1 && level != 2)
        return ERROR_INVALID_LEVEL;
    // Records grow upward from the start and strings downward from here. Since total is the sum of
    // both, they meet exactly when the last port is placed; a string that PortInfoSize did not
    // count would run into the records.
    LPBYTE end = buffer + total;
    // Strings go downward from the end of what the records need; the caller's
    // extra bytes beyond that stay untouched.
    auto place = [&](std::u16string_view s) {
        end -= (s.size() + 1) * sizeof(WCHAR);
        std::memcpy(end, s.data(), s.size() * sizeof(WCHAR));
        std::memset(end + s.size() * sizeof(WCHAR), 0, sizeof(WCHAR));
        return reinterpret_cast<LPWSTR>(end);
    };
    DWORD count = 0;
    LPBYTE rec = buffer;
    for (const auto& p : ports) {
        if (level == 1) {
            PORT_INFO_1W info{place(p)};
            // Copied as bytes, so the caller's buffer need not be aligned for the record. The
            // pointers inside refer to that buffer and are valid only while it lives.
            std::memcpy(rec, &info, sizeof info);
            rec += sizeof info;
        } else {
            PORT_INFO_2W info{};
            info.pPortName = place(p);
            info.pMonitorName = place(texts.monitorName);
            info.pDescription = place(DescriptionOf(p, texts));
            info.fPortType = PORT_TYPE_WRITE;
            std::memcpy(rec, &info, sizeof info);
            rec += sizeof info;
        }
        ++count;
    }
    if (returned)
        *returned = count;
    return ERROR_SUCCESS;
}

DWORD BaudFromPortsValue(const std::optional<std::string>& value) {
    if (!value)
        return kDefaultBaud;
    unsigned long long n = 0;
    std::size_t i = 0;
    const std::string& v = *value;
    // Stops adding digits once n exceeds 32 bits, so the 64-bit sum cannot overflow however long
    // the number is. "4294967296" ends above the limit and gives the default.
    while (i < v.size() && v[i] >= '0' && v[i] <= '9' && n <= 0xFFFFFFFFull)
        n = n * 10 + unsigned(v[i++] - '0');
    if (n == 0 || n > 0xFFFFFFFFull)
        return kDefaultBaud;
    return DWORD(n);
}

DWORD WriteTimeoutMs(UINT seconds) {
    const unsigned long long ms = (unsigned long long)seconds * 1000ull;
    // Clamped instead of wrapping: 4294967 seconds still fit as 4294967000 ms, 4294968 do not. 0
    // stays 0, which WriteWithTimeout takes as no limit.
    return ms > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max() : DWORD(ms);
}

bool ParseSerialSettings(std::string_view text, SerialSettings& out) {
    std::size_t i = 0;
    // Takes one item between spaces per round. An empty text succeeds and changes nothing, and of
    // a repeated key the last value counts.
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view item = text.substr(i, end - i);
        i = end;
        const auto eq = item.find('=');
        if (eq == std::string_view::npos)
            return false;
        std::string key(item.substr(0, eq));
        std::string value(item.substr(eq + 1));
        for (auto& c : key)
            c = char(c | 0x20);
        std::string lower = value;
        for (auto& c : lower)
            c = char(c | 0x20);
        if (key == "baud") {
            const DWORD b = BaudFromPortsValue(value);
            // BaudFromPortsValue stops at the first non-digit and would read "9600x" as 9600, so
            // the whole value is checked here. "0" passes and gives the default rate.
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
                return false;
            out.baud = b;
        } else if (key == "parity") {
            if (lower != "n" && lower != "e" && lower != "o")
                return false;
            // Stored in upper case, because ApplySettings compares with 'E' and 'O'.
            out.parity = char(lower[0] - 32);
        } else if (key == "data") {
            if (value.size() != 1 || value[0] < '5' || value[0] > '8')
                return false;
            out.dataBits = value[0] - '0';
        } else if (key == "stop") {
            if (value != "1" && value != "2")
                return false;
            out.stopBits = value[0] - '0';
        } else if (key == "octs" || key == "odsr") {
            if (lower != "on" && lower != "off")
                return false;
            (key == "octs" ? out.ctsFlow : out.dsrFlow) = (lower == "on");
        } else {
            return false;
        }
    }
    return true;
}

namespace {
const struct {
    DWORD baud;
    speed_t speed;
} kSpeeds[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
               {150, B150},       {200, B200},       {300, B300},       {600, B600},
               {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
               {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
               {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
} // namespace

speed_t SpeedOf(DWORD baud) {
    for (const auto& s : kSpeeds)
        if (s.baud == baud)
            return s.speed;
    // In termios B0 means hanging up the line, so it is no usable rate and can stand for "not
    // found".
    return B0;
}

DWORD BaudOf(speed_t speed) {
    for (const auto& s : kSpeeds)
        if (s.speed == speed)
            return s.baud;
    return 0;
}

bool ApplySettings(const SerialSettings& s, termios& tio) {
    const speed_t speed = SpeedOf(s.baud);
    // Tested before tio is touched, so a refused rate leaves the caller's settings as they were.
    if (speed == B0)
        return false;
    // Must come before the flags below: it sets eight data bits and clears parity itself, and
    // would undo them.
    cfmakeraw(&tio);
    // The size is a field of several bits, so it is cleared before a new value is ORed in; the
    // other flags may be left from earlier settings.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // Seven data bits give index 2, CS7; the clamp keeps the index within the table. CLOCAL
    // ignores the modem control lines, CREAD turns the receiver on.
    tio.c_cflag |= sizes[std::clamp(s.dataBits, 5, 8) - 5] | CLOCAL | CREAD;
    if (s.parity == 'E')
        tio.c_cflag |= PARENB;
    else if (s.parity == 'O')
        tio.c_cflag |= PARENB | PARODD;
    if (s.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    if (s.ctsFlow)
        tio.c_cflag |= CRTSCTS;
    // odsr (hold output while DSR is off) has no termios counterpart; the line
    // is driven without it.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at 0 a read returns at once with whatever has arrived, possibly nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return true;
}

ControlRequest DecodeControl(DWORD code, bool zvcomPort, DWORD inSize) {
    switch (code) {
    case IOCTL_ZVCOM_REAPPLY_STATE:
        return ControlRequest::ReapplyState;
    case IOCTL_ZVCOM_GET_CARRIER:
        return ControlRequest::GetCarrier;
    case IOCTL_ZVCOM_SET_BAUD:
        return (zvcomPort && inSize == 4) ? ControlRequest::SetBaud : ControlRequest::Refused;
    default:
        return ControlRequest::Refused;
    }
}

} // namespace zvportmon
