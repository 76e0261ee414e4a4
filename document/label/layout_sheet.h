// CLayoutSheet: the page of one label. It names the printer the label is made
// for and holds the tape or media, width, length, margins, orientation,
// automatic length and the monochrome flag with its colours, in label units
// (1/720 inch). Every change goes to the printer's settings and the sheet
// takes back what the printer put in force, so it never shows a value the
// printer does not hold. The class also keeps the process-wide print defaults
// of the profile.
#pragma once

#include "document/printers/printer_model.h"
#include "platform/core/cstring.h"
#include "platform/core/geometry.h"
#include "platform/core/object.h"

class CArchive;
class CDocument;
class CLabelPrinterInfo;

class CLayoutSheet : public CObject {
    DECLARE_SERIAL(CLayoutSheet)
public:
    // Linked to the printer list's current printer.
    CLayoutSheet();
    explicit CLayoutSheet(CLabelPrinterInfo* printer); // a given printer (may be null)
    CLayoutSheet(const CLayoutSheet& other);
    CLayoutSheet& operator=(const CLayoutSheet& other);

    // The label file record. Loading takes the stored values as they are and
    // links the printer again.
    void Serialize(CArchive& ar) override;

    // Hands the values named by bits (the CHANGE_ bits of printer_model.h) to
    // the printer and takes back what is in force. kPrinterCallOnly asks for
    // the printer call alone; 0 only reads the printer's settings.
    static constexpr DWORD kPrinterCallOnly = 0x80000000u;
    BOOL Recalc(DWORD bits);
    BOOL ClampMargins(const RECT& requested);

    void GetPaperRect(RECT& out) const;
    void GetMinimumPaperRect(RECT& out) const;
    BOOL MapToMargins(RECT& out, const RECT& rect) const;
    BOOL MapToNonPrintable(RECT& out, const RECT& rect) const;
    BOOL MapToMinimumMargins(RECT& out, const RECT& rect) const;
    void GetResolution(SIZE& out) const;
    DWORD GetPrinterCaps() const;
    CString GetPrinterName() const;
    DWORD GetModelCode() const;
    void SetMonoFromPrinter();
    void SetMonoColors(COLORREF paper, COLORREF ink, BOOL asDefault);
    void GetBandSize(SIZE& out, BOOL factor) const;
    BOOL MustPrintAsBitmap(BOOL asked) const;

    // Process-wide defaults (section default "Layout Settings"; the print
    // keys are always under "Settings\Print").
    static void LoadProfile(LPCTSTR section = nullptr);
    static void SaveProfile(LPCTSTR section = nullptr);
    void LoadSheetSize();
    void SaveSheetSize() const;

    // Decides how a sheet read from a file links its printer: by the stored
    // name and model (TRUE) or to the current printer (FALSE). The label
    // document installs it; without one, sheets link to the current printer
    // unless a special-tape model is involved.
    using DocumentProbe = BOOL (*)(CDocument* document);
    static void SetDocumentTemplateProbe(DocumentProbe probe);

    CLabelPrinterInfo* m_pPrinter = nullptr;
    LONG m_nPaperId = 0;
    WORD m_nTableMode = 2;
    LONG m_nWidth;
    LONG m_nLength;
    CRect m_margins;
    BOOL m_bPortrait = FALSE;
    BOOL m_bAutoLength;
    BOOL m_bMonochrome = FALSE;
    COLORREF m_monoPaper;
    COLORREF m_monoInk;
    LONG m_nRepeat = 1;
    CRect m_nonPrintable;
    CRect m_effective;
    CRect m_minMargins;

    // Process-wide print defaults.
    static COLORREF s_monoPaperDefault;
    static COLORREF s_monoInkDefault;
    static BOOL s_autoLengthDefault;
    static BOOL s_directPrint;
    static BOOL s_monoDraft;
    static int s_xBand;
    static int s_yBand;

private:
    BOOL MapBy(RECT& out, const RECT& rect, const RECT& by) const;
    void TakeSettings(const PaperSettings& s, DWORD bits);
};
