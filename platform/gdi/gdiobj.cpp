/*
 * Creates, looks up and destroys the drawing objects behind the handles. Creators fill in an
 * object and enter its address in a registry guarded by one mutex; functions that take a handle
 * from a caller look it up there before they read through it. Deletion is shared between
 * DeleteObject and GdiRelease: whichever comes last, the request or the release of the last
 * holder, frees the object. Stock objects are built together on first use and are exempt from
 * deletion. CGdiObject owns one handle on top of these functions and deletes it when it is
 * replaced or goes out of scope.
 */
#include "platform/gdi/gdiobj.h"

#include "platform/gdi/brush.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/syscolors.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

// Function-local statics are constructed on first use, so objects can be created even from static
// initialisers in other files, whatever their order.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
// Hold RegistryMutex for as long as the returned set is in use.
std::unordered_set<GdiObject*>& Registry() {
    static std::unordered_set<GdiObject*> s;
    return s;
}

// Called once the object is completely filled in, because from here on other callers can find it.
// The pointer keeps its type, so creators can return it directly as their handle.
template <class T> T* Register(T* obj) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().insert(obj);
    return obj;
}

// The address leaves the registry before the memory is freed, so a lookup cannot succeed on a
// freed object. The inner block ends the lock first, which keeps destructors from running under
// the mutex.
void Destroy(GdiObject* obj) {
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        Registry().erase(obj);
    }
    delete obj;
}

// The registry test has to come first: h->type may be read only when h is known to be a live
// object. The matching type is what makes the downcast valid.
template <class T> T* Checked(HGDIOBJ h, int type) {
    if (!IsGdiObject(h) || h->type != type)
        return nullptr;
    return static_cast<T*>(h);
}

struct StockTable {
    // Indexed by the stock constants 0 to 19. No constant has the value 9, so that slot stays
    // null.
    GdiObject* objects[20] = {};
    BitmapObject* dcBitmap = nullptr;
    // Runs while the static in Stock() is being initialised, so nothing called here may lead back
    // to Stock(), as IsGdiObject does.
    StockTable() {
        auto brush = [](COLORREF c, UINT style = BS_SOLID) {
            auto* b = new BrushObject;
            b->style = style;
            b->colour = c;
            return b;
        };
        auto pen = [](COLORREF c, int style = PS_SOLID) {
            auto* p = new PenObject;
            p->style = style;
            p->colour = c;
            return p;
        };
        objects[WHITE_BRUSH] = brush(RGB(255, 255, 255));
        objects[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
        objects[GRAY_BRUSH] = brush(RGB(128, 128, 128));
        objects[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
        objects[BLACK_BRUSH] = brush(RGB(0, 0, 0));
        objects[NULL_BRUSH] = brush(0, BS_NULL);
        objects[WHITE_PEN] = pen(RGB(255, 255, 255));
        objects[BLACK_PEN] = pen(RGB(0, 0, 0));
        objects[NULL_PEN] = pen(0, PS_NULL);
        objects[DC_BRUSH] = brush(RGB(255, 255, 255));
        objects[DC_PEN] = pen(RGB(0, 0, 0));
        // All seven stock fonts start from the same description and differ only in their index.
        for (int f : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT,
                      DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT}) {
            auto* font = new FontObject;
            font->lf.lfHeight = 16;
            font->lf.lfWeight = 400;
            std::strcpy(font->lf.lfFaceName, "System");
            objects[f] = font;
        }
        auto* pal = new PaletteObject;
        static const BYTE vga[16][3] = {
            {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
            {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
            {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        // The position in the table becomes the palette index, so (192, 192, 192) is entry 7.
        for (auto& c : vga)
            pal->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
        objects[DEFAULT_PALETTE] = pal;
        // Kept outside the indexed table, so GetStockObject cannot return it; DefaultDcBitmap
        // does.
        dcBitmap = new BitmapObject;
        dcBitmap->image = MakeSurfaceImage(1, 1, true);
        // One lock covers the whole batch. Register cannot be used inside the loop, since it would
        // lock the same non-recursive mutex again.
        std::lock_guard<std::mutex> lock(RegistryMutex());
        for (GdiObject* o : objects)
            if (o) {
                o->stock = true;
                Registry().insert(o);
            }
        dcBitmap->stock = true;
        Registry().insert(dcBitmap);
    }
};

StockTable& Stock() {
    static StockTable t;
    return t;
}

} // namespace

bool IsGdiObject(HGDIOBJ h) {
    if (!h)
        return false;
    // Makes sure that the stock objects are registered before the lookup. It must stay above the
    // lock, because the StockTable constructor takes the same mutex.
    Stock();
    std::lock_guard<std::mutex> lock(RegistryMutex());
    return Registry().count(h) != 0;
}

void GdiHold(HGDIOBJ h) {
    if (h)
        ++h->holders;
}

void GdiRelease(HGDIOBJ h) {
    if (!h)
        return;
    // The count drops first, whatever the other conditions say. A pen that is selected and also
    // kept by a saved state has two holders: after DeleteObject the first release leaves 1 and
    // keeps it, the second reaches 0 and destroys it.
    if (--h->holders <= 0 && h->deleted && !h->stock)
        Destroy(h);
}

HBITMAP DefaultDcBitmap() {
    return Stock().dcBitmap;
}

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index >= 20)
        return nullptr;
    return Stock().objects[index];
}

BOOL DeleteObject(HGDIOBJ h) {
    if (!IsGdiObject(h))
        return FALSE;
    // Deleting a stock object reports success and changes nothing, so callers need not tell the
    // two kinds apart.
    if (h->stock)
        return TRUE;
    if (h->holders > 0) {
        // The object stays registered, and its handle valid, until GdiRelease sees the last holder
        // go.
        h->deleted = true;
        return TRUE;
    }
    Destroy(h);
    return TRUE;
}

int GetObjectType(HGDIOBJ h) {
    return IsGdiObject(h) ? h->type : 0;
}

int GetObject(HGDIOBJ h, int size, void* buffer) {
    if (!IsGdiObject(h))
        return 0;
    // A null buffer asks for the size. A buffer that is too small gets nothing and the result is
    // 0; a larger one is filled only up to the structure's size.
    auto copy = [&](const void* src, int n) {
        if (!buffer)
            return n;
        if (size < n)
            return 0;
        std::memcpy(buffer, src, std::size_t(n));
        return n;
    };
    switch (h->type) {
    case OBJ_PEN: {
        auto* p = static_cast<PenObject*>(h);
        LOGPEN lp;
        lp.lopnStyle = UINT(p->style);
        lp.lopnWidth = POINT{p->width, 0};
        lp.lopnColor = p->colour;
        return copy(&lp, sizeof lp);
    }
    case OBJ_BRUSH: {
        auto* b = static_cast<BrushObject*>(h);
        LOGBRUSH lb;
        lb.lbStyle = b->style;
        lb.lbColor = b->colour;
        // CreatePatternBrush leaves hatch at 0, so a pattern brush reports 0 here and not a bitmap
        // handle.
        lb.lbHatch = std::uintptr_t(b->hatch);
        return copy(&lb, sizeof lb);
    }
    case OBJ_BITMAP: {
        auto* b = static_cast<BitmapObject*>(h);
        BITMAP bm;
        bm.bmType = 0;
        bm.bmWidth = b->image.width();
        bm.bmHeight = b->image.height();
        bm.bmPlanes = 1;
        bm.bmBitsPixel = b->bitsPixel;
        // Rounds each row up to whole 16-bit words: 17 pixels at 1 bit give (17 + 15) / 16 = 2
        // words, or 4 bytes.
        bm.bmWidthBytes = ((bm.bmWidth * bm.bmBitsPixel + 15) / 16) * 2;
        bm.bmBits = nullptr;
        return copy(&bm, sizeof bm);
    }
    case OBJ_FONT:
        return copy(&static_cast<FontObject*>(h)->lf, sizeof(LOGFONT));
    case OBJ_PAL: {
        WORD n = WORD(static_cast<PaletteObject*>(h)->entries.size());
        return copy(&n, sizeof n);
    }
    // Regions have no structure to copy and end here.
    default:
        return 0;
    }
}

BOOL UnrealizeObject(HGDIOBJ h) {
    // Brush patterns are aligned afresh from the device context's brush origin each
    // time they are drawn, so there is nothing cached to reset.
    return IsGdiObject(h) ? TRUE : FALSE;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    int kind = style & PS_STYLE_MASK;
    if (kind > PS_INSIDEFRAME)
        return nullptr;
    auto* p = new PenObject;
    // Stored with the cap, join and type bits. The fallback to solid below replaces just the line
    // style: PS_DASH with a flat cap (0x201) at width 3 becomes 0x200.
    p->style = style;
    p->width = width < 0 ? 0 : width;
    p->colour = colour;
    // Styled lines exist only one pixel wide; wider styled pens draw solid.
    if (p->width > 1 && kind >= PS_DASH && kind <= PS_DASHDOTDOT)
        p->style = (style & ~PS_STYLE_MASK) | PS_SOLID;
    return Register(p);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    return lp ? CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : nullptr;
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD, const DWORD*) {
    if (!lb)
        return nullptr;
    // The pen takes over the brush's colour alone; a null brush turns it into a null pen, with the
    // other style bits kept.
    COLORREF c = lb->lbStyle == BS_NULL ? 0 : lb->lbColor;
    int s = int(style);
    if (lb->lbStyle == BS_NULL)
        s = (s & ~PS_STYLE_MASK) | PS_NULL;
    return CreatePen(s, int(width), c);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto* b = new BrushObject;
    b->style = BS_SOLID;
    b->colour = colour;
    return Register(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    auto* b = new BrushObject;
    b->style = BS_HATCHED;
    b->colour = colour;
    b->hatch = hatch;
    return Register(b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto* bm = Checked<BitmapObject>(bitmap, OBJ_BITMAP);
    if (!bm || bm->image.isNull())
        return nullptr;
    auto* b = new BrushObject;
    b->style = BS_PATTERN;
    // A deep copy, so drawing into the bitmap later, or deleting it, leaves the brush unchanged.
    b->pattern = bm->image.copy();
    return Register(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb)
        return nullptr;
    switch (lb->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    case BS_NULL:
        // Hands out the shared stock brush instead of a new one. The caller may still delete it,
        // since that has no effect on stock objects.
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED:
        return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default:
        return nullptr;
    }
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
    if (!lp || lp->palNumEntries == 0)
        return nullptr;
    auto* p = new PaletteObject;
    p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return Register(p);
}

UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* entries) {
    auto* p = Checked<PaletteObject>(pal, OBJ_PAL);
    if (!p)
        return 0;
    UINT n = UINT(p->entries.size());
    if (!entries)
        return n;
    if (start >= n)
        return 0;
    // Cannot wrap around, because start is below n here. With 16 entries, start 14 and count 5,
    // two entries are copied.
    count = std::min(count, n - start);
    for (UINT i = 0; i < count; ++i)
        entries[i] = p->entries[start + i];
    return count;
}

// Registration for objects made in other files of the layer.
BitmapObject* RegisterBitmap(BitmapObject* b) {
    return Register(b);
}
RegionObject* RegisterRegion(RegionObject* r) {
    return Register(r);
}
FontObject* RegisterFont(FontObject* f) {
    return Register(f);
}

BOOL CGdiObject::Attach(HGDIOBJ h) {
    if (!h)
        return FALSE;
    // Comes after the null test, so a failed Create call passed in here leaves the wrapper with
    // the object it had.
    DeleteObject();
    m_hObject = h;
    return TRUE;
}

// The caller takes over ownership; the destructor then finds nothing to delete.
HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject)
        return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    // Cleared whatever the result, so the wrapper does not try the same handle twice.
    m_hObject = nullptr;
    return ok;
}

BOOL CGdiObject::CreateStockObject(int index) {
    return Attach(GetStockObject(index));
}

int CPalette::GetEntryCount() const {
    // Stays 0 if GetObject fails, so a wrapper without a palette reports no entries.
    WORD n = 0;
    ::GetObject(m_hObject, sizeof n, &n);
    return n;
}

BOOL CBrush::CreateSysColorBrush(int index) {
    return CreateSolidBrush(GetSysColor(index));
}
