// CSelectText: the in-place editing state a label view keeps for the text object it
// edits: which object, and the selection anchor, end and caret. While a view edits a
// text, the object's m_pSelect points here and the object reads and writes its
// selection through it (CTextObj::LoadSelection and SaveSelection), so that each view
// keeps its own caret in the same text.
#pragma once

#include "platform/core/object.h"

class CTextObj;

class CSelectText : public CObject {
    DECLARE_DYNCREATE(CSelectText)
public:
    CSelectText() = default;
    ~CSelectText() override;
    CSelectText(const CSelectText&) = delete;
    CSelectText& operator=(const CSelectText&) = delete;

    // The previous object lets go of this state; the new one (or none) takes it and
    // becomes the text edited in the active view.
    void SetObject(CTextObj* object);
    CTextObj* GetObject() const { return m_pObject; }
    BOOL HasSelection() const { return m_pObject && m_nAnchor != m_nEnd; }

    CTextObj* m_pObject = nullptr;
    int m_nAnchor = 0;
    int m_nEnd = 0;
    int m_nCaret = 0;

    // The text edited in the active label view, or none.
    static CTextObj* s_pEditedText;
    // The next typed character or deletion starts a new undo step.
    static BOOL s_bNewTypingStep;
};

// Every view state that edits the object lets go of it (the object is going away).
void ForgetTextObject(const CTextObj* object);
