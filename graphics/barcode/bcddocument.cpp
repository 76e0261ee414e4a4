/*
 * Supplies the printable paper height and the printer's capability bits as plain functions.
 * InstallBarcodeDocumentQueries hands their addresses to the barcode object and panel code, so it
 * must run before either can get these answers.
 */
#include "graphics/barcode/bcddocument.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/printers/printer_list.h"
#include "graphics/barcode/bcdobj.h"
#include "graphics/barcode/bcdpanel.h"

#include <algorithm>

int BcdPrintableHeight(const CLayoutSheet& layout) {
    RECT paper, inside;
    layout.GetPaperRect(paper);
    layout.MapToMargins(inside, paper);
    return std::max(0, int(inside.bottom - inside.top));
}

int BcdDocumentPrintableHeight(IObjDocument* document) {
    CZvDoc* doc = dynamic_cast<CZvDoc*>(document);
    if (!doc)
        doc = CZvDocTemplate::GetActiveLabelDoc();
    return doc ? BcdPrintableHeight(doc->GetLayout()) : 0;
}

int BcdCurrentPrinterCaps() {
    CLabelPrinterInfo* printer = GetPrinterList().GetCurrent();
    const PrinterModelInfo* model = printer ? printer->GetModelInfo() : nullptr;
    // The mask clears bit 31, so a capability word of 0x80000001 gives 1 and can't be mistaken for
    // -1.
    return model ? int(model->capabilities & 0x7FFFFFFF) : -1;
}

void InstallBarcodeDocumentQueries() {
    CBcdObj::SetPrintableHeightQuery(&BcdDocumentPrintableHeight);
    // A query installed before (a test's printer) stays.
    if (!GetBcdPrinterCapsQuery())
        SetBcdPrinterCapsQuery(&BcdCurrentPrinterCaps);
}
