// The decorative frame: a border object of one of three families (two drawn
// from frame bitmaps of the resource library, one from the vector shapes of
// the shape library), with the defaults holder of new frames. Its frame
// attributes are the category, the style within the category and the centre
// flag of vector frames; they travel as the holder's own group (mask
// ZV_ATTR_OWN) apart from the base object's groups.
#pragma once

#include "document/objects/zvobj.h"
#include "document/objects/zvpanel.h"
#include "resources/zvuitext/zvuitext_ids.h"

// Styles per category (looked up with the category modulo 3).
int FrameStyleCount(int category);

class CFramePanel : public CZvPanel {
    DECLARE_SERIAL(CFramePanel)
public:
    void Serialize(CArchive& ar) override;
    void SaveSettings() override;
    void LoadSettings() override;

    int m_nCategory = 0;
    int m_nStyle = 0;
    BOOL m_bCenter = TRUE;
};

class CFrameObj : public CZvObj {
    DECLARE_SERIAL(CFrameObj)
public:
    CFrameObj();
    explicit CFrameObj(const CRect& position);

    void Serialize(CArchive& ar) override;
    void GetTypeName(CString& out) const override;
    CZvPanel* GetPanel() const override;
    DWORD GetAttrMask(DWORD mask) const override;
    BOOL LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) override;
    BOOL SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) override;
    CZvObj* Clone() const override;
    void Draw(CDC* dc, UINT flags) override;
    BOOL OnEditProperties() override;
    // With mask 0 every attribute group of the base object first, then the
    // frame attributes; with ZV_ATTR_OWN the frame attributes alone.
    virtual BOOL CopyClassAttrs(const CFrameObj* other, DWORD mask);

    int m_nCategory = 0;
    int m_nStyle = 0;
    BOOL m_bCenter = TRUE;

private:
    // Corner pieces and tiled edge pieces of the style's cell of a frame sheet.
    void DrawBitmapFrame(CDC* dc, UINT flags);
    void DrawVectorFrame(CDC* dc, UINT flags);
};
