/*
 * Reads the input as a settings blob, calling the accessors whether or not it is well formed, then
 * merges it into the virtual printer's defaults. The result is checked, and used for geometry and
 * paper queries, only when the merge accepts it.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "platform/core/paths.h"
#include "platform/print/devmode.h"
#include "platform/print/info_library.h"
#include "platform/print/spooler.h"
#include "platform/print/virtual_label_printer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

int ZvFuzzDevMode(const std::uint8_t* data, std::size_t size) {
    // Made once per process; the program folder is set before the library is asked for by its bare
    // name.
    static const std::shared_ptr<VirtualLabelPrinter> driver = [] {
        SetProgramFolder(ZV_BIN_DIR);
        return VirtualLabelPrinter::ForLibrary("zvpcf.dll");
    }();
    const DevModeBlob in = DevModeBlob::FromBytes(data, size);
    (void)in.IsWellFormed();
    (void)in.DeviceName();
    DWORD sum = 0;
    // Runs on past the private part: with 4 private bytes the offsets are 0, 3, 6 and 9, so reads
    // also straddle and pass its end, at odd offsets too.
    for (std::size_t off = 0; off < in.PrivateSize() + 8; off += 3)
        sum += in.Private32(off) + in.Private16(off) + in.Private8(off);
    BYTE copy[64];
    // Starting halfway, this asks for more than is left whenever the private part is under 128
    // bytes.
    in.PrivateBytes(in.PrivateSize() / 2, sizeof copy, copy);

    PrinterRecord printer;
    printer.name = "Fuzz";
    DevModeBlob settings = driver->DefaultDevMode(printer);
    if (driver->Merge(printer, settings, in)) {
        if (!settings.IsWellFormed())
            std::abort();
        const PageGeometry g = driver->Geometry(printer, settings);
        if (g.widthDots < 0 || g.lengthDots < 0 || g.printableLength < 0 || g.lengthDots > 100000)
            std::abort();
        std::vector<BYTE> papers(64 * 2);
        (void)driver->Capabilities(printer, DC_PAPERS, papers.data(), papers.size(), settings);
    }
    return int(sum & 0);
}
