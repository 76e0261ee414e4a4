// The serial line under a port: termios devices reached through a small
// interface, so that tests can stand in for what pseudo-terminals lack (modem
// lines), and the machine's serial device map (which device is COM<n>).
#pragma once

#include "platform/core/wintypes.h"

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

namespace zvportmon {

class SerialIo {
public:
    virtual ~SerialIo() = default;
    // A descriptor for reading and writing, or -1 with errno. Only character
    // devices open: a missing device is never created as a file.
    virtual int Open(const std::string& path);
    virtual void Close(int fd);
    virtual bool GetAttr(int fd, termios& tio);
    virtual bool SetAttr(int fd, const termios& tio);
    // TIOCM_ bits of the modem lines.
    virtual bool ModemStatus(int fd, int& bits);
    virtual ssize_t Write(int fd, const void* data, std::size_t size);
    virtual ssize_t Read(int fd, void* data, std::size_t size);
    // poll() on one descriptor; the revents, 0 on time-out, -1 on error.
    virtual int Poll(int fd, short events, int timeoutMs);
    // Bytes still waiting in the output queue, -1 when unknown.
    virtual int OutputQueued(int fd);
    // Drops what is still queued for output.
    virtual void DiscardOutput(int fd);
};

// The interface the monitor uses: the system's, unless a test installed another.
SerialIo& CurrentSerialIo();
void SetSerialIo(SerialIo* io); // null: the system's

struct SerialDevice {
    std::string path;    // e.g. /dev/ttyS0
    std::string comName; // e.g. COM1
};
// The serial devices of the machine: every /dev/ttyS<n> (n 0 to 8) whose UART
// the kernel found (sysfs "type" not 0) as COM<n+1>, and the entries of the
// machine-wide key HARDWARE\DEVICEMAP\SERIALCOMM (value name: device path,
// data: "COM<n>"), which an administrator adds for other adapters and which
// take precedence. Only character devices that exist are listed, ordered by COM name.
std::vector<SerialDevice> ReadSerialDeviceMap(const std::string& sysClassTty = "/sys/class/tty");
// The device of COM<n> (compared without regard to case).
std::optional<std::string> FindSerialDevice(const std::string& comName);

// Writes everything, waiting for room with poll() until the time-out
// (0: no limit). Answers ERROR_SUCCESS, ERROR_TIMEOUT or ERROR_WRITE_FAULT;
// *written counts what left in any case.
DWORD WriteWithTimeout(SerialIo& io, int fd, const BYTE* data, DWORD size, DWORD timeoutMs,
                       DWORD* written);

} // namespace zvportmon
