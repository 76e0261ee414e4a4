/*
 * Finds out which barcode symbologies can be used and keeps the libraries and fonts they need. The
 * constructor sets the availability flags to their starting values, adds the fonts and then tries
 * each library in turn, clearing the flag of one that fails. LoadSettings, SaveSettings and
 * IsProtocolAvailable go by these flags, so they need the probes done first. Calls into the linear
 * library pass through LinSymbol, which gives a null pointer while that library is not loaded. The
 * loaded linear libraries are shared by the whole process, while a positive answer about the
 * library's presence is kept with the current services.
 */
#include "graphics/barcode/bcdpanel.h"

#include "graphics/barcode/bcdaddress.h"

#include "platform/core/archive.h"
#include "platform/core/paths.h"
#include "platform/core/services.h"
#include "platform/gdi/font.h"
#include "platform/ipc/shared_library.h"

#include <cstdlib>
#include <vector>

IMPLEMENT_SERIAL(CBcdPanel, CZvPanel, 0)

namespace {
// A tag type: the printer query is stored in and fetched from the current services under this
// type, and Value gives the type of what is stored.
struct PrinterCapsSlot {
    using Value = BcdPrinterCapsQuery;
};
// Once the linear library has been found whole the answer stays, with the services.
struct LinearLibraryAnswer {
    // False means "not found so far", not "missing": a failed search is not recorded, so the next
    // question searches again.
    bool present = false;
};

// Returns a reference, so the same call serves to read the kept answer and to set or clear it.
bool& LinearPresent() {
    return zv::CurrentServices().Own<LinearLibraryAnswer>().present;
}

// Process-wide: set when the process ends, so that holders destroyed with the static
// objects leave the font catalogue alone (it may be gone already, and the faces go with
// the process).
bool g_exiting = false;

constexpr const char* kDefaultFontFile1 = "zvocrb1.otf";
constexpr const char* kDefaultFontFile2 = "zvocrb2.otf";
constexpr const char* kDefaultPostalLibrary = "zvpostal.dll";

// A string resource overrides the built-in name; a missing or empty one gives the fallback. The
// slash is added only where the folder lacks it: "/app" and "/app/" both lead to
// "/app/zvocrb1.otf". With an empty folder the bare name is returned.
CString ProgramPath(UINT id, const char* fallback) {
    CString name;
    if (!name.LoadString(id) || name.IsEmpty())
        name = fallback;
    CString folder = GetProgramFolder();
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/')
        folder += '/';
    return folder + name;
}

// The linear libraries loaded in this run: they stay loaded until the process ends.
std::vector<std::unique_ptr<zv::ipc::SharedLibrary>>& KeptLibraries() {
    // The vector holds owning pointers, so when it grows the library objects stay where they are
    // and the plain linearLibrary pointers of the panels remain valid.
    static std::vector<std::unique_ptr<zv::ipc::SharedLibrary>> kept;
    return kept;
}

// A null library gives a null entry point, so the probes can bind first and test once afterwards.
// The cast is unchecked: the type of F must match the exported function exactly.
template <class F> void Bind(F& f, zv::ipc::SharedLibrary* lib, const char* name) {
    f = lib ? reinterpret_cast<F>(lib->Symbol(name)) : nullptr;
}
} // namespace

void SetBcdPrinterCapsQuery(BcdPrinterCapsQuery query) {
    zv::CurrentServices().Set<PrinterCapsSlot>(query);
}

BcdPrinterCapsQuery GetBcdPrinterCapsQuery() {
    return zv::Service<PrinterCapsSlot>();
}

// ProbePdf417 relies on this test before any call, so an entry point added to the struct must be
// added here too.
bool BcdPdf417Api::Complete() const {
    return SetDefaults && SetSymbolStyle && SetECCLevel && SetDimType && SetRowCol && SetAspect &&
           MakeMemoryObject && OutputAsPatterns && Encode && MakeImage;
}

CBcdPanel::CBcdPanel() {
    // Must come first: it sets the flags to TRUE, and run after the probes it would wipe out their
    // results.
    InitCapabilities();
    InstallFonts();
    CString postal;
    if (!postal.LoadString(IDS_BCD_POSTAL_LIBRARY) || postal.IsEmpty())
        postal = kDefaultPostalLibrary;
    // The panel owns this library through a plain pointer and deletes it in the destructor. It
    // stays loaded even when the probe below fails, so postalAvailable, not the pointer, tells
    // whether it can be used.
    postalLibrary = zv::ipc::SharedLibrary::Load(postal.str()).release();
    if (!postalLibrary) {
        postalAvailable = FALSE;
    } else {
        // A library whose entry points or data file fail to open counts as missing.
        CBcdAddressSearch probe;
        probe.Attach(postalLibrary);
        if (!probe.IsOpen())
            postalAvailable = FALSE;
    }
    // LoadLinearLibrary returns at once when this flag is set, so it has to be clear before the
    // first attempt.
    linearLoaded = FALSE;
    LoadLinearLibrary();
    if (!ProbePdf417())
        pdf417Available = FALSE;
    if (!ProbeQrcode())
        qrAvailable = FALSE;
}

CBcdPanel::~CBcdPanel() {
    RemoveFonts();
    delete postalLibrary;
    // The linear library stays loaded until the process ends: symbols made with it may
    // still be drawn through another panel.
}

void CBcdPanel::InitCapabilities() {
    qrAvailable = pdf417Available = postalAvailable = reservedFlag = TRUE;
    alternativeMarkers = FALSE;
    CString kind;
    if (kind.LoadString(IDS_BCD_MARKER_KIND)) {
        // Text without a leading number gives 0 and so leaves the flag FALSE, as does a missing
        // string.
        const int v = std::atoi(kind.c_str());
        if (v == 4 || v == 12)
            alternativeMarkers = TRUE;
    }
}

void CBcdPanel::InstallFonts() {
    fontFile1 = ProgramPath(IDS_BCD_FONT_FILE1, kDefaultFontFile1);
    fontFile2 = ProgramPath(IDS_BCD_FONT_FILE2, kDefaultFontFile2);
    // AddFontResource returns the number of fonts added, 0 on failure. The result is kept for each
    // file, so that RemoveFonts takes out only what this panel put in.
    m_fontsAdded[0] = AddFontResource(fontFile1.c_str()) > 0;
    m_fontsAdded[1] = AddFontResource(fontFile2.c_str()) > 0;
    // Registered after the catalogue exists, so it runs before the catalogue is destroyed.
    static const bool registered = [] { return std::atexit([] { g_exiting = true; }) == 0; }();
    (void)registered;
}

void CBcdPanel::RemoveFonts() {
    if (g_exiting) {
        m_fontsAdded[0] = m_fontsAdded[1] = false;
        return;
    }
    if (m_fontsAdded[0])
        RemoveFontResource(fontFile1.c_str());
    if (m_fontsAdded[1])
        RemoveFontResource(fontFile2.c_str());
    // With the flags cleared, a second call removes nothing.
    m_fontsAdded[0] = m_fontsAdded[1] = false;
}

BOOL CBcdPanel::LoadLinearLibrary() {
    if (linearLoaded)
        return TRUE;
    auto lib = zv::ipc::SharedLibrary::Load(kBcdLinearLibrary);
    if (!lib) {
        linearLoaded = FALSE;
        return FALSE;
    }
    // All the required entries are checked before the library is accepted. If one is missing, the
    // local owner releases the library on return and linearLibrary is left untouched.
    for (const char* name : kBcdLinearEntries)
        if (!lib->Symbol(name)) {
            linearLoaded = FALSE;
            return FALSE;
        }
    // The plain pointer is taken before the move, since `lib` is null afterwards.
    linearLibrary = lib.get();
    KeptLibraries().push_back(std::move(lib));
    linearLoaded = TRUE;
    return TRUE;
}

BOOL CBcdPanel::ProbePdf417() {
    m_pdfLibrary = zv::ipc::SharedLibrary::Load(kBcdPdf417Library);
    // May be null when loading failed; the bindings then all become null and the Complete test
    // below handles both cases.
    zv::ipc::SharedLibrary* lib = m_pdfLibrary.get();
    Bind(m_pdf.SetDefaults, lib, "PDFSetDefaults");
    Bind(m_pdf.SetSymbolStyle, lib, "PDFSetSymbolStyle");
    Bind(m_pdf.SetECCLevel, lib, "PDFSetECCLevel");
    Bind(m_pdf.SetDimType, lib, "PDFSetDimType");
    Bind(m_pdf.SetRowCol, lib, "PDFSetRowCol");
    Bind(m_pdf.SetAspect, lib, "PDFSetAspect");
    Bind(m_pdf.MakeMemoryObject, lib, "MakeMemoryObject");
    Bind(m_pdf.OutputAsPatterns, lib, "PDFOutputAsPatterns");
    Bind(m_pdf.Encode, lib, "PDFEncode");
    Bind(m_pdf.MakeImage, lib, "PDFMakeImage");
    // The entry points are looked up, never called blind: a missing one switches PDF417 off.
    if (!m_pdf.Complete()) {
        // Drops a partial set, so users of Pdf417() see either every entry point or none.
        m_pdf = {};
        pdf417Available = FALSE;
        return FALSE;
    }
    m_pdf.SetDefaults();
    pdf417Available = TRUE;
    return TRUE;
}

BOOL CBcdPanel::ProbeQrcode() {
    m_qrLibrary = zv::ipc::SharedLibrary::Load(kBcdQrLibrary);
    Bind(m_qr.autoConv, m_qrLibrary.get(), "auto_convEx");
    Bind(m_qr.encode, m_qrLibrary.get(), "qrcodeEx");
    // Both entry points are needed, so one without the other is cleared as well and QR Code is
    // switched off.
    if (!m_qr.autoConv || !m_qr.encode) {
        m_qr = {};
        qrAvailable = FALSE;
        return FALSE;
    }
    m_qr.encode(nullptr, nullptr); // answers 0 and touches nothing
    qrAvailable = TRUE;
    return TRUE;
}

// Customer, PDF417 and QR Code are answered from the flags; any other number is put to the linear
// library. Protocols 7 and 8 are refused beforehand when alternative markers are in use.
BOOL CBcdPanel::IsProtocolAvailable(int protocol) const {
    switch (protocol) {
    case BCD_PROTOCOL_CUSTOMER:
        return postalAvailable;
    case BCD_PROTOCOL_PDF417:
        return pdf417Available;
    case BCD_PROTOCOL_QRCODE:
        return qrAvailable;
    case 7:
    case 8:
        if (alternativeMarkers)
            return FALSE;
        [[fallthrough]];
    default:
        return linearLoaded && LinCheckProtocol(protocol) != 0;
    }
}

// Brings the default protocol to one that can be used. Say 255 is stored and the library refuses
// it: the linear block is reset, which gives protocol 0, and if 0 and 1 are refused as well but 2
// is accepted, the search ends at 2.
void CBcdPanel::ValidateDefaults() {
    if (!IsProtocolAvailable(bcdSetup.Protocol))
        ResetSetup();
    // The search stops at 16: never a protocol beyond the linear ones.
    while (!IsProtocolAvailable(bcdSetup.Protocol) && bcdSetup.Protocol < 16 && linearLoaded)
        ++bcdSetup.Protocol;
    if (linearLoaded && !IsProtocolAvailable(bcdSetup.Protocol)) {
        // No linear protocol answered: the first available symbology instead of 16.
        if (qrAvailable)
            bcdSetup.Protocol = BCD_PROTOCOL_QRCODE;
        else if (pdf417Available)
            bcdSetup.Protocol = BCD_PROTOCOL_PDF417;
        else
            bcdSetup.Protocol = 0;
    }
    // Without the linear library the search above does not run, so QR Code is taken directly.
    if (!linearLoaded && qrAvailable)
        bcdSetup.Protocol = BCD_PROTOCOL_QRCODE;
}

void CBcdPanel::LoadSettings() {
    bcdSetup.LoadSettings();
    if (pdf417Available)
        pdf417.LoadSettings();
    if (qrAvailable)
        qrcode.LoadSettings();
    CZvPanel::LoadSettings();
    // Has to follow the loading, because it corrects the protocol just read.
    ValidateDefaults();
}

void CBcdPanel::SaveSettings() {
    bcdSetup.SaveSettings();
    // A block whose library is missing was not loaded either, so writing it would replace the
    // user's stored values with ones never read.
    if (pdf417Available)
        pdf417.SaveSettings();
    if (qrAvailable)
        qrcode.SaveSettings();
}

void CBcdPanel::Serialize(CArchive& ar) {
    CZvPanel::Serialize(ar);
    bcdSetup.Serialize(ar);
    if (pdf417Available)
        pdf417.Serialize(ar);
    if (qrAvailable)
        qrcode.Serialize(ar);
}

CBcdPanel* CBcdPanel::Get() {
    static CZvPanelSlot slot;
    return slot.Get<CBcdPanel>();
}

BOOL CBcdPanel::IsProtocolAvailableStatic(int protocol) {
    CBcdPanel* panel = Get();
    return panel && panel->IsProtocolAvailable(protocol);
}

// A negative answer means the printer is unknown and does not rule barcodes out. For example, -1
// goes on to the library test, 5 has bit 0x1 set and does too, while 6 lacks it and gives FALSE.
BOOL CBcdPanel::IsAvailable() {
    if (BcdPrinterCapsQuery query = zv::Service<PrinterCapsSlot>()) {
        const int caps = query();
        if (caps >= 0 && !(caps & 0x1))
            return FALSE;
    }
    return IsLinearLibraryPresent();
}

// Works without a panel: the library is loaded just for the check and released on return, and only
// the success is remembered.
BOOL CBcdPanel::IsLinearLibraryPresent() {
    if (LinearPresent())
        return TRUE;
    auto lib = zv::ipc::SharedLibrary::Load(kBcdLinearLibrary);
    if (!lib)
        return FALSE;
    for (const char* name : kBcdLinearEntries)
        if (!lib->Symbol(name))
            return FALSE;
    LinearPresent() = true;
    return TRUE;
}

void CBcdPanel::ForgetLinearLibraryAnswer() {
    LinearPresent() = false;
}

// Customer limits are fixed here and need no library. For other protocols both values are zeroed
// first, so the caller gets 0 and 0 when there is no panel.
void CBcdPanel::GetProtocolLimit(int protocol, int* minimum, int* maximum) {
    if (protocol == BCD_PROTOCOL_CUSTOMER) {
        *minimum = 1;
        *maximum = 99;
        return;
    }
    *minimum = *maximum = 0;
    if (CBcdPanel* panel = Get())
        panel->LinGetProtocolLimit(protocol, minimum, maximum);
}

// ------------------------------------------------------------------ linear entry points

void* CBcdPanel::LinSymbol(const char* name) const {
    return linearLoaded && linearLibrary ? linearLibrary->Symbol(name) : nullptr;
}

// Answers 0 for a missing entry point just as for a refused protocol, so IsProtocolAvailable needs
// no separate test.
int CBcdPanel::LinCheckProtocol(int protocol) const {
    auto f = reinterpret_cast<decltype(&Bcd_CheckProtocol)>(LinSymbol("Bcd_CheckProtocol"));
    return f ? f(protocol) : 0;
}

void CBcdPanel::LinGetProtocolLimit(int protocol, int* minimum, int* maximum) const {
    auto f = reinterpret_cast<decltype(&Bcd_GetProtocolLimit)>(LinSymbol("Bcd_GetProtocolLimit"));
    if (f)
        f(protocol, minimum, maximum);
    else
        *minimum = *maximum = 0;
}

int CBcdPanel::LinCheckDataLength(int protocol, int length) const {
    auto f = reinterpret_cast<decltype(&Bcd_CheckDataLength)>(LinSymbol("Bcd_CheckDataLength"));
    return f ? f(protocol, length) : 0;
}

int CBcdPanel::LinCheckData(int protocol, const char* data, char* out, int lengthTest,
                            int alternative) const {
    auto f = reinterpret_cast<decltype(&Bcd_CheckData)>(LinSymbol("Bcd_CheckData"));
    return f ? f(protocol, data, out, lengthTest, alternative) : 0;
}

// Lets a caller tell a missing entry point from a failed call, as LinGetBarcode answers FALSE to
// both.
bool CBcdPanel::HasGetBarcode() const {
    return LinSymbol("Bcd_GetBarcode") != nullptr;
}

// The record may already have been filled when this returns FALSE, so its contents count only
// after TRUE. Counts equal to the limits are still accepted.
BOOL CBcdPanel::LinGetBarcode(BcdBarcodeParam* param) const {
    auto f = reinterpret_cast<decltype(&Bcd_GetBarcode)>(LinSymbol("Bcd_GetBarcode"));
    if (!f || !f(param))
        return FALSE;
    // The counts are the library's answers: never trust them beyond the record's fields.
    if (param->dotCount > kBcdMaxDots || param->textLength > kBcdTextSize)
        return FALSE;
    return TRUE;
}

BOOL CBcdPanel::LinGetControlParam(int protocol, BcdControlParam* out) const {
    auto f = reinterpret_cast<decltype(&Bcd_GetControlParam)>(LinSymbol("Bcd_GetControlParam"));
    return f ? f(protocol, out) : FALSE;
}
