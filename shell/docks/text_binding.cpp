// The text panel bound to the text objects' state record and defaults.
#include "shell/docks/propdock.h"
#include "text/textpanel.h"

namespace {
void ToState(const CTextStatus& s, TextPanelState& out) {
    out.hAlign = s.m_nHAlign;
    out.vAlign = s.m_nVAlign;
    out.option = s.m_nTextOption;
    out.linePitch = s.m_nLinePitch;
    out.charPitch = s.m_nCharPitch;
    out.vertical = s.m_bVertical;
}
} // namespace

void RegisterStandardTextPanel() {
    TextPanelBinding b;
    b.makeStatus = [] { return static_cast<CObject*>(new CTextStatus); };
    b.write = [](const TextPanelState& from, CObject* to) {
        if (auto* s = dynamic_cast<CTextStatus*>(to)) {
            s->m_nHAlign = from.hAlign;
            s->m_nVAlign = from.vAlign;
            s->m_nTextOption = from.option;
            s->m_nLinePitch = from.linePitch;
            s->m_nCharPitch = from.charPitch;
            s->m_bVertical = from.vertical;
        }
    };
    b.read = [](const CObject* from, TextPanelState& to) {
        if (auto* s = dynamic_cast<const CTextStatus*>(from)) {
            ToState(*s, to);
            return true;
        }
        if (auto* p = dynamic_cast<const CTextPanel*>(from)) {
            ToState(p->m_status, to);
            return true;
        }
        return false;
    };
    b.defaults = [](TextPanelState& out) {
        CTextStatus s;
        GetTextPanel()->GetTextStatus(s);
        ToState(s, out);
    };
    RegisterTextPanel(std::move(b));
}
