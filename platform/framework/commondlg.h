// Common dialogs: file open/save, colour (with the 16 custom colours) and
// folder choice. Each can be answered by a handler instead of the user.
#pragma once

#include "platform/framework/wnd.h"

#include <QStringList>

#include <functional>

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;

namespace zvfw {
// The file dialog's filters as the toolkit takes them: "Name (*.a *.b)" per
// pair of the class library's "Name|*.a;*.b|...||".
QStringList FileDialogFilters(const CString& filter);
} // namespace zvfw

class CFileDialog {
public:
    // filter: "Name|*.ext|Name2|*.a;*.b||" as the class library writes it.
    CFileDialog(BOOL bOpenFileDialog, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;
    virtual INT_PTR DoModal();
    CString GetPathName() const { return m_strPathName; }
    // Every chosen file of an open dialog with OFN_ALLOWMULTISELECT (the one chosen
    // file otherwise).
    const QStringList& GetSelectedPaths() const { return m_selectedPaths; }
    CString GetFileName() const;
    CString GetFileExt() const;

    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strPathName; // proposed name in, chosen path out
    CString m_strTitle;
    CString m_strInitialDir;
    CString m_strFilter;    // pairs separated by '|'
    int m_nFilterIndex = 1; // 1-based
    DWORD m_dwFlags;
    CWnd* m_pParent;
    QStringList m_selectedPaths; // filled by DoModal (or a handler)

    static void SetHandler(std::function<INT_PTR(CFileDialog&)> handler);
};

class CColorDialog {
public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CColorDialog() = default;
    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return m_color; }
    void SetCurrentColor(COLORREF c) { m_color = c; }

    // The 16 custom colours the dialog shows and the user may change; by
    // default one set shared by the whole process.
    COLORREF* m_lpCustColors;
    DWORD m_dwFlags;
    COLORREF m_color;
    CWnd* m_pParent;

    static COLORREF* GetSavedCustomColors();
    static void SetHandler(std::function<INT_PTR(CColorDialog&)> handler);
};

// Lets the user choose a folder; path holds the initial folder and receives
// the choice. IDOK or IDCANCEL (path emptied).
INT_PTR AfxBrowseForFolder(CWnd* owner, LPCTSTR title, CString& path);
void AfxSetFolderBrowseHandler(std::function<INT_PTR(CString& path)> handler);
