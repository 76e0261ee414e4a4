// Fonts and text output seam. CFont holds a LOGFONT behind a handle that device
// contexts select like any object; every text call of CDC goes to the font service,
// an interface the font layer implements and installs with SetFontService. Without
// one, a fallback answers with fixed cells (half as wide as high) and draws no glyphs,
// so layout code runs and tests stay deterministic.
#pragma once

#include "platform/gdi/gdiobj.h"

class CDC;

HFONT CreateFontIndirect(const LOGFONT* lf);

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONT* lf) { return Attach(::CreateFontIndirect(lf)); }
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                    BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* faceName);
    // Height in tenths of a point, converted with the context's vertical resolution
    // (the screen's when dc is null).
    BOOL CreatePointFont(int pointSize10, const char* faceName, CDC* dc = nullptr);
    int GetLogFont(LOGFONT* lf) const { return GetObject(sizeof(LOGFONT), lf); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class IFontService {
public:
    virtual ~IFontService() = default;
    // Coordinates are logical units of dc; the font is dc's selected font.
    virtual BOOL ExtTextOut(CDC& dc, int x, int y, UINT options, const RECT* rc, const char* text,
                            int count, const int* dx) = 0;
    virtual CSize TabbedTextOut(CDC& dc, int x, int y, const char* text, int count, int tabCount,
                                const int* tabs, int tabOrigin) = 0;
    virtual int DrawText(CDC& dc, const char* text, int count, RECT* rc, UINT format) = 0;
    virtual CSize GetTextExtent(const CDC& dc, const char* text, int count) = 0;
    virtual BOOL GetTextMetrics(const CDC& dc, TEXTMETRIC* tm) = 0;
    virtual int GetTextFace(const CDC& dc, int count, char* face) = 0;
    virtual BOOL GetCharWidth(const CDC& dc, UINT first, UINT last, int* widths) = 0;
    virtual BOOL GetCharABCWidths(const CDC& dc, UINT first, UINT last, ABC* abc) = 0;
    // Outline metrics and glyphs are in device pixels of the realised font.
    virtual UINT GetOutlineTextMetrics(const CDC& dc, UINT size, OUTLINETEXTMETRIC* otm) = 0;
    virtual DWORD GetGlyphOutline(const CDC& dc, UINT ch, UINT format, GLYPHMETRICS* gm, DWORD size,
                                  void* buffer, const MAT2* mat) = 0;
};

// Installs the service for the process (nullptr restores the default). The service
// must outlive its use. The default is the font service over the installed faces
// (fontservice.cpp); FixedCellFontService() answers with fixed cells and draws no
// glyphs, for tests that must not depend on fonts.
void SetFontService(IFontService* service);
IFontService& GetFontService();
IFontService& FixedCellFontService();
IFontService& FaceFontService();

// Font enumeration. The callbacks receive an ENUMLOGFONT (ENUMLOGFONTEX for the Ex
// form) and a NEWTEXTMETRIC (NEWTEXTMETRICEX) behind the LOGFONT and TEXTMETRIC
// pointers, as the platform's callbacks do.
using FONTENUMPROC = int (*)(const LOGFONT* lf, const TEXTMETRIC* tm, DWORD fontType, LPARAM data);
int EnumFontFamilies(HDC dc, const char* face, FONTENUMPROC proc, LPARAM data);
int EnumFontFamiliesEx(HDC dc, const LOGFONT* lf, FONTENUMPROC proc, LPARAM data, DWORD flags);
// Font files added for this process only (the private faces of the program folder).
int AddFontResource(const char* path);
BOOL RemoveFontResource(const char* path);
