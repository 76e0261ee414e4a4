// CBcdPanel: the defaults holder of the barcode kind. Besides the three settings blocks
// it keeps the symbol libraries the barcodes are made with (the linear library, the
// PDF417 entry points, the QR Code encoder and the postal library), the OCR-B faces the
// human-readable text is drawn in, and answers which protocols are available.
#pragma once

#include "document/objects/zvpanel.h"
#include "graphics/barcode/bcdsettings.h"
#include "graphics/barcode/zvlinear.h"
#include "graphics/barcode/zvpdf417.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "symbol2d/zvmatrix.h"

#include <memory>

namespace zv::ipc {
class SharedLibrary;
}

// String ids of the barcode subsystem.
enum : UINT {
    IDS_BCD_MARKER_KIND = 9532,
    IDS_BCD_PROTOCOL_NAME =
        IDS_BCD_PROTOCOL_CODE39, // + protocol for 0-12; 9613 customer, 9614 PDF417, 9615 QR
};

// The PDF417 entry points, resolved by name on the PDF417 library.
struct BcdPdf417Api {
    int (*SetDefaults)() = nullptr;
    int (*SetSymbolStyle)(int) = nullptr;
    int (*SetECCLevel)(int) = nullptr;
    int (*SetDimType)(int) = nullptr;
    int (*SetRowCol)(int, int) = nullptr;
    int (*SetAspect)(const char*) = nullptr;
    int (*MakeMemoryObject)(PdfMemoryObject*, int, char*, int) = nullptr;
    int (*OutputAsPatterns)(int, int) = nullptr;
    int (*Encode)(PdfMemoryObject*, int) = nullptr;
    int (*MakeImage)(PdfMemoryObject*, int) = nullptr;
    bool Complete() const;
};

// The QR Code encoder's two entry points.
struct BcdQrApi {
    DWORD (*autoConv)(QrSegment*, const BYTE*, BYTE*, QrSymbolRecord*, BYTE) = nullptr;
    DWORD (*encode)(const QrSegment*, QrSymbolRecord*) = nullptr;
};

class CBcdPanel : public CZvPanel {
    DECLARE_SERIAL(CBcdPanel)
public:
    CBcdPanel();
    ~CBcdPanel() override;
    CBcdPanel(const CBcdPanel&) = delete;
    CBcdPanel& operator=(const CBcdPanel&) = delete;

    void Serialize(CArchive& ar) override;
    void SaveSettings() override;
    void LoadSettings() override;

    BOOL LoadLinearLibrary();
    BOOL IsProtocolAvailable(int protocol) const;
    void ValidateDefaults();
    void ResetSetup() { bcdSetup.Reset(); }
    void InitCapabilities();
    void InstallFonts();
    void RemoveFonts();
    BOOL ProbeQrcode();
    BOOL ProbePdf417();

    // The one panel (made, loaded and registered on first use).
    static CBcdPanel* Get();
    // The one panel's answer; FALSE while none can be made.
    static BOOL IsProtocolAvailableStatic(int protocol);
    // Whether the shell offers barcodes: the current printer's capability bit 0x1 and the
    // linear library.
    static BOOL IsAvailable();
    static BOOL IsLinearLibraryPresent();
    // Forgets the cached answer of IsLinearLibraryPresent (tests that take the library away).
    static void ForgetLinearLibraryAnswer();
    static void GetProtocolLimit(int protocol, int* minimum, int* maximum);

    // --- the linear library's entry points, resolved by name for every call; a missing
    // one (or a library not loaded) counts as a failed call.
    int LinCheckProtocol(int protocol) const;
    void LinGetProtocolLimit(int protocol, int* minimum, int* maximum) const;
    int LinCheckDataLength(int protocol, int length) const;
    int LinCheckData(int protocol, const char* data, char* out, int lengthTest,
                     int alternativeMarkers) const;
    // FALSE when the entry point is missing or the call fails.
    BOOL LinGetBarcode(BcdBarcodeParam* param) const;
    BOOL LinGetControlParam(int protocol, BcdControlParam* out) const;
    bool HasGetBarcode() const;

    const BcdPdf417Api& Pdf417() const { return m_pdf; }
    const BcdQrApi& Qr() const { return m_qr; }

    BOOL qrAvailable = FALSE;
    BOOL pdf417Available = FALSE;
    BOOL postalAvailable = FALSE;
    BOOL alternativeMarkers = FALSE;
    BOOL reservedFlag = FALSE;
    BOOL linearLoaded = FALSE;
    zv::ipc::SharedLibrary* postalLibrary = nullptr;
    zv::ipc::SharedLibrary* linearLibrary = nullptr;
    CString fontFile1, fontFile2;
    CBcdSetup bcdSetup;
    CBcdPdf417 pdf417;
    CBcdQrcode qrcode;

private:
    void* LinSymbol(const char* name) const;
    std::unique_ptr<zv::ipc::SharedLibrary> m_pdfLibrary;
    std::unique_ptr<zv::ipc::SharedLibrary> m_qrLibrary;
    BcdPdf417Api m_pdf;
    BcdQrApi m_qr;
    bool m_fontsAdded[2] = {false, false};
};

// The current printer's model capabilities as the shell knows them; -1 when the printer
// has no model information. Installed by the editor; without it only the library counts.
using BcdPrinterCapsQuery = int (*)();
void SetBcdPrinterCapsQuery(BcdPrinterCapsQuery query);
BcdPrinterCapsQuery GetBcdPrinterCapsQuery();

// The library file names the panel loads from the program folder.
inline constexpr const char* kBcdLinearLibrary = "zvlinear.dll";
inline constexpr const char* kBcdPdf417Library = "zvpdf417.dll";
inline constexpr const char* kBcdQrLibrary = "zvmatrix.dll";
// The six entry points the linear library must export.
inline constexpr const char* kBcdLinearEntries[6] = {"Bcd_CheckProtocol",   "Bcd_GetProtocolLimit",
                                                     "Bcd_CheckDataLength", "Bcd_CheckData",
                                                     "Bcd_GetBarcode",      "Bcd_GetControlParam"};
