/*
 * Builds screen images of a label's printed pages, one for each record of a merged label. The
 * constructor counts the records once; Render measures the paper on a printer DC, deletes that DC,
 * then draws on a QImage with the print job's direct renderer. While drawing, the merge link is
 * narrowed to a single record, and the label's own field display is put back afterwards.
 */
#include "shell/printing/preview_pages.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/printers/label_printer_info.h"
#include "platform/gdi/dc.h"
#include "shell/printing/label_merge_source.h"
#include "shell/printing/page_render.h"

#include <algorithm>

CPreviewPages::CPreviewPages(CZvDoc& doc) : m_doc(doc) {
    if (!CLabelMergeSource::HasRecords(doc))
        return;
    CLabelMergeSource records(doc);
    if (records.GetRecordCount() <= 0)
        return;
    DBPrintRange all{DBPrintRange::All};
    const LONG count = records.GetPrintCount(&all);
    if (count > 0) {
        m_records = true;
        // Page indexes are int, so a larger record count is capped.
        m_count = int(std::min<LONG>(count, INT_MAX));
    }
}

PreviewPage CPreviewPages::Render(int index) {
    PreviewPage page;
    CLayoutSheet& layout = m_doc.GetLayout();
    CLabelPrinterInfo* printer = layout.m_pPrinter;
    if (!printer)
        return page;
    HDC pdc = printer->CreatePrinterDC();
    if (!pdc)
        return page;
    // An automatic-length label is as long as its objects, as when it prints.
    if (layout.m_bAutoLength) {
        CRect paper, label;
        m_doc.GetLabelRect(&paper, &label, TRUE);
        const bool portrait = layout.m_bPortrait;
        const LONG length = portrait ? paper.Height() : paper.Width();
        const int dpi = ::GetDeviceCaps(pdc, portrait ? LOGPIXELSY : LOGPIXELSX);
        // Only a non-null answer replaces the DC, so pdc stays valid for measuring and deletion.
        if (HDC fresh = printer->ResetDCForPaper(pdc, MulDiv(length, dpi, 720)))
            pdc = fresh;
    }
    // The whole paper: the label lies on it as on the printed paper, the printer's
    // offset left out.
    DeviceInfo info;
    info.width = ::GetDeviceCaps(pdc, PHYSICALWIDTH);
    info.height = ::GetDeviceCaps(pdc, PHYSICALHEIGHT);
    // Falls back to the printable area when the driver reports no physical size.
    if (info.width <= 0 || info.height <= 0) {
        info.width = ::GetDeviceCaps(pdc, HORZRES);
        info.height = ::GetDeviceCaps(pdc, VERTRES);
    }
    info.dpiX = ::GetDeviceCaps(pdc, LOGPIXELSX);
    info.dpiY = ::GetDeviceCaps(pdc, LOGPIXELSY);
    info.technology = DT_RASPRINTER;
    // The DC was needed only for measuring; deleting it here covers the early returns below.
    printer->DeletePrinterDC(pdc);
    if (info.width <= 0 || info.height <= 0 || info.dpiX <= 0 || info.dpiY <= 0)
        return page;

    // A monochrome label is drawn one bit deep, as its printer receives it.
    const bool mono = layout.m_bMonochrome != 0;
    page.image = QImage(info.width, info.height, mono ? QImage::Format_Mono : QImage::Format_RGB32);
    if (page.image.isNull())
        return page;
    if (mono)
        page.image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    page.image.fill(mono ? 1u : 0xFFFFFFFFu);
    info.bitsPixel = mono ? 1 : 32;
    page.dpiX = info.dpiX;
    page.dpiY = info.dpiY;

    std::unique_ptr<CLabelMergeSource> records;
    if (m_records) {
        records = std::make_unique<CLabelMergeSource>(m_doc);
        // An index out of range shows the nearest record: with 5 records, index 9 gives the range
        // 4..4.
        const long record = std::clamp(index, 0, m_count - 1);
        DBPrintRange one{DBPrintRange::FromTo, record, record};
        if (records->SetPrintRange(&one) && records->MoveFirst())
            m_doc.UpdateMergeFields(FALSE);
    }
    CDC dc;
    // If no DC can be made, the page keeps its white image and the merge link is still restored
    // below.
    if (dc.CreateImageDC(&page.image, &info)) {
        // Never in bands.
        PageMapping map;
        map.dpiX = info.dpiX;
        map.dpiY = info.dpiY;
        const PrintMonochromeScope monochrome(layout.m_bMonochrome);
        RenderPageDirect(m_doc, dc.GetSafeHdc(), map);
        dc.DeleteDC();
    }
    if (records) {
        // The range is cleared before the fields are refreshed, so they no longer depend on the
        // one-record range.
        records->ClearPrintRange();
        m_doc.UpdateMergeFields(m_doc.GetFieldNameOption());
    }
    return page;
}
