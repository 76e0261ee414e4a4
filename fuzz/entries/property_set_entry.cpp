/*
 * Reads the input as a property set from a stream in a temporary storage, then requires that an
 * accepted set can be written to a second stream and read again. The two sets are not compared.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "platform/storage/propset.h"

#include <cstdlib>

int ZvFuzzPropertySet(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    ComPtr<IStorage> root;
    if (FAILED(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                root.Out())))
        std::abort();
    ComPtr<IStream> in, out;
    root->CreateStream(u"in", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, in.Out());
    in->Write(data, ULONG(size), nullptr);
    // Writing left the position at the end, and the reader must start at byte 0.
    in->Seek(0, STREAM_SEEK_SET, nullptr);
    CPropSetData set;
    if (!set.ReadFromStream(in.Get()))
        return 0;
    root->CreateStream(u"out", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, out.Out());
    if (!set.WriteToStream(out.Get()))
        std::abort();
    out->Seek(0, STREAM_SEEK_SET, nullptr);
    CPropSetData again;
    if (!again.ReadFromStream(out.Get()))
        std::abort();
    return 0;
}
