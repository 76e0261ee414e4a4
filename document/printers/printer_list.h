// The process's list of printers the editor has used, the remembered current
// printer, the enumeration of installed printers and the start-up choice.
#pragma once

#include "document/printers/label_printer_info.h"

#include <memory>
#include <string>
#include <vector>

// Flags: 0x1 other printers, 0x2 label printers of the family, 0x4 the system default only.
int EnumInstalledPrinters(DWORD flags, std::vector<InstalledPrinter>* entries);

class CPrinterList {
public:
    ~CPrinterList();
    BOOL SelectDefault(const std::string& name);
    void Add(CLabelPrinterInfo* printer);
    CLabelPrinterInfo* Load(const std::string& name, DWORD modelCode);
    CLabelPrinterInfo* Find(const std::string& name, DWORD modelCode) const;
    void SetCurrentName(const std::string& name, DWORD modelCode);
    void SetCurrent(CLabelPrinterInfo* printer);
    CLabelPrinterInfo* GetCurrent() { return Load(m_currentName, m_currentModel); }
    BOOL GetCurrentName(std::string& out) const;
    static BOOL GetSystemDefault(std::string& out);
    // Every printer of the list, in the order added.
    std::vector<CLabelPrinterInfo*> GetPrinters() const;
    // Empties the list (tests; the editor keeps it to the end).
    void Clear();

private:
    std::vector<std::unique_ptr<CLabelPrinterInfo>> m_printers;
    std::string m_currentName;
    DWORD m_currentModel = 0;
};

CPrinterList& GetPrinterList();
