/*
 * Opens a label printer, gathers what its driver and the driver's info library report about tapes,
 * feeds, media and options, and turns paper changes into driver settings. SelectPrinter fills the
 * tables in m_model from the library, or from DeviceCapabilities if there is none, and
 * ResetMargins then derives m_paper. Changes run the other way: ApplyDevModeChanges writes them
 * into m_devMode, passes that to the driver and recomputes m_paper from the result. The flags
 * fetched by QueryInfoLibrary decide which private layout is used, so that query has to come
 * before media and options are read.
 */
#include "document/printers/label_printer_info.h"
#include "platform/print/printer_dc.h"

#include "document/printers/printer_list.h"
#include "document/printers/private_layouts.h"
#include "platform/core/editor_services.h"
#include "platform/print/info_library.h"
#include "platform/print/printer_store.h"
#include "platform/print/spooler.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The callers compare just the first three characters, so whatever follows them in a longer entry
// has no effect.
const char* const kOtherMakers[] = {"EPS", "Mic", "Can", "DECP", "HP Sports", "IBML", "NECS"};
const char* const kMakerPrefixes[] = {"Vantrel ZV-", "Vantrel Z-", "Vantrel QX-", "Vantrel GLYPH"};

// Goes through DWORD so that a packed answer with its top bit set still splits into two values
// from 0 to 65535.
LONG LoWord(LONG v) {
    return LOWORD(DWORD(v));
}
LONG HiWord(LONG v) {
    return HIWORD(DWORD(v));
}

std::string DriverKeyPath() {
    return LabelDriverKeyPath(EditorServices().RegistryKey(), "");
}
} // namespace

// ---- free operations -------------------------------------------------------

std::string CLabelPrinterInfo::GetSpecialTapeSuffix() {
    // The suffix is a translated resource string, so a name stored under one interface language
    // may not be recognised under another. The English text serves if the resource is empty.
    const std::string text = EditorServices().LoadString(12157);
    return text.empty() ? "(Special Tape)" : "(" + text + ")";
}
bool CLabelPrinterInfo::HasSpecialTapeSuffix(const std::string& name) {
    return name.find(GetSpecialTapeSuffix()) != std::string::npos;
}
std::string CLabelPrinterInfo::AppendSpecialTapeSuffix(const std::string& name) {
    return HasSpecialTapeSuffix(name) ? name : name + GetSpecialTapeSuffix();
}
// Cuts at the first occurrence and drops whatever follows it as well; a name without the suffix
// comes back unchanged.
std::string CLabelPrinterInfo::CutSpecialTapeSuffix(const std::string& name) {
    const auto pos = name.find(GetSpecialTapeSuffix());
    return pos == std::string::npos ? name : name.substr(0, pos);
}

bool CLabelPrinterInfo::IsMakerPrinterName(const std::string& name) {
    for (const char* p : kMakerPrefixes)
        if (name.compare(0, std::strlen(p), p) == 0)
            return true;
    return false;
}

// Returns null if loading fails; report decides whether the user is told, so searches over many
// printers can stay silent.
std::unique_ptr<InfoLibrary> CLabelPrinterInfo::LoadInfoLibrary(const std::string& file,
                                                                bool report) {
    auto lib = InfoLibrary::Load(file);
    if (!lib && report)
        EditorServices().MessageBox(1311);
    return lib;
}

bool CLabelPrinterInfo::HasSpecialTapeFlag(const std::string& name, const std::string& infoDll) {
    auto lib = InfoLibrary::Load(infoDll);
    if (!lib || !lib->HasEntry())
        return false;
    const LONG flags = lib->Ask(name, "", 269, nullptr);
    // The test for -1 has to come first: as a DWORD, -1 has each bit set and would pass for a
    // printer with the flag.
    return flags != -1 && (DWORD(flags) & 0x40000);
}

// Returns 0 for a printer this class does not handle, 1 for a label printer and 2 for one whose
// library also reports the special-tape flag. The name has to be the driver's name, since the
// registry keys are looked up by it. infoDll is set just when the result is not 0.
int CLabelPrinterInfo::IsLabelPrinter(const std::string& name, std::string& infoDll) {
    for (const char* m : kOtherMakers)
        if (name.compare(0, 3, m, 3) == 0)
            return 0;
    auto store = GetPrinterSettingsStore();
    const std::string regKey = EditorServices().RegistryKey();
    const auto top = store->EnumSubkeys(StoreRoot::Machine, "SOFTWARE");
    bool found = false;
    for (std::size_t i = 0; i < top.size() && i < 3000; ++i) {
        // An empty key name ends the whole test with 0, not just the search.
        if (top[i].empty())
            return 0;
        if (top[i] == regKey) {
            found = true;
            break;
        }
    }
    // With 3000 keys or more the list was not searched to its end, so a miss proves nothing and
    // the direct KeyExists test below decides.
    if (!found && top.size() < 3000)
        return 0;
    const std::string base = DriverKeyPath();
    if (!store->KeyExists(StoreRoot::Machine, base))
        return 0;
    const auto drivers = store->EnumSubkeys(StoreRoot::Machine, base);
    // Driver names past the first 300 are not considered.
    const auto limit = std::min<std::size_t>(drivers.size(), 300);
    if (std::find(drivers.begin(), drivers.begin() + limit, name) == drivers.begin() + limit)
        return 0;
    const auto value = store->ReadString(StoreRoot::Machine, base + "\\" + name, kInfoDllValue);
    if (!value)
        return 0;
    infoDll = value->substr(0, 259);
    return HasSpecialTapeFlag(name, infoDll) ? 2 : 1;
}

// Translates a printer name into its driver name through the spooler, then asks IsLabelPrinter.
// The prefix test here works on the printer name and saves opening the printer.
int CLabelPrinterInfo::IsLabelPrinterByName(const std::string& printerName, std::string& infoDll) {
    for (const char* m : kOtherMakers)
        if (printerName.compare(0, 3, m, 3) == 0)
            return 0;
    HANDLE h = nullptr;
    if (!OpenPrinter(printerName.c_str(), &h, nullptr))
        return 0;
    PRINTER_INFO_2 info;
    const BOOL ok = GetPrinter(h, info);
    ClosePrinter(h);
    return ok ? IsLabelPrinter(info.pDriverName, infoDll) : 0;
}

// ---- selection and tables --------------------------------------------------

int CLabelPrinterInfo::PrivateLayout() const {
    if (m_libraryFlags & 0x800000)
        return 1;
    if (m_libraryFlags & 0x80000)
        return 2;
    return 0;
}

// Finds the printer by model code first and by name second, opens it and rebuilds the tables from
// nothing. Returns FALSE if neither argument identifies a printer or if opening fails; once the
// printer is open, a missing info library just leads to the device tables.
BOOL CLabelPrinterInfo::SelectPrinter(const std::string& name, DWORD modelCode) {
    if (name.empty() && modelCode == 0)
        return FALSE;
    WORD special = 0;
    bool found = false;
    if (modelCode) {
        std::string out;
        // The name goes along as the preferred printer, which settles the choice between several
        // printers with the same full model code.
        if (FindPrinterByModel(modelCode, out, &name)) {
            m_displayName = out;
            special = (modelCode & 0x10000) ? 4 : 0;
            found = true;
        }
    }
    if (!found) {
        if (name.empty())
            return FALSE;
        m_displayName = name;
        special = HasSpecialTapeSuffix(name) ? 4 : 0;
    }
    // The suffix is an addition of this class, so the spooler has to be given the name without it.
    if (!Open(CutSpecialTapeSuffix(m_displayName)))
        return FALSE;

    std::string lib;
    // The driver keys are named after drivers, so the special-tape test asks by driver name.
    if (IsLabelPrinter(m_driverName, lib) == 2 && m_devMode.Private16(P1_SPECIAL) != special) {
        // The tape kind has to reach the driver before the capabilities are read again, because
        // they can differ between the kinds. Request bit 0x4 is set just for this exchange and
        // cleared afterwards, so later calls do not repeat the request.
        m_devMode.SetPrivate16(P1_SPECIAL, special);
        if (special == 4)
            m_displayName = AppendSpecialTapeSuffix(m_displayName);
        m_devMode.SetPrivate16(P1_REQUEST, m_devMode.Private16(P1_REQUEST) | 0x4);
        SetDevMode(m_devMode);
        ReadDeviceCaps();
        m_devMode.SetPrivate16(P1_REQUEST, m_devMode.Private16(P1_REQUEST) & ~0x4);
    }

    // Results of the previous printer have to go before the query, which adds to tapes and
    // changeMask and leaves the margin values alone when the library answers -1.
    m_paper.margins = RECT{};
    m_minMarginX = m_minMarginY = m_extraMarginX = m_extraMarginY = 0;
    m_features = m_chosen = m_libraryFlags = 0;
    m_answer276 = 0;
    m_tableMode = 0;
    m_model = PrinterModelInfo{};

    if (QueryInfoLibrary()) {
        m_modelFlags |= 0x1;
        // A library without an entry point, or one that lists no tapes, still counts as found; the
        // tapes then come from the driver.
        if (m_model.tapes.empty())
            BuildTapesFromDeviceCaps(true);
        // Media entries refer to tapes, so the tape table has to be complete by now.
        ReadMediaEntries();
        ReadDriverOptions();
    } else {
        LoadDeviceTables();
    }
    // These three build on each other: the limits add bits to capabilities that the steps above
    // assign outright, the extents need the final resolution, and the margins need the finished
    // tables.
    ApplyDeviceLimits();
    ComputeExtents();
    ResetMargins();
    return TRUE;
}

void CLabelPrinterInfo::ApplyDeviceLimits() {
    m_model.xResolution = m_xRes;
    m_model.yResolution = m_yRes;
    // Clamping comes before the narrowing to WORD; without it a count of 65537 would turn into 1.
    m_model.maxCopies = WORD(std::clamp<LONG>(m_maxCopies, 0, 5000));
    if (m_model.maxCopies > 1 && (m_supportedFields & DM_COPIES))
        m_model.capabilities |= PRINTER_CAP_PRINTER_COPIES;
    if (m_orientationAngle != 0)
        m_model.changeMask |= CHANGE_ORIENTATION;
}

// Shows the driver's own dialog and takes over what the user chose there. The current options are
// written first so that the dialog starts from them. On cancel it returns before any table is
// touched.
LONG CLabelPrinterInfo::Refresh(QWidget* parent) {
    WriteOptionsToDevMode();
    const bool special = (m_libraryFlags & 0x40000) != 0;
    const WORD oldMode = m_devMode.Private16(P1_SPECIAL);
    if (!EditDevMode(parent))
        return IDCANCEL;
    const WORD mode = m_devMode.Private16(P1_SPECIAL);
    // Changing the tape kind replaces the whole model, so the same steps as in SelectPrinter run
    // again, in the same order.
    if (special && mode != oldMode) {
        // Another tape kind: the library answers with other tables.
        ReadDeviceCaps();
        m_model = PrinterModelInfo{};
        m_feeds.clear();
        m_modelFlags &= ~0x1u;
        if (QueryInfoLibrary())
            m_modelFlags |= 0x1;
        ReadMediaEntries();
        ReadDriverOptions();
        ApplyDeviceLimits();
        ComputeExtents();
        m_displayName = mode == 4 ? AppendSpecialTapeSuffix(m_displayName)
                                  : CutSpecialTapeSuffix(m_displayName);
    } else if (special) {
        ReadDriverOptions();
    } else {
        // ReadDriverOptions overwrites m_driverOptions with the new choice; for these printers the
        // earlier snapshot is put back, while m_chosen keeps the new values.
        const DWORD keep = m_driverOptions;
        ReadDriverOptions();
        m_driverOptions = keep;
    }
    ResetMargins();
    return IDOK;
}

// Copies the current paper and may replace its margins with the bare tape offsets: mode 0 does
// not, mode 1 does, and other modes do so just for printers without PRINTER_CAP_MEDIA. On FALSE,
// out still holds the plain copy.
BOOL CLabelPrinterInfo::GetPaperSettingsAtOffsets(PaperSettings& out, int mode) const {
    out = m_paper;
    const bool atOffsets = mode == 1 || (mode != 0 && !(m_model.capabilities & PRINTER_CAP_MEDIA));
    if (!atOffsets)
        return TRUE;
    // With a media chosen as paper, the paper id is the media's; its tape gives the offsets.
    int id = m_paper.paperId;
    if (m_mediaIsPaper) {
        const MediaEntry m = FindMedia(id);
        if (m.id != 0)
            id = m.tapeId;
    }
    const TapeRecord t = FindTape(id);
    if (t.id == 0)
        return FALSE;
    const RECT offsets{t.offsetX, t.offsetY, t.offsetX, t.offsetY};
    out.margins = out.effective = out.nonPrintable = offsets;
    return TRUE;
}

// The vertical offset is the feed that fits the margins; if no feed fits, the unprintable top edge
// is used.
POINT CLabelPrinterInfo::GetPrintOffset() const {
    const FeedRecord f = FindFeedForMargin(m_paper.margins);
    return POINT{m_paper.nonPrintable.left, f.id != 0 ? LONG(f.length) : m_paper.nonPrintable.top};
}

BOOL CLabelPrinterInfo::GetPaperName(std::string& out, bool inch, LONG width, LONG length,
                                     int repeat, int paperId) const {
    TapeRecord t = paperId != 0 ? FindTape(paperId) : TapeRecord{};
    // An id of 0 or an unknown id leads to a search by size. That search takes the nearest tape,
    // so the name returned can belong to a tape of a slightly different size.
    if (t.id == 0) {
        const DWORD what = m_model.changeMask & (CHANGE_WIDTH | CHANGE_LENGTH);
        if (!FindTapeBySize(width, length, what, 2, t, repeat))
            return FALSE;
    }
    out = inch ? t.inchName : t.mmName;
    return TRUE;
}

std::unique_ptr<CLabelPrinterInfo> CLabelPrinterInfo::Clone() const {
    return std::make_unique<CLabelPrinterInfo>(*this);
}

// TRUE means that the printer belongs to an info library, even if the library has no entry point
// and nothing could be asked. FALSE sends SelectPrinter to the device tables.
BOOL CLabelPrinterInfo::QueryInfoLibrary() {
    m_libraryFlags = 0;
    if (IsLabelPrinter(m_driverName, m_infoDll) == 0)
        return FALSE;
    auto lib = LoadInfoLibrary(m_infoDll, true);
    if (!lib)
        return FALSE;
    if (!lib->HasEntry())
        return TRUE;
    const DevModeBlob* dm = &m_devMode;
    const LONG flags = lib->Ask(m_driverName, m_portName, 269, dm);
    // The library signals failure with -1, which must not be taken for a word with each flag set.
    m_libraryFlags = flags == -1 ? 0 : DWORD(flags);

    std::vector<BYTE> buf;
    const DWORD tapeCode = m_tableMode == 2 ? 277 : 257;
    if (lib->AskRecords(m_driverName, m_printerName, m_portName, tapeCode, kTapeRecordSize, dm,
                        buf) > 0) {
        // The bound admits whole records only, so a partial one at the end of the buffer is
        // ignored.
        for (std::size_t off = 0; off + kTapeRecordSize <= buf.size(); off += kTapeRecordSize) {
            m_model.tapes.push_back(TapeRecord::FromBytes(&buf[off]));
            // A single tape with more than one repeat is enough to make the repeat filter
            // available.
            if (m_model.tapes.back().repeat > 1)
                m_model.changeMask |= CHANGE_REPEAT_FILTER;
        }
    }
    m_feeds.clear();
    if (lib->AskRecords(m_driverName, m_printerName, m_portName, 270, kFeedRecordSize, dm, buf) > 0)
        for (std::size_t off = 0; off + kFeedRecordSize <= buf.size(); off += kFeedRecordSize)
            m_feeds.push_back(FeedRecord::FromBytes(&buf[off]));

    ComputeMinOffsets();
    // Has to follow ComputeMinOffsets, which assigns the whole rectangle. Where feeds exist, the
    // first one replaces the top and bottom taken from the tapes.
    if (!m_feeds.empty()) {
        m_model.currentFeed = m_feeds.back();
        m_model.minNonPrintable.top = m_model.minNonPrintable.bottom = m_feeds.front().length;
    } else {
        m_model.currentFeed.id = 0;
    }
    DeriveCapabilities();
    m_model.colorCount = 1;
    if (m_libraryFlags & 0x1000000) {
        const LONG c = lib->Ask(m_driverName, m_portName, 271, dm);
        if (c != -1)
            m_model.colorCount = LoWord(c);
    }
    LONG v = lib->Ask(m_driverName, m_portName, 274, dm);
    if (v != -1) {
        // One answer carries both values, X in the low word and Y in the high word: 0x00140018
        // gives X 24 and Y 20.
        m_minMarginX = LoWord(v);
        m_minMarginY = HiWord(v);
    }
    v = lib->Ask(m_driverName, m_portName, 275, dm);
    if (v != -1) {
        m_extraMarginX = LoWord(v);
        m_extraMarginY = HiWord(v);
    }
    v = lib->Ask(m_driverName, m_portName, 276, dm);
    m_answer276 = v == -1 ? 1 : WORD(v);
    v = lib->Ask(m_driverName, m_portName, 278, dm);
    m_model.modelCode = v == -1 ? 0 : DWORD(v);
    // The library's code does not tell the tape kinds apart, so 0x10000 is added for special tape.
    // SelectPrinter and FindPrinterByModel test the same bit.
    if (v != -1 && (m_libraryFlags & 0x40000) && m_devMode.Private16(P1_SPECIAL) == 4)
        m_model.modelCode += 0x10000;
    m_tableMode = (m_libraryFlags & 0x20000) ? 10 : 0;
    m_model.tableMode = m_tableMode;
    return TRUE;
}

// Translates library flags into capability and feature bits. The order matters, since later tests
// take away or replace bits set by earlier ones.
void CLabelPrinterInfo::DeriveCapabilities() {
    const DWORD f = m_libraryFlags;
    DWORD caps = (f & 0x200) ? 0x5D : 0x55;
    // Clears the base set: 0x5D shrinks to 0x08, and 0x55 to nothing.
    if (f & 0x8)
        caps &= ~0x55u;
    if (m_maxCopies == 1)
        caps &= ~0x50u;
    if (m_osKind == 2)
        caps |= 0x100;
    if (f & 0x4)
        caps |= 0x2;
    // Replaces 0x100 with 0x200, so it has to come after the test that may set 0x100.
    if (f & 0x20000000)
        caps = (caps & ~0x100u) | 0x200;
    if (f & 0x40000000)
        caps |= 0x400;
    if (f & 0x80000000)
        caps |= 0x1800;
    m_model.capabilities = caps;
    // Added with OR because QueryInfoLibrary may already have set CHANGE_REPEAT_FILTER.
    m_model.changeMask |= 0x0F;
    // Each pair maps a library flag to the option bit it enables; these are the bits that the
    // layouts read and write in the option word.
    static const std::pair<DWORD, DWORD> kFeatures[] = {
        {0x10, 0x1},     {0x40, 0x4},       {0x400, 0x80},   {0x800, 0x100},
        {0x8000, 0x200}, {0x1000000, 0x40}, {0x8000000, 0x2}};
    m_features = 0;
    for (auto [flag, feature] : kFeatures)
        if (f & flag)
            m_features |= feature;
    if (m_supportedFields & DM_COLOR)
        m_features |= 0x8;
    m_model.colorCount = (m_features & 0x40) ? 4 : (m_features & 0x8) ? 0xFFFFFF : 2;
}

// Takes the smallest offset of all tapes for each side, so the result is a lower bound and need
// not belong to one tape. The bottom edge is what remains of the length: 1000 long, 940 printable
// and an offset of 30 leave 30.
void CLabelPrinterInfo::ComputeMinOffsets() {
    RECT r{65535, 65535, 65535, 65535};
    for (const auto& t : m_model.tapes) {
        r.left = r.right = std::min<LONG>(r.left, t.offsetX);
        r.top = std::min<LONG>(r.top, t.offsetY);
        r.bottom = std::min<LONG>(r.bottom, t.length - t.printableLength - t.offsetY);
    }
    m_model.minNonPrintable = r;
}

// Stands in for the info library: capabilities and change mask are fixed, and tapes come from the
// driver's own paper list.
void CLabelPrinterInfo::LoadDeviceTables() {
    m_model.capabilities = 0x51;
    m_model.changeMask = 0x9;
    if (m_supportedFields & DM_COLOR) {
        m_features |= 0x8;
        m_model.colorCount = 0xFFFFFF;
    } else {
        m_model.colorCount = 2;
    }
    if (m_model.tapes.empty() && BuildTapesFromDeviceCaps(false))
        m_modelFlags |= 0x1;
    // Runs after the tapes are measured, because it works the resolution out from their sizes.
    // SelectPrinter copies m_xRes into the model later.
    if (m_xRes == 0)
        ResolutionFromTapes();
    m_minMarginX = m_minMarginY = m_extraMarginX = m_extraMarginY = 0;
    m_tableMode = m_model.tableMode = 2;
    m_answer276 = 1;
}

// Builds the tape table from the driver's paper names, sizes and ids. A first call without a
// buffer gives the count; the three calls that follow have to return the same count, or the
// existing table stays as it is.
BOOL CLabelPrinterInfo::BuildTapesFromDeviceCaps(bool split) {
    const char* dev = m_printerName.c_str();
    const char* port = m_portName.c_str();
    const LONG n = DeviceCapabilities(dev, port, DC_PAPERNAMES, nullptr, 0, &m_devMode);
    if (n <= 0 || n > 4096)
        return FALSE;
    std::vector<char> names(std::size_t(n) * kPaperNameSize);
    std::vector<LONG> sizes(std::size_t(n) * 2);
    std::vector<WORD> ids(static_cast<std::size_t>(n));
    if (DeviceCapabilities(dev, port, DC_PAPERNAMES, names.data(), names.size(), &m_devMode) != n ||
        DeviceCapabilities(dev, port, DC_PAPERSIZE, sizes.data(), sizes.size() * 4, &m_devMode) !=
            n ||
        DeviceCapabilities(dev, port, DC_PAPERS, ids.data(), ids.size() * 2, &m_devMode) != n)
        return FALSE;
    m_model.tapes.clear();
    for (LONG i = 0; i < n; ++i) {
        TapeRecord t;
        // A name that fills its slot has no terminating zero, so the length is limited to the
        // slot.
        std::string name(&names[i * kPaperNameSize],
                         strnlen(&names[i * kPaperNameSize], kPaperNameSize));
        name = name.substr(0, 49);
        std::string mm = name, inch = name;
        if (split) {
            // A name may hold both units with a bar between them: "62 mm|2.4 in" is split in two.
            // Without a bar both names are the same.
            const auto bar = name.rfind('|');
            if (bar != std::string::npos) {
                mm = name.substr(0, bar);
                inch = name.substr(bar + 1);
            }
        }
        std::strncpy(t.mmName, mm.c_str(), 49);
        std::strncpy(t.inchName, inch.c_str(), 49);
        // DC_PAPERSIZE returns width and length in turn, so paper i occupies elements 2 * i and 2
        // * i + 1.
        t.widthTenthMm = SHORT(sizes[2 * i]);
        t.lengthTenthMm = SHORT(sizes[2 * i + 1]);
        t.repeat = 1;
        t.id = t.baseId = SHORT(ids[i]);
        m_model.tapes.push_back(t);
    }
    if (m_model.modelCode == 0) {
        auto& tapes = m_model.tapes;
        tapes.erase(std::remove_if(tapes.begin(), tapes.end(),
                                   [](const TapeRecord& t) { return t.id == 256 || t.id == 262; }),
                    tapes.end());
        // Paper 256 has just been removed from the table, so a blob that still selects it is moved
        // to the first remaining tape.
        if (m_devMode.Short(DevModeBlob::kPaperSize) == 256 && !tapes.empty())
            m_devMode.SetShort(DevModeBlob::kPaperSize, tapes.front().id);
    }
    // The result is not checked: tapes that could not be measured stay in the table with zero
    // sizes, and the function still succeeds.
    MeasurePaperSizes();
    return !m_model.tapes.empty();
}

BOOL CLabelPrinterInfo::MeasurePaperSizes() {
    const SHORT oldPaper = m_devMode.Short(DevModeBlob::kPaperSize);
    const SHORT oldOrient = m_devMode.Short(DevModeBlob::kOrientation);
    // Full scale and portrait make the driver report each tape's plain size, neither enlarged nor
    // turned.
    if (m_supportedFields & DM_SCALE)
        m_devMode.SetShort(DevModeBlob::kScale, 100);
    if (m_supportedFields & DM_ORIENTATION)
        m_devMode.SetShort(DevModeBlob::kOrientation, DMORIENT_PORTRAIT);
    LONG lastX = 0, lastY = 0;
    for (auto& t : m_model.tapes) {
        t.width = t.length = t.offsetX = t.offsetY = t.printableWidth = t.printableLength = 0;
        m_devMode.SetShort(DevModeBlob::kPaperSize, t.id);
        m_devMode.AddFields(DM_PAPERSIZE);
        // The driver reports dimensions for the paper chosen in the DEVMODE, so each tape needs an
        // information context of its own.
        HDC ic =
            CreateIC(m_driverName.c_str(), m_printerName.c_str(), m_portName.c_str(), &m_devMode);
        if (!ic) {
            m_devMode.SetShort(DevModeBlob::kPaperSize, oldPaper);
            return FALSE;
        }
        WORD esc = GETPHYSPAGESIZE;
        LONG pt[2];
        // Support is asked for first; a driver without the escape leaves the zeros set above.
        if (Escape(ic, QUERYESCSUPPORT, 2, &esc, nullptr) > 0 &&
            Escape(ic, GETPHYSPAGESIZE, 0, nullptr, pt) > 0) {
            t.width = SHORT(pt[0]);
            t.length = SHORT(pt[1]);
        }
        esc = GETPRINTINGOFFSET;
        if (Escape(ic, QUERYESCSUPPORT, 2, &esc, nullptr) > 0 &&
            Escape(ic, GETPRINTINGOFFSET, 0, nullptr, pt) > 0) {
            t.offsetX = SHORT(pt[0]);
            t.offsetY = SHORT(pt[1]);
        }
        // Assumes equal offsets on opposite sides: 1000 dots wide with an offset of 30 gives 940
        // printable.
        t.printableWidth = SHORT(t.width - 2 * t.offsetX);
        t.printableLength = SHORT(t.length - 2 * t.offsetY);
        lastX = t.offsetX;
        lastY = t.offsetY;
        DeleteDC(ic);
    }
    m_devMode.SetShort(DevModeBlob::kPaperSize, oldPaper);
    m_devMode.SetShort(DevModeBlob::kOrientation, oldOrient);
    // Opened just to see whether the driver still accepts the restored settings.
    HDC ic = CreateIC(m_driverName.c_str(), m_printerName.c_str(), m_portName.c_str(), &m_devMode);
    if (!ic)
        return FALSE;
    DeleteDC(ic);
    m_model.minNonPrintable = RECT{lastX, lastY, lastX, lastY};
    return TRUE;
}

// Works out dots per inch from a tape's size in dots and in tenths of a millimetre, rounded to the
// nearest ten. A tape of 732 dots and 620 tenths gives 299 after truncation, and so 300.
// Resolutions listed by the driver take precedence.
void CLabelPrinterInfo::ResolutionFromTapes() {
    if (m_model.tapes.empty())
        return;
    const TapeRecord& t = m_model.tapes.front();
    // Guarded: a tape without a size in tenths gives no resolution.
    LONG x = t.widthTenthMm ? LONG(t.width / (t.widthTenthMm / 254.0)) : 0;
    LONG y = t.lengthTenthMm ? LONG(t.length / (t.lengthTenthMm / 254.0)) : 0;
    if (m_resolutions.empty()) {
        m_xRes = LONG(x * 0.1 + 0.5) * 10;
        m_yRes = LONG(y * 0.1 + 0.5) * 10;
    }
}

void CLabelPrinterInfo::ComputeExtents() {
    // The limits come in tenths of a millimetre, 254 to the inch: 620 at 300 dots per inch gives
    // 732.
    LONG minW = m_minExtentX * m_xRes / 254, maxW = m_maxExtentX * m_xRes / 254;
    LONG minL = m_minExtentY * m_yRes / 254, maxL = m_maxExtentY * m_yRes / 254;
    if (PrivateLayout() == 2) {
        std::swap(minW, minL);
        std::swap(maxW, maxL);
    }
    if (minW > 0 && maxW > 0 && minL > 0 && maxL > 0) {
        minW += 1;
        minL += 4;
    } else {
        // The minimum starts at 11500 tenths of a millimetre in dots, so tapes can only lower it,
        // and it is what remains if there are none. Below, just the limits the driver left out are
        // filled in.
        LONG tMaxW = 0, tMaxL = 0, tMinW = LONG(11500LL * m_yRes / 254), tMinL = tMinW;
        for (const auto& t : m_model.tapes) {
            tMaxW = std::max<LONG>(tMaxW, t.width);
            tMaxL = std::max<LONG>(tMaxL, t.length);
            tMinW = std::min<LONG>(tMinW, t.width);
            tMinL = std::min<LONG>(tMinL, t.length);
        }
        if (maxW <= 0)
            maxW = tMaxW;
        if (maxL <= 0)
            maxL = tMaxL;
        if (minW <= 0)
            minW = tMinW;
        if (minL <= 0)
            minL = tMinL;
    }
    m_model.minWidth = minW;
    m_model.minLength = minL;
    m_model.maxWidth = maxW;
    m_model.maxLength = maxL;
}

void CLabelPrinterInfo::ReadMediaEntries() {
    m_model.media.clear();
    if (PrivateLayout() == 1 && PrivateValid())
        ReadMediaFirstLayout();
    else if (PrivateLayout() == 2)
        ReadMediaSecondLayout();
    // Without entries the bit stays off, and ApplyDevModeChanges then drops a request for a media.
    if (!m_model.media.empty())
        m_model.changeMask |= CHANGE_MEDIA;
}

void CLabelPrinterInfo::ReadDriverOptions() {
    const int layout = PrivateLayout();
    if (layout == 1 && PrivateValid())
        ReadOptionsFirstLayout();
    else if (layout == 2)
        ReadOptionsSecondLayout();
    // Has to follow the layout readers, because the first layout may add the 0xF000 group to
    // m_features.
    m_chosen &= m_features;
    m_driverOptions = m_chosen;
}

// Carries m_chosen into the blob. Colour goes into the public DEVMODE field whatever the layout
// is; the other options need a known private layout.
void CLabelPrinterInfo::WriteOptionsToDevMode() {
    if (m_features & 0x8) {
        m_devMode.AddFields(DM_COLOR);
        m_devMode.SetShort(DevModeBlob::kColor,
                           (m_chosen & 0x8) ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME);
    }
    const int layout = PrivateLayout();
    if (layout == 1 && PrivateValid())
        WriteOptionsFirstLayout();
    else if (layout == 2)
        WriteOptionsSecondLayout();
}

// ---- look-ups --------------------------------------------------------------

TapeRecord CLabelPrinterInfo::FindTape(int id) const {
    for (const auto& t : m_model.tapes)
        if (t.id == id)
            return t;
    return {};
}

// Follows a repeat tape to the single tape it is made from. An unknown id gives the first tape,
// and a tape that names itself or 0 as its base is its own base.
TapeRecord CLabelPrinterInfo::FindBaseTape(int id) const {
    if (m_model.tapes.empty())
        return {};
    TapeRecord t = FindTape(id);
    if (t.id == 0)
        return m_model.tapes.front();
    if (t.baseId != t.id && t.baseId != 0)
        return FindTape(t.baseId);
    return t;
}

// Falls back to the first tape if no record has both values, so an id of 0 here can mean an empty
// table.
TapeRecord CLabelPrinterInfo::FindTapeByBase(int baseId, int repeat) const {
    for (const auto& t : m_model.tapes)
        if (t.baseId == baseId && t.repeat == repeat)
            return t;
    return m_model.tapes.empty() ? TapeRecord{} : m_model.tapes.front();
}

MediaEntry CLabelPrinterInfo::FindMedia(int id) const {
    for (const auto& m : m_model.media)
        if (m.id == id)
            return m;
    return {};
}

// Relies on feeds sorted by rising length: the search from the end returns the longest one that
// fits the smaller margin. With feeds of 35, 70 and 140 and margins of 100 and 80, the limit is 80
// and the feed is 70.
FeedRecord CLabelPrinterInfo::FindFeedForMargin(const RECT& margins) const {
    const LONG limit = std::min(margins.top, margins.bottom);
    for (auto it = m_feeds.rbegin(); it != m_feeds.rend(); ++it)
        if (it->length <= limit)
            return *it;
    return {};
}

// Takes the highest id not above the one asked for, provided the ids rise: with 1, 2 and 4 in the
// table, 3 finds 2.
FeedRecord CLabelPrinterInfo::FindFeedById(int id) const {
    for (auto it = m_feeds.rbegin(); it != m_feeds.rend(); ++it)
        if (it->id <= id)
            return *it;
    return {};
}

// The value of how selects the match: 0 exact, 1 the closest tape that is not smaller, anything
// else the nearest in either direction. For a width of 700 and tapes of 696 and 732, how 1 gives
// 732 and how 2 gives 696. The width counts whatever what contains. Without a match, out is left
// alone.
BOOL CLabelPrinterInfo::FindTapeBySize(LONG width, LONG length, DWORD what, int how,
                                       TapeRecord& out, int repeat) const {
    if (what == 0)
        return FALSE;
    const bool withLength = (what & 0x4) != 0;
    bool any = false;
    LONGLONG best = 0;
    for (const auto& t : m_model.tapes) {
        if (repeat != 0 && t.repeat != repeat)
            continue;
        // Differences are 64-bit because they are squared below.
        const LONGLONG dw = LONGLONG(t.width) - width, dl = LONGLONG(t.length) - length;
        LONGLONG d;
        if (how == 0) {
            if (dw != 0 || (withLength && dl != 0))
                continue;
            d = 0;
        } else if (how == 1) {
            if (dw < 0 || (withLength && dl < 0))
                continue;
            d = withLength ? dw * dw + dl * dl : dw;
        } else {
            d = withLength ? dw * dw + dl * dl : (dw < 0 ? -dw : dw);
        }
        // The strict comparison keeps the earliest tape when two are equally close.
        if (!any || d < best) {
            any = true;
            best = d;
            out = t;
        }
    }
    return any ? TRUE : FALSE;
}

// ---- paper settings --------------------------------------------------------

BOOL CLabelPrinterInfo::ComputePaperSettings() {
    PaperSettings& p = m_paper;
    const DWORD f = m_devMode.dmFields();
    p.width = p.length = 0;
    p.orientation = (f & DM_ORIENTATION) ? m_devMode.Short(DevModeBlob::kOrientation) : SHORT(2);
    // Without DM_PAPERSIZE the paper id from the previous call stays in force.
    if (f & DM_PAPERSIZE)
        p.paperId = m_devMode.Short(DevModeBlob::kPaperSize);
    TapeRecord t = FindTape(p.paperId);
    const LONG pw = DotsFromTenthMm(m_devMode.Short(DevModeBlob::kPaperWidth), false);
    const LONG plAsLength = DotsFromTenthMm(m_devMode.Short(DevModeBlob::kPaperLength), true);
    const int layout = PrivateLayout();
    if (layout == 0) {
        p.width = t.width;
        p.length = t.length;
        if (f & DM_PAPERWIDTH)
            p.width = pw;
        if (f & DM_PAPERLENGTH)
            p.length = plAsLength;
    } else if (layout == 2) {
        PaperFromSecondLayout(p, t, f);
    } else {
        PaperFromFirstLayout(p, t, f, plAsLength);
    }
    p.nonPrintable.left = t.offsetX;
    // The right edge is what is left of the width: 732 wide, 696 printable and an offset of 12
    // leave 24.
    p.nonPrintable.right = p.width - t.printableWidth - t.offsetX;
    if (!m_feeds.empty()) {
        p.nonPrintable.top = p.nonPrintable.bottom = m_feeds.front().length;
    } else {
        p.nonPrintable.top = t.offsetY;
        p.nonPrintable.bottom = p.length - t.printableLength - t.offsetY;
    }
    if (t.flags & 0x80) {
        p.minMargins = RECT{};
        p.effective = p.nonPrintable;
    } else {
        p.minMargins = RECT{m_minMarginX, m_minMarginY, m_minMarginX, m_minMarginY};
        p.effective =
            RECT{p.nonPrintable.left + m_extraMarginX, p.nonPrintable.top + m_extraMarginY,
                 p.nonPrintable.right + m_extraMarginX, p.nonPrintable.bottom + m_extraMarginY};
    }
    p.repeat = t.repeat ? t.repeat : 1;
    // A repeat tape must not print closer to the sides than its base tape allows, so the larger
    // edge of the two counts.
    if (p.repeat > 1) {
        const TapeRecord b = FindBaseTape(p.paperId);
        p.effective.left = std::max<LONG>(p.effective.left, b.offsetX);
        p.effective.right =
            std::max<LONG>(p.effective.right, b.width - b.printableWidth - b.offsetX);
    }
    // Margins are raised to the effective edges but not lowered, so wider margins chosen earlier
    // survive a change of paper.
    p.margins.left = std::max(p.margins.left, p.effective.left);
    p.margins.top = std::max(p.margins.top, p.effective.top);
    p.margins.right = std::max(p.margins.right, p.effective.right);
    p.margins.bottom = std::max(p.margins.bottom, p.effective.bottom);
    return TRUE;
}

void CLabelPrinterInfo::ResetMargins() {
    m_paper.minMargins = RECT{m_minMarginX, m_minMarginY, m_minMarginX, m_minMarginY};
    ComputePaperSettings();
    m_mediaIsPaper = FALSE;
    // ComputePaperSettings can only raise margins, so the sides are set directly here to shrink
    // them back to the minimum.
    m_paper.margins.left = m_paper.effective.left;
    m_paper.margins.right = m_paper.effective.right;
}

// Corrects lengths and margins in s but refuses unknown papers, media and orientations. s may
// already be altered when it returns FALSE, so the caller has to restore it.
BOOL CLabelPrinterInfo::ValidatePaperSettings(DWORD bits, PaperSettings& s) const {
    if (bits & CHANGE_LENGTH) {
        // A negative length looks huge as a DWORD; it becomes 0 and is then raised to the minimum.
        if (DWORD(s.length) > 0x7FFFFFFFu)
            s.length = 0;
        // The inner maximum keeps the bounds in order, since std::clamp is undefined if the upper
        // one is below the lower.
        s.length =
            std::clamp(s.length, m_model.minLength, std::max(m_model.minLength, m_model.maxLength));
    }
    if (bits & CHANGE_MARGINS) {
        s.margins.top = std::max(s.margins.top, m_paper.nonPrintable.top);
        s.margins.bottom = std::max(s.margins.bottom, m_paper.nonPrintable.bottom);
    }
    if ((bits & CHANGE_PAPER) && FindTape(s.paperId).id == 0)
        return FALSE;
    if ((bits & CHANGE_MEDIA) && FindMedia(s.paperId).id == 0)
        return FALSE;
    if ((bits & CHANGE_ORIENTATION) && s.orientation != 1 && s.orientation != 2)
        return FALSE;
    if (bits & CHANGE_LENGTH) {
        const RECT& m = (bits & CHANGE_MARGINS) ? s.margins : m_paper.margins;
        // Leaves at least 4 dots between the margins.
        s.length = std::max<LONG>(s.length, m.top + m.bottom + 4);
    } else if (bits & CHANGE_MARGINS) {
        const LONG over = m_paper.length - s.margins.top - s.margins.bottom - 4;
        if (over < 0) {
            // The excess is shared equally: length 100 with margins of 60 and 50 is over by 14, so
            // they become 53 and 43.
            s.margins.top += over / 2;
            s.margins.bottom += over / 2;
        }
    }
    return TRUE;
}

BOOL CLabelPrinterInfo::ApplyDevModeChanges(DWORD bits, PaperSettings& s) {
    // Changes the printer does not support are dropped silently, not refused.
    bits &= m_model.changeMask;
    // What the driver refuses must not linger in the blob or the margins, or the
    // next accepted change would carry it along unseen.
    const DevModeBlob devModeBefore = m_devMode;
    const PaperSettings paperBefore = m_paper;
    const BOOL mediaIsPaperBefore = m_mediaIsPaper;
    const bool mediaMode = (m_model.capabilities & PRINTER_CAP_MEDIA) != 0;
    // Without media support the tape decides the size, so a width or length sent with it is
    // ignored.
    if (!mediaMode) {
        if (bits & CHANGE_PAPER)
            bits &= ~(CHANGE_WIDTH | CHANGE_LENGTH);
    } else if (!ValidatePaperSettings(bits, s)) {
        s = m_paper;
        return FALSE;
    }
    if (bits & (CHANGE_PAPER | CHANGE_WIDTH | CHANGE_LENGTH))
        m_mediaIsPaper = FALSE;
    if (bits & CHANGE_ORIENTATION)
        m_devMode.SetShort(DevModeBlob::kOrientation, s.orientation);
    if (bits & CHANGE_MARGINS)
        m_paper.margins = s.margins;
    const int layout = PrivateLayout();
    // The public paper fields are left to WriteChangesSecondLayout in the second layout.
    if (layout != 2) {
        // One selection counts per call: media before width, and width before tape.
        if (bits & CHANGE_MEDIA) {
            const MediaEntry m = FindMedia(s.paperId);
            if (m.id == 0) {
                m_devMode = devModeBefore;
                m_paper = paperBefore;
                s = m_paper;
                return FALSE;
            }
            m_devMode.SetShort(DevModeBlob::kPaperSize, m.id);
            m_devMode.AddFields(DM_PAPERSIZE);
        } else if (bits & CHANGE_WIDTH) {
            m_devMode.SetShort(DevModeBlob::kPaperWidth, SHORT(TenthMmFromDots(s.width, false)));
            m_devMode.AddFields(DM_PAPERWIDTH);
        } else if (bits & CHANGE_PAPER) {
            m_devMode.SetShort(DevModeBlob::kPaperSize, s.paperId);
            m_devMode.AddFields(DM_PAPERSIZE);
        }
        if (bits & CHANGE_LENGTH) {
            m_devMode.SetShort(DevModeBlob::kPaperLength, SHORT(TenthMmFromDots(s.length, true)));
            m_devMode.AddFields(DM_PAPERLENGTH);
        }
    }
    if (layout == 1 && PrivateValid())
        WriteChangesFirstLayout(bits, s, mediaMode);
    else if (layout == 2)
        WriteChangesSecondLayout(bits, s);
    BOOL ok = SetDevMode(m_devMode);
    if (!ok) {
        m_devMode = devModeBefore;
        m_paper = paperBefore;
        m_mediaIsPaper = mediaIsPaperBefore;
    } else {
        // The driver may have adjusted the settings, so the paper is read back from the blob and
        // not copied from s.
        ok = ComputePaperSettings();
        if (bits & CHANGE_MEDIA)
            m_mediaIsPaper = TRUE;
        // Puts the media's id back over the one just read. This also applies to a later change of
        // margins alone, so callers should start from a copy of m_paper, as ResetDCForPaper does.
        if (m_mediaIsPaper)
            m_paper.paperId = s.paperId;
    }
    s = m_paper;
    // Turns option 0x100 on for a base tape without flag 0x8, even if the user had switched it
    // off.
    if ((m_features & 0x100) && !(FindBaseTape(m_paper.paperId).flags & 0x8))
        m_chosen |= 0x100;
    return ok;
}

// Changes just the blob and does not call the driver. One copy needs no
// PRINTER_CAP_PRINTER_COPIES.
BOOL CLabelPrinterInfo::SetCopies(int n) {
    if (n < 1 || n > m_model.maxCopies ||
        (n > 1 && !(m_model.capabilities & PRINTER_CAP_PRINTER_COPIES)))
        return FALSE;
    m_devMode.AddFields(DM_COPIES);
    m_devMode.SetShort(DevModeBlob::kCopies, SHORT(n));
    return TRUE;
}

// ---- printing ---------------------------------------------------------------

HDC CLabelPrinterInfo::CreatePrinterDC() {
    if (PrivateLayout() == 1)
        WriteOptionsToDevMode();
    m_dcWasReset = FALSE;
    return CreateDC();
}

// Switches an open device context to another length. It returns null both if the length is
// unchanged and if ResetDC fails, so null does not tell the two apart.
HDC CLabelPrinterInfo::ResetDCForPaper(HDC dc, LONG length) {
    if (m_paper.length == length)
        return nullptr;
    // Has to be saved before the change below overwrites m_paper; DeletePrinterDC uses it to
    // restore the length.
    m_savedLength = m_paper.length;
    PaperSettings s = m_paper;
    s.length = length;
    ApplyDevModeChanges(CHANGE_LENGTH, s);
    if (PrivateLayout() == 1) {
        if (m_osKind == 3)
            WriteTapeToDriverData();
        else if (PrivateValid())
            m_devMode.SetPrivate16(P1_REQUEST, 0x100);
    }
    HDC out = ResetDC(dc, m_devMode);
    if (out)
        m_dcWasReset = TRUE;
    return out;
}

void CLabelPrinterInfo::DeletePrinterDC(HDC dc) {
    DeleteDC(dc);
    // The changed length belonged to the deleted context, so the paper goes back to the length
    // saved before the reset.
    if (m_dcWasReset) {
        PaperSettings s = m_paper;
        s.length = m_savedLength;
        ApplyDevModeChanges(CHANGE_LENGTH, s);
        m_dcWasReset = FALSE;
    }
}

void CLabelPrinterInfo::Reset() {
    // Bit 0x1 marks tables that were filled for the open printer.
    if (m_modelFlags & 0x1) {
        m_model.tapes.clear();
        m_model.media.clear();
        m_feeds.clear();
    }
    m_modelFlags &= ~0x1u;
    Close();
}

// Serves just the printer already selected, and refuses special-tape printers; FALSE leaves
// everything as it was.
BOOL CLabelPrinterInfo::Reload(const std::string& name) {
    if (m_printerName != name || (m_libraryFlags & 0x40000))
        return FALSE;
    Reset();
    return SelectPrinter(name, 0);
}

// Ranks installed printers against the code: 1 for an equal low byte, 2 for an equal low word, 3
// for the full code, 4 for a special-tape match or the preferred printer, which ends the search.
// For 0x0203, an answer of 0x0103 scores 1 and 0x0203 scores 3. Among equals the first one found
// stays, and out changes just on success.
BOOL CLabelPrinterInfo::FindPrinterByModel(DWORD modelCode, std::string& out,
                                           const std::string* preferred) {
    if (LOWORD(modelCode) == 0)
        return FALSE;
    std::vector<InstalledPrinter> printers;
    if (EnumInstalledPrinters(0x2, &printers) == 0)
        return FALSE;
    int score = 0;
    std::string result;
    for (const auto& p : printers) {
        auto lib = InfoLibrary::Load(p.infoDll);
        if (!lib || !lib->HasEntry())
            continue;
        const LONG answer = lib->Ask(p.name, "", 278, nullptr);
        if (answer == -1 || LOBYTE(DWORD(answer)) != LOBYTE(modelCode))
            continue;
        if (score < 1) {
            score = 1;
            result = p.name;
        }
        if (LOWORD(DWORD(answer)) == LOWORD(modelCode)) {
            if (score < 2) {
                score = 2;
                result = p.name;
            }
            // The printer's answer lacks the special-tape bit, so the library flags have to show
            // whether it can take such tape.
            if (modelCode & 0x10000) {
                const LONG flags = lib->Ask(p.name, "", 269, nullptr);
                if (flags != -1 && (DWORD(flags) & 0x40000)) {
                    result = AppendSpecialTapeSuffix(p.name);
                    score = 4;
                    break;
                }
            }
        }
        if (DWORD(answer) == modelCode) {
            if (score < 3) {
                score = 3;
                result = p.name;
            }
            if (preferred && !preferred->empty() && *preferred == p.name) {
                score = 4;
                result = p.name;
                break;
            }
        }
    }
    if (score > 0)
        out = result.substr(0, 259);
    return score > 0;
}
