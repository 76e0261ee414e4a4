/*
 * Lists the installed printers and keeps the label printer objects loaded so far. Load is the way
 * in: it hands out an object already in the list or selects a new one, falling back to another
 * printer if the wanted one fails. The list owns the objects and callers get plain pointers, which
 * must not be used after Clear. The current printer is remembered by name and model code, not by
 * pointer.
 */
#include "document/printers/printer_list.h"

#include "platform/core/editor_services.h"
#include "platform/print/printer_dc.h"
#include "platform/print/spooler.h"
#include "platform/registry/iniprofile.h"
#include "resources/zvuitext/zvuitext_ids.h"

// Flag 0x4 asks for the default printer alone and overrides the others; 0x2 asks for label
// printers and 0x1 for other printers. `entries` may be null when only the count is wanted. If the
// spooler cannot list the printers, the answer is 0 and `entries` keeps its old content.
int EnumInstalledPrinters(DWORD flags, std::vector<InstalledPrinter>* entries) {
    std::vector<PRINTER_INFO_4> printers;
    if (!EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_NAME, nullptr,
                      printers))
        return 0;
    if (entries)
        entries->clear();
    if (flags & 0x4) {
        for (const auto& p : printers)
            if (!(p.Attributes & PRINTER_ATTRIBUTE_HIDDEN) &&
                (p.Attributes & PRINTER_ATTRIBUTE_DEFAULT)) {
                if (entries)
                    entries->push_back({p.pPrinterName, p.pServerName, {}});
                return 1;
            }
        // No printer carries the default mark: the "device" value of the system
        // profile ("name,driver,port") names it, a leading comma none.
        char device[512] = {};
        ::GetProfileString("windows", "device", ",,,", device, sizeof device);
        const std::string value(device);
        // "Office,winspool,LPT1:" gives "Office"; the fallback ",,," gives an empty name, meaning
        // no default.
        const std::string name = value.substr(0, value.find(','));
        if (name.empty())
            return 0;
        if (entries)
            entries->push_back({name, {}, {}});
        return 1;
    }
    int labels = 0, others = 0;
    for (const auto& p : printers) {
        if (p.Attributes & PRINTER_ATTRIBUTE_HIDDEN)
            continue;
        std::string lib;
        const int kind = CLabelPrinterInfo::IsLabelPrinterByName(p.pPrinterName, lib);
        if (kind != 0) {
            // A printer of kind 2 is counted twice because it is listed twice, plainly and with
            // the special tape suffix. One printer of kind 1 and one of kind 2 make 3.
            labels += kind == 2 ? 2 : 1;
            if ((flags & 0x2) && entries) {
                entries->push_back({p.pPrinterName, p.pServerName, lib});
                if (kind == 2)
                    entries->push_back({CLabelPrinterInfo::AppendSpecialTapeSuffix(p.pPrinterName),
                                        p.pServerName, lib});
            }
        } else if ((flags & 0x1) && !CLabelPrinterInfo::IsMakerPrinterName(p.pPrinterName)) {
            ++others;
            if (entries)
                entries->push_back({p.pPrinterName, p.pServerName, {}});
        }
    }
    return ((flags & 0x2) ? labels : 0) + ((flags & 0x1) ? others : 0);
}

CPrinterList::~CPrinterList() {
    Clear();
}

void CPrinterList::Clear() {
    // This calls the printer's own Reset; the objects themselves are destroyed by the clear that
    // follows.
    for (auto& p : m_printers)
        p->Reset();
    m_printers.clear();
    m_currentName.clear();
    m_currentModel = 0;
}

// The first name that is not empty wins: the argument, the two settings in turn, then the built-in
// name. Load may settle on a different printer, so the current name is taken from the object it
// returns. On failure the current printer does not change.
BOOL CPrinterList::SelectDefault(const std::string& given) {
    CEditorServices& env = EditorServices();
    std::string name = given;
    if (name.empty())
        name = env.GetProfileString("Settings", "DefPrn");
    if (name.empty())
        name = env.GetProfileString("Settings", "DefZvPrn");
    if (name.empty())
        name = env.LoadString(IDS_DEFAULT_PRINTER_NAME);
    CLabelPrinterInfo* p = Load(name, 0);
    if (!p)
        return FALSE;
    SetCurrent(p);
    return TRUE;
}

void CPrinterList::Add(CLabelPrinterInfo* printer) {
    // The list takes ownership, so the caller must neither delete the object nor add it twice.
    m_printers.emplace_back(printer);
}

CLabelPrinterInfo* CPrinterList::Find(const std::string& name, DWORD modelCode) const {
    auto ofModel = [modelCode](const CLabelPrinterInfo& p) {
        // A printer without model tables never matches a model code.
        return p.GetModelInfo() && p.GetModelInfo()->modelCode == modelCode;
    };
    CLabelPrinterInfo* firstOfModel = nullptr;
    for (const auto& p : m_printers) {
        if (modelCode == 0) {
            if (p->DisplayName() == name)
                return p.get();
            continue;
        }
        // Of several printers of one model, the one of that name is meant; any
        // printer of the model serves when none has it.
        if (!ofModel(*p))
            continue;
        if (p->DisplayName() == name)
            return p.get();
        if (!firstOfModel)
            firstOfModel = p.get();
    }
    return firstOfModel;
}

CLabelPrinterInfo* CPrinterList::Load(const std::string& name, DWORD modelCode) {
    if (CLabelPrinterInfo* found = Find(name, modelCode))
        return found;
    auto p = std::make_unique<CLabelPrinterInfo>();
    bool ok = p->SelectPrinter(name, modelCode);
    if (!ok) {
        std::string other;
        bool have = false;
        // A printer of the same model is preferred; the system default is asked for only when none
        // is found. The result may thus have another name or model than requested.
        if (modelCode)
            have = CLabelPrinterInfo::FindPrinterByModel(modelCode, other, nullptr);
        if (!have)
            have = GetSystemDefault(other);
        if (have)
            ok = p->SelectPrinter(other, 0);
    }
    if (!ok) {
        EditorServices().MessageBox(IDP_NO_PRINTER);
        return nullptr;
    }
    m_printers.push_back(std::move(p));
    return m_printers.back().get();
}

void CPrinterList::SetCurrentName(const std::string& name, DWORD modelCode) {
    m_currentName = name;
    m_currentModel = modelCode;
}

void CPrinterList::SetCurrent(CLabelPrinterInfo* printer) {
    m_currentName = printer->DisplayName();
    // `printer` must not be null. Model code 0 stands for a printer without model tables and makes
    // a later Find go by name alone.
    m_currentModel = printer->GetModelInfo() ? printer->GetModelInfo()->modelCode : 0;
}

BOOL CPrinterList::GetCurrentName(std::string& out) const {
    out = m_currentName;
    return !out.empty();
}

BOOL CPrinterList::GetSystemDefault(std::string& out) {
    std::vector<InstalledPrinter> e;
    // An answer of 1 for the default printer comes with exactly one entry, so front() is valid
    // below.
    if (EnumInstalledPrinters(0x4, &e) != 1)
        return FALSE;
    out = e.front().name;
    return TRUE;
}

CPrinterList& GetPrinterList() {
    // The one shared list is built on the first call.
    static CPrinterList list;
    return list;
}

std::vector<CLabelPrinterInfo*> CPrinterList::GetPrinters() const {
    // The result is a snapshot of borrowed pointers; printers added later do not appear in it.
    std::vector<CLabelPrinterInfo*> out;
    for (const auto& p : m_printers)
        out.push_back(p.get());
    return out;
}
