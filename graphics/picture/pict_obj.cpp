/*
 * Draws a label object as one or two vector shapes in a single colour, and keeps the choice of
 * category and shapes in the object, its defaults panel, the profile and two file formats. A
 * category names its parts by row in a second table, and a part's row plus the object's value for
 * that part gives the shape number. Objects may hold a category the tables do not know, so
 * look-ups go through the bounds-checked row functions and such an object draws no shape. The
 * panel's category is forced into range whenever it is loaded or taken from an object.
 */
#include "graphics/picture/pict_obj.h"

#include "document/objects/obj_attrs.h"
#include "document/objects/obj_geometry.h"
#include "document/objects/obj_seams.h"
#include "graphics/picture/vector_shape.h"
#include "platform/core/editor_services.h"
#include "platform/core/file.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <algorithm>

IMPLEMENT_SERIAL(CPictPanel, CZvPanel, 0)
IMPLEMENT_SERIAL(CPictObj, CZvObj, 0)

namespace {

const char kSection[] = "Objects\\MakePicture";
// The picture's groups: brush, colours and rotation.
constexpr DWORD kPictGroups = ZV_ATTR_BRUSH | ZV_ATTR_COLORS | ZV_ATTR_ROTATION;
// The older format's picture record after the common header.
constexpr UINT kOldRecordSize = 20;

// The braces hold row numbers of kParts, so rows there cannot be reordered without changing these.
// Row 3 is shared by the first three categories. With one part, the second number is a filler that
// GetPartEntry does not reach.
constexpr PictCategory kCategories[kPictCategories] = {
    {IDS_PICT_BADGES, 2, {0, 3}},  {IDS_PICT_EMBLEMS, 2, {1, 3}},
    {IDS_PICT_BUBBLES, 2, {2, 3}}, {IDS_PICT_TAGS, 2, {4, 5}},
    {IDS_PICT_SCENES, 2, {6, 7}},  {IDS_PICT_ANIMALS, 1, {8, 0}},
    {IDS_PICT_FOOD, 1, {9, 0}},    {IDS_PICT_OFFICE, 1, {10, 0}},
    {IDS_PICT_SPORTS, 1, {11, 0}}, {IDS_PICT_TOOLS, 1, {12, 0}},
    {IDS_PICT_TRAVEL, 1, {13, 0}}, {IDS_PICT_HOME, 1, {14, 0}},
    {IDS_PICT_ARROWS, 1, {15, 0}}, {IDS_PICT_CELEBRATIONS, 1, {16, 0}},
};

// Areas are in units of a 55 x 55 square that GetPartRect scales to the object. Both rows of a
// two-part category need the same set offset, because Draw takes it from the first part alone.
constexpr PictPart kParts[kPictParts] = {
    {IDS_PICT_PART_BACKGROUND, 1, 251, 0, 36, {0, 0, 55, 55}},
    {IDS_PICT_PART_BACKGROUND, 1, 301, 0, 60, {0, 0, 55, 55}},
    {IDS_PICT_PART_BACKGROUND, 1, 401, 0, 20, {0, 0, 55, 55}},
    {IDS_PICT_PART_SYMBOL, 1, 101, 0, 133, {14, 24, 42, 55}},
    {IDS_PICT_PART_BACKGROUND, 1, 501, 0, 32, {0, 0, 54, 55}},
    {IDS_PICT_PART_SYMBOL, 1, 551, 0, 24, {10, 24, 28, 55}},
    {IDS_PICT_PART_SKY, 2, 601, 0, 52, {0, 0, 55, 35}},
    {IDS_PICT_PART_GROUND, 2, 701, 0, 78, {0, 24, 55, 55}},
    {IDS_PICT_PART_PICTURE, 3, 801, 1, 72, {0, 0, 55, 55}},
    {IDS_PICT_PART_PICTURE, 3, 901, 1, 29, {0, 0, 55, 55}},
    {IDS_PICT_PART_PICTURE, 3, 951, 1, 20, {0, 0, 55, 55}},
    {IDS_PICT_PART_PICTURE, 3, 1001, 1, 31, {0, 0, 55, 55}},
    {IDS_PICT_PART_PICTURE, 3, 1051, 1, 23, {0, 0, 55, 55}},
    {IDS_PICT_PART_PICTURE, 3, 1101, 1, 41, {0, 0, 55, 55}},
    {IDS_PICT_PART_PICTURE, 3, 1151, 1, 35, {0, 0, 55, 55}},
    {IDS_PICT_PART_PICTURE, 3, 1301, 1, 10, {0, 0, 55, 55}},
    {IDS_PICT_PART_PICTURE, 3, 1201, 1, 48, {0, 0, 55, 55}},
};

// A category from the profile or a panel record as new pictures can use it.
int ValidCategory(int category) {
    return category >= 0 && category < kPictCategories ? category : 0;
}

// The rectangle made square: the longer side shrunk around the centre.
RECT MakeSquare(RECT r) {
    // Normalised first so that width and height are not negative. A 100 x 60 rectangle moves its
    // left edge in by 20 and becomes 60 x 60; an odd difference leaves the extra unit on the right
    // or bottom.
    CRect n(r);
    n.NormalizeRect();
    const int w = n.Width(), h = n.Height();
    if (w > h) {
        n.left += (w - h) / 2;
        n.right = n.left + h;
    } else if (h > w) {
        n.top += (h - w) / 2;
        n.bottom = n.top + w;
    }
    return n;
}

} // namespace

const PictCategory* PictCategoryRow(int category) {
    return category >= 0 && category < kPictCategories ? &kCategories[category] : nullptr;
}

const PictPart* PictPartRow(int row) {
    return row >= 0 && row < kPictParts ? &kParts[row] : nullptr;
}

// --- defaults holder

void CPictPanel::Serialize(CArchive& ar) {
    // Both branches must keep the same order and widths. Numbers travel as unsigned 16-bit words,
    // so only 0 to 65535 come back unchanged, and the closing double word is written as zero and
    // ignored on reading.
    if (ar.IsStoring()) {
        ar << WORD(m_nCategory);
        for (int v : m_nValues)
            ar << WORD(v);
        ar << DWORD(0);
    } else {
        WORD category = 0, values[kPictValues] = {};
        DWORD reserved = 0;
        ar >> category;
        for (WORD& v : values)
            ar >> v;
        ar >> reserved;
        m_nCategory = ValidCategory(category);
        std::copy(std::begin(values), std::end(values), m_nValues);
    }
}

void CPictPanel::SaveSettings() {
    CEditorServices& p = EditorServices();
    p.WriteInt(kSection, "Category", m_nCategory);
    for (int i = 0; i < kPictValues; ++i) {
        CString key;
        // Profile keys count from 1, the array from 0: m_nValues[0] is stored as "Value1".
        key.Format("Value%d", i + 1);
        p.WriteInt(kSection, key, m_nValues[i]);
    }
}

void CPictPanel::LoadSettings() {
    CEditorServices& p = EditorServices();
    m_nCategory = ValidCategory(p.GetInt(kSection, "Category", 0));
    for (int i = 0; i < kPictValues; ++i) {
        CString key;
        key.Format("Value%d", i + 1);
        // A missing key gives 1, the first shape of a part, as 0 would mean no shape.
        m_nValues[i] = p.GetInt(kSection, key, 1);
    }
    CZvPanel::LoadSettings();
}

// --- the object

CPictObj::CPictObj() {
    // Takes the common attributes and the picture's own choice from the shared panel, so a new
    // object starts with the current defaults; Serialize or Clone later overwrites them.
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, nullptr);
}

CPictObj::CPictObj(const CRect& position) : CZvObj(position) {
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, nullptr);
}

void CPictObj::Serialize(CArchive& ar) {
    CZvObj::Serialize(ar);
    if (ar.IsStoring()) {
        // Unlike the panel's record, the object's has a zero word before the category. The base
        // class data comes first in both directions.
        ar << WORD(0) << WORD(m_nCategory);
        for (int v : m_nValues)
            ar << WORD(v);
        ar << DWORD(0);
    } else {
        WORD reserved = 0, category = 0, values[kPictValues] = {};
        DWORD tail = 0;
        ar >> reserved >> category;
        for (WORD& v : values)
            ar >> v;
        ar >> tail;
        // Kept as read (so that a save writes them back); the tables are
        // indexed only through the checked look-ups.
        m_nCategory = category;
        std::copy(std::begin(values), std::end(values), m_nValues);
    }
}

void CPictObj::GetTypeName(CString& out) const {
    if (!out.LoadString(IDS_ZV_PICTOBJ))
        out = "Picture Object";
}

CZvPanel* CPictObj::GetPanel() const {
    // The slot is static, so all picture objects share one set of defaults.
    static CZvPanelSlot slot;
    return slot.Get<CPictPanel>();
}

DWORD CPictObj::GetAttrMask(DWORD mask) const {
    return mask & kPictGroups;
}

BOOL CPictObj::LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) {
    BOOL result = FALSE;
    // ZV_ATTR_OWN means only the category and values, ZV_ATTR_ALL means these and the common
    // groups, and other masks go to the base class alone. A holder that is not a CPictPanel leaves
    // the category and values as they were.
    if (mask != ZV_ATTR_OWN)
        result = CZvObj::LoadAttrsFromPanel(mask, colorSelector, panel);
    if (mask == ZV_ATTR_OWN || mask == ZV_ATTR_ALL) {
        CObject* holder = panel ? panel : GetPanel();
        if (auto* p = holder ? DYNAMIC_DOWNCAST(CPictPanel, holder) : nullptr) {
            m_nCategory = p->m_nCategory;
            std::copy(std::begin(p->m_nValues), std::end(p->m_nValues), m_nValues);
            result = TRUE;
        }
    }
    return result;
}

BOOL CPictObj::SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) {
    BOOL result = FALSE;
    if (mask != ZV_ATTR_OWN)
        result = CZvObj::SaveAttrsToPanel(mask, colorSelector, panel);
    if (mask == ZV_ATTR_OWN || mask == ZV_ATTR_ALL) {
        CObject* holder = panel ? panel : GetPanel();
        if (auto* p = holder ? DYNAMIC_DOWNCAST(CPictPanel, holder) : nullptr) {
            // An object can carry an unknown category from a file; it becomes 0 here so that it
            // does not turn into the default for new pictures.
            p->m_nCategory = ValidCategory(m_nCategory);
            std::copy(std::begin(m_nValues), std::end(m_nValues), p->m_nValues);
            result = TRUE;
        }
    }
    return result;
}

CZvObj* CPictObj::Clone() const {
    auto* copy = new CPictObj;
    copy->CopyBase(this);
    copy->CopyClassAttrs(this, 0);
    return copy;
}

BOOL CPictObj::CopyClassAttrs(const CPictObj* other, DWORD mask) {
    if (!other)
        return FALSE;
    // Mask 0 asks for a full copy, as Clone does; with another mask only the category and values
    // are copied.
    if (mask == 0)
        CopyAttrs(other, ZV_ATTR_ALL);
    m_nCategory = other->m_nCategory;
    std::copy(std::begin(other->m_nValues), std::end(other->m_nValues), m_nValues);
    return TRUE;
}

const PictCategory* CPictObj::GetCategoryEntry() const {
    return PictCategoryRow(m_nCategory);
}

const PictPart* CPictObj::GetPartEntry(int part) const {
    const PictCategory* c = GetCategoryEntry();
    // Checking against the category's own part count also keeps later indexing of partRows and
    // m_nValues within the parts in use.
    if (!c || part < 0 || part >= c->parts)
        return nullptr;
    return PictPartRow(c->partRows[part]);
}

BOOL CPictObj::GetPartRect(int part, RECT* out, const RECT* within) const {
    const PictPart* row = GetPartEntry(part);
    if (!row || !out)
        return FALSE;
    RECT r = row->area;
    // The area is scaled to the given rectangle, or to the object's position if there is none;
    // rotation is not applied.
    MapRect(within ? *within : RECT(m_position), RECT{0, 0, 55, 55}, r);
    *out = r;
    return TRUE;
}

int CPictObj::GetPartShape(int part) const {
    const PictPart* row = GetPartEntry(part);
    // Values count from 1 and zero or less means no shape. For the symbol row starting at 101,
    // value 5 gives shape 105.
    if (!row || m_nValues[part] <= 0)
        return 0;
    return row->firstShape + m_nValues[part] - 1;
}

void CPictObj::Draw(CDC* dc, UINT flags) {
    const PictCategory* category = GetCategoryEntry();
    if (category) {
        const PictPart* first = GetPartEntry(0);
        // Set offsets 1 to 3 select shape sets 201 to 203.
        const int shapeSet = 200 + (first ? first->setOffset : 1);
        const COLORREF fill = GetDrawColor(1, dc, flags);
        // The null pen leaves the shapes without outlines, so only the brush colours them.
        CPen pen(PS_NULL, 1, fill);
        CBrush brush(fill);
        CPen* oldPen = dc->SelectObject(&pen);
        CBrush* oldBrush = dc->SelectObject(&brush);
        const int oldFill = dc->SetPolyFillMode(WINDING);
        CRect target = m_position;
        // Normalising has to come before the inset, which would enlarge a rectangle with swapped
        // edges.
        target.NormalizeRect();
        target.DeflateRect(1, 1);
        CVectorShape renderer(shapeSet);
        if (category->parts == 1)
            renderer.Draw(dc, GetPartShape(0), target, m_nRotation);
        else
            renderer.DrawPair(dc, GetPartShape(0), GetPartShape(1), target, m_nRotation);
        // The context gets its old mode, pen and brush back before the local pen and brush are
        // destroyed at the end of this block.
        dc->SetPolyFillMode(oldFill);
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
    }
    // The base class draws last and also runs for an unknown category.
    CZvObj::Draw(dc, flags);
}

BOOL CPictObj::OnEditProperties() {
    IObjShellHost* host = GetObjShellHost();
    if (!host)
        return FALSE;
    CString caption;
    GetTypeName(caption);
    return host->RunObjectProperties(this, caption, m_pDocument ? 6 : 0);
}

BOOL CPictObj::Query(int code, LPARAM argument, void* out) {
    switch (code) {
    case ZV_QUERY_NATURAL_RECT:
        // The answer is TRUE even without an output pointer, so a caller can ask just whether the
        // query is supported.
        if (out)
            *static_cast<RECT*>(out) = MakeSquare(m_position);
        return TRUE;
    case 17:
        return TRUE;
    default:
        return CZvObj::Query(code, argument, out);
    }
}

UINT CPictObj::ImportOld(CFile* file, UINT, const LegacyLayoutRecord* layout) {
    if (!file)
        return 0;
    const UINT header = ReadOldHeader(file, layout);
    if (header < 1)
        return 0;
    BYTE record[kOldRecordSize];
    // The whole record is read before any field changes, so a short file leaves the category and
    // values alone. The result is the header's length plus 20, or 0 on failure.
    if (file->Read(record, kOldRecordSize) != kOldRecordSize)
        return 0;
    auto word = [&](int at) { return int(record[at] | (record[at + 1] << 8)); };
    // Words are little-endian, and the first one is skipped. The category stays unchecked, as in
    // Serialize; the values start at byte 4, so the 20-byte record has room for at most eight.
    m_nCategory = word(2);
    for (int i = 0; i < kPictValues; ++i)
        m_nValues[i] = word(4 + 2 * i);
    return header + kOldRecordSize;
}
