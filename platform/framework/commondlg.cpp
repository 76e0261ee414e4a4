/*
 * Runs the file, colour and folder dialogs modally. Each one first looks up a handler of its own
 * slot type in the current services and, if there is one, returns its answer without building a
 * widget. Otherwise a Qt dialog is filled from the object's fields, run, and its choice written
 * back to those fields, or to the path argument for folders, before IDOK is returned. Callers
 * therefore set the fields before DoModal and read the results after it.
 */
#include "platform/framework/commondlg.h"

#include "platform/core/services.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

using zvfw::FromQString;
using zvfw::ToQString;

namespace {
// Stand-ins for the dialogs (tests, scripted runs), kept with the process's services.
struct FileHandlerSlot {
    using Value = std::function<INT_PTR(CFileDialog&)>;
};
// The slot types hold no data: the type is the key and Value is what is stored under it, so each
// dialog kind has a handler of its own.
struct ColorHandlerSlot {
    using Value = std::function<INT_PTR(CColorDialog&)>;
};
struct FolderHandlerSlot {
    using Value = std::function<INT_PTR(CString&)>;
};
// Falls back to the main window, then goes up to the top-level window, so the dialog belongs to a
// whole window and not to a control in it. A null result gives a dialog without a parent.
QWidget* ParentWidget(CWnd* p) {
    if (!p)
        p = AfxGetMainWnd();
    return p && p->GetWidget() ? p->GetWidget()->window() : nullptr;
}
} // namespace

void CFileDialog::SetHandler(std::function<INT_PTR(CFileDialog&)> h) {
    zv::CurrentServices().Set<FileHandlerSlot>(std::move(h));
}
void CColorDialog::SetHandler(std::function<INT_PTR(CColorDialog&)> h) {
    zv::CurrentServices().Set<ColorHandlerSlot>(std::move(h));
}
void AfxSetFolderBrowseHandler(std::function<INT_PTR(CString&)> h) {
    zv::CurrentServices().Set<FolderHandlerSlot>(std::move(h));
}

CFileDialog::CFileDialog(BOOL open, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent)
    : m_bOpenFileDialog(open), m_strDefExt(defExt ? defExt : ""),
      m_strPathName(fileName ? fileName : ""), m_strFilter(filter ? filter : ""), m_dwFlags(flags),
      m_pParent(parent) {}

CString CFileDialog::GetFileName() const {
    int slash = m_strPathName.ReverseFind('/');
    return slash < 0 ? m_strPathName : m_strPathName.Mid(slash + 1);
}

// The extension is looked for in the file name, not the path, so a dot in a folder name does not
// count: "v1.2/readme" gives an empty string, "a/b.lbl" gives "lbl".
CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

// "Labels (*.lbl)|*.lbl;*.txt||" splits into a name, a pattern and two empty parts. The first pair
// becomes "Labels (*.lbl *.txt)"; the empty name at index 2 ends the loop. A name without a
// pattern after it is ignored.
QStringList zvfw::FileDialogFilters(const CString& filter) {
    QStringList parts = ToQString(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString pattern = parts[i + 1];
        pattern.replace(';', ' ');
        // A name that shows patterns of its own ("Label Files (*.lbl)") shows
        // the patterns that apply instead, once.
        QString name = parts[i].trimmed();
        // Anchored at the end, so "Data (old) files" keeps its brackets.
        static const QRegularExpression shown(R"(\s*\([^()]*\)$)");
        name.remove(shown);
        // The two-argument arg() fills both places in one pass, so a "%2" inside a name is not
        // replaced.
        filters << QString("%1 (%2)").arg(name, pattern);
    }
    return filters;
}

INT_PTR CFileDialog::DoModal() {
    if (auto handler = zv::Service<FileHandlerSlot>())
        return handler(*this);
    const QStringList filters = zvfw::FileDialogFilters(m_strFilter);
    QFileDialog dlg(ParentWidget(m_pParent), ToQString(m_strTitle));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(!m_bOpenFileDialog                   ? QFileDialog::AnyFile
                    : (m_dwFlags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                                                         : QFileDialog::ExistingFile);
    // Qt asks before overwriting by default, so a missing flag has to switch the question off.
    if (!(m_dwFlags & OFN_OVERWRITEPROMPT))
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        if (m_nFilterIndex >= 1 && m_nFilterIndex <= filters.size())
            dlg.selectNameFilter(filters[m_nFilterIndex - 1]);
    }
    if (!m_strDefExt.IsEmpty())
        dlg.setDefaultSuffix(ToQString(m_strDefExt));
    // The directory comes before the file: a full path given to selectFile moves the dialog to
    // that file's folder and so wins over m_strInitialDir.
    if (!m_strInitialDir.IsEmpty())
        dlg.setDirectory(ToQString(m_strInitialDir));
    if (!m_strPathName.IsEmpty())
        dlg.selectFile(ToQString(m_strPathName));
    // On cancel the proposed path, the selected paths and the filter index keep their values.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return IDCANCEL;
    m_strPathName = FromQString(dlg.selectedFiles().first());
    m_selectedPaths = dlg.selectedFiles();
    // indexOf gives -1 when the filter is not in the list, so the index becomes 0; the first
    // filter gives 1.
    m_nFilterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    return IDOK;
}

// The array is static, so the pointer stored by the constructor stays valid and edits carry over
// from one dialog to the next.
COLORREF* CColorDialog::GetSavedCustomColors() {
    static COLORREF colors[16] = {
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
    return colors;
}

CColorDialog::CColorDialog(COLORREF init, DWORD flags, CWnd* parent)
    : m_lpCustColors(GetSavedCustomColors()), m_dwFlags(flags), m_color(init), m_pParent(parent) {}

INT_PTR CColorDialog::DoModal() {
    if (auto handler = zv::Service<ColorHandlerSlot>())
        return handler(*this);
    // Qt keeps its custom colours outside the dialog object, so they are copied in before it runs
    // and out afterwards. m_lpCustColors must point to at least 16 entries.
    for (int i = 0; i < 16; ++i) {
        COLORREF c = m_lpCustColors[i];
        QColorDialog::setCustomColor(i, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
    QColorDialog dlg(QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)),
                     ParentWidget(m_pParent));
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    int r = dlg.exec();
    // Custom colours the user edited are kept even when the dialog is cancelled.
    for (int i = 0; i < 16; ++i) {
        QColor c = QColorDialog::customColor(i);
        m_lpCustColors[i] = RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
    }
    if (r != QDialog::Accepted)
        return IDCANCEL;
    QColor c = dlg.selectedColor();
    m_color = RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
    return IDOK;
}

INT_PTR AfxBrowseForFolder(CWnd* owner, LPCTSTR title, CString& path) {
    if (auto handler = zv::Service<FolderHandlerSlot>())
        return handler(path);
    QFileDialog dlg(ParentWidget(owner), ToQString(title));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    dlg.setDirectory(ToQString(path));
    // The initial folder is lost on cancel; a caller that still needs it must keep a copy.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        path.Empty();
        return IDCANCEL;
    }
    path = FromQString(dlg.selectedFiles().first());
    return IDOK;
}
