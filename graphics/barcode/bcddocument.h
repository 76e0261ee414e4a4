// What the barcode object asks of the label document and the printer: the printable
// height automatic QR joining fits its symbols into, and the current printer's model
// capabilities that decide whether barcodes are offered at all.
#pragma once

#include "platform/core/wintypes.h"

class CLayoutSheet;
class IObjDocument;

// The paper rectangle of the layout mapped into its margins, bottom minus top (label
// units); never negative.
int BcdPrintableHeight(const CLayoutSheet& layout);
// The printable height of the object's label document, else of the active label
// document; 0 when there is neither.
int BcdDocumentPrintableHeight(IObjDocument* document);
// The current printer's model capabilities; -1 when it has no model information.
int BcdCurrentPrinterCaps();
// Installs both queries for the process's barcode objects and panel.
void InstallBarcodeDocumentQueries();
