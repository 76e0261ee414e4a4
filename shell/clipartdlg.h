// The clip-art library's dialogs: the browser (a category combo over the category's
// thumbnails; pick an item, add pictures, remove them) and the category manager (add,
// rename and delete categories). Categories are the ".zvi" files of the library folder.
#pragma once

#include "graphics/picture/clip_category.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/dialoghelp.h"

#include <memory>
#include <vector>

class CImageObj;

using ClipCategoryList = std::vector<std::unique_ptr<CClipCategory>>;

class CClipCategoryDlg : public CDialogHelp {
public:
    CClipCategoryDlg(CWnd* parent, ClipCategoryList* categories, const CString& selected);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {} // Enter does nothing: Close ends the dialog
    void OnCancel() override;

    // A path for a new category file in the library folder that no category and no file
    // with bytes uses yet; empty without a folder.
    CString NewCategoryFileName() const;
    // base, or base followed by the first number that makes it unique (letter case
    // ignored).
    CString UniqueCategoryName(const CString& base) const;
    // Makes a category of each picture folder the setup program listed (n of them); no
    // change of the process's current folder.
    BOOL InstallPictureFolders(int n);

    void AddCategory();
    // The edit's text as the selected category's new name; FALSE (with the message)
    // when it is empty or another category has it.
    BOOL CommitName();
    void DeleteCategory();
    CString m_strSelected;

private:
    void FillList();
    void UpdateControls();
    CClipCategory* Find(const CString& name) const;

    ClipCategoryList* m_pCategories;
    BOOL m_bCancelling = FALSE;
    bool m_bFilling = false;
};

class CClipArtDlg : public CDialogHelp {
public:
    enum { modeChoose = 0, modeRegister = 1 };
    CClipArtDlg(CWnd* parent, int mode, CImageObj* image);
    // Saves the categories that changed (a failure is reported) and remembers the
    // selected category.
    ~CClipArtDlg() override;
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

    CString GetSelectedItemName() const;
    CString GetCategoryName() const { return m_strSelected; }
    // The library as the dialog shows it: the folder found (asked for when missing), its
    // categories loaded and sorted. FALSE when there is no folder.
    BOOL PrepareLibrary();
    void Refresh();
    void AddFiles(const QStringList& paths);
    void DeleteSelectedItem();
    void RunCategoryManager();
    void SelectItem(int index);
    const ClipCategoryList& Categories() const { return m_categories; }
    CClipCategory* SelectedCategory() const;

private:
    void LoadCategories();
    void LoadFolder(const CString& folder);
    void SaveAndClear();
    void FillCombo();
    void FillItems();
    void UpdateButtons();
    void UpdateItemText();

    int m_nMode;
    CImageObj* m_pImage;
    ClipCategoryList m_categories;
    CString m_strFolder;
    CString m_strSelected;
    CString m_strInitial;
    bool m_bFilling = false;
};

// Lets the user pick a clip-art item for a new picture object (Insert > Clip Art).
// FALSE when cancelled or the item cannot be used.
BOOL BrowseClipArt(CImageObj* image);
