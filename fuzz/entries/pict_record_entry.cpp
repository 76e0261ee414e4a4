#include "fuzz/entries/fuzz_entries.h"

#include "graphics/picture/image_obj.h"
#include "graphics/picture/pict_obj.h"
#include "platform/core/archive.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/gdi/dc.h"

#include <QImage>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {
std::vector<BYTE> Store(const CObject* obj) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar.WriteObject(obj);
        ar.Close();
    }
    const DWORD n = f.GetLength();
    BYTE* p = f.Detach();
    std::vector<BYTE> out(p, p + n);
    free(p);
    return out;
}
std::unique_ptr<CObject> Load(const BYTE* data, size_t size) {
    CMemFile f(const_cast<BYTE*>(data), UINT(size));
    CArchive ar(&f, CArchive::load);
    return std::unique_ptr<CObject>(ar.ReadObject(RUNTIME_CLASS(CPictObj)));
}
} // namespace

// A picture object's record from a label file: read, drawn (its category and
// part values reach the tables and the shape library), written and read again
// to the same bytes.
int ZvFuzzPictRecord(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    static const bool ready = [] {
        SetProgramFolder(ZV_BIN_DIR); // where the shape library is
        RegisterPictureClasses();
        return true;
    }();
    (void)ready;
    std::unique_ptr<CObject> obj;
    try {
        obj = Load(data, size);
    } catch (CException&) {
        return 0;
    }
    auto* picture = dynamic_cast<CPictObj*>(obj.get());
    if (!picture)
        return 0;
    // Drawn at a small size whatever the stored rectangle says.
    const CRect stored = picture->m_position;
    picture->m_position = CRect(0, 0, 64, 48);
    QImage band(64, 48, QImage::Format_Mono);
    band.fill(1);
    DeviceInfo info;
    info.bitsPixel = 1;
    CDC dc;
    if (dc.CreateImageDC(&band, &info)) {
        picture->Draw(&dc, 0);
        dc.DeleteDC();
    }
    picture->m_position = stored;
    const std::vector<BYTE> first = Store(obj.get());
    std::unique_ptr<CObject> again;
    try {
        again = Load(first.data(), first.size());
    } catch (CException&) {
        std::abort();
    }
    if (!again || Store(again.get()) != first)
        std::abort();
    return 0;
}
