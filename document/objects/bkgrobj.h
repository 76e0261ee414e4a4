// CBkgrObj: the fill behind a label. Only a brush and a back colour; no
// outline, draw mode or rotation.
#pragma once

#include "document/objects/zvobj.h"

class CBkgrObj : public CZvObj {
    DECLARE_SERIAL(CBkgrObj)
public:
    CBkgrObj();

    // The default background of new labels, in "Objects\BackGround".
    void LoadDefaults();
    void SaveDefaults() const;
    void ImportOldLayout(const LegacyLayoutRecord& layout);

    // Record after the head: WORD 0.
    void Serialize(CArchive& ar) override;
    DWORD GetAttrMask(DWORD mask) const override;
    void GetTypeName(CString& out) const override;
    void Draw(CDC* dc, UINT flags) override;
    BOOL OnEditProperties() override;
};
