/*
 * Turns arbitrary bytes into printer records by two routes. ZvFuzzCupsAnswer parses them as an IPP
 * answer; ZvFuzzLpOptions reads them as user option text and applies the result to an answer it
 * builds itself. Both then ask each record's driver for its page geometry, the first also for its
 * capability lists, and abort on values out of range.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "platform/print/cups_printers.h"

#include <cups/cups.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size, pos = 0;
};

// Hands out at most what is left, so pos never passes size; once the data is used up it returns 0,
// the end of input for ippReadIO.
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
            // Asked first without a buffer for the count, then with one; both calls must give the
            // same count.
            const LONG n = r.driver->Capabilities(r, cap, nullptr, 0, dm);
            if (n < 0 || n > 100000)
                std::abort();
            // The extra byte keeps the vector from being empty when n is 0, so that data() still
            // points at real storage.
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

int ZvFuzzLpOptions(const std::uint8_t* data, std::size_t size) {
    CupsUserDefaults defaults;
    ReadLpOptions(std::string(reinterpret_cast<const char*>(data), size), defaults);
    // The defaults over a queue of three papers and two resolutions, named as any of
    // the file's queues.
    for (const auto& [queue, options] : defaults) {
        if (queue.empty() || options.size() > 10000)
            continue;
        ipp_t* answer = ippNew();
        ippSetOperation(answer, IPP_OP_CUPS_GET_PRINTERS);
        ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, queue.c_str());
        const char* media[] = {"iso_a4_210x297mm", "na_letter_8.5x11in",
                               "custom_0.75x2in_0.75x2in"};
        ippAddStrings(answer, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-supported", 3, nullptr,
                      media);
        ipp_attribute_t* res = ippAddResolution(
            answer, IPP_TAG_PRINTER, "printer-resolution-supported", IPP_RES_PER_INCH, 300, 300);
        // Element 1 is one past the single value added above, so this appends 600 dpi beside 300.
        // The attribute goes by address because the library may move it while growing it.
        ippSetResolution(answer, &res, 1, IPP_RES_PER_INCH, 600, 600);
        for (PrinterRecord& r : CupsPrintersFromAnswer(answer, "", defaults)) {
            const DevModeBlob dm = r.driver->DefaultDevMode(r);
            const PageGeometry g = r.driver->Geometry(r, dm);
            // Stricter than the check on a parsed answer: the three papers given here all have
            // real sizes, so a zero width or length is an error too.
            if (g.dpiX <= 0 || g.dpiY <= 0 || g.widthDots <= 0 || g.lengthDots <= 0)
                std::abort();
        }
        ippDelete(answer);
    }
    return 0;
}
