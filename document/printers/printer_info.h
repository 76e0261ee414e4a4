// What the spooler and the driver report about any printer: names, the
// settings blob (public fields and driver-private part), device capabilities
// and the printer resolution.
#pragma once

#include "platform/core/wintypes.h"
#include "platform/gdi/gdidefs.h"
#include "platform/print/devmode.h"

#include <string>
#include <utility>
#include <vector>

class QWidget;

// 4 = 3.51, 2 = the 95 family, 3 = the NT family, 1 otherwise. This system
// reports the NT family.
WORD GetOsKind();

class CPrinterInfo {
public:
    CPrinterInfo();

    BOOL Open(const std::string& name);
    void Close();
    DevModeBlob* GetDevMode() { return (m_flags & 0x1) ? &m_devMode : nullptr; }
    const DevModeBlob* GetDevMode() const { return (m_flags & 0x1) ? &m_devMode : nullptr; }
    BOOL SetDevMode(const DevModeBlob& devmode);
    BOOL EditDevMode(QWidget* parent);
    DWORD GetPrinterStatus() const;
    BOOL GetPrinterName(std::string& out) const;
    BOOL GetPortName(std::string& out);
    HDC CreateDC() const;
    // The names of the printer's paper sources (trays, rolls, feeds), each at
    // most 24 bytes; empty when the printer is not open or has none.
    std::vector<std::string> GetBinNames() const;

    // Conversions between printer dots and tenths of a millimetre. Widths use
    // the x resolution and lengths the y resolution; a resolution of 0 gives 0.
    LONG DotsFromTenthMm(LONG value, bool length = false) const;
    LONG TenthMmFromDots(LONG value, bool length = false) const;

    const std::string& DisplayName() const { return m_displayName; }
    const std::string& PrinterName() const { return m_printerName; }
    const std::string& DriverName() const { return m_driverName; }
    const std::string& PortName() const { return m_portName; }
    bool IsOpen() const { return (m_flags & 0x1) != 0; }
    LONG XResolution() const { return m_xRes; }
    LONG YResolution() const { return m_yRes; }
    const std::vector<std::pair<LONG, LONG>>& Resolutions() const { return m_resolutions; }

protected:
    BOOL ReadPrinterInfo();
    BOOL ReadDeviceCaps();
    void GetPortFromSpooler();

    DWORD m_flags = 0;
    std::string m_displayName, m_printerName, m_driverName, m_portName;
    std::vector<std::pair<LONG, LONG>> m_resolutions;
    LONG m_minExtentX = 0, m_minExtentY = 0, m_maxExtentX = 0, m_maxExtentY = 0;
    SHORT m_orientationAngle = 0;
    LONG m_maxCopies = 0;
    DWORD m_supportedFields = 0;
    DevModeBlob m_devMode;
    std::string m_serverName;
    WORD m_osKind = 0;
    LONG m_xRes = 0, m_yRes = 0;
};
