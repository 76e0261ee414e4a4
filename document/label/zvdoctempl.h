// CZvDocTemplate: the template of label documents, and the keeper of the
// application-wide label options of the profile section "Layout Settings",
// the default background of new labels and the 16 custom colours of every
// colour dialog. It reads them when made and writes them back when deleted.
#pragma once

#include "document/objects/bkgrobj.h"
#include "platform/framework/doctemplate.h"

#include <string>

class CLabelPrinterInfo;
class CLayoutSheet;
class CZvDoc;

// A custom colour slot that holds no colour (removed by the user); it is
// left out when the colours are stored.
inline constexpr COLORREF kNoCustomColor = 0xFFFFFFFFu;

// Where the template's layout notices go (the property dock's page panel:
// WM_USER+121 with the wParam given). Installed by the main frame; without
// one nothing is sent.
using LayoutNoticeSink = void (*)(WPARAM wParam, LPARAM lParam);
void SetLayoutNoticeSink(LayoutNoticeSink sink);

class CZvDocTemplate : public CMultiDocTemplate {
public:
    // Document, frame and view classes as run-time classes (RUNTIME_CLASS of
    // dynamically creatable classes); any may be null where none is made.
    CZvDocTemplate(UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                   CRuntimeClass* viewClass);
    ~CZvDocTemplate() override;

    // Reads and writes the options (construction and destruction do).
    void LoadOptions();
    void SaveOptions();

    // With a path, an untouched first untitled label is closed first.
    CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) override;

    void SetDisplayUnit(int unit, BOOL update);
    static int GetDisplayUnit(BOOL raw);
    void SetShowFieldNames(BOOL show);
    static void SetActiveMonoColors(COLORREF paper, COLORREF ink);
    void OnPrinterChanged(const std::string& printerName);
    static BOOL SetLayoutValue(int code, LPARAM value);

    // The one printer list.
    static void AddPrinter(CLabelPrinterInfo* printer);
    static CLabelPrinterInfo* FindPrinter(const std::string& name, DWORD modelCode);
    static void SetCurrentPrinter(const std::string& name, DWORD modelCode);
    static CLabelPrinterInfo* GetCurrentPrinter();

    // The active label document of the application, when any label view is
    // active.
    static CZvDoc* GetActiveLabelDoc();

    int m_nNewSize = 1;
    int m_nNumReset = 0;
    BOOL m_bObjectFrame = FALSE;
    BOOL m_bObjectIcon = TRUE;
    BOOL m_bFieldName = FALSE;
    int m_nAlignMode = 0;
    CBkgrObj m_defaultBackground;
    COLORREF m_customColors[16];

    // Process-wide: OLE objects draw a tracker frame on screen.
    static BOOL s_bOleFrame;

private:
    static CZvDocTemplate* s_pFirst;
};
