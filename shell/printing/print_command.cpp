#include "shell/printing/print_command.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/printers/label_printer_info.h"
#include "document/printers/printer_list.h"
#include "platform/framework/msgbox.h"
#include "platform/print/spooler.h"
#include "shell/printing/label_merge_source.h"
#include "shell/printing/page_render.h"

#include <QFileInfo>

#include <memory>

namespace {

// The layout changes the preparation hands to the printer before a job.
constexpr DWORD kPrintRecalcBits = 0x8000021E;

PrintCommandResult Fail(std::string message) {
    return PrintCommandResult{1, std::move(message)};
}

// Message boxes of the document code become the command's message.
class MessageCapture {
public:
    MessageCapture() {
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            if (m_text.empty())
                m_text = static_cast<const char*>(r.text);
            return IDOK;
        });
    }
    ~MessageCapture() { AfxSetMessageBoxHandler({}); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace

PrintCommandResult PrintLabelFileCommand(const std::string& path, const std::string& printerName) {
    const QFileInfo file(QString::fromLocal8Bit(path.c_str()));
    if (path.empty() || !file.isFile())
        return Fail(path + ": no such label file");

    CPrinterList& list = GetPrinterList();
    // The printer list answers some printer for any name; the spooler knows
    // whether this one exists.
    if (!printerName.empty() && !Spooler::Instance().Find(printerName, nullptr))
        return Fail(printerName + ": unknown printer");
    CLabelPrinterInfo* printer =
        printerName.empty() ? list.GetCurrent() : list.Load(printerName, 0);
    if (!printer)
        return Fail(printerName.empty() ? std::string("no printer is installed")
                                        : printerName + ": unknown printer");

    MessageCapture capture;
    auto doc = std::make_unique<CZvDoc>();
    doc->m_bAutoDelete = FALSE;
    if (!doc->OnOpenDocument(path.c_str())) {
        std::string why = capture.Text();
        return Fail(path + ": the label file cannot be read" + (why.empty() ? "" : ": " + why));
    }
    // The job is named after the document, as one printed from its window.
    doc->SetPathName(path.c_str(), FALSE);
    // A label with database fields prints one set per record of its own
    // merge source; without its database it would print empty fields.
    std::unique_ptr<CLabelMergeSource> records;
    if (!doc->GetMerge().IsEmpty() && CLabelMergeSource::HasRecords(*doc)) {
        if (!doc->FindAndConnectDatabase(nullptr, path.c_str())) {
            std::string why = capture.Text();
            return Fail(path + ": the linked database cannot be opened" +
                        (why.empty() ? "" : ": " + why));
        }
        records = std::make_unique<CLabelMergeSource>(*doc);
    }
    CLayoutSheet& layout = doc->GetLayout();
    layout.m_pPrinter = printer;
    layout.Recalc(kPrintRecalcBits);

    LabelStatistics stats;
    doc->GetStatistics(stats, FALSE);
    PrintOptions options;
    options.copies = 1;
    options.numberingCount = stats.numberingCount ? 0 : -1;
    options.rangeMode = kPrintAll;
    options.merge = records.get();
    LabelJobSettings settings;
    settings.title = static_cast<const char*>(doc->GetTitle());
    const LabelJobResult job = PrintLabelJob(*doc, options, settings, printer);
    if (!job.started)
        return Fail(path + ": the print job could not be started on " +
                    static_cast<const char*>(layout.GetPrinterName()));
    if (job.noRecords)
        return Fail(path + ": the label's database has no records to print; nothing was printed");
    if (!job.completed) {
        // The print layer keeps the printer's or server's own reason for a refused job.
        const std::string why = LastSpoolerError();
        return Fail(path + ": printing stopped before every page reached the printer" +
                    (why.empty() ? "" : ": " + why));
    }
    return PrintCommandResult{0, {}};
}
