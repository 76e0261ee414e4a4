#include "fuzz/entries/fuzz_entries.h"

#include "graphics/montage/montage_obj.h"

#include "document/objects/obj_attrs.h"
#include "document/objects/obj_seams.h"
#include "platform/core/archive.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Everything a record reaches: part rectangles, the size commands, the choice
// attributes and the drawing (any fonts do: the parts' characters are only
// measured and placed), turned by whatever quarter turn the record holds.
void Exercise(CMontageObj& o) {
    o.m_position = CRect(0, 0, 360, 360);
    for (int part = -1; part <= kMontageParts; ++part) {
        RECT r;
        if (o.GetPartRect(part, r) != IsMontagePart(part))
            std::abort();
        for (int filter = 0; filter < 2; ++filter)
            if (MontageAttribute(part, o.m_data.parts[size_t(std::clamp(part, 0, 12))], filter) >
                15)
                std::abort();
        const UINT ch =
            MontageData::PartChar(part, IsMontagePart(part) ? o.m_data.parts[size_t(part)] : 1);
        if (ch > 0xFF)
            std::abort();
        if (IsMontagePart(part)) {
            (void)o.m_data.GetSizeCommand(part);
            o.m_data.ApplySizeCommand(part, ID_MONTAGE_SIZE_LARGER);
        }
    }
    if (o.m_data.format < 0 || o.m_data.format >= kMontageFormats)
        std::abort();
    QImage img(40, 40, QImage::Format_Mono);
    img.fill(1);
    DeviceInfo info;
    info.width = img.width();
    info.height = img.height();
    info.dpiX = info.dpiY = 72;
    info.bitsPixel = 1;
    CDC dc;
    if (!dc.CreateImageDC(&img, &info))
        return;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(720, 720);
    dc.SetViewportExt(72, 72);
    o.Draw(&dc, ZV_DRAW_MONO | ZV_DRAW_ONEBIT);
}

} // namespace

int ZvFuzzMontageRecord(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        SetFontService(&FixedCellFontService());
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    SetMontageFontsProbe([] { return TRUE; });
    // The first byte chooses the reader: 0 the label file's record, any other value the
    // older flat format's record of that file version.
    std::vector<BYTE> bytes(data + 1, data + size);
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CMontageObj o;
    if (data[0] == 0) {
        try {
            CArchive ar(&file, CArchive::load);
            o.Serialize(ar);
        } catch (CException&) {
            return 0;
        }
    } else {
        LegacyLayoutRecord layout;
        layout.resolution = 180;
        const UINT read = o.ImportOld(&file, data[0], &layout);
        if (read > bytes.size())
            std::abort();
        if (!read)
            return 0;
    }
    Exercise(o);
    return 0;
}
