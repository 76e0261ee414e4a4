/*
 * Opens a printer by name and keeps what the spooler and the driver say about it. Open first reads
 * the names and the settings blob, then asks for the device capabilities, which needs the port and
 * blob just read. Bit 0x1 of m_flags marks the printer as open and guards several of the getters.
 * Later changes to the settings pass through the driver and replace the blob only when it answers
 * IDOK; they do not work out the resolution again. Each spooler handle is closed in the method
 * that opened it.
 */
#include "document/printers/printer_info.h"
#include "platform/print/printer_dc.h"

#include "platform/print/spooler.h"

#include <cstring>

WORD GetOsKind() {
    return 3;
}

CPrinterInfo::CPrinterInfo() : m_osKind(GetOsKind()) {}

BOOL CPrinterInfo::Open(const std::string& name) {
    m_printerName = name;
    if (!ReadPrinterInfo())
        return FALSE;
    m_flags |= 0x1;
    if (!ReadDeviceCaps()) {
        // Close takes back the open flag set just above, so a printer without capabilities does
        // not count as open.
        Close();
        return FALSE;
    }
    return TRUE;
}

BOOL CPrinterInfo::ReadPrinterInfo() {
    HANDLE h = nullptr;
    if (!OpenPrinter(m_printerName.c_str(), &h, nullptr))
        return FALSE;
    PRINTER_INFO_2 info;
    BOOL ok = GetPrinter(h, info);
    if (ok) {
        m_driverName = info.pDriverName;
        m_portName = info.pPortName;
        m_serverName = info.pServerName;
        // Without an output buffer the call only answers the size of the settings, so a result of
        // 0 or less means there are none to read.
        const LONG size =
            DocumentProperties(nullptr, h, m_printerName.c_str(), nullptr, nullptr, 0);
        // The settings are read into a local blob, so a failed read leaves m_devMode as it was.
        DevModeBlob blob;
        ok = size > 0 && DocumentProperties(nullptr, h, m_printerName.c_str(), &blob, nullptr,
                                            DM_OUT_BUFFER) == IDOK;
        if (ok)
            m_devMode = std::move(blob);
    }
    ClosePrinter(h);
    return ok;
}

BOOL CPrinterInfo::ReadDeviceCaps() {
    const char* dev = m_printerName.c_str();
    const char* port = m_portName.c_str();
    // This is the only question whose failure makes the whole method fail; the later ones fall
    // back to empty, zero or earlier values.
    const LONG fields = DeviceCapabilities(dev, port, DC_FIELDS, nullptr, 0, &m_devMode);
    if (fields == -1)
        return FALSE;
    m_supportedFields = DWORD(fields);

    m_resolutions.clear();
    // The driver is asked twice, first for the count and then for the pairs: 3 resolutions need 6
    // LONGs. Nothing is listed unless both answers agree.
    const LONG nres = DeviceCapabilities(dev, port, DC_ENUMRESOLUTIONS, nullptr, 0, &m_devMode);
    if (nres > 0 && nres < 1024) {
        std::vector<LONG> buf(std::size_t(nres) * 2);
        if (DeviceCapabilities(dev, port, DC_ENUMRESOLUTIONS, buf.data(), buf.size() * sizeof(LONG),
                               &m_devMode) == nres)
            for (LONG i = 0; i < nres; ++i)
                m_resolutions.push_back({buf[2 * i], buf[2 * i + 1]});
        // Ascending by x times y, neighbours swapped while the first is the greater.
        for (std::size_t a = 0; a + 1 < m_resolutions.size(); ++a)
            for (std::size_t b = 0; b + 1 < m_resolutions.size() - a; ++b) {
                auto& p = m_resolutions[b];
                auto& q = m_resolutions[b + 1];
                // The product is taken in 64 bits so that it cannot overflow. The quality grades
                // below pick by index and rely on this order.
                if (LONGLONG(p.first) * p.second > LONGLONG(q.first) * q.second)
                    std::swap(p, q);
            }
    }

    const DWORD dmf = m_devMode.dmFields();
    const SHORT quality = m_devMode.Short(DevModeBlob::kPrintQuality);
    const SHORT yres = m_devMode.Short(DevModeBlob::kYResolution);
    const std::size_t n = m_resolutions.size();
    // A single listed resolution is taken whatever the settings say.
    if (n == 1) {
        m_xRes = m_resolutions[0].first;
        m_yRes = m_resolutions[0].second;
    } else if (n == 0) {
        // When the y resolution is set, the print quality field holds the x resolution in dots per
        // inch.
        if (dmf & DM_YRESOLUTION) {
            m_xRes = quality;
            m_yRes = yres;
        } else if ((dmf & DM_PRINTQUALITY) && quality >= 1) {
            m_xRes = m_yRes = quality;
        }
    } else {
        // The DMRES grades are negative, from -1 for draft to -4 for high, which is why the range
        // test looks reversed. With four resolutions listed, draft, low, medium and high take
        // indexes 0, 1, 2 and 3; with two, all but high take the lowest.
        if ((dmf & DM_PRINTQUALITY) && quality <= DMRES_DRAFT && quality >= DMRES_HIGH) {
            std::size_t pick = 0;
            if (quality == DMRES_HIGH)
                pick = n - 1;
            else if (quality == DMRES_LOW && n >= 4)
                pick = 1;
            else if (quality == DMRES_MEDIUM && n >= 4)
                pick = 2;
            else if (quality == DMRES_MEDIUM && n == 3)
                pick = 1; // three listed: the middle one for medium, the lowest for low
            m_xRes = m_resolutions[pick].first;
            m_yRes = m_resolutions[pick].second;
        } else if (dmf & DM_YRESOLUTION) {
            m_xRes = quality;
            m_yRes = yres;
        } else if (dmf & DM_PRINTQUALITY) {
            m_xRes = m_yRes = quality;
        }
    }

    // The answer packs x in the low word and y in the high word: 0x0BB803E8 gives 1000 by 3000. A
    // refused answer leaves both at 0.
    auto extent = [&](WORD cap, LONG& x, LONG& y, bool minimum) {
        const LONG v = DeviceCapabilities(dev, port, cap, nullptr, 0, &m_devMode);
        x = y = 0;
        if (v == -1 || (minimum && v == 0x7FFF7FFF) || (LOWORD(DWORD(v)) == 0 && HIWORD(DWORD(v))))
            return;
        x = LOWORD(DWORD(v));
        y = HIWORD(DWORD(v));
    };
    extent(DC_MAXEXTENT, m_maxExtentX, m_maxExtentY, false);
    extent(DC_MINEXTENT, m_minExtentX, m_minExtentY, true);
    const LONG orient = DeviceCapabilities(dev, port, DC_ORIENTATION, nullptr, 0, &m_devMode);
    if (orient != -1 && orient != 0)
        m_orientationAngle = SHORT(orient);
    const LONG copies = DeviceCapabilities(dev, port, DC_COPIES, nullptr, 0, &m_devMode);
    if (copies != -1 && copies != 0)
        m_maxCopies = copies;
    return TRUE;
}

// Names and resolution numbers stay after closing, so IsOpen has to be asked rather than judging
// by them.
void CPrinterInfo::Close() {
    m_resolutions.clear();
    m_devMode = DevModeBlob();
    m_flags &= ~0x1u;
}

BOOL CPrinterInfo::SetDevMode(const DevModeBlob& devmode) {
    HANDLE h = nullptr;
    if (!OpenPrinter(m_printerName.c_str(), &h, nullptr))
        return FALSE;
    DevModeBlob out;
    // The driver merges the given settings into its own and returns the result, so what is stored
    // can differ from what was passed in.
    const LONG r = DocumentProperties(nullptr, h, m_printerName.c_str(), &out, &devmode,
                                      DM_IN_BUFFER | DM_OUT_BUFFER);
    ClosePrinter(h);
    if (r != IDOK)
        return FALSE;
    m_devMode = std::move(out);
    return TRUE;
}

BOOL CPrinterInfo::EditDevMode(QWidget* parent) {
    HANDLE h = nullptr;
    if (!OpenPrinter(m_printerName.c_str(), &h, nullptr))
        return FALSE;
    // The dialog works on a separate output blob, so cancelling leaves the current settings
    // untouched.
    DevModeBlob scratch;
    const LONG r = DocumentProperties(parent, h, m_printerName.c_str(), &scratch, &m_devMode,
                                      DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    ClosePrinter(h);
    if (r != IDOK)
        return FALSE;
    m_devMode = std::move(scratch);
    return TRUE;
}

DWORD CPrinterInfo::GetPrinterStatus() const {
    HANDLE h = nullptr;
    if (!OpenPrinter(m_printerName.c_str(), &h, nullptr))
        return 0;
    PRINTER_INFO_2 info;
    // A status of 0 can mean that nothing is reported or that the spooler could not be asked.
    const DWORD status = GetPrinter(h, info) ? info.Status : 0;
    ClosePrinter(h);
    return status;
}

BOOL CPrinterInfo::GetPrinterName(std::string& out) const {
    if (!(m_flags & 0x1))
        return FALSE;
    out = m_displayName.substr(0, 259);
    return TRUE;
}

void CPrinterInfo::GetPortFromSpooler() {
    HANDLE h = nullptr;
    if (!OpenPrinter(m_printerName.c_str(), &h, nullptr))
        return;
    PRINTER_INFO_5 info;
    if (GetPrinter(h, info))
        m_portName = info.pPortName;
    ClosePrinter(h);
}

BOOL CPrinterInfo::GetPortName(std::string& out) {
    // The port is read again on each call; when that fails, the last known one remains.
    GetPortFromSpooler();
    if (!(m_flags & 0x1))
        return FALSE;
    out = m_portName.substr(0, 259);
    return TRUE;
}

std::vector<std::string> CPrinterInfo::GetBinNames() const {
    std::vector<std::string> out;
    if (!(m_flags & 0x1))
        return out;
    const char* dev = m_printerName.c_str();
    const char* port = m_portName.c_str();
    const LONG n = DeviceCapabilities(dev, port, DC_BINNAMES, nullptr, 0, &m_devMode);
    if (n <= 0 || n > 256)
        return out;
    std::vector<char> names(std::size_t(n) * kBinNameSize);
    // A driver whose answer changed between the two questions gives no list.
    if (DeviceCapabilities(dev, port, DC_BINNAMES, names.data(), names.size(), &m_devMode) != n)
        return out;
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
        const char* name = &names[i * kBinNameSize];
        // A name that fills its whole slot has no terminating zero, so its length is limited to
        // the slot.
        out.emplace_back(name, strnlen(name, kBinNameSize));
    }
    return out;
}

HDC CPrinterInfo::CreateDC() const {
    return ::CreateDC(nullptr, m_printerName.c_str(), m_portName.c_str(), &m_devMode);
}

LONG CPrinterInfo::DotsFromTenthMm(LONG value, bool length) const {
    const LONG res = length ? m_yRes : m_xRes;
    // An inch has 254 tenths of a millimetre, and adding 0.5 rounds values from 0 up to the
    // nearest dot: 290 at 300 dots per inch is 342.5 and becomes 343.
    return res ? LONG(double(value) * res / 254 + 0.5) : 0;
}

LONG CPrinterInfo::TenthMmFromDots(LONG value, bool length) const {
    const LONG res = length ? m_yRes : m_xRes;
    return res ? LONG(double(value) / res * 254 + 0.5) : 0;
}
