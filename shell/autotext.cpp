/*
 * Walks a label's editable texts and lets the user change the wording and auto-format kind of one
 * at a time. RunAutoTextPalette runs CAutoTextDlg modally; the dialog passes edits to
 * AutoTextModel, which buffers them and leaves the object alone until Commit. Open picks the
 * starting object, Show loads an object into the buffer, and Step commits before it moves on, so
 * pending edits reach the label before the buffer is reused. After a step the dialog calls
 * ShowModel to copy the model back into its widgets.
 */
#include "shell/autotext.h"

#include "document/label/undo_history.h"
#include "document/label/zvdoc.h"
#include "document/objects/zvobj.h"
#include "platform/framework/afxres.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/profile.h"
#include "shell/tool.h"
#include "shell/viewcmds.h"
#include "shell/zvview.h"
#include "text/textobj.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {

// The kinds of the table and their name strings.
struct KindName {
    WORD kind;
    UINT nameId;
};
// The numbers are compared with and stored in the objects' m_wAutoKind, so renumbering a row
// changes what existing marks mean. Keep kind 0 first: index 0 is the entry Show falls back to.
constexpr KindName kKindNames[] = {
    {0, IDS_ATTR_NONE},
    {1, IDS_AUTO_KIND_NAME},
    {2, IDS_AUTO_KIND_COMPANY},
    {3, IDS_AUTO_KIND_DEPARTMENT},
    {4, IDS_AUTO_KIND_JOB_TITLE},
    {10, IDS_AUTO_KIND_POSTAL_CODE},
    {11, IDS_AUTO_KIND_ADDRESS1},
    {12, IDS_AUTO_KIND_ADDRESS2},
    {13, IDS_AUTO_KIND_ADDRESS3},
    {14, IDS_AUTO_KIND_COUNTRY},
    {20, IDS_AUTO_KIND_TELEPHONE},
    {21, IDS_AUTO_KIND_FAX},
    {22, IDS_AUTO_KIND_MOBILE},
    {23, IDS_AUTO_KIND_EMAIL},
    {24, IDS_AUTO_KIND_WEB_SITE},
    {30, IDS_AUTO_KIND_PRODUCT},
    {31, IDS_AUTO_KIND_CODE},
    {32, IDS_AUTO_KIND_PRICE},
    {33, IDS_AUTO_KIND_QUANTITY},
    {34, IDS_AUTO_KIND_DATE},
    {35, IDS_AUTO_KIND_LOT},
    {36, IDS_AUTO_KIND_DESCRIPTION},
    {37, IDS_AUTO_KIND_NOTE},
    {40, IDS_AUTO_KIND_TITLE},
    {32767, IDS_AUTO_KIND_OTHER},
};
constexpr WORD kFirstUserKind = 50;
constexpr int kUserKinds = 10;

bool Editable(CZvObj* o) {
    return o && o->Query(ZV_QUERY_EDITABLE_TEXT, 0, nullptr);
}

} // namespace

std::vector<AutoFormatKind> AutoFormatKinds(CWinApp* app) {
    std::vector<AutoFormatKind> kinds;
    for (const KindName& k : kKindNames) {
        CString name;
        if (name.LoadString(k.nameId))
            kinds.push_back({k.kind, name});
    }
    // UserID1 becomes kind 50 and UserID10 becomes 59 (50 + 10 - 1). An empty name leaves a gap
    // instead of moving later kinds down, so UserID3 is 52 even when UserID2 is unset. Without an
    // app the user kinds are left out.
    for (int n = 1; app && n <= kUserKinds; ++n) {
        CString key;
        key.Format("UserID%d", n);
        CString name = app->GetProfileString("AutoFormat", key, "");
        if (!name.IsEmpty())
            kinds.push_back({WORD(kFirstUserKind + n - 1), name});
    }
    return kinds;
}

// Walking towards the head of the list goes down the drawing order. With editable texts A, B, C in
// list order, null gives C, C gives B, and A gives null.
CZvObj* FindPrevTextObject(const CObList& list, CZvObj* from) {
    POSITION p = from ? list.Find(from) : list.GetTailPosition();
    // GetPrev returns the element at p and moves p back, so this call steps over from itself. An
    // object that is not in the list leaves p null, and the result is null.
    if (from && p)
        list.GetPrev(p);
    while (p) {
        auto* o = static_cast<CZvObj*>(list.GetPrev(p));
        if (Editable(o))
            return o;
    }
    return nullptr;
}

CZvObj* FindNextTextObject(const CObList& list, CZvObj* from) {
    POSITION p = from ? list.Find(from) : list.GetHeadPosition();
    if (from && p)
        list.GetNext(p);
    while (p) {
        auto* o = static_cast<CZvObj*>(list.GetNext(p));
        if (Editable(o))
            return o;
    }
    return nullptr;
}

// --- the model

AutoTextModel::AutoTextModel(CZvDoc& doc, CZvView* view, std::vector<AutoFormatKind> kinds)
    : m_doc(doc), m_pView(view), m_kinds(std::move(kinds)) {}

bool AutoTextModel::Open() {
    CZvObj* first = nullptr;
    if (m_pView) {
        CObList& sel = m_pView->GetSelection();
        for (POSITION p = sel.GetTailPosition(); p && !first;) {
            auto* o = static_cast<CZvObj*>(sel.GetPrev(p));
            if (Editable(o))
                first = o;
        }
    }
    if (!first)
        first = FindPrevTextObject(m_doc.GetObjects(), nullptr);
    if (!first)
        return false;
    Show(first);
    return true;
}

// Refills the buffer from object, which must not be null. Pending edits of the previous object are
// dropped here, so Step commits first.
void AutoTextModel::Show(CZvObj* object) {
    m_pCurrent = object;
    m_text.Empty();
    object->GetText(m_text);
    m_bTextModified = false;
    // A kind the list does not hold shows the first entry.
    m_kindIndex = 0;
    for (int i = int(m_kinds.size()) - 1; i >= 0; --i)
        if (m_kinds[size_t(i)].kind == object->m_wAutoKind) {
            m_kindIndex = i;
            break;
        }
    if (m_pView)
        m_pView->SelectAndScrollIntoView(object, TRUE);
}

// Edits the buffer, not the object. m_bTextModified belongs to the current object and is cleared
// by Show and Commit, while m_bChanged stays set for the life of the model.
void AutoTextModel::SetText(const CString& text) {
    m_text = text;
    m_bTextModified = true;
    m_bChanged = true;
}

// The range check keeps m_kinds[m_kindIndex] valid for Commit. Choosing the entry already shown
// sets m_bChanged too, but Commit compares the kinds and adds no undo step for it.
void AutoTextModel::SetKindIndex(int index) {
    if (index < 0 || size_t(index) >= m_kinds.size())
        return;
    m_kindIndex = index;
    m_bChanged = true;
}

bool AutoTextModel::HasNext() const {
    return m_pCurrent && FindPrevTextObject(m_doc.GetObjects(), m_pCurrent);
}

bool AutoTextModel::HasPrevious() const {
    return m_pCurrent && FindNextTextObject(m_doc.GetObjects(), m_pCurrent);
}

void AutoTextModel::Commit() {
    CZvObj* o = m_pCurrent;
    if (!Editable(o))
        return;
    const WORD kind = m_kinds.empty() ? o->m_wAutoKind : m_kinds[size_t(m_kindIndex)].kind;
    // The undo record is made before SetText and the kind assignment below, while the object still
    // holds its old state. Text and kind changed together give one record.
    if (m_bTextModified || kind != o->m_wAutoKind) {
        m_doc.RecordUndo(o, UNDO_CHANGED, IDS_UNDO_TEXT);
        m_doc.SetModifiedFlag();
    }
    if (m_bTextModified) {
        o->Invalidate(nullptr);
        o->SetText(m_text, 0);
        o->Invalidate(nullptr);
    }
    // With the flag cleared and the kind stored, a second Commit without new edits records
    // nothing.
    m_bTextModified = false;
    o->m_wAutoKind = kind;
}

void AutoTextModel::Step(bool next) {
    if (!m_pCurrent)
        return;
    Commit();
    CObList& list = m_doc.GetObjects();
    CZvObj* to = next ? FindPrevTextObject(list, m_pCurrent) : FindNextTextObject(list, m_pCurrent);
    if (to)
        Show(to);
}

// --- the dialog

CAutoTextDlg::CAutoTextDlg(CZvDoc& doc, CZvView* view)
    : CDialogHelp(IDD_AUTO_TEXT, view),
      m_model(std::make_unique<AutoTextModel>(doc, view, AutoFormatKinds(AfxGetApp()))) {}

CAutoTextDlg::~CAutoTextDlg() = default;

BOOL CAutoTextDlg::OnInitDialog() {
    CDialogHelp::OnInitDialog();
    auto* kinds = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_AUTO_KIND));
    auto* text = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_AUTO_TEXT));
    if (kinds) {
        kinds->clear();
        for (const AutoFormatKind& k : m_model->Kinds())
            kinds->addItem(zvfw::ToQString(k.name), int(k.kind));
    }
    m_model->Open();
    auto changed = [this] {
        // The first change renames OK.
        if (auto* ok = qobject_cast<QPushButton*>(GetDlgItemWidget(IDOK))) {
            CString caption;
            if (caption.LoadString(IDS_AUTO_TEXT_CHANGED))
                ok->setText(zvfw::ToQString(caption));
        }
    };
    if (text)
        QObject::connect(text, &QLineEdit::textEdited, text, [this, changed](const QString& t) {
            if (m_bShowing)
                return;
            // Read before SetText sets m_bChanged; read afterwards it would always be false and OK
            // would not be renamed.
            const bool first = !m_model->Changed();
            m_model->SetText(zvfw::FromQString(t));
            if (first)
                changed();
        });
    // The combo was filled in the order of Kinds(), so its row is the model's kind index. Qt emits
    // activated for the user's choices, not for setCurrentIndex, so ShowModel does not come back
    // here.
    if (kinds)
        QObject::connect(kinds, &QComboBox::activated, kinds, [this, changed, text](int i) {
            const bool first = !m_model->Changed();
            m_model->SetKindIndex(i);
            if (first)
                changed();
            if (text)
                text->setFocus();
        });
    ShowModel();
    RECT placed{};
    if (GetProfileRect("Settings", "AutoTextPos", placed) && GetWidget())
        GetWidget()->move(placed.left, placed.top);
    if (text)
        text->setFocus();
    return FALSE;
}

// Copies the model into the widgets. m_bShowing keeps the text handler from taking this refill for
// a user's edit.
void CAutoTextDlg::ShowModel() {
    m_bShowing = true;
    CZvObj* o = m_model->Current();
    if (auto* text = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_AUTO_TEXT))) {
        text->setText(zvfw::ToQString(m_model->Text()));
        text->selectAll();
        text->setEnabled(o != nullptr);
    }
    if (auto* kinds = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_AUTO_KIND)))
        kinds->setCurrentIndex(m_model->KindIndex());
    if (QWidget* next = GetDlgItemWidget(IDC_AUTO_NEXT))
        next->setEnabled(m_model->HasNext());
    if (QWidget* prev = GetDlgItemWidget(IDC_AUTO_PREVIOUS))
        prev->setEnabled(m_model->HasPrevious());
    if (auto* type = qobject_cast<QLabel*>(GetDlgItemWidget(IDC_AUTO_TYPE))) {
        CString name;
        if (o)
            o->GetTypeName(name);
        type->setText(zvfw::ToQString(name));
    }
    m_bShowing = false;
}

BOOL CAutoTextDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == IDC_AUTO_NEXT || id == IDC_AUTO_PREVIOUS) {
        m_model->Step(id == IDC_AUTO_NEXT);
        ShowModel();
        if (QWidget* text = GetDlgItemWidget(IDC_AUTO_TEXT))
            text->setFocus();
        return TRUE;
    }
    return CDialogHelp::OnCommand(wParam, lParam);
}

// Stores what is still pending for the current object. Texts left through Next or Previous were
// committed at that step, so cancelling does not take them back.
void CAutoTextDlg::OnOK() {
    m_model->Commit();
    CDialogHelp::OnOK();
}

BOOL CAutoTextDlg::DestroyWindow() {
    // The palette opens again where it was closed.
    if (GetWidget()) {
        // Must run before the base call, while the window still has a position.
        RECT r{};
        GetWindowRect(&r);
        WriteProfileRect("Settings", "AutoTextPos", r);
    }
    return CDialogHelp::DestroyWindow();
}

void RunAutoTextPalette(CZvView* view) {
    CZvDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc)
        return;
    view->SendMessage(WM_COMMAND, ID_TOOL_SELECT);
    if (!FindPrevTextObject(doc->GetObjects(), nullptr))
        return;
    CAutoTextDlg dlg(*doc, view);
    dlg.DoModal();
    doc->UpdateAllViews(nullptr, ZV_HINT_ALL, nullptr);
}

void CLabelCommands::OnAutoFormatTexts() {
    RunAutoTextPalette(m_pView);
}

// Enabled as soon as the label holds an object; whether one of them is an editable text is checked
// in RunAutoTextPalette.
void CLabelCommands::OnUpdateAutoFormatTexts(CCmdUI* ui) {
    CZvDoc* doc = Doc();
    bool enable = doc && !doc->GetObjects().IsEmpty();
    // Text edited in place must hold something.
    if (enable)
        if (CZvObj* edited = m_pView->GetEditedText()) {
            CString text;
            edited->GetText(text);
            enable = !text.IsEmpty();
        }
    ui->Enable(enable);
}
