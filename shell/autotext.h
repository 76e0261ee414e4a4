// The auto-format text palette: the user walks through the label's texts
// from the top of the drawing order, edits each one and marks it with an
// auto-format kind, the mark by which a template's texts are filled in from
// another label. Every text or kind change is one undo step of the label.
#pragma once

#include "platform/core/cstring.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/dialoghelp.h"

#include <memory>
#include <vector>

class CObList;
class CWinApp;
class CZvDoc;
class CZvObj;
class CZvView;

struct AutoFormatKind {
    WORD kind;
    CString name;
};
// The kinds a text can take, in the table's order: the kinds whose name
// string exists, then the user kinds 50-59 whose "AutoFormat" "UserID<n>"
// name is not empty.
std::vector<AutoFormatKind> AutoFormatKinds(CWinApp* app);

// Objects with editable text in list order: the closest one before (Prev)
// or after (Next) from, searching from the list's end (start) without one.
CZvObj* FindPrevTextObject(const CObList& list, CZvObj* from);
CZvObj* FindNextTextObject(const CObList& list, CZvObj* from);

// What the palette shows and edits: the current text object, the edited
// text and the chosen kind.
class AutoTextModel {
public:
    AutoTextModel(CZvDoc& doc, CZvView* view, std::vector<AutoFormatKind> kinds);

    // The first object: the topmost selected one with editable text, else
    // the label's topmost. FALSE when the label has none.
    bool Open();
    CZvObj* Current() const { return m_pCurrent; }
    const std::vector<AutoFormatKind>& Kinds() const { return m_kinds; }
    const CString& Text() const { return m_text; }
    int KindIndex() const { return m_kindIndex; }
    // The user's edits; the first one marks the palette changed.
    void SetText(const CString& text);
    void SetKindIndex(int index);
    bool Changed() const { return m_bChanged; }
    // Down (next, IDC_AUTO_NEXT) and up (previous, IDC_AUTO_PREVIOUS) the drawing order.
    bool HasNext() const;
    bool HasPrevious() const;
    // Commits the current object, then shows the next or previous one.
    void Step(bool next);
    // The edited text and the kind go to the current object: one undo step
    // when either differs.
    void Commit();

private:
    void Show(CZvObj* object);
    CZvDoc& m_doc;
    CZvView* m_pView;
    std::vector<AutoFormatKind> m_kinds;
    CZvObj* m_pCurrent = nullptr;
    CString m_text;
    bool m_bTextModified = false;
    int m_kindIndex = 0;
    bool m_bChanged = false;
};

class CAutoTextDlg : public CDialogHelp {
public:
    CAutoTextDlg(CZvDoc& doc, CZvView* view);
    ~CAutoTextDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL DestroyWindow() override;
    AutoTextModel& Model() { return *m_model; }

private:
    void ShowModel();
    std::unique_ptr<AutoTextModel> m_model;
    bool m_bShowing = false;
};

// Command ID_AUTO_FORMAT_TEXTS: the select tool becomes current and the palette runs when
// the label has a text that can be edited.
void RunAutoTextPalette(CZvView* view);
