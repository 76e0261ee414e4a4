#include "fuzz/entries/fuzz_entries.h"

#include "platform/print/cups_printers.h"

#include <cups/cups.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size, pos = 0;
};

ssize_t ReadBytes(void* context, ipp_uchar_t* buffer, size_t bytes) {
    auto* r = static_cast<Reader*>(context);
    const std::size_t n = std::min(bytes, r->size - r->pos);
    std::memcpy(buffer, r->data + r->pos, n);
    r->pos += n;
    return ssize_t(n);
}

} // namespace

int ZvFuzzCupsAnswer(const std::uint8_t* data, std::size_t size) {
    Reader reader{data, size};
    ipp_t* answer = ippNew();
    if (ippReadIO(&reader, ReadBytes, 1, nullptr, answer) != IPP_STATE_DATA) {
        ippDelete(answer);
        return 0;
    }
    for (PrinterRecord& r : CupsPrintersFromAnswer(answer, "default")) {
        const DevModeBlob dm = r.driver->DefaultDevMode(r);
        for (WORD cap : {DC_PAPERS, DC_PAPERNAMES, DC_PAPERSIZE, DC_ENUMRESOLUTIONS, DC_BINNAMES}) {
            const LONG n = r.driver->Capabilities(r, cap, nullptr, 0, dm);
            if (n < 0 || n > 100000)
                std::abort();
            std::vector<BYTE> out(std::size_t(n) * kPaperNameSize + 1);
            if (r.driver->Capabilities(r, cap, out.data(), out.size(), dm) != n)
                std::abort();
        }
        const PageGeometry g = r.driver->Geometry(r, dm);
        if (g.dpiX <= 0 || g.dpiY <= 0 || g.widthDots < 0 || g.lengthDots < 0)
            std::abort();
    }
    ippDelete(answer);
    return 0;
}
