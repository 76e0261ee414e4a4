#include "text/selecttext.h"

#include "text/textobj.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNCREATE(CSelectText, CObject)

CTextObj* CSelectText::s_pEditedText = nullptr;
BOOL CSelectText::s_bNewTypingStep = TRUE;

namespace {
// Every live state, so that a text object that goes away (deleted by the document,
// destroyed by the undo history) is forgotten by every view that edits it.
std::vector<CSelectText*>& LiveStates() {
    static std::vector<CSelectText*> states;
    return states;
}
} // namespace

CSelectText::~CSelectText() {
    SetObject(nullptr);
    auto& v = LiveStates();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void CSelectText::SetObject(CTextObj* object) {
    auto& v = LiveStates();
    if (std::find(v.begin(), v.end(), this) == v.end())
        v.push_back(this);
    if (m_pObject && m_pObject->m_pSelect == this)
        m_pObject->m_pSelect = nullptr;
    m_pObject = object;
    if (object || s_pEditedText == nullptr)
        s_pEditedText = object;
    if (object) {
        object->m_pSelect = this;
        // The view takes over the object's selection.
        m_nAnchor = object->m_nSelAnchor;
        m_nEnd = object->m_nSelEnd;
        m_nCaret = object->m_nCaret;
    } else {
        m_nAnchor = m_nEnd = m_nCaret = 0;
    }
}

void ForgetTextObject(const CTextObj* object) {
    for (CSelectText* s : LiveStates())
        if (s->m_pObject == object) {
            s->m_pObject = nullptr;
            s->m_nAnchor = s->m_nEnd = s->m_nCaret = 0;
        }
    if (CSelectText::s_pEditedText == object)
        CSelectText::s_pEditedText = nullptr;
}
