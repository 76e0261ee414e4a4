/*
 * Lets the user edit the tape, length and copies of a virtual printer's settings in a modal form.
 * The widgets are filled from the settings; after OK the choices go through the printer's own
 * Merge on a copy, so the caller's blob is written only in the last step. The install function
 * hands this dialog to the printer class as its prompt hook.
 */
#include "shell/printer_settings_dialog.h"

#include "platform/print/devmode.h"
#include "platform/print/virtual_label_printer.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

bool EditVirtualPrinterSettings(QWidget* parent, VirtualLabelPrinter& printer,
                                DevModeBlob& settings) {
    QDialog dlg(parent);
    dlg.setObjectName("VirtualPrinterSettings");
    dlg.setWindowTitle(QString::fromLocal8Bit(settings.DeviceName().c_str()));
    auto* form = new QFormLayout(&dlg);
    auto* tape = new QComboBox(&dlg);
    tape->setObjectName("tape");
    for (const auto& t : printer.Tapes()) {
        // The item data carries the tape id that is read back after OK. If no id matches the
        // settings, the first tape stays selected.
        tape->addItem(QString::fromLocal8Bit(t.name.c_str()), t.id);
        if (t.id == settings.Short(DevModeBlob::kPaperSize))
            tape->setCurrentIndex(tape->count() - 1);
    }
    auto* length = new QSpinBox(&dlg);
    length->setObjectName("length");
    // The range comes before the value because a spin box clamps to it: a stored length outside
    // the limits shows as the nearest limit.
    length->setRange(VirtualLabelPrinter::kMinLengthTenths, VirtualLabelPrinter::kMaxLengthTenths);
    length->setValue(settings.Short(DevModeBlob::kPaperLength));
    auto* copies = new QSpinBox(&dlg);
    copies->setObjectName("copies");
    copies->setRange(1, VirtualLabelPrinter::kMaxCopies);
    copies->setValue(settings.Short(DevModeBlob::kCopies));
    form->addRow("Tape", tape);
    form->addRow("Length (0.1 mm)", length);
    form->addRow("Copies", copies);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    DevModeBlob in = settings;
    in.SetFields(DM_PAPERSIZE | DM_PAPERLENGTH | DM_COPIES);
    in.SetShort(DevModeBlob::kPaperSize, SHORT(tape->currentData().toInt()));
    in.SetShort(DevModeBlob::kPaperLength, SHORT(length->value()));
    in.SetShort(DevModeBlob::kCopies, SHORT(copies->value()));
    in.SetPrivate16(VirtualLabelPrinter::kPrivRequest, 0);
    // Merge works on a copy, so a refusal leaves settings untouched.
    DevModeBlob merged = settings;
    PrinterRecord none;
    if (!printer.Merge(none, merged, in))
        return false;
    // Puts back the field mask the caller's settings came with, so it must be read before settings
    // is overwritten.
    merged.SetFields(settings.dmFields());
    settings = merged;
    return true;
}

void InstallVirtualPrinterSettingsDialog() {
    VirtualLabelPrinter::SetPromptHook(&EditVirtualPrinterSettings);
}
