// The port monitor without devices: name rules, the win.ini port list, port
// records, adding and deleting over the spooler's port list, line settings,
// time-outs and control codes.
#include "driver/portmon_monitor.h"
#include "driver/portmon_rules.h"
#include "driver/portmon_serial.h"
#include "platform/framework/msgbox.h"
#include "platform/registry/iniprofile.h"
#include "platform/registry/winreg.h"
#include "portmon_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <sys/ioctl.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace zvportmon;
using portmon_test::W;

namespace {

// Every test starts with an empty port list and section, COM1 on /dev/null,
// COM2 on /dev/zero, and two printers of the spooler, one on port "LPT1:".
class PortMonitor : public ::testing::Test {
protected:
    // Devices and printers are put in place before the monitor starts, so InitializePrintMonitor
    // meets a known machine. /dev/null and /dev/zero are character devices that a Linux system has
    // without extra hardware, so a document can start on them, but they are no terminals and have
    // no line settings or modem lines.
    void SetUp() override {
        portmon_test::MapSerialDevice("/dev/null", "COM1");
        portmon_test::MapSerialDevice("/dev/zero", "COM2");
        portmon_test::UseTestPrinters({{"Label", "LPT1:"}, {"Other", "FOLDER:/tmp"}});
        InitializePrintMonitor(nullptr);
    }
    // DeletePort refuses a port that is still open, so a test has to close its handles for the
    // list to come out empty here. The null key then drops the whole section, which the next
    // InitializePrintMonitor would otherwise read back in.
    void TearDown() override {
        for (auto& name : PortNames())
            DeletePort(nullptr, nullptr, W(name));
        WriteProfileString(kPortsSection, nullptr, nullptr);
        SetPortChooser({});
        AfxSetMessageBoxHandler({});
        // ControlChannel installs the address of a local object, which is gone by the time this
        // runs, so the pointer must not stay behind for the next test that opens a device.
        SetSerialIo(nullptr);
    }
    // Passes the name the way a spooler does, as a level 1 record that only points at the text.
    // The name is taken by value, so the pointer in the record stays valid until AddPortEx has
    // returned.
    static BOOL AddEx(std::u16string name) {
        PORT_INFO_1W info{name.data()};
        return AddPortEx(nullptr, 1, reinterpret_cast<LPBYTE>(&info), nullptr);
    }
};

// The cases pin the pattern: "Ne" in either case, at most one hyphen, then digits or nothing, then
// one colon that ends the name. "ne:" therefore counts as a network port, while "Ne--1:" fails on
// its second hyphen, "Ne01::" on its second colon and "XNe01:" because the match starts at the
// first character.
TEST(PortRules, NetworkPortNamesAreLeftOut) {
    struct Case {
        const char* name;
        bool network;
    } cases[] = {{"Ne01:", true}, {"NE-2:", true},   {"ne:", true},     {"nE-:", true},
                 {"Ne01", false}, {"Ne0x:", false},  {"NeA:", false},   {"ZVCOM1:", false},
                 {"N:", false},   {"Ne--1:", false}, {"XNe01:", false}, {"Ne01::", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsNetworkPortName(c.name), c.network) << c.name;
}

TEST(PortRules, KeyListSplitsAtNulsAndStopsAtTheEmptyName) {
    const char list[] = "ZVCOM1:\0Ne01:\0ZVCOM2:\0\0garbage";
    // The size is counted in characters: 8 for "ZVCOM1:", 6 for "Ne01:" and 8 for "ZVCOM2:", each
    // with its NUL, make 22. The empty name and the garbage lie past that size. Splitting does not
    // filter, so the network name is still among the three; leaving it out is a separate step.
    const auto names = SplitKeyList(list, 22);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "ZVCOM1:");
    EXPECT_EQ(names[2], "ZVCOM2:");
    EXPECT_TRUE(SplitKeyList(list, 0).empty());
    // A list cut without its final NUL still yields the whole names it holds.
    EXPECT_EQ(SplitKeyList("AB\0CD", 5).size(), 2u);
}

// Four rules that are easy to mix up. IsZvcomName asks for the prefix in either case and a final
// colon. IsAcceptablePortName also wants exactly one character between them, and not a colon, so
// "ZVCOM10:" and "ZVCOM::" fail. DeviceNameOf cuts by position only, the first two characters and
// one final colon, so "COM1:" gives "M1"; a caller has to check the name before using its result.
// CanonicalPortName only changes the case.
TEST(PortRules, ZvcomNameRule) {
    struct Case {
        std::u16string name;
        bool zvcom, acceptable;
        std::u16string device, canonical;
    } cases[] = {
        {u"ZVCOM1:", true, true, u"COM1", u"ZVCOM1:"},
        {u"zvcom2:", true, true, u"com2", u"ZVCOM2:"},
        {u"ZvCoM3:", true, true, u"CoM3", u"ZVCOM3:"},
        {u"ZVCOM1", false, false, u"COM1", u"ZVCOM1"},
        {u"ZVCOM10:", true, false, u"COM10", u"ZVCOM10:"},
        {u"ZVCOM:", true, false, u"COM", u"ZVCOM:"},
        {u"ZVCOM::", true, false, u"COM:", u"ZVCOM::"},
        {u"COM1:", false, false, u"M1", u"COM1:"},
        {u"LPT1:", false, false, u"T1", u"LPT1:"},
        {u"", false, false, u"", u""},
    };
    for (const auto& c : cases) {
        const std::string n = ToCodePage(c.name);
        EXPECT_EQ(IsZvcomName(c.name), c.zvcom) << n;
        EXPECT_EQ(IsAcceptablePortName(c.name), c.acceptable) << n;
        EXPECT_EQ(DeviceNameOf(c.name), c.device) << n;
        EXPECT_EQ(CanonicalPortName(c.name), c.canonical) << n;
    }
}

TEST(PortRules, SerialDeviceMapValues) {
    // Builds the raw registry form of a value. The size is in bytes and normally includes the NUL,
    // so "COM3" comes with 5; the length has to be taken from the size and not from a terminator.
    const auto com = [](const char* s, DWORD size, DWORD type = REG_SZ) {
        return ComNumberOf(type, reinterpret_cast<const BYTE*>(s), size);
    };
    // The result is the digit as a character, ready to be put in place of %c, and not the number
    // 3. One digit is all that fits this scheme, which is why "COM10" gives nothing instead of
    // being read as COM1.
    EXPECT_EQ(com("COM3", 5), '3');
    EXPECT_EQ(com("com7", 5), '7');
    EXPECT_EQ(com("COM3", 4), '3'); // stored without its NUL
    EXPECT_EQ(com("COM10", 6), std::nullopt);
    EXPECT_EQ(com("LPT1", 5), std::nullopt);
    EXPECT_EQ(com("COM", 4), std::nullopt);
    EXPECT_EQ(com("COM3", 5, REG_DWORD), std::nullopt);
    EXPECT_EQ(AddPortEntry(u"ZVCOM%c:(COM%c:for Zelvo)", u'3'), u"ZVCOM3:(COM3:for Zelvo)");
    // An entry holds two colons, one after the port name and one after the device name. The name
    // ends with the first of them, so "ZVCOM3:(COM3:for Zelvo)" gives "ZVCOM3:".
    EXPECT_EQ(PortNameOfEntry(u"ZVCOM3:(COM3:for Zelvo)"), u"ZVCOM3:");
    EXPECT_EQ(PortNameOfEntry(u""), u"");
}

TEST(PortRules, DeviceMapTakesUartsFromSysfsAndEntriesFromTheMachineKey) {
    // A sysfs tree where ttyS0 has a UART and ttyS1 has none.
    const std::string root = portmon_test::ProcessTempDir() + "portmon-sysfs";
    // Only the type file is taken from this tree. A value of 0 means that no UART was found, so
    // ttyS1 must not appear, while ttyS0 with type 4 becomes COM1, its number plus one.
    std::filesystem::create_directories(root + "/ttyS0");
    std::filesystem::create_directories(root + "/ttyS1");
    std::ofstream(root + "/ttyS0/type") << "4\n";
    std::ofstream(root + "/ttyS1/type") << "0\n";
    portmon_test::MapSerialDevice("/dev/null", "COM5");
    portmon_test::MapSerialDevice("/nonexistent/tty", "COM6");
    // The two entries that must be left out fail for different reasons: COM6 names a device that
    // does not exist, and COM10 has two digits where a port name has room for one. /dev/zero
    // itself exists, so only its name can exclude it.
    portmon_test::MapSerialDevice("/dev/zero", "COM10");
    const auto map = ReadSerialDeviceMap(root);
    std::vector<std::string> seen;
    for (const auto& d : map)
        seen.push_back(d.comName + "=" + d.path);
    // The whole map is compared, order included, so an entry left over from elsewhere would fail
    // the test too. The device node is looked up under the real /dev even though the tree is made
    // up, so COM1 is expected only on a machine that has /dev/ttyS0.
    std::vector<std::string> want = {"COM5=/dev/null"};
    if (std::filesystem::exists("/dev/ttyS0"))
        want.insert(want.begin(), "COM1=/dev/ttyS0");
    EXPECT_EQ(seen, want);
    portmon_test::UnmapSerialDevice("/dev/null");
    portmon_test::UnmapSerialDevice("/nonexistent/tty");
    portmon_test::UnmapSerialDevice("/dev/zero");
}

// The digit of the port name replaces %c in the text, whatever the case of the prefix. A name that
// breaks the port name rule, such as "ZVCOM" without digit and colon, gets the general text and is
// not an error.
TEST(PortRules, Descriptions) {
    const PortTexts texts{u"Vantrel Monitor", u"other port", u"COM%c:for Zelvo"};
    EXPECT_EQ(DescriptionOf(u"ZVCOM4:", texts), u"COM4:for Zelvo");
    EXPECT_EQ(DescriptionOf(u"zvcom9:", texts), u"COM9:for Zelvo");
    EXPECT_EQ(DescriptionOf(u"LPT1:", texts), u"other port");
    EXPECT_EQ(DescriptionOf(u"ZVCOM", texts), u"other port");
}

TEST(PortRules, RecordSizesOfThisBuild) {
    // Callers read these records by their binary layout, so a changed member or packing must stop
    // the build. PORT_INFO_2W is three pointers and two 4-byte numbers. In MONITOREX the 4-byte
    // size comes first and the table starts at the next pointer boundary, which is offset 8 where
    // pointers have 8 bytes.
    static_assert(sizeof(PORT_INFO_1W) == sizeof(void*));
    static_assert(sizeof(PORT_INFO_2W) == 3 * sizeof(void*) + 8);
    static_assert(sizeof(MONITOR) == 14 * sizeof(void*));
    static_assert(offsetof(MONITOREX, Monitor) == sizeof(void*));
    const PortTexts texts{u"Vantrel Monitor", u"other port", u"COM%c:for Zelvo"};
    // "ZVCOM1:" is 7 characters, the monitor name 15, the description 14.
    EXPECT_EQ(PortInfoSize(1, u"ZVCOM1:", texts), sizeof(PORT_INFO_1W) + 2 * 8);
    // Each string counts with its NUL and at 2 bytes a character: 7 + 15 + 14 + 3 is 39
    // characters, or 78 bytes behind the record. With 8-byte pointers the record has 32 bytes, so
    // the port needs 110.
    EXPECT_EQ(PortInfoSize(2, u"ZVCOM1:", texts), sizeof(PORT_INFO_2W) + 2 * (7 + 15 + 14 + 3));
    // Zero is the answer for a level without a record type, so a caller can tell it from a real
    // size, which is at least that of the record.
    EXPECT_EQ(PortInfoSize(3, u"ZVCOM1:", texts), 0u);
}

TEST(PortRules, PackingFillsRecordsUpAndStringsDown) {
    const PortTexts texts{u"Mon", u"other port", u"COM%c:for Zelvo"};
    const std::vector<std::u16string> ports = {u"ZVCOM1:", u"LPT1:"};
    DWORD needed = 0, count = 0;
    // The usual first call of the two-call pattern: no buffer, only the size wanted. With 8-byte
    // pointers it is 160 bytes: two records of 32, then 54 for the strings of ZVCOM1: (8 + 4 + 15
    // characters) and 42 for those of LPT1: (6 + 4 + 11).
    EXPECT_EQ(PackPortInfo(2, ports, texts, nullptr, 0, &needed, &count),
              DWORD(ERROR_INSUFFICIENT_BUFFER));
    const DWORD exact = needed;
    // The 16 bytes behind the exact size are a guard: they keep the value 0xCC unless packing
    // writes too far. The size passed to PackPortInfo never includes them.
    std::vector<BYTE> buffer(exact + 16, 0xCC);
    // One byte too few must fail as a whole. The needed size is still the full one, so the caller
    // can retry with it, and the count is 0, so nobody walks records that were not filled.
    EXPECT_EQ(PackPortInfo(2, ports, texts, buffer.data(), exact - 1, &needed, &count),
              DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(needed, exact);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(PackPortInfo(2, ports, texts, buffer.data(), exact, &needed, &count),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(count, 2u);
    PORT_INFO_2W rec[2];
    // Copied out because a byte buffer is not an array of records to the language. Only the
    // pointers are copied; the strings they lead to still lie in the buffer, which has to live as
    // long as rec is read.
    std::memcpy(rec, buffer.data(), sizeof rec);
    EXPECT_EQ(std::u16string(rec[0].pPortName), u"ZVCOM1:");
    EXPECT_EQ(std::u16string(rec[0].pMonitorName), u"Mon");
    EXPECT_EQ(std::u16string(rec[0].pDescription), u"COM1:for Zelvo");
    EXPECT_EQ(std::u16string(rec[1].pDescription), u"other port");
    EXPECT_EQ(rec[0].fPortType, PORT_TYPE_WRITE);
    EXPECT_EQ(rec[0].Reserved, 0u);
    // The first port's name ends exactly at the end of the needed bytes; its
    // monitor name and description lie below it, the next record's below those.
    EXPECT_EQ(reinterpret_cast<BYTE*>(rec[0].pPortName) + 2 * 8, buffer.data() + exact);
    EXPECT_LT(reinterpret_cast<BYTE*>(rec[0].pDescription),
              reinterpret_cast<BYTE*>(rec[0].pMonitorName));
    EXPECT_LT(reinterpret_cast<BYTE*>(rec[1].pPortName),
              reinterpret_cast<BYTE*>(rec[0].pDescription));
    // The last string written starts exactly where the records end, so the strings fill the space
    // without a gap. With 8-byte pointers the first port's strings start at 144, 136 and 106 and
    // the second's at 94, 86 and 64, which is 2 x 32.
    EXPECT_EQ(reinterpret_cast<BYTE*>(rec[1].pDescription),
              buffer.data() + 2 * sizeof(PORT_INFO_2W));
    EXPECT_EQ(buffer[exact], 0xCC) << "nothing written past the needed bytes";
    // Unknown levels: refused when there is a port, an empty list succeeds.
    EXPECT_EQ(PackPortInfo(3, ports, texts, buffer.data(), exact, &needed, &count),
              DWORD(ERROR_INVALID_LEVEL));
    EXPECT_EQ(PackPortInfo(3, {}, texts, nullptr, 0, &needed, &count), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(count, 0u);
}

TEST(PortRules, BaudTimeoutAndLineSettings) {
    struct Case {
        std::optional<std::string> value;
        DWORD baud;
    } cases[] = {{"19200,n,8,1", 19200},
                 {"19200", 19200},
                 {"0", 9600},
                 {"0,n,8,1", 9600},
                 {"", 9600},
                 {"fast", 9600},
                 {std::nullopt, 9600},
                 {"99999999999999", 9600}};
    for (const auto& c : cases)
        EXPECT_EQ(BaudFromPortsValue(c.value), c.baud) << c.value.value_or("(missing)");
    EXPECT_EQ(WriteTimeoutMs(45), 45000u);
    EXPECT_EQ(WriteTimeoutMs(0), 0u);
    // 5,000,000 seconds are 5,000,000,000 ms, more than the 4,294,967,295 that 32 bits can hold,
    // so the result stays at that maximum.
    EXPECT_EQ(WriteTimeoutMs(5000000), 0xFFFFFFFFu) << "no wrap-around to a short time-out";

    SerialSettings s;
    ASSERT_TRUE(ParseSerialSettings(kDefaultSettings, s));
    EXPECT_EQ(s.baud, 9600u);
    EXPECT_EQ(s.parity, 'N');
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.stopBits, 1);
    EXPECT_FALSE(s.ctsFlow);
    termios tio{};
    // These flags are set beforehand to show that ApplySettings also clears what the settings do
    // not ask for. If it only added flags, a line last used with two stop bits or hardware flow
    // control would keep them. The next case applies its settings to the same tio and turns the
    // flags on again.
    tio.c_cflag = CRTSCTS | PARENB | CSTOPB;
    ASSERT_TRUE(ApplySettings(s, tio));
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B9600));
    SerialSettings odd;
    ASSERT_TRUE(ParseSerialSettings("baud=19200 parity=o data=7 stop=2 octs=on", odd));
    ASSERT_TRUE(ApplySettings(odd, tio));
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS),
              tcflag_t(CS7 | PARENB | PARODD | CSTOPB | CRTSCTS));
    SerialSettings bad;
    EXPECT_FALSE(ParseSerialSettings("baud=fast", bad));
    EXPECT_FALSE(ParseSerialSettings("parity=M", bad));
    EXPECT_FALSE(ParseSerialSettings("speed=9600", bad));
    // The rate is put into the struct directly, so the refusal has to come from ApplySettings and
    // not from the text parser.
    bad.baud = 12345;
    EXPECT_FALSE(ApplySettings(bad, tio)) << "a rate without a termios speed is refused";
}

// Decoding looks at the code, the kind of port and the input size together. Setting the rate needs
// a ZVCOM port and 4 bytes of input, the size of a DWORD; with 2 bytes it is refused before a
// value could be read past the input. Asking for the carrier works for other ports too.
TEST(PortRules, ControlCodes) {
    struct Case {
        DWORD code;
        bool zvcom;
        DWORD inSize;
        ControlRequest want;
    } cases[] = {
        {IOCTL_ZVCOM_REAPPLY_STATE, true, 0, ControlRequest::ReapplyState},
        {IOCTL_ZVCOM_GET_CARRIER, false, 0, ControlRequest::GetCarrier},
        {IOCTL_ZVCOM_SET_BAUD, true, 4, ControlRequest::SetBaud},
        {IOCTL_ZVCOM_SET_BAUD, true, 2, ControlRequest::Refused},
        {IOCTL_ZVCOM_SET_BAUD, false, 4, ControlRequest::Refused},
        {0, true, 0, ControlRequest::Refused},
        {0x1B200C, true, 0, ControlRequest::Refused},            // next function: not ours
        {0x1B0000 | (1 << 2), true, 0, ControlRequest::Refused}, // a system serial code
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeControl(c.code, c.zvcom, c.inSize), c.want) << std::hex << c.code;
}

TEST_F(PortMonitor, StartReadsTheSectionWithoutNetworkPorts) {
    WriteProfileString(kPortsSection, "Ne01:", "");
    WriteProfileString(kPortsSection, "NE-2:", "");
    WriteProfileString(kPortsSection, "ZVCOM1:", kDefaultSettings);
    // SetUp already started the monitor on an empty section, and keys written later are not in its
    // list. Starting it again reads them.
    MONITOREX* mon = InitializePrintMonitor(nullptr);
    ASSERT_NE(mon, nullptr);
    EXPECT_EQ(mon->dwMonitorSize, sizeof(MONITOR));
    EXPECT_EQ(mon->Monitor.pfnOpenPortEx, nullptr);
    EXPECT_EQ(mon->Monitor.pfnEnumPorts, &zvportmon::EnumPorts);
    EXPECT_EQ(mon->Monitor.pfnSetPortTimeOuts, &zvportmon::SetPortTimeOuts);
    EXPECT_EQ(PortNames(), std::vector<std::u16string>{u"ZVCOM1:"});
    // Starting again adds nothing twice.
    InitializePrintMonitor(nullptr);
    EXPECT_EQ(PortNames().size(), 1u);
}

TEST_F(PortMonitor, StartReadsALongSection) {
    // More key names than the first 2048-character buffer holds.
    {
        std::ofstream ini(ResolveProfileFile("win.ini").c_str(), std::ios::app);
        ini << "[ZVCOMports]\n";
        for (int i = 0; i < 60; ++i)
            ini << "PORTNAME_WITH_A_LONG_NAME_THAT_FILLS_THE_LIST_" << i << ":=\n";
    }
    InitializePrintMonitor(nullptr);
    const auto names = PortNames();
    ASSERT_EQ(names.size(), 60u); // 60 x 48 characters
    // The last name shows that the end of the list was not cut off and that the order of the
    // section is kept.
    EXPECT_EQ(names.back(), u"PORTNAME_WITH_A_LONG_NAME_THAT_FILLS_THE_LIST_59:");
}

TEST_F(PortMonitor, EnumPortsThroughTheEntryPoint) {
    ASSERT_TRUE(AddEx(u"ZVCOM1:"));
    ASSERT_TRUE(AddEx(u"zvcom2:"));
    // Both levels go through the same three calls: no buffer, a buffer one byte short, and the
    // exact size that the first call reported. The second port is the one checked, since a wrong
    // record size would show there and not in the first.
    for (DWORD level : {1u, 2u}) {
        DWORD needed = 0, count = 7;
        EXPECT_FALSE(zvportmon::EnumPorts(nullptr, level, nullptr, 0, &needed, &count));
        EXPECT_EQ(LastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> buffer(needed);
        EXPECT_FALSE(
            zvportmon::EnumPorts(nullptr, level, buffer.data(), needed - 1, &needed, &count));
        EXPECT_EQ(LastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
        ASSERT_TRUE(zvportmon::EnumPorts(nullptr, level, buffer.data(), needed, &needed, &count));
        ASSERT_EQ(count, 2u);
        LPWSTR second = nullptr;
        if (level == 1) {
            PORT_INFO_1W r[2];
            std::memcpy(r, buffer.data(), sizeof r);
            second = r[1].pName;
        } else {
            PORT_INFO_2W r[2];
            std::memcpy(r, buffer.data(), sizeof r);
            second = r[1].pPortName;
            EXPECT_EQ(std::u16string(r[1].pDescription), u"COM2:for Zelvo");
            EXPECT_EQ(std::u16string(r[1].pMonitorName), u"Vantrel Monitor");
        }
        EXPECT_EQ(std::u16string(second), u"zvcom2:") << "AddPortEx keeps the name as given";
    }
    DWORD needed = 0, count = 0;
    std::vector<BYTE> buffer(64);
    // The list has to hold a port here: with an empty list an unknown level succeeds, because
    // there is no record to pack.
    EXPECT_FALSE(zvportmon::EnumPorts(nullptr, 3, buffer.data(), 64, &needed, &count));
    EXPECT_EQ(LastError(), DWORD(ERROR_INVALID_LEVEL));
}

TEST_F(PortMonitor, AddPortExChecksNameDeviceAndTheSpoolersPorts) {
    struct Case {
        std::u16string name;
        DWORD level;
        BOOL ok;
        DWORD error;
    } cases[] = {
        {u"ZVCOM1:", 1, TRUE, 0},
        {u"zvcom1:", 1, FALSE, ERROR_INVALID_PARAMETER}, // the monitor's own port
        {u"ZVCOM2:", DWORD(-1), TRUE, 0},
        {u"ZVCOM2:", 2, FALSE, ERROR_INVALID_LEVEL},
        {u"ZVCOMX:", 1, FALSE, ERROR_FILE_NOT_FOUND},      // no device COMX
        {u"LPT1:", 1, FALSE, ERROR_INVALID_PARAMETER},     // not a serial port name
        {u"/tmp/evil", 1, FALSE, ERROR_INVALID_PARAMETER}, // never opened as a file
        {u"", 1, FALSE, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        std::u16string name = c.name;
        PORT_INFO_1W info{name.data()};
        // Cleared for each row, so that a code left by the row before cannot pass for this row's
        // error.
        SetLastError(0);
        EXPECT_EQ(AddPortEx(nullptr, c.level, reinterpret_cast<LPBYTE>(&info), nullptr), c.ok)
            << ToCodePage(c.name);
        if (!c.ok) {
            EXPECT_EQ(LastError(), c.error) << ToCodePage(c.name);
        }
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/evil"));
    EXPECT_EQ(PortNames(), (std::vector<std::u16string>{u"ZVCOM1:", u"ZVCOM2:"}));
    char value[64] = "x";
    // The default "missing" separates the two cases: it would come back if the key had not been
    // written, while an empty string means that the key is there without settings.
    GetProfileString(kPortsSection, "ZVCOM1:", "missing", value, sizeof value);
    EXPECT_STREQ(value, "") << "AddPortEx stores the empty value";
    PORT_INFO_1W none{nullptr};
    EXPECT_FALSE(AddPortEx(nullptr, 1, reinterpret_cast<LPBYTE>(&none), nullptr));
    EXPECT_FALSE(AddPortEx(nullptr, 1, nullptr, nullptr));
}

// A spooler whose port list cannot be read.
class BrokenPorts : public PortSource {
public:
    bool Enumerate(std::vector<std::string>&, DWORD* error) override {
        *error = 1722; // the server is unavailable
        return false;
    }
};

TEST_F(PortMonitor, AnUnreadableSpoolerListIsAnErrorNotAPort) {
    auto broken = std::make_shared<BrokenPorts>();
    // The source is added to the spooler that the whole process shares, so it must be removed
    // again. Only EXPECT checks stand in between, so a failed one cannot leave the test early with
    // the source still in place.
    Spooler::Instance().AddPortSource(broken);
    DWORD err = 0;
    EXPECT_EQ(PortExists(u"ZVCOM1:", &err), PortPresence::Error);
    EXPECT_EQ(err, 1722u);
    EXPECT_FALSE(AddEx(u"ZVCOM1:"));
    EXPECT_EQ(LastError(), 1722u);
    Spooler::Instance().RemovePortSource(broken);
    EXPECT_EQ(PortExists(u"lpt1:", &err), PortPresence::Present) << "a printer's port";
    EXPECT_EQ(PortExists(u"ZVCOM1:", &err), PortPresence::Absent);
    EXPECT_TRUE(PortNames().empty());
}

TEST_F(PortMonitor, AddPortThroughTheDialog) {
    std::vector<MessageBoxRequest> shown;
    AfxSetMessageBoxHandler([&](const MessageBoxRequest& r) {
        shown.push_back(r);
        return IDOK;
    });
    std::vector<std::u16string> offered;
    std::u16string pick = u"zvcom2:(COM2:for Zelvo)";
    // Takes the place of the dialog and calls accept as the dialog would on OK. If the unknown
    // entry were accepted, "wrong" would be returned and the later checks would fail. pick is
    // captured by reference, so the test steers the second and third round by changing it.
    SetPortChooser([&](HWND_PM, const std::vector<std::u16string>& entries,
                       const std::function<bool(const std::u16string&)>& accept)
                       -> std::optional<std::u16string> {
        offered = entries;
        // The dialog stays while OK is refused: an unknown entry first.
        if (accept(u"ZVCOMX:(COMX:for Zelvo)"))
            return std::u16string(u"wrong");
        if (pick.empty())
            return std::nullopt;
        return accept(pick) ? std::optional(pick) : std::nullopt;
    });
    ASSERT_TRUE(AddPort(nullptr, nullptr, nullptr));
    // The entries are searched for and not compared as a whole list, since the machine may have
    // serial devices of its own that are offered as well.
    EXPECT_NE(std::find(offered.begin(), offered.end(), u"ZVCOM1:(COM1:for Zelvo)"), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), u"ZVCOM2:(COM2:for Zelvo)"), offered.end());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, CString("'ZVCOMX:' is an invalid port name."));
    EXPECT_EQ(shown[0].caption, CString("Vantrel Zelvo Serial Port"));
    EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(PortNames(), std::vector<std::u16string>{u"ZVCOM2:"}) << "stored upper-cased";
    char value[128] = {};
    GetProfileString(kPortsSection, "ZVCOM2:", "", value, sizeof value);
    EXPECT_STREQ(value, kDefaultSettings);

    // The same port again: message 302 and no success, since nothing was added.
    shown.clear();
    EXPECT_FALSE(AddPort(nullptr, nullptr, nullptr));
    EXPECT_EQ(LastError(), DWORD(ERROR_ALREADY_EXISTS));
    // Two messages, because the chooser tries the unknown entry first in each round; the one about
    // the existing port is therefore at index 1.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, CString("Port ZVCOM2: already exists."));
    // Cancel adds nothing and says so.
    pick.clear();
    EXPECT_FALSE(AddPort(nullptr, nullptr, nullptr));
    EXPECT_EQ(LastError(), DWORD(ERROR_CANCELLED));
    EXPECT_EQ(PortNames().size(), 1u);
}

// Presses the buttons of the add-port dialog once it shows: `steps` run in
// turn, each on the open dialog's list and buttons.
void DriveDialog(std::vector<std::function<void(QListWidget*, QDialogButtonBox*)>> steps) {
    // A modal dialog blocks its caller, so the clicks must come from a timer that fires inside the
    // dialog's own event loop. Call this before the dialog opens. Each tick runs one step; without
    // a dialog the tick just waits. Once the steps are used up, the next tick removes the timer,
    // with deleteLater because it is the sender of the running signal.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, steps, next = std::size_t(0)]() mutable {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || next >= steps.size()) {
            if (next >= steps.size())
                timer->deleteLater();
            return;
        }
        // next is raised before the step runs, so a tick that comes while the step is still busy
        // goes on to the following step and does not repeat this one.
        steps[next++](dialog->findChild<QListWidget*>(), dialog->findChild<QDialogButtonBox*>());
    });
    timer->start();
}

void EnsureApplication() {
    // QApplication keeps a reference to argc and the pointer argv, so both must live as long as
    // the application; as statics they last until the process ends. An instance that already
    // exists is used as it is, since Qt allows just one.
    static int argc = 1;
    static char name[] = "test_portmon";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

TEST_F(PortMonitor, TheDialogStaysOpenUntilAnAcceptableEntryIsChosen) {
    EnsureApplication();
    std::vector<std::u16string> asked;
    const auto accept = [&](const std::u16string& entry) {
        asked.push_back(entry);
        return entry != u"ZVCOM9:(COM9:for Zelvo)";
    };
    bool stillOpen = false;
    DriveDialog({
        [](QListWidget* list, QDialogButtonBox* box) {
            EXPECT_EQ(list->currentRow(), 0) << "the first entry is selected";
            EXPECT_EQ(list->property("ctrlId").toInt(), 1002);
            box->button(QDialogButtonBox::Ok)->click();
        },
        [&](QListWidget* list, QDialogButtonBox* box) {
            // This step can only run while a modal dialog is active, so reaching it proves that
            // the refused first OK did not close the dialog.
            stillOpen = true;
            list->setCurrentRow(1);
            box->button(QDialogButtonBox::Ok)->click();
        },
    });
    const auto chosen = ShowAddPortDialog(
        nullptr, {u"ZVCOM9:(COM9:for Zelvo)", u"ZVCOM1:(COM1:for Zelvo)"}, accept);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(chosen, std::optional<std::u16string>(u"ZVCOM1:(COM1:for Zelvo)"));
    EXPECT_EQ(asked.size(), 2u);

    // Through AddPort with the real dialog: the devices of the map are offered.
    DriveDialog({[](QListWidget* list, QDialogButtonBox* box) {
        // Looked up by its text, because the row depends on which serial devices the machine has.
        const auto found = list->findItems("ZVCOM2:(COM2:for Zelvo)", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found[0]);
        box->button(QDialogButtonBox::Ok)->click();
    }});
    EXPECT_TRUE(AddPort(nullptr, nullptr, nullptr));
    EXPECT_EQ(PortNames(), std::vector<std::u16string>{u"ZVCOM2:"});
    DriveDialog({[](QListWidget*, QDialogButtonBox* box) {
        box->button(QDialogButtonBox::Cancel)->click();
    }});
    EXPECT_FALSE(AddPort(nullptr, nullptr, nullptr));
    EXPECT_EQ(LastError(), DWORD(ERROR_CANCELLED));
}

TEST_F(PortMonitor, ConfigureShowsItsMessage) {
    std::vector<MessageBoxRequest> shown;
    AfxSetMessageBoxHandler([&](const MessageBoxRequest& r) {
        shown.push_back(r);
        return IDOK;
    });
    EXPECT_TRUE(ConfigurePort(nullptr, nullptr, W(u"ZVCOM1:")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, CString("There is nothing to configure for this port."));
    EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONINFORMATION);
}

TEST_F(PortMonitor, DeleteRemovesTheFirstMatchAndItsKey) {
    ASSERT_TRUE(AddEx(u"ZVCOM1:"));
    ASSERT_TRUE(AddEx(u"ZVCOM2:"));
    EXPECT_TRUE(DeletePort(nullptr, nullptr, W(u"zvcom1:")));
    EXPECT_FALSE(DeletePort(nullptr, nullptr, W(u"ZVCOM1:"))) << "already gone";
    EXPECT_EQ(PortNames(), std::vector<std::u16string>{u"ZVCOM2:"});
    char value[16] = {};
    // The comma expression reads the key first and then hands over the buffer. "gone" is the
    // default, so finding it means the key was removed together with the port.
    EXPECT_STREQ((GetProfileString(kPortsSection, "ZVCOM1:", "gone", value, sizeof value), value),
                 "gone");
    // An open port is in use and stays.
    HANDLE port = nullptr;
    ASSERT_TRUE(OpenPort(W(u"ZVCOM2:"), &port));
    EXPECT_FALSE(DeletePort(nullptr, nullptr, W(u"ZVCOM2:")));
    EXPECT_EQ(LastError(), DWORD(ERROR_BUSY));
    EXPECT_TRUE(ClosePort(port));
    EXPECT_TRUE(DeletePort(nullptr, nullptr, W(u"ZVCOM2:")));
    // A closed or deleted port's handle is refused, never used.
    DWORD written = 0;
    BYTE b = 0;
    EXPECT_FALSE(WritePort(port, &b, 1, &written));
    EXPECT_EQ(LastError(), DWORD(ERROR_INVALID_HANDLE));
}

// The serial interface of a line with modem lines, over /dev/null.
class ModemLines : public SerialIo {
public:
    int bits = 0;
    bool fail = false;
    // The bits are handed out even when the call fails, so the caller has to go by the return
    // value. The descriptor is ignored; the other SerialIo functions keep their normal behaviour.
    bool ModemStatus(int, int& out) override {
        out = bits;
        return !fail;
    }
};

TEST_F(PortMonitor, ControlChannel) {
    ModemLines modem;
    SetSerialIo(&modem);
    ASSERT_TRUE(AddEx(u"ZVCOM1:"));
    HANDLE port = nullptr;
    ASSERT_TRUE(OpenPort(W(u"ZVCOM1:"), &port));
    BYTE out[8] = {0xAA, 0xAA};
    DWORD returned = 99;
    // Without an open device every code is refused.
    EXPECT_FALSE(GetPrinterDataFromPort(port, IOCTL_ZVCOM_GET_CARRIER, nullptr, nullptr, 0,
                                        reinterpret_cast<LPWSTR>(out), sizeof out, &returned));
    EXPECT_EQ(LastError(), DWORD(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(StartDocPort(port, W(u"Label"), 5, 1, nullptr));

    // Carrier and DSR are set together first and DSR alone afterwards, so the answer must change
    // from 1 to 0 with the carrier bit only.
    modem.bits = TIOCM_CAR | TIOCM_DSR;
    EXPECT_TRUE(GetPrinterDataFromPort(port, IOCTL_ZVCOM_GET_CARRIER, nullptr, nullptr, 0,
                                       reinterpret_cast<LPWSTR>(out), sizeof out, &returned));
    EXPECT_EQ(returned, 1u);
    modem.bits = TIOCM_DSR;
    EXPECT_TRUE(GetPrinterDataFromPort(port, IOCTL_ZVCOM_GET_CARRIER, nullptr, nullptr, 0,
                                       reinterpret_cast<LPWSTR>(out), sizeof out, &returned));
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(out[0], 0xAA) << "the answer is the byte count, the buffer is not written";
    modem.fail = true;
    EXPECT_FALSE(GetPrinterDataFromPort(port, IOCTL_ZVCOM_GET_CARRIER, nullptr, nullptr, 0, nullptr,
                                        0, &returned));

    // One WCHAR is 2 bytes, half of the DWORD that a rate takes.
    WCHAR two[1] = {};
    struct Case {
        DWORD code;
        LPWSTR in;
        DWORD inSize;
    } refused[] = {
        {0, nullptr, 0},
        {IOCTL_ZVCOM_SET_BAUD, two, 2},
        {0x1B0004, nullptr, 0}, // any other code goes nowhere
    };
    for (const auto& c : refused) {
        returned = 99;
        EXPECT_FALSE(
            GetPrinterDataFromPort(port, c.code, nullptr, c.in, c.inSize, nullptr, 0, &returned))
            << std::hex << c.code;
        EXPECT_EQ(LastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // /dev/null has no line state to read or set.
    EXPECT_FALSE(portmon_test::SetBaud(port, 19200));
    EXPECT_FALSE(GetPrinterDataFromPort(port, IOCTL_ZVCOM_REAPPLY_STATE, nullptr, nullptr, 0,
                                        nullptr, 0, &returned));
    EXPECT_TRUE(EndDocPort(port));
    EXPECT_TRUE(ClosePort(port));
}

// Walks one handle through its states: open without a document, after a failed start, in a
// document, after its end, and closed. OpenPort only gives a handle to a port in the list; the
// device is opened by StartDocPort, which is why reading and writing are refused before it.
TEST_F(PortMonitor, DataPathErrors) {
    ASSERT_TRUE(AddEx(u"ZVCOM1:"));
    HANDLE port = nullptr;
    EXPECT_FALSE(OpenPort(W(u"ZVCOM9:"), &port));
    ASSERT_TRUE(OpenPort(W(u"zvcom1:"), &port));
    BYTE data[4] = {1, 2, 3, 4};
    DWORD n = 0;
    EXPECT_FALSE(WritePort(port, data, 4, &n));
    EXPECT_EQ(LastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReadPort(port, data, 4, &n));
    EXPECT_EQ(LastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(EndDocPort(port)) << "no document: nothing to end";
    // A printer the spooler does not know: no document starts, nothing is left open.
    EXPECT_FALSE(StartDocPort(port, W(u"Nobody"), 1, 1, nullptr));
    EXPECT_FALSE(WritePort(port, data, 4, &n));
    ASSERT_TRUE(StartDocPort(port, W(u"Label"), 1, 1, nullptr));
    EXPECT_TRUE(WritePort(port, data, 4, &n));
    EXPECT_EQ(n, 4u);
    // /dev/null takes no line settings, so reading stays refused.
    EXPECT_FALSE(ReadPort(port, data, 4, &n));
    COMMTIMEOUTS t{1, 2, 3, 4, 5};
    // The last argument is reserved and must be 0; the same time-outs are accepted with it right
    // after.
    EXPECT_FALSE(SetPortTimeOuts(port, &t, 1));
    EXPECT_TRUE(SetPortTimeOuts(port, &t, 0));
    EXPECT_TRUE(EndDocPort(port));
    EXPECT_FALSE(SetPortTimeOuts(port, &t, 0)) << "no open device";
    EXPECT_TRUE(ClosePort(port));
    EXPECT_FALSE(ClosePort(port));
}

TEST_F(PortMonitor, AMissingDeviceIsAnErrorAndNothingIsCreated) {
    const std::string gone = portmon_test::ProcessTempDir() + "portmon-gone-tty";
    std::filesystem::remove(gone);
    std::ofstream(gone) << "";
    portmon_test::MapSerialDevice(gone, "COM3"); // a regular file is no device
    // The port enters the list through the section and a new start, as the test is about what
    // StartDocPort does when the device is not usable, and AddPortEx checks for the device itself.
    WriteProfileString(kPortsSection, "ZVCOM3:", "");
    InitializePrintMonitor(nullptr);
    HANDLE port = nullptr;
    ASSERT_TRUE(OpenPort(W(u"ZVCOM3:"), &port));
    EXPECT_FALSE(StartDocPort(port, W(u"Label"), 1, 1, nullptr));
    EXPECT_EQ(LastError(), DWORD(ERROR_FILE_NOT_FOUND));
    std::filesystem::remove(gone);
    // Now the path does not exist at all. The start must fail and must not create a file there, or
    // job data would go to disk unnoticed.
    EXPECT_FALSE(StartDocPort(port, W(u"Label"), 1, 1, nullptr));
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(ClosePort(port));
    portmon_test::UnmapSerialDevice(gone);
}

TEST(PortMonitorLibrary, ExportsOnlyTheEntryPointAndTheLastError) {
    // The built library is loaded next to the monitor code linked into this test. RTLD_LOCAL keeps
    // its symbols out of the global scope, so they are found only through lib.
    void* lib = dlopen(ZV_BIN_DIR "/zvportmon.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto init = reinterpret_cast<PFN_InitializePrintMonitor>(dlsym(lib, "InitializePrintMonitor"));
    ASSERT_NE(init, nullptr);
    EXPECT_NE(dlsym(lib, "ZvPortMonLastError"), nullptr);
    EXPECT_EQ(dlsym(lib, "EnumPorts"), nullptr);
    MONITOREX* mon = init(nullptr);
    ASSERT_NE(mon, nullptr);
    EXPECT_EQ(mon->dwMonitorSize, sizeof(MONITOR));
    DWORD needed = 1, count = 1;
    // With no port nothing has to be copied, so a null buffer of size 0 is enough and the call
    // succeeds. needed starts at 1 to show that the call sets it. The table lies in the library
    // and must not be used after dlclose.
    EXPECT_TRUE(mon->Monitor.pfnEnumPorts(nullptr, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(needed, 0u);
    dlclose(lib);
}

} // namespace
