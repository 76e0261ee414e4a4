// The small modeless progress window shown while a JPEG file is imported and while a
// picture is converted to one bit.
#pragma once

#include "platform/framework/dialog.h"
#include "resources/zvuitext/zvuitext_ids.h"

class CProgressDlg : public CDialog {
public:
    explicit CProgressDlg(CWnd* parent = nullptr);
    // Creates the window modeless over its owner; FALSE without the template.
    BOOL CreateModeless();
    BOOL OnInitDialog() override;
    // Range 0-100, the position, and the window repainted at once.
    virtual void SetPos(int percent);
    void SetText(LPCTSTR line1, LPCTSTR line2);
    int GetPos() const { return m_pos; }

private:
    int m_pos = 0;
};
