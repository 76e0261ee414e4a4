/*
 * Lets the user pick clip art for a label picture and manage the categories, each kept in a .zvi
 * file. CClipArtDlg loads the categories into m_categories and lends that list to
 * CClipCategoryDlg, which edits it in place. Both dialogs track the current category by name, so a
 * rename or deletion has to update m_strSelected before anything looks it up again. Changes mark a
 * category as modified, and SaveAndClear writes it on a refresh or when the browser is destroyed.
 * BrowseClipArt runs the whole exchange for one image.
 */
#include "shell/clipartdlg.h"

#include "graphics/picture/image_obj.h"
#include "platform/core/editor_services.h"
#include "platform/core/paths.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

constexpr const char* kSection = "ClipartSection";

CString Setting(const char* key) {
    return CString(EditorServices().GetProfileString(kSection, key).c_str());
}

bool FolderExists(const CString& folder) {
    return !folder.IsEmpty() && QFileInfo(zvfw::ToQString(folder)).isDir();
}

// An existing file of zero bytes counts as absent, so NewCategoryFileName may hand out its name
// again.
bool FileHasBytes(const CString& path) {
    struct stat st {};
    return ::stat(static_cast<LPCTSTR>(path), &st) == 0 && st.st_size > 0;
}

// Canonical paths resolve links and "..", so two spellings of one folder compare equal. A path
// that does not exist gives an empty string, so callers check that the folder exists first.
bool SameFolder(const CString& a, const CString& b) {
    return QFileInfo(zvfw::ToQString(a)).canonicalFilePath() ==
           QFileInfo(zvfw::ToQString(b)).canonicalFilePath();
}

// "/clips" and "/clips/" both give "/clips/a.zvi" for "a.zvi"; an empty folder gives the bare
// name.
CString JoinPath(const CString& folder, const CString& name) {
    std::string f = static_cast<LPCTSTR>(folder);
    if (!f.empty() && f.back() != '/')
        f += '/';
    return CString((f + static_cast<LPCTSTR>(name)).c_str());
}

void ReportSaveFailure(UINT id, const CClipCategory& category) {
    CString text;
    text.LoadString(id);
    AfxMessageBox(text + "\n" + category.m_strPath);
}

// Saves a category that changed; the old file stays whole when that fails.
void SaveCategory(CClipCategory& category) {
    UINT message = 0;
    if (!category.SaveIfModified(&message))
        ReportSaveFailure(message, category);
}

// A confirmation with Cancel as the default answer.
bool ConfirmDelete(const CString& name) {
    CString tail;
    tail.LoadString(IDP_CLIPART_DELETE_CONFIRM);
    return AfxMessageBox("\"" + name + "\" " + tail,
                         MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDOK;
}

} // namespace

// ------------------------------------------------------------------ category manager

CClipCategoryDlg::CClipCategoryDlg(CWnd* parent, ClipCategoryList* categories,
                                   const CString& selected)
    : CDialogHelp(IDD_CLIPART_CATEGORIES, parent), m_strSelected(selected),
      m_pCategories(categories) {}

// The list keeps ownership: the pointer is good until the category is erased or the list is
// cleared. With equal names the first one wins.
CClipCategory* CClipCategoryDlg::Find(const CString& name) const {
    for (const auto& c : *m_pCategories)
        if (c->m_strName == name)
            return c.get();
    return nullptr;
}

BOOL CClipCategoryDlg::OnInitDialog() {
    CDialogHelp::OnInitDialog();
    // Enter ends the typing of a name, nothing more: no button is the default one.
    if (QDialog* dialog = GetDialogWidget())
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            // Both flags have to go: an auto-default button in a QDialog becomes the default again
            // as soon as it gets the focus.
            b->setAutoDefault(false);
            b->setDefault(false);
        }
    if (auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_CLIPCAT_LIST)))
        QObject::connect(list, &QListWidget::currentRowChanged, list, [this, list](int row) {
            // Row -1 is reported when no item is current, and item(-1) would be null. Changes made
            // by FillList are skipped because it settles m_strSelected itself.
            if (m_bFilling || row < 0)
                return;
            m_strSelected = zvfw::FromQString(list->item(row)->text());
            SetDlgItemText(IDC_CLIPCAT_NAME, m_strSelected);
        });
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_CLIPCAT_NAME))) {
        // The list shows the name as it is typed; it is taken when the edit is left.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this](const QString& text) {
            // Only the shown text follows the typing. m_strSelected keeps the old name, by which
            // CommitName still finds the category.
            auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_CLIPCAT_LIST));
            if (list && list->currentItem())
                list->currentItem()->setText(text);
        });
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [this] { CommitName(); });
    }
    // FillList may replace m_strSelected, so the name edit is set after it.
    FillList();
    SetDlgItemText(IDC_CLIPCAT_NAME, m_strSelected);
    UpdateControls();
    return TRUE;
}

// Rebuilds the list from the categories and settles the selection. When m_strSelected is not among
// the names shown, for instance because the browser had a built-in category open, the first listed
// name takes its place; with an empty list it becomes empty.
void CClipCategoryDlg::FillList() {
    auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_CLIPCAT_LIST));
    if (!list)
        return;
    // Clearing and refilling changes the current row, and without this flag the row handler would
    // overwrite m_strSelected halfway through.
    m_bFilling = true;
    list->clear();
    bool found = false;
    for (const auto& c : *m_pCategories) {
        if (c->m_nKind == CClipCategory::kindBuiltIn)
            continue; // the shipped categories are not edited here
        list->addItem(zvfw::ToQString(c->m_strName));
        found = found || c->m_strName == m_strSelected;
    }
    if (list->count() > 0 && !found)
        m_strSelected = zvfw::FromQString(list->item(0)->text());
    if (list->count() == 0)
        m_strSelected.Empty();
    for (int i = 0; i < list->count(); ++i)
        if (zvfw::FromQString(list->item(i)->text()) == m_strSelected)
            list->setCurrentRow(i);
    m_bFilling = false;
}

// With nothing to edit, the list, the name and Delete are disabled; Add and Close are not touched,
// so a first category can still be made.
void CClipCategoryDlg::UpdateControls() {
    auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_CLIPCAT_LIST));
    const bool any = list && list->count() > 0;
    for (int id : {IDC_CLIPCAT_DELETE, IDC_CLIPCAT_NAME, IDC_CLIPCAT_LIST})
        if (QWidget* w = GetDlgItemWidget(id))
            w->setEnabled(any);
}

// Tries the base name with 0, 1, 2 and so on until a path is free: if 0 and 1 are taken, the
// result ends in "2.zvi". A path is taken when a loaded category uses it, ignoring case, or when a
// file with content is there. The result is empty when no library folder is set, and callers must
// test for that.
CString CClipCategoryDlg::NewCategoryFileName() const {
    const CString folder = Setting("ClipArtFolderPath");
    if (folder.IsEmpty())
        return CString();
    CString base;
    base.LoadString(IDS_CLIPART_FILE_BASE);
    CString candidate = base + "0.zvi";
    for (int counter = 1;; ++counter) {
        const CString path = JoinPath(folder, candidate);
        const bool taken =
            std::any_of(m_pCategories->begin(), m_pCategories->end(),
                        [&](const auto& c) { return c->m_strPath.CompareNoCase(path) == 0; }) ||
            FileHasBytes(path);
        if (!taken)
            return path;
        candidate = base + CString(std::to_string(counter).c_str()) + ".zvi";
    }
}

// Appends a counter to the base until no loaded category has the name, ignoring case. With "New"
// and "New1" in the list, "New" first becomes "New1", then "New2" in the same pass, and a second
// pass confirms it.
CString CClipCategoryDlg::UniqueCategoryName(const CString& base) const {
    CString candidate = base;
    int counter = 1;
    for (bool clash = true; clash;) {
        clash = false;
        for (const auto& c : *m_pCategories)
            if (c->m_strName.CompareNoCase(candidate) == 0) {
                candidate = base + CString(std::to_string(counter++).c_str());
                // The changed candidate may equal a category already passed, so the whole list is
                // checked once more.
                clash = true;
            }
    }
    return candidate;
}

void CClipCategoryDlg::AddCategory() {
    CString base;
    base.LoadString(IDS_CLIPART_NEW_CATEGORY);
    auto category = std::make_unique<CClipCategory>();
    category->m_strPath = NewCategoryFileName();
    category->m_strName = UniqueCategoryName(base);
    category->m_nKind = CClipCategory::kindUser;
    if (category->m_strPath.IsEmpty() || category->m_strName.IsEmpty())
        return;
    category->EnsureLoaded();
    UINT message = 0;
    // The file is written before the category joins the list, so a failed save leaves the list as
    // it was.
    if (!category->Save(&message)) {
        ReportSaveFailure(message, *category);
        category->m_nKind = CClipCategory::kindPreview; // nothing to remember
        return;
    }
    // The name is copied first, since the move below leaves the pointer null.
    m_strSelected = category->m_strName;
    m_pCategories->push_back(std::move(category));
    FillList();
    SetDlgItemText(IDC_CLIPCAT_NAME, m_strSelected);
    UpdateControls();
}

// Takes the typed name over into the selected category. FALSE means the name was refused, and
// callers then stay in the dialog; TRUE also covers the cases with nothing to do, such as no
// selected category. The file keeps its path on a rename, and the new name is written to it when
// the browser saves.
BOOL CClipCategoryDlg::CommitName() {
    if (m_bCancelling)
        return TRUE;
    const CString text = GetDlgItemText(IDC_CLIPCAT_NAME);
    CClipCategory* selected = Find(m_strSelected);
    if (!selected)
        return TRUE;
    // An empty name is refused, and so is one that another editable category has. Built-in
    // categories do not count, so their names may be reused.
    bool clash = text.IsEmpty();
    for (const auto& c : *m_pCategories)
        clash = clash || (c.get() != selected && c->m_nKind != CClipCategory::kindBuiltIn &&
                          c->m_strName == text);
    if (clash) {
        AfxMessageBox(IDP_CLIPART_BAD_NAME);
        if (QWidget* edit = GetDlgItemWidget(IDC_CLIPCAT_NAME))
            edit->setFocus();
        return FALSE;
    }
    if (text != m_strSelected) {
        selected->m_strName = text;
        selected->m_bModified = TRUE;
        // Has to be set before FillList, which would not find the old name any more and would jump
        // to the first category.
        m_strSelected = text;
        FillList();
    }
    return TRUE;
}

// Removes the category and its file at once after the confirmation; cancelling the dialog later
// does not bring them back.
void CClipCategoryDlg::DeleteCategory() {
    auto it = std::find_if(m_pCategories->begin(), m_pCategories->end(),
                           [&](const auto& c) { return c->m_strName == m_strSelected; });
    if (it == m_pCategories->end() || !ConfirmDelete(m_strSelected))
        return;
    std::remove(static_cast<LPCTSTR>((*it)->m_strPath));
    // The following category is selected next, else the one before, else none. With A, B and C,
    // deleting B selects C, and deleting C selects B.
    auto next = it + 1 != m_pCategories->end() ? it + 1
                : it != m_pCategories->begin() ? it - 1
                                               : m_pCategories->end();
    // Copied before the erase, which invalidates the iterators.
    m_strSelected = next != m_pCategories->end() ? (*next)->m_strName : CString();
    (*it)->m_bModified = FALSE; // its file is gone: nothing is written back
    m_pCategories->erase(it);
    FillList();
    SetDlgItemText(IDC_CLIPCAT_NAME, m_strSelected);
    UpdateControls();
}

void CClipCategoryDlg::OnCancel() {
    // Closing can take the focus from the name edit and so fire editingFinished. The flag makes
    // CommitName return early, without a rename or a message about a bad name.
    m_bCancelling = TRUE;
    CDialogHelp::OnCancel();
}

BOOL CClipCategoryDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDC_CLIPCAT_ADD:
        // The name still in the edit is settled first. Adding refills the list and replaces the
        // edit's text, so a pending name would be lost.
        if (CommitName())
            AddCategory();
        return TRUE;
    case IDC_CLIPCAT_DELETE:
        DeleteCategory();
        return TRUE;
    case IDC_CLIPCAT_CLOSE:
        if (CommitName())
            EndDialog(IDOK);
        return TRUE;
    default:
        return CDialogHelp::OnCommand(wParam, lParam);
    }
}

// Turns up to n configured picture folders into category files, reading the keys
// InstalledCategory0 to InstalledCategory(n-1). Folders that are missing or hold no matching
// pictures are passed over. It needs the category list but no open window. The new categories are
// not added to the list, so the caller has to load the library again to see them.
BOOL CClipCategoryDlg::InstallPictureFolders(int n) {
    static const char* const kPatterns[] = {"*.bmp", "*.tif", "*.ico", "*.gif",
                                            "*.jpg", "*.dib", "*.wmf"};
    for (int i = 0; i < n; ++i) {
        const std::string key = "InstalledCategory" + std::to_string(i);
        const CString folder =
            EditorServices().GetString("ClipartSection\\FileBaseInstalled", key.c_str());
        if (!FolderExists(folder))
            continue;
        // Listed by the folder's path: the process's current folder is left alone.
        const QDir dir(zvfw::ToQString(folder));
        CStringList paths;
        // Files are grouped by pattern and sorted by name within each group, so z.bmp comes before
        // a.jpg. QDir matches these patterns without regard to case, so A.BMP is found too.
        for (const char* pattern : kPatterns)
            for (const QString& name :
                 dir.entryList(QStringList{QString::fromLatin1(pattern)}, QDir::Files, QDir::Name))
                paths.AddTail(JoinPath(folder, zvfw::FromQString(name)));
        if (paths.IsEmpty())
            continue;
        CClipCategory category;
        category.m_strName = UniqueCategoryName(zvfw::FromQString(dir.dirName()));
        category.m_strPath = NewCategoryFileName();
        // Without a library folder no later round could get a path either, so the loop ends here.
        if (category.m_strPath.IsEmpty())
            return TRUE;
        category.EnsureLoaded();
        category.m_nKind = CClipCategory::kindInstalled;
        // The position in the settings becomes the order number that PrepareLibrary sorts by.
        category.m_nOrder = i;
        category.AddFiles(paths);
        category.m_bModified = TRUE;
        // Saved inside the loop, so that the next call of NewCategoryFileName finds this file on
        // disk and moves on to another number.
        SaveCategory(category);
    }
    return TRUE;
}

// ------------------------------------------------------------------ browser

CClipArtDlg::CClipArtDlg(CWnd* parent, int mode, CImageObj* image)
    : CDialogHelp(IDD_CLIPART, parent), m_nMode(mode), m_pImage(image) {
    m_strFolder = Setting("ClipArtFolderPath");
    m_strSelected = EditorServices().GetString(kSection, "SelectedCategoryName");
    // Kept so that OnCancel can return to the category that was open at the start.
    m_strInitial = m_strSelected;
}

CClipArtDlg::~CClipArtDlg() {
    // Written on each way out, so OnCancel has to restore the name before the dialog is destroyed.
    EditorServices().WriteString(kSection, "SelectedCategoryName", m_strSelected);
    SaveAndClear();
}

// Writes the modified categories and empties the list. Pointers from SelectedCategory are invalid
// afterwards, and item selections held in the categories are gone from memory.
void CClipArtDlg::SaveAndClear() {
    for (auto& c : m_categories)
        SaveCategory(*c);
    m_categories.clear();
}

// Finds the library folder, asking for it when the stored one is missing, then loads and sorts the
// categories. FALSE means that no usable folder was chosen. Loading appends to m_categories, so
// the list has to be empty on entry; DoModal and Refresh call SaveAndClear first.
BOOL CClipArtDlg::PrepareLibrary() {
    if (!FolderExists(m_strFolder)) {
        m_strFolder.Empty();
        m_strSelected.Empty();
        AfxMessageBox(IDP_CLIPART_NO_FOLDER);
        CString title, chosen;
        title.LoadString(IDS_CLIPART_FOLDER_TITLE);
        if (AfxBrowseForFolder(this, title, chosen) != IDOK || !FolderExists(chosen))
            return FALSE;
        m_strFolder = chosen;
        // Stored right away because NewCategoryFileName reads the folder from the settings, not
        // from this dialog.
        EditorServices().WriteString(kSection, "ClipArtFolderPath", m_strFolder);
    }
    LoadCategories();
    // A positive value is the number of picture folders still to be imported. It is set to -1
    // afterwards, so the import runs once.
    const int n = EditorServices().GetInt(kSection, "FileBaseInstalledFlag", -1);
    if (n > 0) {
        // This manager is never shown; it lends its import method and checks new names against the
        // loaded list.
        CClipCategoryDlg manager(this, &m_categories, m_strSelected);
        manager.InstallPictureFolders(std::min(n, 1000));
        EditorServices().WriteInt(kSection, "FileBaseInstalledFlag", -1);
        SaveAndClear();
        LoadCategories();
    }
    // Numbered categories first, in their order; the others as their files were found.
    std::stable_sort(m_categories.begin(), m_categories.end(), [](const auto& a, const auto& b) {
        // Numbers from 0 to 9998 count as an order. Categories loaded with 9999, 2, -1 and 0 come
        // out as 0, 2, 9999, -1: the unnumbered ones compare as equal, and the stable sort keeps
        // their loading order.
        const bool na = a->m_nOrder >= 0 && a->m_nOrder < 9999;
        const bool nb = b->m_nOrder >= 0 && b->m_nOrder < 9999;
        if (na != nb)
            return na;
        return na && a->m_nOrder < b->m_nOrder;
    });
    return TRUE;
}

void CClipArtDlg::LoadFolder(const CString& folder) {
    const QDir dir(zvfw::ToQString(folder));
    for (const QString& name : dir.entryList(QStringList{"*.zvi"}, QDir::Files, QDir::Name)) {
        auto category = std::make_unique<CClipCategory>();
        category->Open(JoinPath(folder, zvfw::FromQString(name)));
        m_categories.push_back(std::move(category));
    }
}

void CClipArtDlg::LoadCategories() {
    LoadFolder(m_strFolder);
    if (Setting("InstallFlag") != "YES") {
        // The built-in categories: the installation medium's, else those beside the program.
        CString medium = Setting("CDROM_Folder");
        if (medium.IsEmpty())
            medium = JoinPath(GetProgramFolder(), "clipart");
        // When both settings lead to the same folder, loading it again would list each category
        // twice.
        if (FolderExists(medium) && !SameFolder(medium, m_strFolder))
            LoadFolder(medium);
    }
}

// Returns null when no category has the remembered name, for example in an empty library. The
// pointer lasts until the next SaveAndClear.
CClipCategory* CClipArtDlg::SelectedCategory() const {
    for (const auto& c : m_categories)
        if (c->m_strName == m_strSelected)
            return c.get();
    return nullptr;
}

CString CClipArtDlg::GetSelectedItemName() const {
    const CClipCategory* c = SelectedCategory();
    return c ? c->GetItemName(c->m_nSelection) : CString();
}

BOOL CClipArtDlg::OnInitDialog() {
    CDialogHelp::OnInitDialog();
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_CLIPART_CATEGORY)))
        QObject::connect(combo, &QComboBox::currentTextChanged, combo, [this](const QString& t) {
            // While FillCombo works, the text changes with the first item added; reacting to that
            // would replace the remembered name before the search for it.
            if (m_bFilling)
                return;
            m_strSelected = zvfw::FromQString(t);
            FillItems();
        });
    if (auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_CLIPART_ITEMS))) {
        QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int row) {
            if (!m_bFilling)
                SelectItem(row);
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list, [this] {
            // A double click is a choice only when an item is wanted; in the other modes it just
            // selects.
            if (m_nMode == modeChoose && !GetSelectedItemName().IsEmpty())
                OnOK();
        });
    }
    // FillCombo may put another name into m_strSelected, and FillItems reads that name, so the
    // order matters.
    FillCombo();
    FillItems();
    return TRUE;
}

INT_PTR CClipArtDlg::DoModal() {
    // The library is found (and its folder asked for) before the window opens.
    SaveAndClear();
    // Without a library the dialog ends as cancelled and its window never appears.
    if (!PrepareLibrary())
        return IDCANCEL;
    return CDialogHelp::DoModal();
}

// Saves everything, reads the library again from disk and refills both controls. If the folder has
// gone and no other is chosen, there is nothing left to show and the dialog closes.
void CClipArtDlg::Refresh() {
    SaveAndClear();
    if (!PrepareLibrary()) {
        EndDialog(IDCANCEL);
        return;
    }
    FillCombo();
    FillItems();
}

void CClipArtDlg::FillCombo() {
    auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_CLIPART_CATEGORY));
    if (!combo)
        return;
    m_bFilling = true;
    combo->clear();
    // Built-in categories are left out when registering.
    for (const auto& c : m_categories)
        if (m_nMode != modeRegister || c->m_nKind != CClipCategory::kindBuiltIn)
            combo->addItem(zvfw::ToQString(c->m_strName));
    const int at = combo->findText(zvfw::ToQString(m_strSelected), Qt::MatchExactly);
    if (at < 0)
        m_strSelected = combo->count() > 0 ? zvfw::FromQString(combo->itemText(0)) : CString();
    // A name that is found keeps its index. If it is missing, at is -1: with three entries max(-1,
    // 0) selects the first, and with none max(-1, -1) leaves the combo without a selection.
    combo->setCurrentIndex(std::max(at, combo->count() > 0 ? 0 : -1));
    m_bFilling = false;
}

void CClipArtDlg::FillItems() {
    auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_CLIPART_ITEMS));
    if (!list)
        return;
    m_bFilling = true;
    list->clear();
    CClipCategory* c = SelectedCategory();
    if (c) {
        // Done for the category being shown, so the others need not be loaded just to fill the
        // combo.
        c->EnsureLoaded();
        for (int i = 0; i < c->m_nCount; ++i) {
            auto* item = new QListWidgetItem(
                zvfw::ToQString(CClipCategory::GetDisplayName(c->GetItemName(i))));
            // There may be fewer thumbnails than items; an item beyond their count is listed
            // without an icon.
            if (c->m_pThumbnails && i < c->m_pThumbnails->GetCount())
                item->setIcon(QPixmap::fromImage(c->m_pThumbnails->Get(i)));
            list->addItem(item);
        }
        // The remembered selection can be -1 or lie past the end, and then no row is selected.
        if (c->m_nSelection >= 0 && c->m_nSelection < list->count()) {
            list->setCurrentRow(c->m_nSelection);
            list->scrollToItem(list->item(c->m_nSelection), QAbstractItemView::PositionAtTop);
        }
    }
    m_bFilling = false;
    // The row signal was ignored during filling, so the text and the buttons are brought up to
    // date here.
    UpdateItemText();
    UpdateButtons();
}

// Makes an item the category's current one and updates the text and the buttons. Indexes outside
// the category are ignored, and so is each call in register mode, where a category is wanted and
// not an item.
void CClipArtDlg::SelectItem(int index) {
    CClipCategory* c = SelectedCategory();
    if (!c || m_nMode == modeRegister || index < 0 || index >= c->m_nCount)
        return;
    c->m_nSelection = index;
    if (auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_CLIPART_ITEMS)))
        if (list->currentRow() != index) {
            m_bFilling = true;
            list->setCurrentRow(index);
            m_bFilling = false;
        }
    UpdateItemText();
    UpdateButtons();
}

void CClipArtDlg::UpdateItemText() {
    const CString name = GetSelectedItemName();
    SetDlgItemText(IDC_CLIPART_ITEM_TEXT,
                   CClipCategory::IsShapeItem(name) ? CClipCategory::GetItemTitle(name) : name);
}

// Add and Delete need choose mode and a category that is written back; Delete also needs a
// selected item that is not a shape. OK needs an item in choose mode, but just a category in the
// other modes.
void CClipArtDlg::UpdateButtons() {
    const CClipCategory* c = SelectedCategory();
    const bool choose = m_nMode == modeChoose;
    const CString item = GetSelectedItemName();
    if (QWidget* w = GetDlgItemWidget(IDC_CLIPART_DELETE))
        w->setEnabled(choose && c && c->m_nCount > 0 && !item.IsEmpty() &&
                      !CClipCategory::IsShapeItem(item) && c->IsWrittenBack());
    if (QWidget* w = GetDlgItemWidget(IDC_CLIPART_ADD))
        w->setEnabled(choose && c && c->IsWrittenBack());
    if (QWidget* w = GetDlgItemWidget(IDOK))
        w->setEnabled(c && (!choose || (c->m_nCount > 0 && !item.IsEmpty())));
}

void CClipArtDlg::AddFiles(const QStringList& paths) {
    CClipCategory* c = SelectedCategory();
    if (!c || !c->IsWrittenBack() || paths.isEmpty())
        return;
    c->EnsureLoaded();
    CStringList list;
    for (const QString& p : paths)
        list.AddTail(zvfw::FromQString(p));
    c->AddFiles(list);
    c->m_nSelection = c->m_nCount - 1;
    c->m_bModified = TRUE; // written when the dialog ends, OK or Cancel
    FillItems();
}

void CClipArtDlg::DeleteSelectedItem() {
    CClipCategory* c = SelectedCategory();
    // The index is tested first, so an item name is not asked for when nothing is selected.
    if (!c || c->m_nSelection < 0 ||
        !ConfirmDelete(CClipCategory::GetDisplayName(c->GetItemName(c->m_nSelection))))
        return;
    c->DeleteItem(c->m_nSelection);
    FillItems();
}

void CClipArtDlg::RunCategoryManager() {
    // Names typed in the manager are written with the categories.
    CClipCategoryDlg manager(this, &m_categories, m_strSelected);
    // The result is not needed: the manager has changed m_categories directly, whichever way it
    // was closed.
    manager.DoModal();
    // Taken over before Refresh, which looks the category up by name; after a rename the old name
    // would not be found and the first category would open instead.
    m_strSelected = manager.m_strSelected;
    Refresh();
}

BOOL CClipArtDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDC_CLIPART_ADD: {
        CString filter;
        filter.LoadString(IDS_PICTURE_FILTER_ALL);
        // The filter string of a CFileDialog has to end with two bars.
        filter += "||";
        CFileDialog dlg(TRUE, nullptr, nullptr,
                        OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT, filter, this);
        if (dlg.DoModal() == IDOK)
            AddFiles(dlg.GetSelectedPaths().isEmpty()
                         ? QStringList{zvfw::ToQString(dlg.GetPathName())}
                         : dlg.GetSelectedPaths());
        return TRUE;
    }
    case IDC_CLIPART_DELETE:
        DeleteSelectedItem();
        return TRUE;
    case IDC_CLIPART_MANAGE:
        RunCategoryManager();
        return TRUE;
    default:
        return CDialogHelp::OnCommand(wParam, lParam);
    }
}

void CClipArtDlg::OnOK() {
    // Applies the rule of the OK button here as well, so choose mode cannot end with IDOK and no
    // item.
    if (m_nMode == modeChoose && GetSelectedItemName().IsEmpty())
        return;
    CDialogHelp::OnOK();
}

// Cancel undoes selections, not edits. An unmodified category gets its earlier selection back; a
// modified one keeps the current selection, because it is still saved when the dialog is
// destroyed. The starting category returns only if nothing was modified.
void CClipArtDlg::OnCancel() {
    bool anyModified = false;
    for (auto& c : m_categories) {
        anyModified = anyModified || c->m_bModified;
        if (!c->m_bModified)
            c->RevertSelection();
    }
    if (!anyModified)
        m_strSelected = m_strInitial;
    CDialogHelp::OnCancel();
}

// Lets the user choose an item and loads it into the image, keeping the image's centre in place.
// FALSE means a null image, a cancelled dialog, an empty choice or a failed load.
BOOL BrowseClipArt(CImageObj* image) {
    if (!image)
        return FALSE;
    CString item, category;
    {
        // The inner block destroys the dialog, and so saves the library, before the picture is
        // loaded. The names are copied out because the categories do not outlive it.
        CClipArtDlg dlg(nullptr, CClipArtDlg::modeChoose, image);
        if (dlg.DoModal() != IDOK)
            return FALSE;
        item = dlg.GetSelectedItemName();
        category = dlg.GetCategoryName();
    }
    if (item.IsEmpty())
        return FALSE;
    // Read before loading, which may change the position. With an old centre of (100, 80) and a
    // new one of (40, 30), the image is moved by (60, 50).
    const CPoint centre = image->m_position.CenterPoint();
    if (!image->LoadFromFile(item, image->m_pDocument))
        return FALSE;
    image->m_strCategory = category;
    const CPoint now = image->m_position.CenterPoint();
    image->Offset(centre.x - now.x, centre.y - now.y);
    return TRUE;
}
