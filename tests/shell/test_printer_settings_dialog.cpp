// The virtual label printer's settings dialog, installed as the printer's
// prompt: choices on OK reach the settings, Cancel and a missing dialog leave
// them as they were.
#include "shell/printer_settings_dialog.h"

#include "platform/core/paths.h"
#include "platform/print/devmode.h"
#include "platform/print/info_library.h"
#include "platform/print/virtual_label_printer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QSpinBox>
#include <QTimer>

#include <functional>

namespace {

void EnsureApp() {
    // QApplication keeps references to argc and argv, so all three are static and live as long as
    // the application object.
    static int argc = 1;
    static char name[] = "t";
    static char* argv[] = {name, nullptr};
    // Built on the first call only, since Qt allows one application object per process; later
    // fixtures reuse it.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Runs `answer` on the dialog once it is shown modally.
void WhenDialogShows(std::function<void(QDialog&)> answer) {
    // Must be called before Prompt, which blocks while the dialog is open: the zero timer waits in
    // the queue until the dialog's own event loop runs it.
    QTimer::singleShot(0, [answer] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        answer(*dlg);
    });
}

class PrinterSettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        SetProgramFolder(ZV_BIN_DIR);
        settings = printer.DefaultDevMode(record);
        // The OK test picks the tape at index 1, so at least two must exist.
        ASSERT_GE(printer.Tapes().size(), 2u);
    }
    // The hook is static and would otherwise carry over into the next test.
    void TearDown() override { VirtualLabelPrinter::SetPromptHook(nullptr); }

    VirtualLabelPrinter printer{"zvpcf.dll"};
    PrinterRecord record;
    DevModeBlob settings;
};

TEST_F(PrinterSettingsDialog, WithoutADialogThePromptIsCancelled) {
    VirtualLabelPrinter::SetPromptHook(nullptr);
    const DevModeBlob before = settings;
    EXPECT_FALSE(printer.Prompt(nullptr, record, settings));
    EXPECT_EQ(settings.Short(DevModeBlob::kCopies), before.Short(DevModeBlob::kCopies));
    EXPECT_EQ(settings.Short(DevModeBlob::kPaperSize), before.Short(DevModeBlob::kPaperSize));
}

TEST_F(PrinterSettingsDialog, OkMergesTheChoicesIntoTheSettings) {
    InstallVirtualPrinterSettingsDialog();
    // The combo box is expected to list tapes in the order of Tapes(), while the settings store
    // the tape's id, not its index.
    const int tapeId = printer.Tapes()[1].id;
    WhenDialogShows([](QDialog& dlg) {
        dlg.findChild<QComboBox*>("tape")->setCurrentIndex(1);
        dlg.findChild<QSpinBox*>("copies")->setValue(5);
        dlg.accept();
    });
    ASSERT_TRUE(printer.Prompt(nullptr, record, settings));
    EXPECT_EQ(settings.Short(DevModeBlob::kCopies), 5);
    EXPECT_EQ(settings.Short(DevModeBlob::kPaperSize), tapeId);
}

TEST_F(PrinterSettingsDialog, CancelLeavesTheSettings) {
    InstallVirtualPrinterSettingsDialog();
    const SHORT copies = settings.Short(DevModeBlob::kCopies);
    WhenDialogShows([](QDialog& dlg) {
        // The spin box is changed before rejecting, so a value of 7 written through despite Cancel
        // would show up against the saved copies.
        dlg.findChild<QSpinBox*>("copies")->setValue(7);
        dlg.reject();
    });
    EXPECT_FALSE(printer.Prompt(nullptr, record, settings));
    EXPECT_EQ(settings.Short(DevModeBlob::kCopies), copies);
}

} // namespace
