// The add-port dialog "Port Name": a list of the ports that can be added.
#include "driver/portmon_monitor.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zvportmon {

// Runs the dialog modally and returns the entry that accept approved, or nullopt after Cancel,
// which AddPort reports as ERROR_CANCELLED.
std::optional<std::u16string>
ShowAddPortDialog(HWND_PM owner, const std::vector<std::u16string>& entries,
                  const std::function<bool(const std::u16string&)>& accept) {
    // Widgets need a QApplication; without one, or with only a QCoreApplication, the caller gets
    // the same answer as for Cancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    QDialog dialog(static_cast<QWidget*>(owner));
    dialog.setObjectName("200");
    dialog.setWindowTitle("Port Name");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Select a port:", &dialog));
    auto* list = new QListWidget(&dialog);
    list->setProperty("ctrlId", 1002);
    for (const auto& e : entries)
        list->addItem(QString::fromStdU16String(e));
    // Preselecting the first row lets OK work without a click.
    if (list->count() > 0)
        list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // There are no help files: the Help button stays, disabled.
    buttons->addButton("&Help", QDialogButtonBox::HelpRole)->setEnabled(false);
    layout->addWidget(buttons);
    std::optional<std::u16string> chosen;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const auto* item = list->currentItem();
        // An empty list has no current item, so accept gets an empty string and decides.
        const std::u16string entry = item ? item->text().toStdU16String() : std::u16string();
        // A refusal leaves the dialog open for another choice, and chosen stays empty.
        if (!accept(entry))
            return;
        chosen = entry;
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.activateWindow();
    // Blocks until the dialog closes, so the locals the handler captured by reference outlive its
    // use.
    dialog.exec();
    return chosen;
}

} // namespace zvportmon
