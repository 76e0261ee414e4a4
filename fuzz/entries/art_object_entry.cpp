/*
 * Loads an art object from arbitrary archive bytes, then moves its handles and draws it into a
 * small one-bit image, aborting when its fields leave their ranges. An archive exception is a
 * normal refusal and ends the run quietly. Check runs after loading and again at the end, so that
 * damage done by handle work or drawing shows too.
 */
#include "fuzz/entries/fixed_fonts.h"
#include "fuzz/entries/fuzz_entries.h"

#include "text/artobj.h"

#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
void Check(const CArtObj& o) {
    if (o.m_nGuideStyle < 0 || o.m_nGuideStyle >= CArtObj::kStyles || o.m_nOrientation < 0 ||
        o.m_nOrientation >= CArtObj::kOrientations || o.m_nSpacing < 0 || o.m_nSpacing > 2 ||
        o.m_nCount < 0 || o.m_nCount > CArtObj::kMaxChars)
        std::abort();
}
} // namespace

int ZvFuzzArtObject(const std::uint8_t* data, std::size_t size) {
    UseFixedTextFonts();
    std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArtObj o;
    try {
        CArchive ar(&file, CArchive::load);
        o.Serialize(ar);
    } catch (CException&) {
        return 0;
    }
    Check(o);
    // Guides of a label's size are worked on; a damaged file's giant frame only drawn.
    const CRect r = o.m_position;
    // Widened to 64 bits first, since edges from a damaged record can lie so far apart that a
    // 32-bit difference overflows.
    const bool labelSized = std::llabs(std::int64_t(r.right) - r.left) < 30000 &&
                            std::llabs(std::int64_t(r.bottom) - r.top) < 30000;
    if (labelSized) {
        // Handles are numbered from 1, up to and including the count.
        for (int n = 1; n <= o.GetHandleCount(ZV_TRACK_SELECT); ++n) {
            POINT p;
            o.GetHandle(p, n, ZV_TRACK_SELECT);
            o.Intersects(CRect(p.x - 20, p.y - 20, p.x + 20, p.y + 20));
        }
        POINT to;
        o.ConstrainHandlePoint(to, 9, POINT{r.left, r.bottom}, ZV_TRACK_SELECT, r);
        o.MoveHandleTo(9, to, ZV_TRACK_SELECT);
    }
    QImage image(48, 48, QImage::Format_Mono);
    image.fill(1);
    DeviceInfo info;
    info.dpiX = info.dpiY = 72;
    info.bitsPixel = 1;
    CDC dc;
    dc.CreateImageDC(&image, &info);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(720, 720);
    dc.SetViewportExt(72, 72);
    // Puts the frame's left and top edges at pixel 0; ten units make a pixel, so the image shows
    // 480 units each way.
    dc.SetWindowOrg(r.left, r.top);
    if (labelSized) {
        o.Draw(&dc, ZV_DRAW_MONO | ZV_DRAW_ONEBIT);
        o.DrawGuide(&dc);
    }
    Check(o);
    return 0;
}
