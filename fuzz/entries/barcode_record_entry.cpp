#include "fuzz/entries/fuzz_entries.h"

#include "document/objects/zvpanel.h"
#include "graphics/barcode/bcdobj.h"
#include "graphics/barcode/bcdpanel.h"
#include "platform/core/archive.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/gdi/dc.h"

#include <QImage>

#include <cstdlib>
#include <vector>

namespace {
// Ranges inside the data, in order and apart; counts within the arrays.
void CheckObject(const CBcdObj& o) {
    if (o.rangeCount < 0 || o.rangeCount > kBcdMaxRanges || o.qrPartCount < 0 ||
        o.qrPartCount > kBcdMaxQrParts)
        std::abort();
    int last = 0;
    for (int k = 0; k < o.rangeCount; ++k) {
        const auto& r = o.numberRanges[size_t(k)];
        if (r[0] < last || r[1] <= r[0] || r[1] > o.data.GetLength())
            std::abort();
        last = r[1];
    }
    if (o.bcdSetup.Protocol == BCD_PROTOCOL_QRCODE && o.data.GetLength() > kBcdQrMaxData)
        std::abort();
}

void Exercise(CBcdObj& o) {
    CheckObject(o);
    o.StepNumbering(1);
    o.StepNumbering(-2);
    CheckObject(o);
    // Drawn small on a one-bit band: whatever the record claimed, drawing stays in bounds.
    QImage image(64, 64, QImage::Format_Mono);
    image.fill(1);
    DeviceInfo info;
    info.dpiX = info.dpiY = 18;
    info.bitsPixel = 1;
    CDC dc;
    if (dc.CreateImageDC(&image, &info)) {
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowOrg(o.m_position.left, o.m_position.top);
        dc.SetWindowExt(720, 720);
        dc.SetViewportExt(18, 18);
        o.Draw(&dc, ZV_DRAW_VALUES | ZV_DRAW_MONO);
        dc.DeleteDC();
    }
}
} // namespace

int ZvFuzzBarcodeRecord(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
#ifdef ZV_BIN_DIR
        SetProgramFolder(ZV_BIN_DIR "/");
#endif
        RegisterBarcodeClasses();
        // A holder list of the entry's own that lives to the end of the process: the
        // barcode holder takes its faces out of the font catalogue when it goes, which
        // must not happen while static objects are destroyed at exit.
        SetObjPanelList(new CZvPanelList);
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    std::vector<BYTE> bytes(data + 1, data + size);
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CBcdObj o;
    if (data[0] % 3 == 0) {
        try {
            CArchive ar(&file, CArchive::load);
            o.Serialize(ar);
        } catch (CException&) {
            return 0;
        }
        Exercise(o);
        // What was read writes back and reads again to the same data and ranges.
        CMemFile out;
        {
            CArchive ar(&out, CArchive::store);
            o.Serialize(ar);
            ar.Close();
        }
        const DWORD n = out.GetLength();
        BYTE* p = out.Detach();
        std::vector<BYTE> again(p, p + n);
        free(p);
        CMemFile in(again.data(), UINT(again.size()));
        CBcdObj back;
        try {
            CArchive ar(&in, CArchive::load);
            back.Serialize(ar);
        } catch (CException&) {
            std::abort();
        }
        if (!(back.data == o.data) || back.rangeCount != o.rangeCount)
            std::abort();
        return 0;
    }
    LegacyLayoutRecord layout;
    layout.resolution = 180;
    const UINT read = o.ImportOld(&file, data[0] % 3 == 1 ? 1 : 3, &layout);
    if (read > bytes.size())
        std::abort();
    if (read)
        Exercise(o);
    return 0;
}
