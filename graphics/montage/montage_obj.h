// The face montage: a label object that draws a face put together from 13 parts,
// each one character of the four face fonts ("VT Face J1" .. "VT Face J4") in a
// rectangle of its own in the 400 x 400 design square, and the defaults holder of
// new montages (profile section "Objects\Montage").
#pragma once

#include "document/objects/zvobj.h"
#include "document/objects/zvpanel.h"
#include "graphics/montage/montage_data.h"

#include <functional>

class CMontagePanel : public CZvPanel {
    DECLARE_SERIAL(CMontagePanel)
public:
    // Its own record is the montage record alone.
    void Serialize(CArchive& ar) override;
    // Saves the montage keys only.
    void SaveSettings() override;
    // The montage keys, then the common object keys.
    void LoadSettings() override;

    MontageData m_data;
};

// Whether the face fonts are there to draw with: the editor installs them at
// start-up and answers through this probe; without one nothing is installed.
using MontageFontsProbe = std::function<BOOL()>;
void SetMontageFontsProbe(MontageFontsProbe probe);
BOOL AreMontageFontsReady();

class CMontageObj : public CZvObj {
    DECLARE_SERIAL(CMontageObj)
public:
    CMontageObj();
    explicit CMontageObj(const CRect& position);

    void Serialize(CArchive& ar) override;
    void GetTypeName(CString& out) const override;
    CZvPanel* GetPanel() const override;
    DWORD GetAttrMask(DWORD mask) const override;
    BOOL LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) override;
    BOOL SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) override;
    CZvObj* Clone() const override;
    void Draw(CDC* dc, UINT flags) override;
    BOOL OnEditProperties() override;
    // ZV_QUERY_NATURAL_RECT: the rectangle made square about its centre.
    BOOL Query(int code, LPARAM argument, void* out) override;
    // The older flat format: the common header, then the 140-byte montage record.
    UINT ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) override;
    // With mask 0 the base attributes are copied too; the montage record always.
    BOOL CopyClassAttrs(const CMontageObj* source, DWORD mask);

    // The part's rectangle mapped from the design square onto the object's
    // rectangle; FALSE for a part outside 0 to 12.
    BOOL GetPartRect(int part, RECT& out) const;
    // Moves the rectangle (object coordinates) inside the object's rectangle,
    // maps it back into the design square and stores it.
    void SetPartRect(int part, const RECT& rect);
    void ResetParts() { m_data.ResetParts(); }

    // The current number's character of one part, alone and centred at the top
    // of a cell (the part dialogs' grids), in the context's text colour.
    void DrawPartPreview(CDC* dc, const RECT& cell, int part);

    MontageData m_data;

private:
    void DrawPart(CDC* dc, const CRect& device, int part, COLORREF partColor);
};
