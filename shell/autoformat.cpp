/*
 * A four-page wizard makes a new label from a template file: the user picks a category folder,
 * then a template by its preview, edits its texts and sets the options. The pages hold pointers to
 * one another and share the choices in RememberedAutoFormat(), which outlive a single run. Moving
 * on from the first page fixes the chosen folder, and the template page lists its files. The text
 * page then opens the selected file as a working document that it owns, and the option page draws
 * and adjusts that same document. On Finish, RunAutoFormatWizard takes the document over and gives
 * it to the application's label template as an untitled label.
 */
#include "shell/autoformat.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/objects/zvobj.h"
#include "document/printers/printer_list.h"
#include "platform/core/paths.h"
#include "platform/framework/afxres.h"
#include "platform/framework/frame.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/gdi/dc.h"
#include "platform/registry/profile.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/autotext.h"
#include "shell/fileutil.h"
#include "shell/profile.h"
#include "shell/zvapp.h"
#include "text/textobj.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <set>

namespace {

// The keys in this section are printer names, in both the user's and the machine's profile; the
// machine's may also hold a "Default" key for every printer.
const char kSection[] = "AutoFormat";
// The application workspace colour behind previews.
const QColor kWorkspace(171, 171, 171);
// Used when the preview control has no size yet, since an image of an empty size would be null.
const QSize kTextPreviewSize(360, 130);

// Each help table holds pairs of control id and help id and ends with a pair of zeros.
const DWORD kCategoryHelp[] = {IDC_FORM_CATEGORIES,
                               0x812D07DA,
                               IDC_FORM_FOLDER,
                               0x812D07DB,
                               IDC_FORM_FILL_TEXTS,
                               0x812D07E4,
                               0,
                               0};
const DWORD kTemplateHelp[] = {IDC_FORM_TEMPLATES, 0x812F07E1, 0, 0};
// The pairs run on across the line breaks here: IDC_AUTO_PREVIOUS belongs to 0x813007F2 at the
// start of the next line.
const DWORD kTextHelp[] = {
    IDC_AUTO_TEXT, 0x813007EF,       IDC_AUTO_NEXT, 0x813007F0, IDC_AUTO_PREVIOUS,
    0x813007F2,    IDC_FORM_PREVIEW, 0x813007E0,    0,          0};
const DWORD kOptionHelp[] = {IDC_FORM_USE_LAYOUT,
                             0x812E07DD,
                             IDC_FORM_PRINT,
                             0x812E07DF,
                             IDC_FORM_MONOCHROME,
                             0x812E07DC,
                             0,
                             0};

// Takes null as well, so callers can pass a current object that may not exist.
bool Editable(CZvObj* o) {
    return o && o->Query(ZV_QUERY_EDITABLE_TEXT, 0, nullptr);
}

// Works on a copy, so that Width() and Height() of the result are not negative whichever way round
// the corners were stored.
CRect Normalized(const CRect& r) {
    CRect n = r;
    n.NormalizeRect();
    return n;
}

QString Q(const CString& s) {
    return zvfw::ToQString(s);
}

// Does nothing when the page has no such control or it is not a label.
void SetText(CWnd* page, int id, const CString& text) {
    if (auto* label = qobject_cast<QLabel*>(page->GetDlgItemWidget(id)))
        label->setText(Q(text));
}

QAbstractButton* Button(CWnd* page, int id) {
    return qobject_cast<QAbstractButton*>(page->GetDlgItemWidget(id));
}

// Opens a label file as a document of no window; null when it does not open.
CZvDoc* OpenLabel(const CString& path) {
    // The caller owns the document that is returned; one that fails to open is deleted here.
    auto* doc = new CZvDoc;
    if (doc->OnOpenDocument(path))
        return doc;
    delete doc;
    return nullptr;
}

} // namespace

// One instance for the life of the process. The pages write to it as the user works, so a
// cancelled wizard still leaves its last category and template selected for the next run.
AutoFormatMemory& RememberedAutoFormat() {
    static AutoFormatMemory memory;
    return memory;
}

// --- folders

CString JoinFolder(const CString& folder, const CString& name) {
    // An empty folder gives the bare name, and a separator already at the end is not doubled:
    // "/forms" and "/forms/" with "a.lbl" both give "/forms/a.lbl".
    if (folder.IsEmpty())
        return name;
    const char last = folder[folder.GetLength() - 1];
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// Trailing separators go first, or "/data/forms/" would give "/data/forms" instead of "/data".
// "/data" gives "/", which is its own parent, and a name without a separator comes back unchanged,
// so going up repeatedly comes to rest.
CString ParentFolder(const CString& folder) {
    QString f = Q(folder);
    while (f.size() > 1 && (f.endsWith('/') || f.endsWith('\\')))
        f.chop(1);
    const int cut = int(std::max(f.lastIndexOf('/'), f.lastIndexOf('\\')));
    if (cut < 0)
        return folder;
    return zvfw::FromQString(cut == 0 ? QString("/") : f.left(cut));
}

std::vector<CString> ListSubFolders(const CString& folder) {
    std::vector<CString> out;
    QDir dir(Q(folder));
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        out.push_back(zvfw::FromQString(name));
    return out;
}

// The root is also an output. With no sub-folders in "/data/forms" the result is the single row
// "forms" and root becomes "/data", so that JoinFolder(root, row) still names the folder that was
// asked for. Callers must therefore join rows to the root as it stands after the call.
std::vector<CString> ListCategories(CString& root) {
    std::vector<CString> rows = ListSubFolders(root);
    if (!rows.empty())
        return rows;
    // A folder without sub-folders is itself the one category, under its parent.
    QString f = Q(root);
    while (f.size() > 1 && (f.endsWith('/') || f.endsWith('\\')))
        f.chop(1);
    // Without a separator lastIndexOf gives -1, so mid(0) takes the whole string as the name.
    const CString name =
        zvfw::FromQString(f.mid(int(std::max(f.lastIndexOf('/'), f.lastIndexOf('\\'))) + 1));
    root = ParentFolder(root);
    return {name};
}

// QDir matches name filters without regard to case by default, so "A.LBL" is listed too. The sort
// ignores case as well, and names that differ only in case keep the order QDir gave them.
std::vector<CString> ListTemplates(const CString& folder) {
    std::vector<CString> out;
    QDir dir(Q(folder));
    for (const QString& name : dir.entryList({"*.lbl"}, QDir::Files))
        out.push_back(zvfw::FromQString(name));
    std::stable_sort(out.begin(), out.end(),
                     [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
    return out;
}

int CountTemplates(const CString& folder) {
    return int(ListTemplates(folder).size());
}

// Returns the first folder that exists, trying the more specific ones first. A reset passes over
// both the given root and the folder saved for the user, so it goes back to the machine's setting
// for the printer or to the general places after it.
CString GetTemplateRoot(const CString& root, BOOL reset) {
    if (!reset && !root.IsEmpty() && FolderExists(root))
        return root;
    std::vector<CString> candidates;
    std::string printer;
    if (GetPrinterList().GetCurrentName(printer) && !printer.empty()) {
        CString user;
        // On a reset this stays empty; the loop below skips empty candidates, and the machine's
        // lookup then has no user folder to fall back on.
        if (!reset)
            user = AfxGetProfile().GetProfileString(kSection, printer.c_str(), "");
        candidates.push_back(user);
        candidates.push_back(GetMachineProfileString(kSection, printer.c_str(), user));
    }
    candidates.push_back(GetMachineProfileString(kSection, "Default", ""));
    // Then the templates installed with the program, then the user's own
    // documents; never the folder the program happened to start in.
    candidates.push_back(GetProgramFolder() + "templates");
    candidates.push_back(GetDocumentsFolder());
    for (const CString& c : candidates)
        if (!c.IsEmpty() && FolderExists(c))
            return c;
    return zvfw::FromQString(QDir::homePath());
}

// The folder is kept per printer, under the key that GetTemplateRoot reads, so nothing is saved
// when there is no current printer.
void SaveTemplateRoot(const CString& root) {
    std::string printer;
    if (!root.IsEmpty() && GetPrinterList().GetCurrentName(printer) && !printer.empty())
        AfxGetProfile().WriteProfileString(kSection, printer.c_str(), root);
}

// --- texts

int CountAutoTextObjects(CZvDoc& doc) {
    // The test is the one FillInFrom applies to its source objects, so a count above zero means
    // the active label has texts to offer. GetNext moves p on before the object is used.
    int n = 0;
    const CObList& list = doc.GetObjects();
    for (POSITION p = list.GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(list.GetNext(p));
        n += o->m_wAutoKind != 0 && Editable(o);
    }
    return n;
}

AutoFormatTexts::AutoFormatTexts(CZvDoc& doc) : m_doc(doc) {}

// Records the template's own frames, so it has to run before any text is changed. A text of at
// most one character gets an empty rectangle, which SetTextKeepingFrame takes as no limit: such an
// object may grow with its new text.
void AutoFormatTexts::BuildRectangleMap() {
    m_rects.clear();
    const CObList& list = m_doc.GetObjects();
    for (POSITION p = list.GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(list.GetNext(p));
        if (!Editable(o))
            continue;
        CString text;
        o->GetText(text);
        m_rects[o] = text.GetLength() > 1 ? CRect(o->m_position) : CRect();
    }
}

// Matches objects by kind in list order and uses each source once. If the template has two objects
// of kind 3 and the active label has two, the first takes the first text and the second takes the
// other; with one source, the second keeps the template's text. Returns how many were filled.
int AutoFormatTexts::FillInFrom(CZvDoc& active) {
    std::set<CZvObj*> used;
    int filled = 0;
    const CObList& list = m_doc.GetObjects();
    const CObList& source = active.GetObjects();
    for (POSITION p = list.GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(list.GetNext(p));
        if (o->m_wAutoKind == 0 || !Editable(o))
            continue;
        for (POSITION q = source.GetHeadPosition(); q;) {
            auto* s = static_cast<CZvObj*>(source.GetNext(q));
            if (s->m_wAutoKind != o->m_wAutoKind || !Editable(s) || used.count(s))
                continue;
            CString text;
            s->GetText(text);
            SetTextKeepingFrame(o, text);
            used.insert(s);
            ++filled;
            break;
        }
    }
    return filled;
}

void AutoFormatTexts::SetTextKeepingFrame(CZvObj* object, const CString& text) {
    if (!object)
        return;
    // The recorded frame is used rather than the present one, so repeated edits are all measured
    // against the template. An object missing from the map is held to the position it has before
    // the new text is set.
    const auto it = m_rects.find(object);
    const CRect frame = Normalized(it != m_rects.end() ? it->second : CRect(object->m_position));
    object->SetText(text, 0);
    if (frame.IsRectEmpty())
        return;
    if (auto* t = dynamic_cast<CTextObj*>(object))
        t->CheckFrameFit();
    // Measured after SetText and CheckFrameFit, so the comparison sees what they did to the
    // position. Width and height are checked separately: with a frame 100 wide and 20 high, a
    // result of 140 by 15 gets its left and right edges back but keeps its height of 15.
    CRect now = Normalized(object->m_position);
    bool moved = false;
    // A longer text never makes the object wider or taller than the template's frame.
    if (now.Width() > frame.Width()) {
        now.left = frame.left;
        now.right = frame.right;
        moved = true;
    }
    if (now.Height() > frame.Height()) {
        now.top = frame.top;
        now.bottom = frame.bottom;
        moved = true;
    }
    if (moved)
        object->MoveTo(now);
}

// The wizard's forward direction is FindPrevTextObject and its backward one FindNextTextObject.
// First, HasNext, HasPrevious and Step must agree on this, or the buttons would be enabled for the
// wrong end of the list.
void AutoFormatTexts::First() {
    m_pCurrent = FindPrevTextObject(m_doc.GetObjects(), nullptr);
}

bool AutoFormatTexts::HasNext() const {
    return m_pCurrent && FindPrevTextObject(m_doc.GetObjects(), m_pCurrent);
}

bool AutoFormatTexts::HasPrevious() const {
    return m_pCurrent && FindNextTextObject(m_doc.GetObjects(), m_pCurrent);
}

// At either end the search finds nothing and the current object stays, so stepping does not lose
// the selection.
void AutoFormatTexts::Step(bool next) {
    CZvObj* to = next ? FindPrevTextObject(m_doc.GetObjects(), m_pCurrent)
                      : FindNextTextObject(m_doc.GetObjects(), m_pCurrent);
    if (to)
        m_pCurrent = to;
}

// Empty when there is no current editable text or its kind is not among the application's kinds.
CString AutoFormatTexts::KindName() const {
    if (!Editable(m_pCurrent))
        return CString();
    for (const AutoFormatKind& k : AutoFormatKinds(AfxGetApp()))
        if (k.kind == m_pCurrent->m_wAutoKind)
            return k.name;
    return CString();
}

// --- previews

void FitLabelToRect(CDC* dc, const CRect& label, const CRect& target) {
    // Sizes are held to at least 1 to avoid dividing by zero or setting an empty extent. The 2
    // units taken off the target leave a margin. For a label of 1000 by 500 in a target of 202 by
    // 202 the scale is min(0.2, 0.4) = 0.2, so it is drawn 200 by 100, with its origin at 1, 51.
    const int lw = std::max(1, label.Width()), lh = std::max(1, label.Height());
    const int tw = std::max(1, target.Width() - 2), th = std::max(1, target.Height() - 2);
    // One scale for both axes: the label keeps its shape.
    const double scale = std::min(double(tw) / lw, double(th) / lh);
    const int w = std::max(1, int(lw * scale + 0.5)), h = std::max(1, int(lh * scale + 0.5));
    // The mode comes first because GDI ignores extents in the mapping modes with fixed scales.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowOrg(label.left, label.top);
    dc->SetWindowExt(lw, lh);
    dc->SetViewportExt(w, h);
    dc->SetViewportOrg(target.left + std::max(0, (target.Width() - w) / 2),
                       target.top + std::max(0, (target.Height() - h) / 2));
}

// Returns a null image for an empty size. If the device context cannot be made, the result is
// still the plain background with any captions.
QImage RenderLabelPreview(CZvDoc& doc, QSize size, const CString& top, const CString& bottom) {
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(kWorkspace);
    RECT paper, label;
    doc.GetLabelRect(&paper, &label, TRUE);
    DeviceInfo info;
    info.width = size.width();
    info.height = size.height();
    CDC dc;
    if (dc.CreateImageDC(&image, &info)) {
        // The scale comes from the paper rectangle, not the label's; PreviewClicks does the same
        // sum backwards and has to be changed along with this.
        FitLabelToRect(&dc, Normalized(CRect(paper)), CRect(0, 0, size.width(), size.height()));
        doc.DrawPaper(&dc, nullptr);
        // Released before the captions are drawn, because Qt allows one active painter on an image
        // at a time.
        dc.DeleteDC();
    }
    if (!top.IsEmpty() || !bottom.IsEmpty()) {
        QPainter p(&image);
        p.setPen(QApplication::palette().color(QPalette::HighlightedText));
        const QRect inner = image.rect().adjusted(2, 2, -2, -2);
        p.drawText(inner, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, Q(top));
        p.drawText(inner, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, Q(bottom));
    }
    return image;
}

// --- page 1: categories

namespace {
// Backspace and F5 in the category list; a double click presses Next.
class CategoryKeys : public QObject {
public:
    // The list is the parent and deletes the filter; the page is only pointed to.
    CategoryKeys(CFormCategory* page, QObject* parent) : QObject(parent), m_page(page) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Returning true keeps these two keys from the list's own handling; other events go on as
        // usual.
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Backspace) {
                m_page->GoUp();
                return true;
            }
            if (key == Qt::Key_F5) {
                m_page->Reset();
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    CFormCategory* m_page;
};
} // namespace

BOOL CFormCategory::OnInitDialog() {
    InitDialogWithHelpTable(kCategoryHelp);
    // The root has to be settled before FillList reads it, and the row handler connected, since
    // that handler is what stores the selected category.
    m_strRoot = GetTemplateRoot(m_strRoot, FALSE);
    if (auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_FORM_CATEGORIES))) {
        list->installEventFilter(new CategoryKeys(this, list));
        QObject::connect(list, &QListWidget::currentRowChanged, list, [list](int row) {
            // Clearing the list can report row -1, which must not overwrite the remembered
            // category.
            if (row >= 0 && list->item(row))
                RememberedAutoFormat().category = zvfw::FromQString(list->item(row)->text());
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list, [this] {
            if (GetSheet())
                GetSheet()->PressButton(PSBTN_NEXT);
        });
    }
    FillList();
    // The box is offered only when the active label has texts to give. A disabled box shows
    // unchecked, but the remembered choice is left alone.
    const bool canFill = m_pActiveDoc && CountAutoTextObjects(*m_pActiveDoc) > 0;
    if (QAbstractButton* fill = Button(this, IDC_FORM_FILL_TEXTS)) {
        fill->setEnabled(canFill);
        fill->setChecked(canFill && RememberedAutoFormat().fillIn);
    }
    return TRUE;
}

void CFormCategory::FillList() {
    auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_FORM_CATEGORIES));
    if (!list)
        return;
    // Copied before the list is touched, because selecting a row changes the remembered category
    // through the row handler.
    const CString remembered = RememberedAutoFormat().category;
    // This may move m_strRoot up to its parent, when the folder has no sub-folders of its own.
    const std::vector<CString> rows = ListCategories(m_strRoot);
    list->clear();
    const QIcon folder = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    // The first row is selected when the remembered category is not in this folder, and the
    // handler then remembers that row instead.
    int chosen = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        list->addItem(new QListWidgetItem(folder, Q(rows[i])));
        if (rows[i] == remembered)
            chosen = int(i);
    }
    if (list->count()) {
        list->setCurrentRow(chosen);
        list->scrollToItem(list->item(chosen));
    }
}

void CFormCategory::GoUp() {
    m_strRoot = ParentFolder(m_strRoot);
    FillList();
}

// TRUE makes the search ignore the present folder and the user's saved one.
void CFormCategory::Reset() {
    m_strRoot = GetTemplateRoot(m_strRoot, TRUE);
    FillList();
}

BOOL CFormCategory::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) != IDC_FORM_FOLDER)
        return CPropertyPageHelp::OnCommand(wParam, lParam);
    CFolderDialog dlg(this);
    dlg.SetPath(m_strRoot);
    // Cancelling the folder dialog leaves the root and the list as they were.
    if (dlg.DoModal() == IDOK) {
        m_strRoot = dlg.GetPath();
        FillList();
    }
    return TRUE;
}

BOOL CFormCategory::OnSetActive() {
    if (GetSheet())
        GetSheet()->SetWizardButtons(PSWIZB_NEXT);
    return CPropertyPageHelp::OnSetActive();
}

// Gives the following pages their Back button, which this first page hides. The fill choice is
// read only from an enabled box, so a run without a usable active label does not wipe it.
BOOL CFormCategory::OnKillActive() {
    if (GetSheet())
        GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    if (QAbstractButton* fill = Button(this, IDC_FORM_FILL_TEXTS); fill && fill->isEnabled())
        RememberedAutoFormat().fillIn = fill->isChecked();
    return CPropertyPageHelp::OnKillActive();
}

// Returning 0 lets the wizard go on and -1 keeps this page. A folder with templates is accepted
// even if it has sub-folders too; one with sub-folders alone becomes the new root, so Next steps
// down a level; one with neither brings up a message.
LRESULT CFormCategory::OnWizardNext() {
    const CString chosen = JoinFolder(m_strRoot, RememberedAutoFormat().category);
    if (CountTemplates(chosen) > 0) {
        m_strChosen = chosen;
        // The later pages start afresh, even if the same folder is chosen again.
        if (m_pTemplates)
            m_pTemplates->FreePreviews();
        if (m_pText)
            m_pText->DeleteDocument();
        return 0;
    }
    if (!ListSubFolders(chosen).empty()) {
        m_strRoot = chosen;
        FillList();
        return -1;
    }
    AfxMessageBox(IDS_NO_TEMPLATES, MB_OK | MB_ICONINFORMATION);
    return -1;
}

// --- page 2: templates

BOOL CFormTemplate::OnInitDialog() {
    InitDialogWithHelpTable(kTemplateHelp);
    m_grid.ReplaceControl(this, IDC_FORM_TEMPLATES);
    m_grid.SetFrameSelection(true);
    m_grid.SetCellDrawer(
        [this](QPainter& p, const QRect& cell, int item, bool selected, bool focused) {
            // Previews are made as cells are drawn, so a large folder does not open all its files
            // at once. A template that does not open gets a plain button-coloured cell.
            if (const QImage* preview = Preview(item, cell.size()))
                p.drawImage(cell.topLeft(), *preview);
            else
                p.fillRect(cell, QApplication::palette().color(QPalette::Button));
            m_grid.DrawItemBackground(p, cell, selected, focused);
        });
    // Code 1 is treated as a change of selection and code 2 as a request to go on, which is
    // followed only for a template that opens.
    m_grid.SetNotifyHandler([this](UINT code) {
        if (code == 1)
            OnSelectionChanged();
        else if (code == 2 && Preview(m_grid.GetCurSel()) && GetSheet())
            GetSheet()->PressButton(PSBTN_NEXT);
    });
    return TRUE;
}

// Both lists go together. Preview checks its index against m_state, so it returns null until
// FillTemplates sizes them again.
void CFormTemplate::FreePreviews() {
    m_previews.clear();
    m_state.clear();
}

void CFormTemplate::FillTemplates() {
    m_names = m_pCategory ? ListTemplates(m_pCategory->m_strChosen) : std::vector<CString>();
    const int n = int(m_names.size());
    m_grid.SetItemCount(n, 2, 2, true);
    for (int i = 0; i < n; ++i)
        m_grid.Model().SetItemText(i, m_names[size_t(i)]);
    // The model may now be in another order than m_names, which is why previews and the selected
    // name are looked up through the model's item text.
    m_grid.Model().SortItems(n);
    // A negative result means the remembered template is not in this folder, and the first item is
    // selected instead. With no items at all SelectedName gives an empty string.
    const int at = m_grid.Model().SelectString(0, RememberedAutoFormat().templateName);
    m_grid.SetCurSel(at < 0 ? 0 : at);
    RememberedAutoFormat().templateName = SelectedName();
    // A state of 0 means not yet tried, 1 that no preview could be made and 2 that the image is
    // ready.
    m_state.assign(size_t(n), 0);
    m_previews.assign(size_t(n), QImage());
}

// Without a valid size any finished preview will do, and a first one is made at 160 by 100. When
// the cell is then drawn at, say, 120 by 90, the sizes differ and the image is made once more to
// fit. The pointer leads into m_previews, so it must not be kept past the next refill or
// FreePreviews.
const QImage* CFormTemplate::Preview(int cell, QSize size) {
    if (cell < 0 || cell >= int(m_state.size()))
        return nullptr;
    QImage& image = m_previews[size_t(cell)];
    // Made once per cell size; a file that does not open is not tried again.
    const bool stale = m_state[size_t(cell)] == 2 && size.isValid() && image.size() != size;
    if (m_state[size_t(cell)] == 0 || stale) {
        const CString name = m_grid.Model().GetItemText(cell);
        image = QImage();
        if (CZvDoc* doc =
                OpenLabel(JoinFolder(m_pCategory ? m_pCategory->m_strChosen : CString(), name))) {
            CString media;
            doc->GetLayout().GetMediaText(media);
            image = RenderLabelPreview(*doc, size.isValid() ? size : QSize(160, 100), name, media);
            delete doc;
        }
        m_state[size_t(cell)] = image.isNull() ? 1 : 2;
    }
    return m_state[size_t(cell)] == 2 ? &image : nullptr;
}

CString CFormTemplate::SelectedName() const {
    const int at = m_grid.GetCurSel();
    return at >= 0 && at < m_grid.Model().GetCount() ? m_grid.Model().GetItemText(at) : CString();
}

// Asking for the preview opens the file, so Next is offered only for a template that can be
// loaded.
void CFormTemplate::OnSelectionChanged() {
    RememberedAutoFormat().templateName = SelectedName();
    if (GetSheet())
        GetSheet()->SetWizardButtons(Preview(m_grid.GetCurSel()) ? PSWIZB_BACK | PSWIZB_NEXT
                                                                 : PSWIZB_BACK);
}

BOOL CFormTemplate::OnSetActive() {
    SetText(this, IDC_FORM_CATEGORY_NAME,
            (m_pCategory ? RememberedAutoFormat().category : CString()) + " ");
    // The folder is read again each time the page is shown. The list must be filled before
    // OnSelectionChanged, which needs the new selection and state to set the buttons.
    FillTemplates();
    OnSelectionChanged();
    if (m_names.empty() && GetSheet())
        GetSheet()->SetWizardButtons(PSWIZB_BACK);
    if (m_grid.GetWidget())
        m_grid.GetWidget()->update();
    return CPropertyPageHelp::OnSetActive();
}

// --- page 3: texts

namespace {
// A click in the preview picks the next text under the pointer.
class PreviewClicks : public QObject {
public:
    PreviewClicks(CFormText* page, QObject* parent) : QObject(parent), m_page(page) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress && m_page->m_pDoc && m_page->m_texts) {
            auto* w = static_cast<QWidget*>(watched);
            const QPointF at = static_cast<QMouseEvent*>(e)->position();
            // Comes before the selection changes, so that typed text goes to the object it was
            // typed for.
            m_page->CommitText();
            RECT paper, label;
            m_page->m_pDoc->GetLabelRect(&paper, &label, TRUE);
            const CRect l = Normalized(CRect(paper));
            // Undoes FitLabelToRect for the widget's size. With paper of 1000 by 500 at 0, 0 in a
            // widget of 202 by 202, the scale is 0.2 and the drawing starts at 1, 51, so a click
            // at 101, 101 means the point 500, 250 on the label.
            const int tw = std::max(1, w->width() - 2), th = std::max(1, w->height() - 2);
            const double scale =
                std::min(double(tw) / std::max(1, l.Width()), double(th) / std::max(1, l.Height()));
            const int dw = int(l.Width() * scale + 0.5), dh = int(l.Height() * scale + 0.5);
            const double x0 = std::max(0, (w->width() - dw) / 2);
            const double y0 = std::max(0, (w->height() - dh) / 2);
            POINT p{LONG(l.left + (at.x() - x0) / scale), LONG(l.top + (at.y() - y0) / scale)};
            // The current text is skipped so that another click at the same place can reach a text
            // overlapping it. If nothing else is found there, the current one stays.
            CObList skip;
            if (m_page->m_texts->Current())
                skip.AddTail(m_page->m_texts->Current());
            if (CZvObj* o = m_page->m_pDoc->NextObjectAt(p, &skip, TRUE, ZV_QUERY_EDITABLE_TEXT))
                m_page->m_texts->SetCurrent(o);
            m_page->UpdateControls();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    CFormText* m_page;
};
} // namespace

// Frees the working document when the wizard is cancelled; after TakeDocument there is nothing
// left to free.
CFormText::~CFormText() {
    DeleteDocument();
}

BOOL CFormText::OnInitDialog() {
    InitDialogWithHelpTable(kTextHelp);
    // Qt sends this on Enter and when the field loses the focus; CommitText ignores it if nothing
    // was typed.
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_AUTO_TEXT)))
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [this] { CommitText(); });
    if (QWidget* preview = GetDlgItemWidget(IDC_FORM_PREVIEW))
        preview->installEventFilter(new PreviewClicks(this, preview));
    return TRUE;
}

// The texts go first because they refer to the document. Removing the temporary file as well keeps
// working copies from piling up on disk.
void CFormText::DeleteDocument() {
    m_texts.reset();
    if (m_pDoc)
        m_pDoc->DeleteAndRemoveTemp();
    m_pDoc = nullptr;
    m_strPath.Empty();
}

BOOL CFormText::LoadTemplate() {
    const AutoFormatMemory& memory = RememberedAutoFormat();
    const CString path =
        JoinFolder(m_pCategory ? m_pCategory->m_strChosen : CString(), memory.templateName);
    SetText(this, IDC_FORM_PATH, path);
    // Going back and returning with the same template selected keeps the document and the texts
    // already edited.
    if (m_pDoc && path == m_strPath)
        return TRUE;
    DeleteDocument();
    CZvDoc* doc = OpenLabel(path);
    // The wizard edits a private copy: the template file is never written.
    if (doc && !doc->SaveToTempFile(memory.templateName)) {
        doc->DeleteAndRemoveTemp();
        doc = nullptr;
    }
    if (!doc)
        return FALSE;
    m_pDoc = doc;
    m_strPath = path;
    m_texts = std::make_unique<AutoFormatTexts>(*doc);
    // The order matters: frames are recorded from the template's own texts, then the active
    // label's texts are filled in within those frames, and only then is the first text selected
    // for editing.
    m_texts->BuildRectangleMap();
    if (memory.fillIn && m_pCategory && m_pCategory->m_pActiveDoc)
        m_texts->FillInFrom(*m_pCategory->m_pActiveDoc);
    m_texts->First();
    return TRUE;
}

BOOL CFormText::OnSetActive() {
    if (!LoadTemplate())
        return FALSE;
    if (GetSheet())
        GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    UpdateControls();
    return CPropertyPageHelp::OnSetActive();
}

// Texts must be in the document before the option page draws it or Finish takes it.
BOOL CFormText::OnKillActive() {
    CommitText();
    return CPropertyPageHelp::OnKillActive();
}

void CFormText::UpdateControls() {
    CZvObj* current = m_texts ? m_texts->Current() : nullptr;
    if (QWidget* next = GetDlgItemWidget(IDC_AUTO_NEXT))
        next->setEnabled(m_texts && m_texts->HasNext());
    if (QWidget* previous = GetDlgItemWidget(IDC_AUTO_PREVIOUS))
        previous->setEnabled(m_texts && m_texts->HasPrevious());
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_AUTO_TEXT))) {
        CString text;
        if (current)
            current->GetText(text);
        m_bShowing = true;
        edit->setText(Q(text));
        edit->selectAll();
        // Marks the text as not typed by the user, so that CommitText does not write it back to
        // the object.
        edit->setModified(false);
        edit->setEnabled(current != nullptr);
        m_bShowing = false;
    }
    SetText(this, IDC_FORM_TEXT_KIND, m_texts ? m_texts->KindName() : CString());
    ShowPreview();
}

void CFormText::CommitText() {
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_AUTO_TEXT));
    // Several events can ask for the same commit, such as the loss of focus followed by the Next
    // button. Only the first finds the field modified, because the flag is cleared once the text
    // is set.
    if (!edit || !edit->isModified() || !m_texts || !m_texts->Current())
        return;
    m_texts->SetTextKeepingFrame(m_texts->Current(), zvfw::FromQString(edit->text()));
    edit->setModified(false);
    ShowPreview();
}

void CFormText::ShowPreview() {
    auto* preview = qobject_cast<QLabel*>(GetDlgItemWidget(IDC_FORM_PREVIEW));
    if (!preview || !m_pDoc)
        return;
    const QSize size = preview->size().isEmpty() ? kTextPreviewSize : preview->size();
    preview->setPixmap(QPixmap::fromImage(RenderLabelPreview(*m_pDoc, size, "", "")));
}

BOOL CFormText::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if ((id == IDC_AUTO_NEXT || id == IDC_AUTO_PREVIOUS) && m_texts) {
        // The typed text is stored before the step, while the object it belongs to is still the
        // current one. The focus then goes back to the field, where the whole new text is selected
        // for overtyping.
        CommitText();
        m_texts->Step(id == IDC_AUTO_NEXT);
        UpdateControls();
        if (QWidget* edit = GetDlgItemWidget(IDC_AUTO_TEXT))
            edit->setFocus();
        return TRUE;
    }
    return CPropertyPageHelp::OnCommand(wParam, lParam);
}

// The caller becomes the owner. Clearing m_pDoc keeps the destructor from deleting a document that
// is now in use elsewhere, and m_texts is dropped because it refers to it.
CZvDoc* CFormText::TakeDocument() {
    CZvDoc* doc = m_pDoc;
    m_pDoc = nullptr;
    m_texts.reset();
    m_strPath.Empty();
    return doc;
}

// --- page 4: options

BOOL CFormOption::OnSetActive() {
    // Refuses the page when there is no working document to set options for.
    if (!m_pText || !m_pText->m_pDoc)
        return FALSE;
    const AutoFormatMemory& memory = RememberedAutoFormat();
    if (GetSheet())
        GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    SetText(this, IDC_FORM_PATH, m_pText->m_strPath);
    const bool active = m_pCategory && m_pCategory->m_pActiveDoc;
    if (QAbstractButton* layout = Button(this, IDC_FORM_USE_LAYOUT)) {
        layout->setEnabled(active);
        layout->setChecked(active && memory.sameLayout);
    }
    if (QAbstractButton* mono = Button(this, IDC_FORM_MONOCHROME)) {
        // A monochrome template shows the box checked and disabled, since the option cannot turn
        // it back to colour.
        const bool templateMono = m_pText->m_pDoc->GetLayout().m_bMonochrome;
        mono->setEnabled(!templateMono);
        mono->setChecked(templateMono || memory.mono);
    }
    if (QAbstractButton* print = Button(this, IDC_FORM_PRINT))
        print->setChecked(memory.print);
    if (auto* preview = qobject_cast<QLabel*>(GetDlgItemWidget(IDC_FORM_PREVIEW))) {
        const QSize size = preview->size().isEmpty() ? kTextPreviewSize : preview->size();
        preview->setPixmap(QPixmap::fromImage(RenderLabelPreview(*m_pText->m_pDoc, size, "", "")));
    }
    return CPropertyPageHelp::OnSetActive();
}

// Turns Finish back into Next for the page that is shown after going back.
BOOL CFormOption::OnKillActive() {
    if (GetSheet())
        GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CPropertyPageHelp::OnKillActive();
}

BOOL CFormOption::OnWizardFinish() {
    AutoFormatMemory& memory = RememberedAutoFormat();
    QAbstractButton* layout = Button(this, IDC_FORM_USE_LAYOUT);
    QAbstractButton* mono = Button(this, IDC_FORM_MONOCHROME);
    QAbstractButton* print = Button(this, IDC_FORM_PRINT);
    CZvDoc* active = m_pCategory ? m_pCategory->m_pActiveDoc : nullptr;
    // The fit changes the working document itself, so it waits for Finish; ticking the box has no
    // effect on the preview.
    if (layout && layout->isChecked() && active && m_pText && m_pText->m_pDoc)
        m_pText->m_pDoc->FitObjectsToLayout(active->GetLayout());
    // Only enabled boxes are remembered, so a state forced by the template or by the lack of an
    // active label does not replace the user's choice. The monochrome and print choices are
    // carried out later, by RunAutoFormatWizard, from this memory.
    if (layout && layout->isEnabled())
        memory.sameLayout = layout->isChecked();
    if (mono && mono->isEnabled())
        memory.mono = mono->isChecked();
    if (print)
        memory.print = print->isChecked();
    return TRUE;
}

// --- the wizard

CAutoFormatWizard::CAutoFormatWizard() : CZvPropertySheet(IDS_AUTO_FORMAT) {
    // Pages are shown in the order they are added. They are members of the wizard, so the pointers
    // set between them stay good as long as it lives, and they must be in place before the first
    // page is shown.
    AddPage(&m_category);
    AddPage(&m_template);
    AddPage(&m_text);
    AddPage(&m_option);
    SetWizardMode();
    m_category.m_pTemplates = &m_template;
    m_category.m_pText = &m_text;
    m_template.m_pCategory = &m_category;
    m_text.m_pCategory = &m_category;
    m_option.m_pCategory = &m_category;
    m_option.m_pText = &m_text;
}

CZvDoc* RunAutoFormatWizard() {
    CZvApp* app = CZvApp::Get();
    CZvDocTemplate* tmpl = app ? app->GetLabelTemplate() : nullptr;
    if (!tmpl)
        return nullptr;
    CAutoFormatWizard wizard;
    // Looked up before the new label exists, so this is the label the user was working on.
    wizard.m_category.m_pActiveDoc = CZvDocTemplate::GetActiveLabelDoc();
    // On any other result the wizard's destructor frees the working document, and the template
    // folder is not saved.
    if (wizard.DoModal() != ID_WIZFINISH)
        return nullptr;
    wizard.m_template.FreePreviews();
    SaveTemplateRoot(wizard.m_category.m_strRoot);
    const BOOL mono = RememberedAutoFormat().mono;
    const BOOL print = RememberedAutoFormat().print;
    CZvDoc* doc = wizard.m_text.TakeDocument();
    if (!doc)
        return nullptr;
    // The new label is untitled; its working copy on disk is no longer needed.
    const CString temp = doc->GetTempFileName();
    if (!temp.IsEmpty())
        QFile::remove(Q(temp));
    tmpl->AddDocument(doc);
    CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
    tmpl->SetDefaultTitle(doc);
    if (frame)
        tmpl->InitialUpdateFrame(frame, doc, TRUE);
    // A template linked to a database finds it again (beside the template when
    // it moved), and the new label may then write to it.
    if (!doc->GetMerge().IsEmpty() && doc->RelinkDatabase(nullptr, wizard.m_text.m_strPath))
        if (ILabelDatabaseService* db = GetLabelDatabaseService())
            db->SetDocumentWriteProtect(doc->GetMerge(), FALSE);
    ++tmpl->m_nUntitledCount;
    // Either the template or the option makes the label monochrome; an unchecked option does not
    // undo the template's setting.
    doc->GetLayout().m_bMonochrome = doc->GetLayout().m_bMonochrome || mono;
    // The label exists only in memory now, so it is marked as changed to have closing it ask about
    // saving.
    doc->SetModifiedFlag();
    // The frame was opened before the monochrome setting was made, so its views have to draw
    // again.
    doc->UpdateAllViews(nullptr, 0);
    if (print)
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    return doc;
}
