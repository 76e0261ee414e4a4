/*
 * Reads an image object from the input, stores it, loads the stored bytes and stores them again.
 * The two stored forms must be equal; the input itself is not compared, so a record may be written
 * back differently from how it came. Load and Store go through an archive over a memory file.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "graphics/picture/image_import.h"
#include "graphics/picture/image_obj.h"
#include "platform/core/archive.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {
std::vector<BYTE> Store(const CObject* obj) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar.WriteObject(obj);
        // The archive buffers its output, so it is closed before the file's length is taken.
        ar.Close();
    }
    const DWORD n = f.GetLength();
    // Detach hands the buffer to the caller, so it is copied and then released with free.
    BYTE* p = f.Detach();
    std::vector<BYTE> out(p, p + n);
    free(p);
    return out;
}
std::unique_ptr<CObject> Load(const BYTE* data, size_t size) {
    // The file works on the caller's bytes without copying them; the cast is only for the
    // constructor, as the archive just loads.
    CMemFile f(const_cast<BYTE*>(data), UINT(size));
    CArchive ar(&f, CArchive::load);
    return std::unique_ptr<CObject>(ar.ReadObject(RUNTIME_CLASS(CImageObj)));
}
} // namespace

int ZvFuzzImageRecord(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    static const bool ready = [] {
        SetProgramFolder(ZV_BIN_DIR);                      // where the picture import library is
        CImageImporter::SetMessageSink([](UINT, bool) {}); // no message boxes here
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
    if (!obj)
        return 0;
    const std::vector<BYTE> first = Store(obj.get());
    std::unique_ptr<CObject> again;
    try {
        again = Load(first.data(), first.size());
    } catch (CException&) {
        // An exception on the first load is a refusal, but here the bytes came from Store, so it
        // is a failure.
        std::abort();
    }
    if (!again || Store(again.get()) != first)
        std::abort();
    return 0;
}
