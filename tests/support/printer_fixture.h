// A private world for each printer test: settings store files in a fresh
// temporary folder (machine-wide and per-user), a spooler that asks only the
// settings store (plus whatever fake sources the test adds), the application
// profile under the default registry key, and editor services over it that
// record the message boxes it is asked to show.
#pragma once

#include "document/printers/printer_list.h"
#include "platform/core/paths.h"
#include "platform/core/services.h"
#include "platform/gdi/gdidefs.h"
#include "platform/print/info_library.h"
#include "platform/print/printer_store.h"
#include "platform/print/spooler.h"
#include "platform/print/virtual_label_printer.h"
#include "platform/registry/profile.h"
#include "platform/registry/profile_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Gives each printer test its own settings folders, spooler sources and editor services, and
// supplies fakes for printers that are not the virtual label printer. SetUp points the
// process-wide objects at a temporary folder, and TearDown restores the default sources and
// deletes the folder. A test can add a FakeSource to the spooler, whose records carry a
// FakeDriver. The driver answers from its public fields and logs the blobs and jobs it receives,
// so a test sets the fields first and reads the logs afterwards.
class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zvprint-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so tmpl holds the real folder name only after this
        // call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        ::setenv("ZV_USER_SETTINGS_DIR", (m_dir + "/user").c_str(), 1);
        ::setenv("ZV_MACHINE_SETTINGS_DIR", (m_dir + "/machine").c_str(), 1);
        // The folder variables are set before the store, spooler and profile are touched, so none
        // of these calls sees the folders of an earlier test.
        SetPrinterSettingsStore(nullptr);
        // Clearing has to come before AddSource, or the settings store source would be dropped as
        // well.
        Spooler::Instance().ClearSources();
        Spooler::Instance().AddSource(MakeSettingsStorePrinterSource());
        SetProgramFolder(ZV_BIN_DIR);
        AfxGetProfile().SetRegistryKey(kDefaultRegistryKey);
        AfxGetProfile().SetApplicationName("Zelvo Editor");
        VirtualLabelPrinter::SetPromptHook(nullptr);
        // Only the address is handed over, so env is a member and not a local of SetUp: it has to
        // last through the test body.
        SetEditorServices(&env);
    }
    void TearDown() override {
        GetPrinterList().Clear();
        VirtualLabelPrinter::SetPromptHook(nullptr);
        // The spooler is one object for the whole process, so sources added by this test must not
        // reach the next.
        Spooler::Instance().UseDefaultSources();
        std::error_code ec;
        // The error code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        std::filesystem::remove_all(m_dir, ec);
    }

    // RegisterLabelPrinter uses the same path in the printer's port, so a test finds the output of
    // a printer here by its name.
    std::string OutputFolder(const std::string& printer) const { return m_dir + "/out/" + printer; }

    // A virtual label printer with the real information library, writing into its own folder.
    void RegisterLabelPrinter(const std::string& name, bool makeDefault = false,
                              const std::string& infoDll = "zvpcf.dll",
                              const std::string& driver = "ZV Driver") {
        ASSERT_TRUE(RegisterVirtualLabelPrinter(name, driver, "FOLDER:" + OutputFolder(name),
                                                infoDll, kDefaultRegistryKey, makeDefault));
    }

    // Declared first: everything the test installs goes when it ends.
    zv::ScopedServices m_services;
    CProfileEditorServices env;
    std::string m_dir;
};

// A printer driver whose answers a test sets, for printers that are not the
// virtual label printer (another maker's printers, or label printers whose
// driver-private part the test lays out itself).
struct FakePaper {
    SHORT id = 0;
    std::string name;
    // Tenths of a millimetre: 120 by 1000 is a paper 12 mm wide and 100 mm long.
    LONG widthTenths = 0, lengthTenths = 0;
};

class FakeDriver : public PrinterDriver {
public:
    // Serves both as the DC_FIELDS answer and as the mask of field bits that Merge takes from an
    // incoming blob.
    DWORD fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES |
                   DM_PRINTQUALITY | DM_YRESOLUTION;
    LONG copies = 10;
    LONG orientationAngle = 90;
    LONG minExtent = -1, maxExtent = -1; // DC_MINEXTENT / DC_MAXEXTENT answers
    // The first pair is the default print quality and also the density Geometry calculates with,
    // so the list must not be empty.
    std::vector<std::pair<LONG, LONG>> resolutions{{180, 180}};
    std::vector<FakePaper> papers{{1001, "12 mm|1/2\"", 120, 1000}, {1002, "24 mm|1\"", 240, 1000}};
    // Paper sources (DC_BINNAMES): a name of 24 bytes fills its slot without a NUL.
    std::vector<std::string> bins;
    WORD driverExtra = 0;
    int offset = 5; // printing offset on every side, dots
    // Runs last in DefaultDevMode, so it can fill the private part and also override the public
    // values.
    std::function<void(DevModeBlob&)> initPrivate;
    bool refuseMerge = false;
    std::vector<DevModeBlob> merged; // every blob handed to Merge, in order
    std::vector<PrintedJob> delivered;

    DevModeBlob DefaultDevMode(const PrinterRecord& printer) override {
        DevModeBlob d = DevModeBlob::Create(printer.name, driverExtra);
        // Paper length and width get no value here, so their bits stay off even though DC_FIELDS
        // reports them as supported.
        d.SetFields(fields & ~(DM_PAPERLENGTH | DM_PAPERWIDTH)); // the fields it fills
        d.SetShort(DevModeBlob::kOrientation, DMORIENT_PORTRAIT);
        d.SetShort(DevModeBlob::kPaperSize, papers.empty() ? 0 : papers.front().id);
        d.SetShort(DevModeBlob::kCopies, 1);
        d.SetShort(DevModeBlob::kPrintQuality, SHORT(resolutions.front().first));
        d.SetShort(DevModeBlob::kYResolution, SHORT(resolutions.front().second));
        if (initPrivate)
            initPrivate(d);
        return d;
    }
    // Takes the public fields the blob names and its private part as they stand.
    bool Merge(const PrinterRecord&, DevModeBlob& settings, const DevModeBlob& in) override {
        // Logged before the checks, so refused and malformed blobs appear in the list too.
        merged.push_back(in);
        if (refuseMerge || !in.IsWellFormed())
            return false;
        static const std::pair<std::size_t, DWORD> kPublic[] = {
            {DevModeBlob::kOrientation, DM_ORIENTATION},
            {DevModeBlob::kPaperSize, DM_PAPERSIZE},
            {DevModeBlob::kPaperLength, DM_PAPERLENGTH},
            {DevModeBlob::kPaperWidth, DM_PAPERWIDTH},
            {DevModeBlob::kScale, DM_SCALE},
            {DevModeBlob::kCopies, DM_COPIES},
            {DevModeBlob::kColor, DM_COLOR}};
        // Of these values, only those whose bit is set in the incoming blob are copied; the rest
        // keep what settings had.
        for (auto [off, bit] : kPublic)
            if (in.dmFields() & bit)
                settings.Set16(off, in.Get16(off));
        // Supported bits follow the incoming blob, even when that clears them; the others stay as
        // they were. With the default fields, DM_COPIES is taken from in while DM_SCALE keeps its
        // state in settings.
        settings.SetFields((in.dmFields() & fields) | (settings.dmFields() & ~fields));
        // With private parts of different sizes nothing private is copied, yet the merge still
        // succeeds.
        if (in.PrivateSize() == settings.PrivateSize())
            for (std::size_t i = 0; i < in.PrivateSize(); ++i)
                settings.SetPrivate8(i, in.Private8(i));
        return true;
    }
    bool Prompt(QWidget*, const PrinterRecord&, DevModeBlob& settings) override {
        // Without a handler the prompt returns false and leaves settings untouched.
        return prompt ? prompt(settings) : false;
    }
    std::function<bool(DevModeBlob&)> prompt;

    // Supports the usual two calls: a null out returns just the count, then a buffer of that many
    // entries is filled. A buffer that is too small gives -1 and nothing is written.
    LONG Capabilities(const PrinterRecord&, WORD cap, void* out, std::size_t outSize,
                      const DevModeBlob&) override {
        auto* b = static_cast<BYTE*>(out);
        const std::size_t n = papers.size();
        // A null out passes this check; the loops below then test b and write nothing.
        auto fits = [&](std::size_t need) { return !out || outSize >= need; };
        switch (cap) {
        case DC_FIELDS:
            return LONG(fields);
        case DC_COPIES:
            return copies;
        case DC_ORIENTATION:
            return orientationAngle;
        case DC_MINEXTENT:
            return minExtent;
        case DC_MAXEXTENT:
            return maxExtent;
        case DC_ENUMRESOLUTIONS:
            if (!fits(resolutions.size() * 8))
                return -1;
            for (std::size_t i = 0; b && i < resolutions.size(); ++i) {
                const LONG xy[2] = {resolutions[i].first, resolutions[i].second};
                // Each entry is two 4-byte LONGs, so the default single resolution takes 8 bytes.
                std::memcpy(b + 8 * i, xy, 8);
            }
            return LONG(resolutions.size());
        case DC_PAPERS:
            if (!fits(2 * n))
                return -1;
            for (std::size_t i = 0; b && i < n; ++i)
                std::memcpy(b + 2 * i, &papers[i].id, 2);
            return LONG(n);
        case DC_PAPERNAMES:
            if (!fits(n * kPaperNameSize))
                return -1;
            for (std::size_t i = 0; b && i < n; ++i) {
                // Zeroing the slot first pads short names. A name that fills the slot or is longer
                // is cut at its end and has no closing NUL.
                std::memset(b + i * kPaperNameSize, 0, kPaperNameSize);
                std::memcpy(b + i * kPaperNameSize, papers[i].name.data(),
                            std::min(papers[i].name.size(), kPaperNameSize));
            }
            return LONG(n);
        case DC_BINNAMES:
            if (!fits(bins.size() * kBinNameSize))
                return -1;
            for (std::size_t i = 0; b && i < bins.size(); ++i) {
                std::memset(b + i * kBinNameSize, 0, kBinNameSize);
                std::memcpy(b + i * kBinNameSize, bins[i].data(),
                            std::min(bins[i].size(), kBinNameSize));
            }
            return LONG(bins.size());
        case DC_PAPERSIZE:
            if (!fits(n * 8))
                return -1;
            for (std::size_t i = 0; b && i < n; ++i) {
                const LONG xy[2] = {papers[i].widthTenths, papers[i].lengthTenths};
                std::memcpy(b + 8 * i, xy, 8);
            }
            return LONG(n);
        default:
            return -1;
        }
    }
    PageGeometry Geometry(const PrinterRecord&, const DevModeBlob& s) override {
        PageGeometry g;
        g.dpiX = resolutions.front().first;
        g.dpiY = resolutions.front().second;
        g.monochrome = true;
        // An unknown paper id falls back to the first paper. With no papers at all, the result
        // carries just the density and the monochrome flag.
        const FakePaper* p = papers.empty() ? nullptr : &papers.front();
        for (const auto& q : papers)
            if (q.id == s.Short(DevModeBlob::kPaperSize))
                p = &q;
        if (!p)
            return g;
        // 254 tenths of a millimetre are one inch. The 12 mm paper at 180 dpi gives 120 * 180 /
        // 254 = 85 dots across and 708 along, both rounded down.
        g.widthDots = int(p->widthTenths * g.dpiX / 254);
        g.lengthDots = int(p->lengthTenths * g.dpiY / 254);
        // Swapped before the margins are taken off, so the printable size follows the turned page.
        if (s.Short(DevModeBlob::kOrientation) == DMORIENT_LANDSCAPE)
            std::swap(g.widthDots, g.lengthDots);
        g.offsetX = g.offsetY = offset;
        // The offset applies to both sides: 85 dots less 2 * 5 leaves 75.
        g.printableWidth = g.widthDots - 2 * offset;
        g.printableLength = g.lengthDots - 2 * offset;
        return g;
    }
    bool Deliver(const PrinterRecord&, const PrintedJob& job) override {
        // Keeps a copy of the job for the test to inspect; nothing is sent to the port.
        delivered.push_back(job);
        return true;
    }
};

class FakeSource : public PrinterSource {
public:
    std::vector<PrinterRecord> printers;
    // Returns a copy of the list, so a printer added later appears only at the next call.
    std::vector<PrinterRecord> Enumerate() override { return printers; }
    // The driver is shared, so a test that keeps its own pointer can change the answers after
    // adding the printer, or give several printers the same driver.
    void Add(const std::string& name, std::shared_ptr<PrinterDriver> driver,
             const std::string& driverName, DWORD attributes = PRINTER_ATTRIBUTE_LOCAL) {
        PrinterRecord r;
        r.name = name;
        r.driverName = driverName;
        r.port = "FOLDER:/nonexistent";
        r.attributes = attributes;
        r.driver = std::move(driver);
        printers.push_back(std::move(r));
    }
};
