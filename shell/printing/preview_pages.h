// The pages a print preview shows: one page per record of a merge-linked
// label (one page without records), each drawn directly at the printer's
// geometry, never in bands, and without recording a print time.
#pragma once

#include "platform/core/wintypes.h"

#include <QImage>

class CZvDoc;

struct PreviewPage {
    QImage image; // the printable area at the printer's resolution
    int dpiX = 0, dpiY = 0;
};

class CPreviewPages {
public:
    explicit CPreviewPages(CZvDoc& doc);
    // Pages to show: the records of the merge link's whole range, else 1.
    int Count() const { return m_count; }
    // Draws page `index` (0-based, clamped to the pages). A merge-linked
    // label shows that record's values while it is drawn; afterwards its
    // fields show what they showed before. A null image when the printer
    // has no device context.
    PreviewPage Render(int index);

private:
    CZvDoc& m_doc;
    int m_count = 1;
    bool m_records = false;
};
