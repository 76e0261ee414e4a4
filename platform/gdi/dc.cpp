/*
 * Implements device contexts over Qt images: free functions create, look up and destroy the
 * records behind HDC handles, and the CDC methods act on those records. A handle is a pointer to
 * its record, so a registry of live contexts is consulted before one is dereferenced. Selected
 * objects are kept by holds, which creation, selection, save, restore and deletion must keep in
 * balance. A CDC carries an output and an attribute handle: setters go through ForEachDc to both,
 * attribute getters read the attribute handle, and clip queries read the output handle. A device
 * context collects its drawing in a page image until FlushDevicePage paints it.
 */
#include "platform/gdi/dc.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dcimpl.h"
#include "platform/gdi/font.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/rgn.h"
#include "platform/gdi/syscolors.h"

#include <QPaintDevice>
#include <QPainter>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace {

// As function-local statics, the mutex and the registry are built on first use, so static
// initialisers elsewhere can create contexts.
std::mutex& DcMutex() {
    static std::mutex m;
    return m;
}
std::unordered_set<HDC>& DcRegistry() {
    static std::unordered_set<HDC> s;
    return s;
}

// The caller must set kind first, since it decides whether a default bitmap is selected. The
// handle enters the registry last, once the state is complete and its holds are taken.
HDC RegisterDc(DeviceContext* dc) {
    DCState& s = dc->st;
    s.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    s.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    s.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    s.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    if (dc->kind == DeviceContext::Kind::Memory) {
        s.bitmap = DefaultDcBitmap();
        GdiHold(s.bitmap);
    }
    GdiHold(s.pen);
    GdiHold(s.brush);
    GdiHold(s.font);
    GdiHold(s.palette);
    std::lock_guard<std::mutex> lock(DcMutex());
    DcRegistry().insert(dc);
    return dc;
}

// A copied DCState needs its own holds. Pair each call with one ReleaseState, or pass the holds on
// as RestoreDC does.
void HoldState(const DCState& s) {
    GdiHold(s.pen);
    GdiHold(s.brush);
    GdiHold(s.font);
    GdiHold(s.bitmap);
    GdiHold(s.palette);
}
void ReleaseState(const DCState& s) {
    GdiRelease(s.pen);
    GdiRelease(s.brush);
    GdiRelease(s.font);
    GdiRelease(s.bitmap);
    GdiRelease(s.palette);
}

// Gives null for a handle that is null or not registered, which callers must test for. The lock
// covers only the lookup, so a context must not be deleted on one thread while another is using
// it.
DeviceContext* Dc(HDC h) {
    return IsDeviceContext(h) ? h : nullptr;
}

} // namespace

bool IsDeviceContext(HDC dc) {
    if (!dc)
        return false;
    std::lock_guard<std::mutex> lock(DcMutex());
    return DcRegistry().count(dc) != 0;
}

DeviceInfo ScreenDeviceInfo() {
    DeviceInfo i;
    SIZE s = ScreenPixelSize();
    i.width = s.cx;
    i.height = s.cy;
    return i;
}

// ---------------------------------------------------------------- DeviceContext

Surface DeviceContext::GetSurface() {
    Surface s;
    switch (kind) {
    case Kind::Memory:
        // Drawing goes straight into the selected bitmap's own image, so the results are in the
        // bitmap without a copy back.
        if (st.bitmap)
            s.image = &st.bitmap->image;
        break;
    case Kind::Image:
        s.image = external;
        break;
    case Kind::Device:
        s.image = &page;
        break;
    // An information context has no pixels. The image stays null, and IsMono and SurfaceBounds
    // answer from info instead.
    case Kind::Info:
        break;
    }
    if (s.image)
        s.mono = s.image->format() == QImage::Format_Mono;
    return s;
}

bool DeviceContext::IsMono() {
    Surface s = GetSurface();
    if (s.image)
        return s.mono;
    return info.bitsPixel == 1;
}

CRect DeviceContext::SurfaceBounds() {
    Surface s = GetSurface();
    if (s.image)
        return s.Bounds();
    return CRect(0, 0, info.width, info.height);
}

// The stored clip may reach beyond the surface; it is cut to the surface on each call, so
// selecting a bitmap of another size takes effect at once.
PixelRegion DeviceContext::Visible() {
    PixelRegion all(SurfaceBounds());
    if (!st.hasClip)
        return all;
    return all & st.clip;
}

// ---------------------------------------------------------------- creation

HDC CreateCompatibleDC(HDC model) {
    auto* dc = new DeviceContext;
    dc->kind = DeviceContext::Kind::Memory;
    DeviceContext* m = Dc(model);
    // Only the device metrics come from the model. Pens, clip and other state start at their
    // defaults, and a null or unregistered model means screen metrics.
    dc->info = m ? m->info : ScreenDeviceInfo();
    return RegisterDc(dc);
}

// The context keeps the pointer and draws into the caller's image, so the image must outlive it. A
// refused image fails before anything is allocated.
HDC CreateImageDC(QImage* image, const DeviceInfo* info) {
    if (!image || !PrepareSurfaceImage(*image))
        return nullptr;
    auto* dc = new DeviceContext;
    dc->kind = DeviceContext::Kind::Image;
    dc->external = image;
    dc->info = info ? *info : ScreenDeviceInfo();
    // Size and depth follow the image even when info is given; the other metrics, such as
    // resolution, stay as supplied.
    dc->info.width = image->width();
    dc->info.height = image->height();
    dc->info.bitsPixel = image->format() == QImage::Format_Mono ? 1 : 32;
    return RegisterDc(dc);
}

HDC CreateDeviceDC(QPaintDevice* device, const DeviceInfo& info) {
    if (!device || info.width <= 0 || info.height <= 0)
        return nullptr;
    auto* dc = new DeviceContext;
    dc->kind = DeviceContext::Kind::Device;
    dc->device = device;
    dc->info = info;
    // The page is a full image of width by height pixels, so a large device size can fail here;
    // the unregistered record is then simply deleted.
    dc->page = MakeSurfaceImage(info.width, info.height, info.bitsPixel == 1);
    if (dc->page.isNull()) {
        delete dc;
        return nullptr;
    }
    // The page starts white: bit 1 in a mono image, all bits set in a colour one.
    dc->page.fill(dc->page.format() == QImage::Format_Mono ? 1u : 0xFFFFFFFFu);
    return RegisterDc(dc);
}

HDC CreateInfoDC(const DeviceInfo& info) {
    auto* dc = new DeviceContext;
    dc->kind = DeviceContext::Kind::Info;
    dc->info = info;
    return RegisterDc(dc);
}

BOOL FlushDevicePage(HDC h) {
    DeviceContext* dc = Dc(h);
    if (!dc || dc->kind != DeviceContext::Kind::Device || !dc->device)
        return FALSE;
    {
        // The inner block ends the painter before the page is cleared. If painting cannot start,
        // the page keeps its content and the call can be repeated.
        QPainter p(dc->device);
        if (!p.isActive())
            return FALSE;
        // The page is stretched to the paint device's full size, which need not equal the page's
        // pixel size.
        p.drawImage(QRect(0, 0, p.device()->width(), p.device()->height()), dc->page);
    }
    dc->page.fill(dc->page.format() == QImage::Format_Mono ? 1u : 0xFFFFFFFFu);
    return TRUE;
}

BOOL DeleteDC(HDC h) {
    DeviceContext* dc = Dc(h);
    if (!dc)
        return FALSE;
    {
        // Leaving the registry first makes new lookups fail before the record is taken apart.
        std::lock_guard<std::mutex> lock(DcMutex());
        DcRegistry().erase(dc);
    }
    for (const DCState& s : dc->saved)
        ReleaseState(s);
    // Clear the bitmap's back pointer before the release below, after which the bitmap may no
    // longer exist. Without this it would seem to be in use by a deleted context and could not be
    // selected elsewhere.
    if (dc->st.bitmap && dc->st.bitmap->selectedInto == dc)
        dc->st.bitmap->selectedInto = nullptr;
    ReleaseState(dc->st);
    delete dc;
    return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
    DeviceContext* dc = Dc(h);
    if (!dc)
        return 0;
    const DeviceInfo& i = dc->info;
    switch (index) {
    case DRIVERVERSION:
        return 0x400;
    case TECHNOLOGY:
        return i.technology;
    case HORZSIZE:
        // Millimetres are pixels * 25.4 / dpi, scaled by ten to stay in integers: 1920 pixels at
        // 96 dpi give 1920 * 254 / 960 = 508.
        return i.dpiX > 0 ? MulDiv(i.width, 254, i.dpiX * 10) : 0;
    case VERTSIZE:
        return i.dpiY > 0 ? MulDiv(i.height, 254, i.dpiY * 10) : 0;
    case HORZRES:
        return i.width;
    case VERTRES:
        return i.height;
    case BITSPIXEL:
        return i.bitsPixel;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
        return -1;
    case NUMFONTS:
        return 0;
    case NUMCOLORS:
        return i.bitsPixel == 1 ? 2 : -1;
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        // The diagonal of a 36 by 36 pixel: the square root of 2592 is about 50.9.
        return 51;
    case LOGPIXELSX:
        return i.dpiX;
    case LOGPIXELSY:
        return i.dpiY;
    case SIZEPALETTE:
    case NUMRESERVED:
        return 0;
    case COLORRES:
        return i.bitsPixel == 1 ? 1 : 24;
    case PHYSICALWIDTH:
        // Zero means no separate paper size was given, so the drawable size stands in.
        return i.physicalWidth ? i.physicalWidth : i.width;
    case PHYSICALHEIGHT:
        return i.physicalHeight ? i.physicalHeight : i.height;
    case PHYSICALOFFSETX:
        return i.offsetX;
    case PHYSICALOFFSETY:
        return i.offsetY;
    case SCALINGFACTORX:
    case SCALINGFACTORY:
        return 0;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
               RC_STRETCHDIB | (i.technology == DT_RASPRINTER ? RC_BANDING : 0);
    case CURVECAPS:
    case LINECAPS:
    case POLYGONALCAPS:
        return 0xFF;
    case TEXTCAPS:
        return 0;
    case CLIPCAPS:
        return 1;
    default:
        return 0;
    }
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
    DeviceContext* dc = Dc(h);
    // The order matters: obj is dereferenced only after IsGdiObject has accepted it. A failure
    // returns null and changes nothing.
    if (!dc || !IsGdiObject(obj) || obj->deleted)
        return nullptr;
    DCState& s = dc->st;
    auto swap = [&](auto& slot) -> HGDIOBJ {
        using T = std::remove_reference_t<decltype(slot)>;
        HGDIOBJ old = slot;
        slot = static_cast<T>(obj);
        // Hold the new object before releasing the old one, so selecting the object that is
        // already current cannot drop its last hold.
        GdiHold(obj);
        GdiRelease(old);
        return old;
    };
    switch (obj->type) {
    case OBJ_PEN:
        return swap(s.pen);
    case OBJ_BRUSH:
        return swap(s.brush);
    case OBJ_FONT:
        return swap(s.font);
    case OBJ_PAL:
        return swap(s.palette);
    case OBJ_BITMAP: {
        auto* bm = static_cast<HBITMAP>(obj);
        if (dc->kind != DeviceContext::Kind::Memory)
            return nullptr;
        // A bitmap can be the surface of one memory context at a time.
        if (bm->selectedInto && bm->selectedInto != dc && !bm->stock)
            return nullptr;
        // The old bitmap is unmarked before swap releases it. If the same bitmap is selected
        // again, the mark is set anew below.
        if (s.bitmap && s.bitmap->selectedInto == dc)
            s.bitmap->selectedInto = nullptr;
        HGDIOBJ old = swap(s.bitmap);
        // Stock bitmaps are never marked, which lets many contexts share one.
        if (!bm->stock)
            bm->selectedInto = dc;
        return old;
    }
    case OBJ_REGION: {
        const PixelRegion* r = RegionData(static_cast<HRGN>(obj));
        // The region is copied, not held, so later changes to it do not affect the clip. The
        // result is a complexity code cast to a handle; it must not be dereferenced or wrapped.
        s.hasClip = true;
        s.clip = *r;
        return reinterpret_cast<HGDIOBJ>(std::intptr_t(dc->Visible().Complexity()));
    }
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- CDC basics

namespace {

// Wrappers for handles no CDC or CGdiObject owns (what SelectObject returns).
template <class T> T* TempWrapper(HGDIOBJ h) {
    if (!h)
        return nullptr;
    struct DetachDelete {
        // Detaching first keeps the wrapper's destructor from deleting a handle it does not own.
        void operator()(CGdiObject* o) const {
            o->Detach();
            delete o;
        }
    };
    struct Entry {
        std::unique_ptr<CGdiObject, DetachDelete> obj;
        int type = 0;
    };
    // One wrapper is kept per handle and thread, so asking again for the same handle gives the
    // same pointer. Callers must not delete it or pass it to another thread.
    thread_local std::map<HGDIOBJ, Entry> temps;
    Entry& e = temps[h];
    // A handle address can be reused for an object of another type; the old wrapper is then
    // replaced by one of the right class.
    if (!e.obj || e.type != h->type) {
        e.obj.reset(new T);
        e.type = h->type;
        e.obj->m_hObject = h;
    }
    // Never delete a handle through a temporary wrapper.
    return static_cast<T*>(e.obj.get());
}

// This destructor runs before CDC's, which would otherwise delete a context the wrapper does not
// own.
struct TempDc : CDC {
    ~TempDc() override { m_hDC = m_hAttribDC = nullptr; }
};

} // namespace

CDC::~CDC() {
    if (m_hDC)
        ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC h) {
    if (!IsDeviceContext(h))
        return nullptr;
    thread_local std::map<HDC, std::unique_ptr<TempDc>> temps;
    auto& t = temps[h];
    if (!t)
        t = std::make_unique<TempDc>();
    // The handles are set on each call because an earlier user of this shared wrapper may have
    // detached or changed them.
    t->m_hDC = t->m_hAttribDC = h;
    return t.get();
}

// Call this on an empty CDC: a handle already held is overwritten, not deleted. On success the
// destructor will delete the new one.
BOOL CDC::Attach(HDC h) {
    if (!IsDeviceContext(h))
        return FALSE;
    m_hDC = m_hAttribDC = h;
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC)
        return FALSE;
    return ::DeleteDC(Detach());
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    // A null CDC asks for a screen-compatible context. When creation fails in this or the next
    // three methods, Attach refuses the null handle and the result is FALSE.
    return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}
BOOL CDC::CreateImageDC(QImage* image, const DeviceInfo* info) {
    return Attach(::CreateImageDC(image, info));
}
BOOL CDC::CreateDeviceDC(QPaintDevice* device, const DeviceInfo& info) {
    return Attach(::CreateDeviceDC(device, info));
}
BOOL CDC::CreateIC(const DeviceInfo& info) {
    return Attach(::CreateInfoDC(info));
}

// The handle is stored unchecked and not owned, since the destructor deletes only m_hDC.
void CDC::SetAttribDC(HDC dc) {
    m_hAttribDC = dc;
}
// The previous output handle is dropped without being deleted, while the new one will be deleted
// by the destructor unless ReleaseOutputDC or Detach runs first.
void CDC::SetOutputDC(HDC dc) {
    m_hDC = dc;
}
void CDC::ReleaseAttribDC() {
    m_hAttribDC = nullptr;
}
void CDC::ReleaseOutputDC() {
    m_hDC = nullptr;
}

int CDC::SaveDC() {
    int r = 0;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        // The saved copy takes its own holds, so objects deselected later stay available for
        // RestoreDC.
        HoldState(dc->st);
        dc->saved.push_back(dc->st);
        // The depth after the push is the level to give RestoreDC: the first save returns 1. Zero
        // means there was no context to save.
        r = int(dc->saved.size());
    });
    return r;
}

BOOL CDC::RestoreDC(int level) {
    BOOL ok = FALSE;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        int n = int(dc->saved.size());
        // With three saved states, level -1 gives index 2, the newest, and level 1 gives index 0,
        // the oldest. Level 0 gives -1 and fails.
        int target = level < 0 ? n + level : level - 1; // index of the state to take
        if (target < 0 || target >= n)
            return;
        // States newer than the target are thrown away with their holds, so their levels can no
        // longer be restored.
        while (int(dc->saved.size()) > target + 1) {
            ReleaseState(dc->saved.back());
            dc->saved.pop_back();
        }
        DCState restored = dc->saved.back();
        dc->saved.pop_back();
        // The selectedInto marks must follow the bitmap, as in SelectObject. This comes before
        // ReleaseState, while the current bitmap is still held.
        if (dc->st.bitmap != restored.bitmap) {
            if (dc->st.bitmap && dc->st.bitmap->selectedInto == dc)
                dc->st.bitmap->selectedInto = nullptr;
            if (restored.bitmap && !restored.bitmap->stock)
                restored.bitmap->selectedInto = dc;
        }
        ReleaseState(dc->st);
        dc->st = std::move(restored); // the saved copy's holds pass to the current state
        ok = TRUE;
    });
    return ok;
}

int CDC::GetDeviceCaps(int index) const {
    return ::GetDeviceCaps(m_hAttribDC, index);
}

HGDIOBJ CDC::SelectObject(HGDIOBJ obj) {
    HGDIOBJ old = nullptr;
    // When both handles are visited, the object returned is the one from the last visit.
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Handles, [&](HDC h) { old = ::SelectObject(h, obj); });
    return old;
}

template <class T> T* CDC::SelectTyped(HGDIOBJ obj) {
    // Wraps the previously selected object, so the caller can pass the pointer back to
    // SelectObject to restore it.
    return TempWrapper<T>(SelectObject(obj));
}

CPen* CDC::SelectObject(CPen* pen) {
    return pen ? SelectTyped<CPen>(pen->m_hObject) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* b) {
    return b ? SelectTyped<CBrush>(b->m_hObject) : nullptr;
}
CFont* CDC::SelectObject(CFont* f) {
    return f ? SelectTyped<CFont>(f->m_hObject) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* b) {
    return b ? SelectTyped<CBitmap>(b->m_hObject) : nullptr;
}
int CDC::SelectObject(CRgn* rgn) {
    // A region becomes the clip, so the result is a complexity code rather than a previous object.
    return SelectClipRgn(rgn);
}

CGdiObject* CDC::SelectStockObject(int index) {
    HGDIOBJ obj = GetStockObject(index);
    if (!obj)
        return nullptr;
    HGDIOBJ old = SelectObject(obj);
    // The previous object has the same type as the stock object that replaced it, so that type
    // picks the wrapper class.
    switch (obj->type) {
    case OBJ_PEN:
        return TempWrapper<CPen>(old);
    case OBJ_BRUSH:
        return TempWrapper<CBrush>(old);
    case OBJ_FONT:
        return TempWrapper<CFont>(old);
    case OBJ_PAL:
        return TempWrapper<CPalette>(old);
    default:
        return nullptr;
    }
}

HGDIOBJ CDC::GetCurrentObject(UINT type) const {
    // Falls back to the output handle when the attribute handle has been released.
    DeviceContext* dc = Dc(m_hAttribDC ? m_hAttribDC : m_hDC);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN:
        return dc->st.pen;
    case OBJ_BRUSH:
        return dc->st.brush;
    case OBJ_FONT:
        return dc->st.font;
    case OBJ_BITMAP:
        return dc->st.bitmap;
    case OBJ_PAL:
        return dc->st.palette;
    default:
        return nullptr;
    }
}
CPen* CDC::GetCurrentPen() const {
    return TempWrapper<CPen>(GetCurrentObject(OBJ_PEN));
}
CBrush* CDC::GetCurrentBrush() const {
    return TempWrapper<CBrush>(GetCurrentObject(OBJ_BRUSH));
}
CFont* CDC::GetCurrentFont() const {
    return TempWrapper<CFont>(GetCurrentObject(OBJ_FONT));
}
CBitmap* CDC::GetCurrentBitmap() const {
    return TempWrapper<CBitmap>(GetCurrentObject(OBJ_BITMAP));
}
CPalette* CDC::SelectPalette(CPalette* pal, BOOL) {
    return pal ? TempWrapper<CPalette>(SelectObject(pal->m_hObject)) : nullptr;
}
UINT CDC::RealizePalette() {
    return 0;
}

// Attribute setters reach both contexts and answer from the attribute context.
#define ZV_DC_ATTR(Type, Get, Set, field)                                                          \
    Type CDC::Get() const {                                                                        \
        DeviceContext* dc = Dc(m_hAttribDC);                                                       \
        return dc ? Type(dc->st.field) : Type{};                                                   \
    }                                                                                              \
    Type CDC::Set(Type v) {                                                                        \
        Type old{};                                                                                \
        ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {                       \
            old = Type(dc->st.field);                                                              \
            dc->st.field = decltype(dc->st.field)(v);                                              \
        });                                                                                        \
        return old;                                                                                \
    }

// In this and the following attributes, a getter or setter without a context returns zero. That
// can also be a real value, black for a colour, so it does not prove failure. Values are stored
// without range checks.
ZV_DC_ATTR(COLORREF, GetBkColor, SetBkColor, bkColour)
ZV_DC_ATTR(COLORREF, GetTextColor, SetTextColor, textColour)
ZV_DC_ATTR(int, GetBkMode, SetBkMode, bkMode)
ZV_DC_ATTR(int, GetPolyFillMode, SetPolyFillMode, polyFillMode)
ZV_DC_ATTR(int, GetROP2, SetROP2, rop2)
ZV_DC_ATTR(int, GetStretchBltMode, SetStretchBltMode, stretchMode)
ZV_DC_ATTR(UINT, GetTextAlign, SetTextAlign, textAlign)
ZV_DC_ATTR(int, GetTextCharacterExtra, SetTextCharacterExtra, charExtra)
ZV_DC_ATTR(int, GetArcDirection, SetArcDirection, arcDirection)
#undef ZV_DC_ATTR

CPoint CDC::GetBrushOrg() const {
    // The output handle comes first here, unlike in the attribute getters above, because the
    // origin places brush patterns on the drawing surface.
    DeviceContext* dc = Dc(m_hDC ? m_hDC : m_hAttribDC);
    return dc ? CPoint(dc->st.brushOrg) : CPoint();
}

CPoint CDC::SetBrushOrg(int x, int y) {
    CPoint old;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        old = dc->st.brushOrg;
        dc->st.brushOrg = POINT{x, y};
    });
    return old;
}

COLORREF CDC::GetNearestColor(COLORREF c) const {
    DeviceContext* dc = Dc(m_hAttribDC);
    if (!dc)
        return c;
    // A mono context can show only black or white, so the colour's lightness decides between them.
    return dc->IsMono() ? (IsLightColour(c) ? RGB(255, 255, 255) : RGB(0, 0, 0))
                        : StripColourFlags(c);
}

int CDC::Escape(int, int, const char*, void*) {
    return 0;
}

// ---------------------------------------------------------------- clipping

namespace {

int ClipResult(DeviceContext& dc) {
    return dc.Visible().Complexity();
}

} // namespace

int CDC::GetClipBox(RECT* rc) const {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || !rc)
        return ERROR;
    PixelRegion v = dc->Visible();
    CRect box = v.Box();
    POINT pts[2] = {box.TopLeft(), box.BottomRight()};
    // Only the two corners are converted. Where logical y runs upwards, top and bottom come out
    // swapped, which NormalizeRect puts right.
    for (POINT& p : pts)
        p = dc->ToLogical(p.x, p.y);
    CRect r(pts[0], pts[1]);
    r.NormalizeRect();
    *rc = r;
    return v.Complexity();
}

BOOL CDC::PtVisible(int x, int y) const {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc)
        return FALSE;
    POINT p = dc->ToDevice(x, y);
    return dc->Visible().Contains(p.x, p.y);
}

BOOL CDC::RectVisible(const RECT* rc) const {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || !rc)
        return FALSE;
    // Any overlap is enough for TRUE; the rectangle need not be wholly visible.
    return dc->Visible().IntersectsRect(dc->ToDeviceRect(*rc));
}

int CDC::SelectClipRgn(CRgn* rgn) {
    return SelectClipRgn(rgn, RGN_COPY);
}

int CDC::SelectClipRgn(CRgn* rgn, int mode) {
    const PixelRegion* r = rgn ? RegionData(static_cast<HRGN>(rgn->m_hObject)) : nullptr;
    // Combining needs a region: refused before either context changes.
    if (mode != RGN_COPY && !r)
        return ERROR;
    int result = ERROR;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        if (mode == RGN_COPY) {
            // A null region turns clipping off and shows the whole surface. An empty region is
            // different: clipping stays on and nothing is visible.
            dc->st.hasClip = r != nullptr;
            dc->st.clip = r ? *r : PixelRegion();
        } else {
            // With no clip set, the whole surface is the starting area. The region is combined as
            // it stands, in device coordinates, while the rectangle methods below convert theirs
            // from logical ones.
            PixelRegion cur = dc->st.hasClip ? dc->st.clip : PixelRegion(dc->SurfaceBounds());
            dc->st.clip = PixelRegion::Combine(cur, *r, mode);
            dc->st.hasClip = true;
        }
        result = ClipResult(*dc);
    });
    return result;
}

int CDC::ExcludeClipRect(int l, int t, int r, int b) {
    int result = ERROR;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        PixelRegion cur = dc->st.hasClip ? dc->st.clip : PixelRegion(dc->SurfaceBounds());
        // The conversion is done per context, as each has its own mapping. On an unclipped 100 by
        // 100 surface at one unit per pixel, excluding (0, 0, 100, 40) leaves rows 40 to 99.
        dc->st.clip = cur - PixelRegion(dc->ToDeviceRect(RECT{l, t, r, b}));
        dc->st.hasClip = true;
        result = ClipResult(*dc);
    });
    return result;
}

int CDC::IntersectClipRect(int l, int t, int r, int b) {
    int result = ERROR;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        PixelRegion cur = dc->st.hasClip ? dc->st.clip : PixelRegion(dc->SurfaceBounds());
        // Intersecting can only shrink the clip; to widen it again, restore a saved state or
        // select a new region.
        dc->st.clip = cur & PixelRegion(dc->ToDeviceRect(RECT{l, t, r, b}));
        dc->st.hasClip = true;
        result = ClipResult(*dc);
    });
    return result;
}

int CDC::OffsetClipRgn(int dx, int dy) {
    int result = ERROR;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        if (dc->st.hasClip) {
            // Subtracting two converted points cancels the origin and leaves the scale: with an
            // origin at 50 and two pixels per unit, dx = 10 gives 70 - 50 = 20 pixels.
            POINT a = dc->ToDevice(0, 0), b = dc->ToDevice(dx, dy);
            dc->st.clip.Offset(b.x - a.x, b.y - a.y);
        }
        result = ClipResult(*dc);
    });
    return result;
}

int CDC::GetClipRgn(CRgn* rgn) const {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || !rgn)
        return -1;
    // Zero means no clip is set, and the caller's region is left untouched; -1 is an error and 1
    // means the clip was copied.
    if (!dc->st.hasClip)
        return 0;
    // An empty CRgn first gets a region of its own to receive the copy; an existing one is
    // overwritten.
    if (!rgn->m_hObject)
        rgn->CreateRectRgn(0, 0, 0, 0);
    auto* r = static_cast<HRGN>(rgn->m_hObject);
    if (!IsGdiObject(r) || r->type != OBJ_REGION)
        return -1;
    // This is the stored clip in device coordinates, not cut to the surface, so SelectClipRgn can
    // later put it back unchanged.
    r->rgn = dc->st.clip;
    return 1;
}
