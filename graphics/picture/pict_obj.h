// The picture object: a small illustration composed from ready-made parts of
// the shape library. The user picks one of 14 categories and, for each of the
// category's one or two parts, one of its variants; the parts are drawn in
// the object's fill colour. Its own attributes (category and four part
// values) travel as the holder's group (ZV_ATTR_OWN) apart from the base
// object's brush, colour and rotation groups.
#pragma once

#include "document/objects/zvobj.h"
#include "document/objects/zvpanel.h"

// One row of the category table.
struct PictCategory {
    UINT nameId;
    int parts;       // 1 or 2
    int partRows[2]; // indices into the part table
};

// One row of the part table: shape set 200 + setOffset, shapes firstShape +
// value - 1 for values smallest..largest, placed in area of a 55 x 55 square.
struct PictPart {
    UINT nameId;
    int setOffset;
    int firstShape;
    int smallest;
    int largest;
    RECT area;
};

inline constexpr int kPictCategories = 14;
inline constexpr int kPictParts = 17;
inline constexpr int kPictValues = 4;

// The table rows; null for a category or row outside the tables.
const PictCategory* PictCategoryRow(int category);
const PictPart* PictPartRow(int row);

class CPictPanel : public CZvPanel {
    DECLARE_SERIAL(CPictPanel)
public:
    void Serialize(CArchive& ar) override;
    void SaveSettings() override;
    void LoadSettings() override;

    int m_nCategory = 0;
    int m_nValues[kPictValues] = {1, 1, 1, 1};
};

class CPictObj : public CZvObj {
    DECLARE_SERIAL(CPictObj)
public:
    CPictObj();
    explicit CPictObj(const CRect& position);

    void Serialize(CArchive& ar) override;
    void GetTypeName(CString& out) const override;
    CZvPanel* GetPanel() const override;
    DWORD GetAttrMask(DWORD mask) const override;
    BOOL LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) override;
    BOOL SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) override;
    CZvObj* Clone() const override;
    void Draw(CDC* dc, UINT flags) override;
    BOOL OnEditProperties() override;
    BOOL Query(int code, LPARAM argument, void* out) override;
    UINT ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) override;
    // With mask 0 every attribute group of the base object first, then the
    // category and the part values.
    virtual BOOL CopyClassAttrs(const CPictObj* other, DWORD mask);

    // The rows of the object's category and of its part i; null when the
    // stored category (or part index) is outside the tables.
    const PictCategory* GetCategoryEntry() const;
    const PictPart* GetPartEntry(int part) const;
    // Part i's area mapped from the 55 x 55 design square into rect (the
    // object's rectangle when rect is null); FALSE without such a part.
    BOOL GetPartRect(int part, RECT* out, const RECT* within = nullptr) const;
    // The shape number drawn for part i (0: the part is left out).
    int GetPartShape(int part) const;

    // Kept as read: a category outside the table draws nothing.
    int m_nCategory = 0;
    int m_nValues[kPictValues] = {1, 1, 1, 1};
};
