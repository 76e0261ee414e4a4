/*
 * Turns the fixed zoom steps and the printer-dot zoom into list entries and back, for both the
 * toolbar's zoom box and the zoom dialog. Both fill their lists from ZoomListTexts, so an entry's
 * position is its step index and kPrinterDotEntry follows the last step. A choice in the box goes
 * at once to the active label window and becomes the default zoom, while the dialog only leaves
 * its result in m_nZoomX and m_nZoomY.
 */
#include "shell/zoom.h"

#include "database/window/dbframe.h"
#include "document/label/zvdoc.h"
#include "platform/framework/frame.h"
#include "platform/framework/textconv.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/childfrm.h"
#include "shell/zvapp.h"
#include "shell/zvview.h"

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QToolBar>

using zvfw::ToQString;

// The division drops the tenths before comparing: 1250 becomes 125, so the next larger step is 150
// and the result 1500. From 4000 upward there is no larger step, and from 250 down to 0 no smaller
// one.
int NextZoomStep(int zoom, bool larger) {
    const int z = zoom / 10;
    if (larger) {
        for (int s : kZoomSteps)
            if (s > z)
                return s * 10;
    } else {
        // Walking the ascending table backwards makes the first smaller step the nearest one.
        for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
            if (*it < z)
                return *it * 10;
    }
    return -1;
}

// Tenths of a percent are ignored, so 1000 to 1009 all match the step 100 at index 3.
int ZoomStepIndex(int zoom) {
    for (size_t i = 0; i < kZoomSteps.size(); ++i)
        if (kZoomSteps[i] == zoom / 10)
            return int(i);
    return -1;
}

// The document's ratio is passed on unchecked, so a caller that applies it has to test it with
// IsUsableZoom.
CSize GetPrinterDotZoom() {
    if (CZvDoc* doc = CZvApp::GetActiveLabelDoc()) {
        SIZE r = doc->GetPrinterScreenRatio();
        return CSize(r.cx, r.cy);
    }
    return CSize(1000, 1000);
}

QStringList ZoomListTexts() {
    // A format string without a percent sign could not show the step, so it is replaced just like
    // a missing one.
    CString format;
    if (!format.LoadString(IDS_ZOOM_STEP_FORMAT) || format.Find('%') < 0)
        format = "%d%%";
    QStringList out;
    for (int s : kZoomSteps) {
        CString t;
        t.Format(format.c_str(), s);
        out << ToQString(t);
    }
    // This entry has to come last, because its position must equal kPrinterDotEntry.
    CString dot;
    dot.LoadString(IDS_ZOOM_PRINTER_DOT);
    out << ToQString(dot);
    return out;
}

// --- zoom toolbar ---------------------------------------------------------------------------

BOOL CZoomToolBar::LoadToolBar(UINT id) {
    // A reload builds a new box. Clearing the pointers at once keeps the other methods off the old
    // box, whose deletion waits for the event loop.
    if (m_pBox) {
        m_pBox->deleteLater();
        m_pBox = nullptr;
        m_pBoxAction = nullptr;
    }
    if (!CToolBar::LoadToolBar(id))
        return FALSE;
    m_nResource = id;
    // The database toolbar gets no box, and with m_pBox null the zoom methods do nothing on it.
    if (id == IDR_DBTYPE)
        return TRUE;
    m_nZoomButton = CommandToIndex(ID_VIEW_ZOOM);
    QToolBar* tb = GetToolBarWidget();
    m_pBox = new QComboBox(tb);
    m_pBox->setProperty("ctrlId", int(IDC_ZOOM_BOX));
    m_pBox->setObjectName("ZoomBox");
    m_pBox->addItems(ZoomListTexts());
    m_pBox->setFixedWidth(65);
    m_pBox->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // The activated signal comes only from a user's choice, so SetZoom can change the index
    // without triggering another zoom change.
    QObject::connect(m_pBox, &QComboBox::activated, tb, [this](int) { OnZoomSelChange(); });
    QObject::connect(tb, &QToolBar::orientationChanged, tb,
                     [this](Qt::Orientation o) { SetVertical(o == Qt::Vertical); });
    if (m_nZoomButton >= 0)
        m_pBoxAction = tb->insertWidget(GetAction(m_nZoomButton), m_pBox);
    else
        m_pBoxAction = tb->addWidget(m_pBox);
    // m_bBoxHidden outlives a reload, so a box hidden before stays hidden in the new bar.
    if (tb->orientation() == Qt::Vertical || m_bBoxHidden) {
        HideBox();
        return TRUE;
    }
    ShowBox();
    return TRUE;
}

void CZoomToolBar::SetVertical(bool vertical) {
    if (!m_pBox)
        return;
    if (vertical)
        HideBox();
    else
        ShowBox();
}

// Box and plain button exclude each other. The box is shown through its action, because QToolBar
// manages an inserted widget's visibility that way.
void CZoomToolBar::ShowBox() {
    m_bBoxHidden = FALSE;
    if (m_nZoomButton >= 0)
        GetAction(m_nZoomButton)->setVisible(false);
    if (m_pBoxAction)
        m_pBoxAction->setVisible(true);
}

void CZoomToolBar::HideBox() {
    m_bBoxHidden = TRUE;
    if (m_nZoomButton >= 0)
        GetAction(m_nZoomButton)->setVisible(true);
    if (m_pBoxAction)
        m_pBoxAction->setVisible(false);
}

// A zoom that is not a step, such as 1100, selects the printer-dot entry.
void CZoomToolBar::SetZoom(int zoom) {
    if (!m_pBox)
        return;
    int i = ZoomStepIndex(zoom);
    m_pBox->setCurrentIndex(i >= 0 ? i : kPrinterDotEntry);
}

// Returns -1 without a box or a selection, which OnZoomSelChange refuses through IsUsableZoom.
int CZoomToolBar::GetSelectedZoom() const {
    if (!m_pBox || m_pBox->currentIndex() < 0)
        return -1;
    int i = m_pBox->currentIndex();
    if (i < kPrinterDotEntry)
        return kZoomSteps[size_t(i)] * 10;
    return GetPrinterDotZoom().cx;
}

// Uses the one value for both axes. The default zoom is set even when no label window is active,
// and the focus then leaves the box for the label view.
void CZoomToolBar::OnZoomSelChange() {
    int z = GetSelectedZoom();
    if (!IsUsableZoom(z, z))
        return;
    if (auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()))
        if (auto* child = dynamic_cast<CChildFrame*>(main->GetActiveFrame()))
            child->SetZoom(z, z);
    CChildFrame::SetDefaultZoom(z, z);
    if (CZvView* view = CZvApp::GetActiveLabelView())
        view->SetFocus();
}

// --- zoom dialog ----------------------------------------------------------------------------

BOOL CZoomDlg::OnInitDialog() {
    CDialogHelp::OnInitDialog();
    // The list is filled here because DoDataExchange acts only when saving.
    if (auto* list = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_ZOOM_LIST))) {
        list->clear();
        list->addItems(ZoomListTexts());
        int i = ZoomStepIndex(m_nZoomX);
        list->setCurrentIndex(i >= 0 ? i : kPrinterDotEntry);
    }
    return TRUE;
}

void CZoomDlg::DoDataExchange(CDataExchange* pDX) {
    if (!pDX->m_bSaveAndValidate)
        return;
    auto* list = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_ZOOM_LIST));
    int i = list ? list->currentIndex() : -1;
    // Without a selection the zoom passed in stays unchanged.
    if (i < 0)
        return;
    if (i < kPrinterDotEntry) {
        m_nZoomX = m_nZoomY = kZoomSteps[size_t(i)] * 10;
    } else {
        // Unlike the toolbar box, the dialog keeps separate x and y values for the printer-dot
        // zoom.
        CSize z = GetPrinterDotZoom();
        m_nZoomX = z.cx;
        m_nZoomY = z.cy;
    }
}
