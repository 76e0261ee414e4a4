// CBcdObj: the barcode label object. One object shows one symbol: a linear symbology
// (protocols 0-12, over the linear library), PDF417 (782) or QR Code (783, split into up
// to 16 linked symbols). It keeps the data as typed (or the merge field's name), the
// merged text, the three settings blocks and up to 30 numbering ranges; the symbol is
// never stored but rebuilt by Regenerate after every change.
#pragma once

#include "document/objects/zvobj.h"
#include "graphics/barcode/bcdsettings.h"
#include "graphics/barcode/zvlinear.h"

#include <array>
#include <vector>

class CBcdPanel;
class CBrush;
class CFont;
class CBcdDataPage;
class CBcdSetupPage;
class CBcdProtocolPage;
class CBcdPdf417Page;
class CBcdQrcodePage;

inline constexpr int kBcdMaxRanges = 30;
inline constexpr int kBcdMaxQrParts = 16;
inline constexpr int kBcdQrBitmapBytes = 177 * 23;
inline constexpr int kBcdPdfPatternSize = 5000;
inline constexpr int kBcdPdfConvertSize = 5056;
// The customer barcode: bars two to a byte, and the converted data with its end byte.
inline constexpr int kBcdCustomerBarBytes = 100;
inline constexpr int kBcdCustomerDataBytes = 100;

// Geometry of the drawing, in label units (1/720 inch).
inline constexpr int kBcdDot = 4;
inline constexpr int kBcdQuiet = 184;
inline constexpr int kBcdMargin = 4;

class CBcdObj : public CZvObj {
    DECLARE_SERIAL(CBcdObj)
public:
    CBcdObj();
    explicit CBcdObj(const CRect& position);
    ~CBcdObj() override;
    CBcdObj(const CBcdObj&) = delete;
    CBcdObj& operator=(const CBcdObj&) = delete;

    // --- CZvObj
    void Serialize(CArchive& ar) override;
    BOOL MoveHandleTo(int n, POINT point, int mode) override;
    void GetTypeName(CString& out) const override;
    CZvPanel* GetPanel() const override;
    BOOL LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) override;
    BOOL SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) override;
    CZvObj* Clone() const override;
    void Draw(CDC* dc, UINT flags) override;
    BOOL MoveTo(const RECT& rect) override;
    BOOL OnEditProperties() override;
    BOOL SetRotation(int angle) override;
    BOOL Query(int code, LPARAM argument, void* out) override;
    void GetText(CString& out) const override;
    void SetText(const CString& text, int argument) override;
    void Merge(IObjMergeLink* merge, BOOL showNames) override;
    void StepNumbering(int steps) override;
    UINT ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) override;

    // --- generation
    void Regenerate();
    int CheckData(int protocol, const CString& data, CString& out, int lengthTest,
                  int startStop) const;
    BOOL CheckDataLength(int protocol, int length) const;
    static int CheckStartStop(const CString& data, BOOL alternativeMarkers);
    BOOL MakeLinearSymbol(CString data);
    BOOL MakePdf417Symbol(const CString& data);
    BOOL MakeQrcodeSymbol(CString data);
    BOOL MakeCustomerBarcode(const CString& data);
    void ResetQrParts(BOOL clearCount);
    BOOL IsValid() const { return param && param->protocol != BCD_PROTOCOL_NONE; }
    int GetProtocol() const { return bcdSetup.Protocol; }

    static int ConvertNulTokens(const CString& text, std::vector<BYTE>& out);
    static BOOL IsInNulToken(const CString& text, int position);
    static int GetCharKind(const CString& text, int index);
    // Takes the separators of `kind` (the QR settings' bits) out of the message.
    static void RemoveSeparators(std::vector<BYTE>& message, int kind, const CString& separator);
    // The characters a QR symbol would encode of the text: "[NUL]" as one byte, the chosen
    // separators taken out, a double-byte character counted once.
    static int CountQrCharacters(const CString& text, int separateFlag, int kind,
                                 const CString& separator);

    // --- drawing and sizing
    void DrawCenteredText(CDC* dc, const RECT& rect, const CString& text);
    void CreateOcrFont(CFont& font, int height, BOOL forDrawing) const;
    CSize SnapSize(int width, int height);
    // The extent across the bars (height at rotation 0 and 180).
    int ExtentAcross() const;
    int ExtentAlong() const;

    // --- numbering and property editing
    int StepChar(int position, int direction);
    // The data page's text of the data: the markers put in around the ranges.
    CString MarkedText(const CString& open, const CString& close) const;
    // Data and ranges back from marked text; the ranges found (at most 30).
    void TakeMarkedText(const CString& text, const CString& open, const CString& close, int count);
    void ExchangeDataPage(CBcdDataPage& page, BOOL toObject);
    void ExchangeSetupPage(CBcdSetupPage& page, BOOL toObject);
    void ExchangeProtocolPage(CBcdProtocolPage& page, BOOL toObject);
    void ExchangePdf417Page(CBcdPdf417Page& page, BOOL toObject);
    void ExchangeQrcodePage(CBcdQrcodePage& page, BOOL toObject);
    // The markers of a protocol as the data page shows them.
    static void GetMarkers(int protocol, BOOL alternative, CString& open, CString& close);
    // Keeps only ranges that lie inside the data, in order, apart, and never cut a
    // double-byte character.
    void ValidateRanges();

    // --- fields
    BOOL protocolNotChosen = FALSE;
    WORD archiveWord = 0;
    std::array<std::array<int, 2>, kBcdMaxRanges> numberRanges{};
    int rangeCount = 0;
    CString data;
    CString mergedText;
    CBcdSetup bcdSetup;
    BcdBarcodeParam* param = nullptr;
    unsigned dotCounts[3] = {0, 0, 0};
    BYTE* customerBars = nullptr;
    int customerBarCount = 0;
    CString conversionText;
    int conversionValue = 0;
    CBcdPdf417 pdf417;
    char* pdfPattern = nullptr;
    int pdfPatternLength = 0, pdfColumns = 0, pdfRows = 0;
    CBcdQrcode qrcode;
    int qrPartCount = 0;
    std::array<std::array<int, 2>, kBcdMaxQrParts> qrParts{};
    int qrModuleSum = 0, qrModuleMax = 0;
    int qrModuleCounts[kBcdMaxQrParts] = {};
    std::vector<BYTE> qrBitmaps; // kBcdMaxQrParts * kBcdQrBitmapBytes

    // The available height automatic QR joining fits the symbols into; 0 = none. The
    // label document answers it for its objects.
    using PrintableHeightQuery = int (*)(IObjDocument* document);
    static void SetPrintableHeightQuery(PrintableHeightQuery query);

private:
    void Init();
    void ClampNewHeight();
    void SetExtents(int along, int across);
    void DrawLinear(CDC* dc, CBrush* brush, CBcdPanel* panel);
    void DrawPdf417(CDC* dc, CBrush* brush);
    void DrawQrcode(CDC* dc, CBrush* brush);
    void DrawCustomer(CDC* dc, CBrush* brush);
    // Fills a rectangle given in the symbol's frame (x along, y across).
    void FillFrame(CDC* dc, CBrush* brush, int x, int y, int w, int h);
    // The label rectangle of a frame rectangle (bars and cells painted together).
    void AddFrameRect(std::vector<RECT>& out, int x, int y, int w, int h) const;
    POINT FramePoint(int x, int y) const;
    BOOL EncodeQrParts(const std::vector<BYTE>& message, int n, int availableHeight);
};

// Registers the barcode library's serial classes; repeated calls are harmless.
void RegisterBarcodeClasses();
