// The virtual label printer: stands in for the label printer's own driver.
// Its settings blob carries the first private layout (size word, request and
// state bits, tape, special-tape mode, feed, repeat count, media count, label
// length, option word); its papers and feeds come from the printer
// information library's tables; finished pages go to the printer's port:
// "FOLDER:<path>" writes one one-bit PNG per page (a path starting with "~/" lies
// in the home of the user who prints), "QUEUE:<name>" sends the job to a CUPS queue.
#pragma once

#include "platform/print/spooler.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class VirtualLabelPrinter : public PrinterDriver {
public:
    // Private-part offsets of the first layout.
    enum : std::size_t {
        kPrivSize = 0,
        kPrivRequest = 2,
        kPrivState = 4,
        kPrivTape = 6,
        kPrivSpecial = 8,
        kPrivFeed = 10,
        kPrivRepeat = 12,
        kPrivMediaCount = 14,
        kPrivLength = 18,
        kPrivOptions = 22,
        kPrivHeader = 30,
    };

    // Limits of the settings a user may choose.
    static constexpr int kMaxCopies = 99;
    static constexpr int kMinLengthTenths = 40;    // 4 mm
    static constexpr int kMaxLengthTenths = 10000; // 1 m

    struct Tape {
        int id = 0, baseId = 0, repeat = 1;
        int widthDots = 0, lengthDots = 0, offsetX = 0, offsetY = 0;
        int printableWidth = 0, printableLength = 0;
        std::string name;
    };
    struct Feed {
        int id = 0, length = 0;
    };

    // One driver per information library file, shared by its printers.
    static std::shared_ptr<VirtualLabelPrinter> ForLibrary(const std::string& infoDll);
    explicit VirtualLabelPrinter(std::string infoDll);

    DevModeBlob DefaultDevMode(const PrinterRecord& printer) override;
    bool Merge(const PrinterRecord& printer, DevModeBlob& settings, const DevModeBlob& in) override;
    bool Prompt(QWidget* parent, const PrinterRecord& printer, DevModeBlob& settings) override;
    LONG Capabilities(const PrinterRecord& printer, WORD cap, void* out, std::size_t outSize,
                      const DevModeBlob& settings) override;
    PageGeometry Geometry(const PrinterRecord& printer, const DevModeBlob& settings) override;
    bool Deliver(const PrinterRecord& printer, const PrintedJob& job) override;
    // Folder ports take each page as it ends (not while the status monitor watches).
    std::unique_ptr<PageStream> OpenStream(const PrinterRecord& printer,
                                           const PrintedJob& header) override;

    // Tables read from the library (empty when it cannot be loaded).
    const std::vector<Tape>& Tapes();
    const std::vector<Feed>& Feeds();
    int Dpi();

    // The settings dialog Prompt shows: it edits the settings in place and answers
    // TRUE when they are accepted. The print layer has no widgets of its own, so
    // the program installs its dialog here (and a test its answers).
    using PromptHook =
        std::function<bool(QWidget* parent, VirtualLabelPrinter& printer, DevModeBlob& settings)>;
    static void SetPromptHook(PromptHook hook);

    // `beforePage` (when given) is asked before each page with the number of pages
    // written so far, and once more after the last one; false stops the job there.
    static bool WritePagesToFolder(const std::string& folder, const PrintedJob& job, int dpiX,
                                   int dpiY,
                                   const std::function<bool(std::size_t written)>& beforePage = {});

    // The printer key's "StatusMonitor" value: 1 starts the status monitor for each job
    // printed to a folder port.
    static constexpr const char* kStatusMonitorValue = "StatusMonitor";

    // Tests make the printer report a warning or a fatal error (status text id `code`;
    // with the error-number flag for a fatal one) before page `atPage` (0-based).
    struct InjectedFailure {
        std::size_t atPage = 0;
        bool fatal = false;
        std::uint16_t code = 0;
    };
    static void SetInjectedFailureForTesting(std::optional<InjectedFailure> failure);
    // Tests run this before each page of a watched job (0-based page number).
    static void SetPageHookForTesting(std::function<void(std::size_t page)> hook);

private:
    bool DeliverWatched(const PrinterRecord& printer, const PrintedJob& job,
                        const std::string& folder);
    void LoadTables();
    const Tape* FindTape(int id);
    const Tape* FindTapeByBase(int base, int repeat);
    int DotsFromTenths(int tenths) const;
    int TenthsFromDots(int dots) const;
    void SyncPublicFromPrivate(DevModeBlob& d);

    std::string m_infoDll;
    std::mutex m_mutex;
    bool m_loaded = false;
    std::vector<Tape> m_tapes;
    std::vector<Feed> m_feeds;
    int m_dpi = 180;
};
