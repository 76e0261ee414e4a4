// The settings dialog of the virtual label printer: tape, length and copies.
// The print layer has no widgets; the editor installs this dialog as the
// printer's prompt at start-up.
#pragma once

class DevModeBlob;
class QWidget;
class VirtualLabelPrinter;

// Shows the dialog over the settings; on OK merges the choices into them and
// answers true. Cancel, or choices the printer refuses, leave them unchanged.
bool EditVirtualPrinterSettings(QWidget* parent, VirtualLabelPrinter& printer,
                                DevModeBlob& settings);

// Makes the dialog the virtual printer's prompt.
void InstallVirtualPrinterSettingsDialog();
