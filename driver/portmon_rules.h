// The port monitor's rules that need no device and no spooler: which names are
// ports, how port records are sized and packed, how a port reaches its serial
// device, and how settings, time-outs and control codes are read.
#pragma once

#include "driver/portmon.h"

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvportmon {

// The win.ini section that lists the ports and the settings string a port added
// through the dialog is stored with.
inline constexpr const char* kPortsSection = "ZVCOMports";
inline constexpr const char* kDefaultSettings = "baud=9600 parity=N data=8 stop=1 octs=off odsr=on";
inline constexpr DWORD kDefaultBaud = 9600;
inline constexpr int kDefaultTransmissionRetrySeconds = 45;
// The machine-wide keys: the serial device map (value name = device path,
// data = "COM<n>") and the per-device line settings ("COM1:" = "19200,n,8,1").
inline constexpr const char* kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
inline constexpr const char* kPortsSettingsKey =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";

std::u16string ToU16(std::string_view ascii);
std::string ToCodePage(std::u16string_view text);
// The text of a null-terminated wide string; empty for null.
std::u16string FromWide(LPCWSTR text);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

// A key list as GetProfileString answers for a null key: names each ended by a
// NUL, the list ended by an extra NUL; `length` is the answer's byte count.
std::vector<std::string> SplitKeyList(const char* buffer, std::size_t length);
// The spooler's network ports: "Ne" (any case), an optional '-', digits, ':'.
bool IsNetworkPortName(std::string_view name);
// Names begin with "ZVCOM" (any case) and end with ':'.
bool IsZvcomName(std::u16string_view name);
// A name the monitor accepts for a new port: "ZVCOM" (any case), one
// character, ':'. ZVCOM10: and longer names have no device and are refused.
bool IsAcceptablePortName(std::u16string_view name);
// The device a port reaches: the name without its first two characters and
// without a trailing ':' (ZVCOM1: -> COM1).
std::u16string DeviceNameOf(std::u16string_view portName);
// "zvcom2:" -> "ZVCOM2:": the first five characters upper-cased.
std::u16string CanonicalPortName(std::u16string_view name);

// A serial device map entry: the character "n" of "COM<n>" when the value is a
// string of exactly four characters beginning with "COM" (any case).
std::optional<char> ComNumberOf(DWORD type, const BYTE* data, DWORD size);
// The entry of the add-port list for COM<n>: text 308 with n twice.
std::u16string AddPortEntry(std::u16string_view format308, char16_t n);
// The port name of an entry of that list: the text up to and including its first ':'.
std::u16string PortNameOfEntry(std::u16string_view entry);

// Port information records.
struct PortTexts {
    std::u16string monitorName; // text 307
    std::u16string otherPort;   // text 309
    std::u16string zvcomFormat; // text 310, "%c" replaced by the name's sixth character
};
std::u16string DescriptionOf(std::u16string_view portName, const PortTexts& texts);
// Bytes one port takes in an EnumPorts buffer; 0 for an unknown level.
DWORD PortInfoSize(DWORD level, std::u16string_view portName, const PortTexts& texts);
// Fills the buffer: records from the start, strings downward from the end.
// Fails with ERROR_INSUFFICIENT_BUFFER (needed set) when it is too small, with
// ERROR_INVALID_LEVEL when there is a port and the level is not 1 or 2.
// Answers the error number (ERROR_SUCCESS when filled).
DWORD PackPortInfo(DWORD level, const std::vector<std::u16string>& ports, const PortTexts& texts,
                   LPBYTE buffer, DWORD size, DWORD* needed, DWORD* returned);

// The leading decimal number of a Ports value ("19200,n,8,1" -> 19200); 0 or
// no number gives 9600, as does a missing value (nullopt).
DWORD BaudFromPortsValue(const std::optional<std::string>& value);
// The write time-out in milliseconds for TransmissionRetryTimeout seconds.
DWORD WriteTimeoutMs(UINT seconds);

// A settings string as "baud=9600 parity=N data=8 stop=1 octs=off odsr=on".
struct SerialSettings {
    DWORD baud = 9600;
    char parity = 'N';    // N, E, O (mark and space have no termios form)
    int dataBits = 8;     // 5 to 8
    int stopBits = 1;     // 1 or 2
    bool ctsFlow = false; // octs=on: hardware flow control (CRTSCTS)
    bool dsrFlow = true;  // odsr: termios has no DSR output flow control; kept, not applied
};
// False on a key or value it does not know; the fields read so far stay.
bool ParseSerialSettings(std::string_view text, SerialSettings& out);
// The termios speed of a baud rate; B0 when the rate has none.
speed_t SpeedOf(DWORD baud);
DWORD BaudOf(speed_t speed);
// Raw 8-bit line with the settings' speed, parity, size, stop bits and flow
// control; false when the baud rate has no termios speed.
bool ApplySettings(const SerialSettings& settings, termios& tio);

// What a GetPrinterDataFromPort control code asks.
enum class ControlRequest { Refused, ReapplyState, GetCarrier, SetBaud };
// Code 0, an unknown code, or a baud change on a port that is no ZVCOM port
// or with an input that is not exactly four bytes is refused (error 87).
ControlRequest DecodeControl(DWORD code, bool zvcomPort, DWORD inSize);

} // namespace zvportmon
