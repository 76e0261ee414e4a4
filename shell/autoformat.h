// The auto-format wizard (New from Template, ID_FILE_NEW_FROM_TEMPLATE): the user picks a
// category folder, then a template label shown as a preview, fills in the
// template's texts (optionally from the active label's texts of the same
// auto-format kind) and chooses finishing options; Finish opens the filled-in
// copy as a new untitled label. The template file itself is never written:
// the wizard works on a copy saved to a private temporary file.
//
// The folder and text logic lives in plain functions and AutoFormatTexts,
// which tests drive without windows; the four pages only show it.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/geometry.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/controls/tilegrid.h"
#include "shell/dialoghelp.h"

#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CDC;
class CZvDoc;
class CZvObj;

// What the wizard remembers from one run to the next (process-wide).
struct AutoFormatMemory {
    CString category;
    CString templateName;
    BOOL fillIn = FALSE;
    BOOL sameLayout = FALSE;
    BOOL print = FALSE;
    BOOL mono = FALSE;
};
AutoFormatMemory& RememberedAutoFormat();

// --- folders
// The template root: root itself when it names a folder (and reset is not
// asked); else "AutoFormat" <current printer> of the user, then of the
// machine, then the machine's "AutoFormat" "Default"; else the current folder.
CString GetTemplateRoot(const CString& root, BOOL reset);
// Remembers the root for the current printer.
void SaveTemplateRoot(const CString& root);
CString JoinFolder(const CString& folder, const CString& name);
CString ParentFolder(const CString& folder);
std::vector<CString> ListSubFolders(const CString& folder);
// The category rows of a root: its sub-folders; a root without any moves one
// level up and is listed as the only category.
std::vector<CString> ListCategories(CString& root);
// Files "*.lbl" of a folder, sorted without regard to case.
std::vector<CString> ListTemplates(const CString& folder);
int CountTemplates(const CString& folder);

// --- texts
// Objects of a label with a nonzero auto-format kind and editable text.
int CountAutoTextObjects(CZvDoc& doc);

// The texts of a template document: the rectangles they had when loaded,
// the current text, filling in and keeping the template's frames.
class AutoFormatTexts {
public:
    explicit AutoFormatTexts(CZvDoc& doc);
    // Each text object's rectangle when its text is longer than one character.
    void BuildRectangleMap();
    // For every template text with a kind, in list order, the first unused text
    // of the same kind from the other label.
    int FillInFrom(CZvDoc& active);
    // Sets the text and keeps the object inside the rectangle it was loaded with.
    void SetTextKeepingFrame(CZvObj* object, const CString& text);
    CZvObj* Current() const { return m_pCurrent; }
    void SetCurrent(CZvObj* object) { m_pCurrent = object; }
    // The topmost text first; next goes down the drawing order.
    void First();
    bool HasNext() const;
    bool HasPrevious() const;
    void Step(bool next);
    // The kind name of the current object (empty for unnamed kinds).
    CString KindName() const;
    CZvDoc& Doc() { return m_doc; }

private:
    CZvDoc& m_doc;
    CZvObj* m_pCurrent = nullptr;
    std::map<CZvObj*, CRect> m_rects;
};

// Isotropic mapping of the label rectangle into the target (pixels), centred.
void FitLabelToRect(CDC* dc, const CRect& label, const CRect& target);
// The label drawn fitted into an image of the size on the workspace colour,
// with an optional caption at the top and at the bottom.
QImage RenderLabelPreview(CZvDoc& doc, QSize size, const CString& top, const CString& bottom);

class CFormCategory;
class CFormTemplate;
class CFormText;
class CFormOption;

class CFormCategory : public CPropertyPageHelp {
public:
    CFormCategory() : CPropertyPageHelp(IDD_FORM_CATEGORY) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    LRESULT OnWizardNext() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void FillList();
    // Backspace: one level up; F5: the root looked up again.
    void GoUp();
    void Reset();

    CString m_strRoot;
    CString m_strChosen;
    CZvDoc* m_pActiveDoc = nullptr;
    CFormTemplate* m_pTemplates = nullptr;
    CFormText* m_pText = nullptr;
};

class CFormTemplate : public CPropertyPageHelp {
public:
    CFormTemplate() : CPropertyPageHelp(IDD_FORM_TEMPLATE) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void FillTemplates();
    void FreePreviews();
    // The preview of a cell at a size (any size when invalid), made on first
    // need; null when the file does not open.
    const QImage* Preview(int cell, QSize size = QSize());
    void OnSelectionChanged();
    CString SelectedName() const;

    CTileGrid m_grid;
    CFormCategory* m_pCategory = nullptr;
    std::vector<CString> m_names;
    // 0 not made yet, 1 could not be made, 2 made.
    std::vector<int> m_state;
    std::vector<QImage> m_previews;
};

class CFormText : public CPropertyPageHelp {
public:
    CFormText() : CPropertyPageHelp(IDD_FORM_TEXT) {}
    ~CFormText() override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Loads the chosen template into a working copy (nothing when it is the loaded one).
    BOOL LoadTemplate();
    void DeleteDocument();
    void UpdateControls();
    void CommitText();
    void ShowPreview();
    // Hands the prepared document over (the page no longer owns it).
    CZvDoc* TakeDocument();

    CFormCategory* m_pCategory = nullptr;
    CString m_strPath;
    CZvDoc* m_pDoc = nullptr;
    std::unique_ptr<AutoFormatTexts> m_texts;
    bool m_bShowing = false;
};

class CFormOption : public CPropertyPageHelp {
public:
    CFormOption() : CPropertyPageHelp(IDD_FORM_OPTION) {}
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnWizardFinish() override;

    CFormCategory* m_pCategory = nullptr;
    CFormText* m_pText = nullptr;
};

class CAutoFormatWizard : public CZvPropertySheet {
public:
    CAutoFormatWizard();
    CFormCategory m_category;
    CFormTemplate m_template;
    CFormText m_text;
    CFormOption m_option;
};

// Command ID_FILE_NEW_FROM_TEMPLATE: runs the wizard; Finish opens the filled-in label in a new
// window (and posts Print when asked). The result is the new document or null.
CZvDoc* RunAutoFormatWizard();
