// Drawing of the image object: bitmaps stretched (only the visible part on screen),
// two-colour pictures in the context's ink and paper, inversion, transparency and clip
// shapes through masks, the clip line, metafiles and the field-name placeholder.
// Drawing never changes what the object stores: it works on copies.
#include "graphics/picture/image_obj.h"

#include "graphics/picture/metafile.h"
#include "graphics/picture/mono_convert.h"
#include "graphics/picture/packed_picture.h"
#include "graphics/picture/picture_utils.h"
#include "graphics/picture/vector_shape.h"

#include "document/objects/obj_drawcontext.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/font.h"
#include "platform/gdi/rgn.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct BlockDeleter {
    void operator()(BYTE* p) const { FreePackedPicture(p); }
};
using Block = std::unique_ptr<BYTE, BlockDeleter>;

CRect Normalized(const RECT& r) {
    CRect n(r);
    n.NormalizeRect();
    return n;
}

bool IsInverted(int mode) {
    return mode == ZV_R2_NOTCOPYPEN || mode == ZV_R2_NOTMASKPEN;
}

} // namespace

CPalette* GetPicturePalette() {
    static CPalette* palette = [] {
        std::vector<BYTE> buf(sizeof(LOGPALETTE) + 224 * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = 224;
        PALETTEENTRY* e = lp->palPalEntry;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    e[r * 36 + g * 6 + b] =
                        PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0};
        const BYTE extra[8][3] = {{0, 0, 128},   {0, 128, 0},   {0, 128, 128},   {128, 0, 0},
                                  {128, 0, 128}, {128, 128, 0}, {128, 128, 128}, {192, 192, 192}};
        for (int i = 0; i < 8; ++i)
            e[216 + i] = PALETTEENTRY{extra[i][0], extra[i][1], extra[i][2], 0};
        auto* p = new CPalette;
        p->CreatePalette(lp);
        return p;
    }();
    return palette;
}

void CImageObj::Draw(CDC* dc, UINT flags) {
    m_pictureRect.NormalizeRect();
    m_clipRect.NormalizeRect();
    m_position.NormalizeRect();
    const CRect r = m_bClip ? m_clipRect : m_pictureRect;
    if (r.Width() > 0 && r.Height() > 0) {
        if (HasMergeLink() && s_bShowFieldNames && !dc->IsPrinting()) {
            DrawFieldName(dc, r, m_strSource);
        } else {
            DrawPicture(dc, r, flags);
            if (m_bClipLine)
                DrawClipLine(dc, r, flags);
        }
    }
    CZvObj::Draw(dc, flags);
    m_lastWindowExt = dc->GetWindowExt();
    m_lastViewportExt = dc->GetViewportExt();
}

void CImageObj::DrawFieldName(CDC* dc, const RECT& rect, const CString& text) {
    CFont font;
    font.CreateFont(88, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "");
    CFont* old = dc->SelectObject(&font);
    const CSize size = dc->GetTextExtent(text, text.GetLength());
    CRect r(rect);
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (size.cx < r.Width())
        format |= DT_CENTER;
    dc->DrawText(text, text.GetLength(), &r, format);
    dc->SelectObject(old);
}

void CImageObj::DrawPicture(CDC* dc, const RECT& dest, UINT flags) {
    switch (m_nKind) {
    case kindBitmap:
        if (m_pData) {
            const CRect source =
                m_bClip ? m_pixelClipRect : CRect(0, 0, m_nPictureWidth, m_nPictureHeight);
            if (!DrawDib(dc, dest, flags, source) && !m_bClip && !IsTransparent()) {
                // No bitmap of the whole picture: bands of 100 rows at the origin.
                const CPoint org = dc->GetWindowOrg();
                dc->SetWindowOrg(org.x - dest.left, org.y - dest.top);
                DrawDibStretched(dc, dest.left, dest.top, dest.right, dest.bottom, m_pData,
                                 nullptr);
                dc->SetWindowOrg(org);
            }
        }
        break;
    case kindPlaceable:
    case kindEnhanced:
        DrawMetafile(dc, dest, nullptr);
        break;
    case kindClipArt:
        DrawClipArt(dc, dest, flags, nullptr);
        break;
    default:
        break;
    }
}

namespace {

// Field n (from 1) of a comma-separated clip-art item name: cut n - 1 times
// after the first comma (a name without one is used whole), then before the
// next comma.
CString ItemField(const CString& name, int n) {
    std::string s(name);
    for (int i = 1; i < n; ++i) {
        const size_t comma = s.find(',');
        if (comma != std::string::npos)
            s = s.substr(comma + 1);
    }
    const size_t comma = s.find(',');
    return CString(comma == std::string::npos ? s.c_str() : s.substr(0, comma).c_str());
}

// The clip shape's region over a box in device pixels: clip shapes 2 to 7 are
// the shape library's set 205. False when the library cannot build it.
bool LibraryClipRegion(CRgn& region, int clipShape, const CRect& box, int rotation) {
    if (clipShape < 2 || clipShape > 7)
        return false;
    CVectorShape shape(zv::backdrop::kClipShapeSet);
    if (!shape.Build(clipShape - 1, &box, rotation) || !shape.FitToRect())
        return false;
    CShapePart* part = shape.GetPart(0);
    if (!part || part->m_nPolygons < 1)
        return false;
    return region.CreatePolyPolygonRgn(part->m_points.data(), part->m_counts.data(),
                                       part->m_nPolygons, ALTERNATE) != FALSE;
}

} // namespace

int CImageObj::GetClipArtShapeSet(const CString& itemName) {
    static const struct {
        const char* category;
        int set;
    } kSets[] = {
        {"CLIPSHAPE", 205},  {"PARTS4710PC", 227}, {"PARTSGX3000", 228}, {"ANIMAL", 216},
        {"DIRECTION", 206},  {"STAR", 207},        {"BIRD", 217},        {"BUILDING", 208},
        {"FOOD", 220},       {"HOSPITAL", 209},    {"HUMAN", 224},       {"INSECT", 221},
        {"LABORATORY", 210}, {"OFFICE", 211},      {"PLANT", 222},       {"SPORTS", 212},
        {"EVENT", 218},      {"STORE", 225},       {"TOOL", 223},        {"TOY", 226},
        {"VEHICLE", 213},    {"VIDEO", 214},       {"WEATHER", 215},     {"SIGN", 229},
        {"FISH", 219},
    };
    const std::string category(ItemField(itemName, 2));
    for (const auto& row : kSets) {
        if (category == row.category)
            return row.set;
        // The monochrome variants of a category draw the same shapes.
        if (row.set != zv::backdrop::kClipShapeSet &&
            category == std::string(row.category) + "MONOCHROME")
            return row.set;
    }
    return -1;
}

void CImageObj::DrawClipArt(CDC* dc, const RECT& rect, UINT flags, const COLORREF* fill) {
    if (m_nClipArtSet < 0)
        m_nClipArtSet = GetClipArtShapeSet(m_strSource);
    if (m_nClipArtSet < 0)
        return;
    const int shape = std::atoi(ItemField(m_strSource, 3));
    CRect r = Normalized(rect);
    if (fill)
        dc->FillSolidRect(&r, *fill);
    r.DeflateRect(1, 1);
    CVectorShape renderer(m_nClipArtSet);
    if (flags & ZV_DRAW_MONO) {
        renderer.DrawWithPartColors(dc, shape, r, m_nRotation);
        return;
    }
    const COLORREF oldText = dc->SetTextColor(RGB(0, 0, 0));
    const COLORREF oldBack = dc->SetBkColor(RGB(255, 255, 255));
    renderer.DrawWithPartColors(dc, shape, r, m_nRotation);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBack);
}

BOOL CImageObj::MakeTwoColourCopy() {
    if (!m_pData)
        return FALSE;
    const BITMAPINFOHEADER& h = *DibGetInfoHeader(m_pData);
    if (h.biBitCount == 1) {
        m_pTwoColour = DibDuplicate(m_pData);
        m_nTwoColourSize = m_pTwoColour ? DibBlockSize(m_pTwoColour) : 0;
        return m_pTwoColour != nullptr;
    }
    const BYTE* source = m_pData;
    Block expanded;
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
        // Converted from an expanded copy; the stored picture stays as it is.
        expanded.reset(DecompressedCopy(m_pData));
        if (!expanded)
            return FALSE;
        source = expanded.get();
    }
    // The automatic conversion always uses the defaults, whatever the dialog last set.
    const MonoConvertParams saved = CMonoConverter::GetParams();
    CMonoConverter::SetParams(DefaultMonoConvertParams(), nullptr);
    CMonoConverter conv;
    m_pTwoColour = conv.Convert(source);
    CMonoConverter::SetParams(saved, nullptr);
    m_nTwoColourSize = m_pTwoColour ? DibBlockSize(m_pTwoColour) : 0;
    return m_pTwoColour != nullptr;
}

BOOL CImageObj::ColourTwoColourCopy(CDC* dc, BYTE* copy) const {
    if (!copy || DibGetInfoHeader(copy)->biBitCount != 1)
        return FALSE;
    auto quad = [](COLORREF c) {
        const DWORD v = ColorRefToRgbQuad(c);
        return RGBQUAD{BYTE(v), BYTE(v >> 8), BYTE(v >> 16), 0};
    };
    const RGBQUAD ink = quad(dc->GetTextColor()), paper = quad(dc->GetBkColor());
    RGBQUAD* t = DibGetColorTable(copy);
    if (DibGetInfoHeader(m_pData)->biBitCount > 1) {
        t[0] = ink;
        t[1] = paper;
    } else {
        const RGBQUAD* own = DibGetColorTable(m_pData);
        const int s0 = own[0].rgbRed + own[0].rgbGreen + own[0].rgbBlue;
        const int s1 = own[1].rgbRed + own[1].rgbGreen + own[1].rgbBlue;
        if (s1 > s0) {
            t[0] = ink;
            t[1] = paper;
        } else {
            t[0] = paper;
            t[1] = ink;
        }
    }
    return TRUE;
}

namespace {

// A picture drawn through a mask, in device pixels: its bitmap (selected into mem) and
// source rectangle, the visible part of the destination (the band, drawn one to one) and
// the whole destination.
struct MaskedDraw {
    CDC* dc;
    CDC* mem;
    CRect src;
    CRect band;
    CRect dest;
    // The stored picture, for the transparent colour of a two-colour drawing.
    const BYTE* stored;
    COLORREF transparentColour;
    bool transparent, clip, ellipse, twoColour, inverted;
    int clipShape, rotation;

    int W() const { return band.Width(); }
    int H() const { return band.Height(); }
    // The destination's place in the band.
    CRect DestInBand() const {
        return CRect(CPoint(dest.left - band.left, dest.top - band.top), dest.Size());
    }
    // The source stretched onto the destination's place in a band-sized context.
    void StretchIntoBand(CDC& to, CDC* from) const {
        const CRect d = DestInBand();
        to.SetStretchBltMode(COLORONCOLOR);
        to.StretchBlt(d.left, d.top, d.Width(), d.Height(), from, src.left, src.top, src.Width(),
                      src.Height(), SRCCOPY);
    }
};

// Pixels of the transparent colour become white in the mask. For a two-colour drawing
// the colour is looked up in the stored picture.
void MaskTransparentColour(const MaskedDraw& m, CDC& band, CDC& mask) {
    const int W = m.W(), H = m.H();
    if (!m.twoColour) {
        const COLORREF oldBk = band.SetBkColor(m.transparentColour);
        mask.BitBlt(0, 0, W, H, &band, 0, 0, SRCCOPY);
        band.SetBkColor(oldBk);
        return;
    }
    CBitmap plainBmp;
    CDC plain;
    HBITMAP h = CreateDIBitmap(
        m.dc->m_hDC, DibGetInfoHeader(m.stored), CBM_INIT, DibGetBits(m.stored),
        reinterpret_cast<const BITMAPINFO*>(DibGetInfoHeader(m.stored)), DIB_RGB_COLORS);
    plainBmp.Attach(h);
    plain.CreateCompatibleDC(m.dc);
    CBitmap* oldPlain = plain.SelectObject(&plainBmp);
    const CRect& src = m.src;
    if (m.inverted)
        plain.BitBlt(src.left, src.top, src.Width(), src.Height(), &plain, src.left, src.top,
                     NOTSRCCOPY);
    CBitmap tmpBmp;
    tmpBmp.CreateCompatibleBitmap(m.dc, W, H);
    CDC tmp;
    tmp.CreateCompatibleDC(m.dc);
    CBitmap* oldTmp = tmp.SelectObject(&tmpBmp);
    m.StretchIntoBand(tmp, &plain);
    const COLORREF oldBk = tmp.SetBkColor(m.transparentColour);
    mask.BitBlt(0, 0, W, H, &tmp, 0, 0, SRCCOPY);
    tmp.SetBkColor(oldBk);
    tmp.SelectObject(oldTmp);
    plain.SelectObject(oldPlain);
}

// Outside the clip shape (an ellipse or the rectangle) the label shows through.
void MaskOutsideClipShape(const MaskedDraw& m, CDC& mask) {
    CRgn inside;
    const CRect d = m.DestInBand();
    const CRect box(d.left, d.top, d.right + 1, d.bottom + 1);
    if (m.ellipse) {
        inside.CreateEllipticRgn(box.left, box.top, box.right, box.bottom);
    } else if (m.clipShape >= 2) {
        // A library shape; other values, or a shape the library cannot build,
        // leave the whole box.
        if (!LibraryClipRegion(inside, m.clipShape, box, m.rotation))
            inside.CreateRectRgn(box.left, box.top, box.right, box.bottom);
    } else {
        inside.CreateRectRgn(box.left, box.top, box.right, box.bottom);
    }
    CRgn outside;
    outside.CreateRectRgn(0, 0, m.W(), m.H());
    outside.CombineRgn(&outside, &inside, RGN_DIFF);
    CBrush white(RGB(255, 255, 255));
    mask.FillRgn(&outside, &white);
}

// target AND mask, band AND NOT mask, target OR band: the band shows where the mask is
// black, the target where it is white.
void ComposeThroughMask(const MaskedDraw& m, CDC& band, CDC& mask) {
    const int W = m.W(), H = m.H();
    CBitmap notMaskBmp;
    notMaskBmp.CreateBitmap(W, H, 1, 1, nullptr);
    CDC notMask;
    notMask.CreateCompatibleDC(m.dc);
    CBitmap* oldNot = notMask.SelectObject(&notMaskBmp);
    notMask.BitBlt(0, 0, W, H, &mask, 0, 0, NOTSRCCOPY);
    const COLORREF bandText = band.SetTextColor(RGB(0, 0, 0));
    const COLORREF bandBk = band.SetBkColor(RGB(255, 255, 255));
    band.BitBlt(0, 0, W, H, &notMask, 0, 0, SRCAND);
    band.SetTextColor(bandText);
    band.SetBkColor(bandBk);
    // The final transfers in device pixels, one to one.
    CDC* dc = m.dc;
    const int saved = dc->SaveDC();
    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
    const COLORREF oldText = dc->SetTextColor(RGB(0, 0, 0));
    const COLORREF oldBk = dc->SetBkColor(RGB(255, 255, 255));
    dc->BitBlt(m.band.left, m.band.top, W, H, &mask, 0, 0, SRCAND);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBk);
    dc->BitBlt(m.band.left, m.band.top, W, H, &band, 0, 0, SRCPAINT);
    dc->RestoreDC(saved);
    notMask.SelectObject(oldNot);
}

// The picture stretched into a band of the visible area, a mask that is white where the
// label shows through (the transparent colour, outside the clip shape), then composed.
void DrawThroughMask(const MaskedDraw& m) {
    const int W = m.W(), H = m.H();
    if (W <= 0 || H <= 0 || m.dest.Width() <= 0 || m.dest.Height() <= 0)
        return;
    CBitmap bandBmp, maskBmp;
    bandBmp.CreateCompatibleBitmap(m.dc, W, H);
    maskBmp.CreateBitmap(W, H, 1, 1, nullptr);
    CDC band, mask;
    band.CreateCompatibleDC(m.dc);
    mask.CreateCompatibleDC(m.dc);
    CBitmap* oldBand = band.SelectObject(&bandBmp);
    CBitmap* oldMask = mask.SelectObject(&maskBmp);
    m.StretchIntoBand(band, m.mem);
    mask.PatBlt(0, 0, W, H, BLACKNESS);
    if (m.transparent)
        MaskTransparentColour(m, band, mask);
    if (m.clip)
        MaskOutsideClipShape(m, mask);
    ComposeThroughMask(m, band, mask);
    band.SelectObject(oldBand);
    mask.SelectObject(oldMask);
}

// The picture stretched onto the destination. On the screen nothing is drawn when the
// clip box does not reach it; otherwise the whole picture is mapped onto the whole
// destination and the rasteriser stretches only the pixels the clip leaves, so every
// part the view paints shows the same pixels as the whole picture and as its print.
void StretchOntoTarget(CDC* dc, CDC* mem, const CRect& dest, const CRect& src) {
    if (!dc->IsPrinting()) {
        CRect box, v;
        dc->GetClipBox(&box);
        if (!v.IntersectRect(box, dest) || dest.Width() <= 0 || dest.Height() <= 0)
            return;
    }
    dc->StretchBlt(dest.left, dest.top, dest.Width(), dest.Height(), mem, src.left, src.top,
                   src.Width(), src.Height(), SRCCOPY);
}

} // namespace

BOOL CImageObj::DrawDib(CDC* dc, const RECT& destIn, UINT, const RECT& srcIn) {
    if (!m_pData)
        return FALSE;
    if (!m_pTwoColour && !MakeTwoColourCopy())
        return FALSE;
    const CRect dest = Normalized(destIn);
    const CRect src(srcIn);
    CRect visible = dest;
    if (!dc->IsPrinting()) {
        CRect box;
        dc->GetClipBox(&box);
        if (!visible.IntersectRect(box, dest))
            return TRUE;
    }
    // A palette display shows no transparency; the stored setting is left alone.
    const bool transparent = IsTransparent() && !m_bPaletteDisplay;
    const bool inverted = IsInverted(m_nDrawMode);
    const bool twoColour =
        (dc->IsPrinting() && s_bPageAsBitmap) || DibColorTableSize(*DibGetInfoHeader(m_pData)) == 8;
    Block coloured;
    const BYTE* picture = m_pData;
    if (twoColour) {
        coloured.reset(DibDuplicate(m_pTwoColour));
        if (!coloured)
            return FALSE;
        ColourTwoColourCopy(dc, coloured.get());
        if (inverted)
            DibSwapMonoPalette(coloured.get());
        picture = coloured.get();
    }
    HBITMAP handle = CreateDIBitmap(
        dc->m_hDC, DibGetInfoHeader(picture), CBM_INIT, DibGetBits(picture),
        reinterpret_cast<const BITMAPINFO*>(DibGetInfoHeader(picture)), DIB_RGB_COLORS);
    if (!handle)
        return FALSE;
    CBitmap bitmap;
    bitmap.Attach(handle);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    if (!twoColour && inverted)
        mem.BitBlt(src.left, src.top, src.Width(), src.Height(), &mem, src.left, src.top,
                   NOTSRCCOPY);
    const int oldStretch = dc->SetStretchBltMode(COLORONCOLOR);
    if (transparent || m_bClip) {
        MaskedDraw m{dc,
                     &mem,
                     src,
                     visible,
                     dest,
                     m_pData,
                     m_transparentColor,
                     transparent,
                     m_bClip != FALSE,
                     m_nClipShape == 1,
                     twoColour,
                     inverted,
                     m_nClipShape,
                     m_nRotation};
        dc->LPtoDP(&m.band);
        dc->LPtoDP(&m.dest);
        m.band.NormalizeRect();
        m.dest.NormalizeRect();
        DrawThroughMask(m);
    } else {
        StretchOntoTarget(dc, &mem, dest, src);
    }
    dc->SetStretchBltMode(oldStretch);
    mem.SelectObject(oldBitmap);
    return TRUE;
}

void CImageObj::DrawMetafile(CDC* dc, const RECT& rect, const COLORREF* fill) {
    if (fill)
        dc->FillSolidRect(&rect, *fill);
    if (!m_pData)
        return;
    std::unique_ptr<CMetafilePicture> mf =
        m_nKind == kindPlaceable ? PlaceableToEnhMetafile(m_pData, m_nDataSize)
                                 : CMetafilePicture::FromEnhanced(m_pData, m_nDataSize);
    if (mf)
        mf->Play(dc, rect);
}

void CImageObj::DrawClipShape(CDC* dc, const RECT& rect) {
    const CRect r = Normalized(rect);
    if (r.Width() < 5 || r.Height() < 5)
        return;
    if (m_nKind == kindBitmap && m_bClip && m_nClipShape != 0) {
        if (m_nClipShape == 1) {
            dc->Ellipse(&r);
        } else if (m_nClipShape <= 7) {
            CVectorShape shape(zv::backdrop::kClipShapeSet);
            if (shape.Build(m_nClipShape - 1, &r, m_nRotation) && shape.FitToRect())
                if (CShapePart* part = shape.GetPart(0))
                    part->Draw(dc);
        }
        return;
    }
    dc->Rectangle(&r);
}

void CImageObj::DrawClipLine(CDC* dc, const RECT& rect, UINT flags) {
    // Half the pen's width (a pen of width 1 masks instead), drawn from a copy of the
    // object so that nothing stored changes.
    CImageObj outline;
    outline.CopyBase(this);
    outline.m_nDrawMode = ZV_R2_COPYPEN;
    if (m_pen.widthX <= 1) {
        outline.m_nDrawMode = ZV_R2_MASKPEN;
    } else {
        outline.m_pen.widthX = m_pen.widthX / 2;
        outline.m_pen.widthY = m_pen.widthY / 2;
    }
    outline.m_nKind = m_nKind;
    outline.m_bClip = m_bClip;
    outline.m_nClipShape = m_nClipShape;
    CObjDrawContext ctx;
    ctx.Select(dc, &outline, flags);
    outline.DrawClipShape(dc, rect);
    ctx.Restore(dc);
}
