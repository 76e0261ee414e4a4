// Shared pieces of the port monitor tests: the machine's serial device map,
// spooler printers of the test's own, and socat pseudo-terminal pairs.
#pragma once

#include "driver/portmon.h"
#include "platform/print/spooler.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace portmon_test {

// Names a device COM<n> in the machine-wide serial device map.
void MapSerialDevice(const std::string& devicePath, const std::string& comName);
void UnmapSerialDevice(const std::string& devicePath);
// Sets the machine-wide Ports value of a device ("COM1:" = "19200,n,8,1").
void SetPortsValue(const std::string& name, const std::string& value);

// The spooler answers only these printers (name, port); each can be opened.
void UseTestPrinters(const std::vector<std::pair<std::string, std::string>>& printers);

// A mutable wide string for the entry points.
struct W {
    std::u16string s;
    explicit W(std::u16string text) : s(std::move(text)) {}
    operator LPWSTR() { return s.data(); }
};

// A folder of this test process's own (tests run in parallel), ending in '/',
// removed when the process ends.
const std::string& ProcessTempDir();

// Asks the driver's channel to change the line's baud rate.
BOOL SetBaud(HANDLE port, DWORD baud);

// Two linked pseudo-terminals: what is written to near() arrives at far().
class SocatPair {
public:
    SocatPair();
    ~SocatPair();
    bool ok() const { return m_ok; }
    const std::string& near() const { return m_near; }
    const std::string& far() const { return m_far; }
    // Opens the far end for reading (raw).
    int OpenFar();
    // Reads from fd until `size` bytes came or nothing came for quietMs.
    static std::string ReadFor(int fd, std::size_t size, int quietMs = 2000);

private:
    pid_t m_pid = -1;
    std::string m_dir, m_near, m_far;
    bool m_ok = false;
};

// Bytes 0..255 repeated: every value, in an order a lost or doubled chunk shows.
std::string Pattern(std::size_t size, unsigned seed = 0);

} // namespace portmon_test
