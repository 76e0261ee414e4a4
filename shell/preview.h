// The label view's print preview: the label's pages as they will print, one
// page at a time at the printer's geometry, over the label window. The
// preview bar (template IDD_PREVIEW_BAR) prints, opens print setup, steps through the
// pages (one per record of a merge-linked label), zooms and closes; a click
// on the page steps the zoom out, middle, in and out again.
#pragma once

#include "platform/framework/dialog.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/printing/preview_pages.h"

#include <memory>

class CZvView;
class CZvDoc;
class QScrollArea;
class QWidget;

class CZvPreviewView : public CWnd {
public:
    enum ZoomState { kZoomOut = 0, kZoomMiddle = 1, kZoomIn = 2 };

    // The preview of the view's label over its label window; the preview
    // already open for that view when there is one. nullptr (after message
    // IDS_PREVIEW_FAILED) when it cannot start.
    static CZvPreviewView* Start(CZvView* view);
    // The open preview of a label view, or nullptr.
    static CZvPreviewView* Of(const CZvView* view);

    int GetPage() const { return m_nPage; }
    int GetPageCount() const { return m_pages ? m_pages->Count() : 0; }
    ZoomState GetZoomState() const { return m_zoom; }
    // Screen pixels per printer dot at the zoom in force.
    double Scale() const;
    // The page widget (its size follows the zoom) and its scroll area.
    QWidget* PageWidget() const { return m_pPage; }
    QScrollArea* ScrollArea() const { return m_pScroll; }
    CZvView* PrintView() const { return m_pPrintView; }
    // The page in the colours it is shown in, at the printer's resolution.
    const QImage& ShownPage() const { return m_shown; }

    void SetPage(int page);
    void SetZoom(ZoomState state);
    // A click on the page at a point of the page widget: the next zoom
    // state, centred on the click.
    void ClickZoom(QPoint at);
    // Closes the preview; the label view is active again.
    void OnPreviewClose();

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    // Painting of the page widget: the page in the layout's colours, its
    // frame and shadow.
    void PaintPage(QWidget* widget);

private:
    explicit CZvPreviewView(CZvView* view);
    BOOL Create(QWidget* host);
    void RenderPage();
    void Relayout();
    void UpdateBar();
    void OnPrintFromPreview();
    void OnPrintSetup();
    double FitScale() const;

    CZvView* m_pPrintView;
    std::unique_ptr<CPreviewPages> m_pages;
    PreviewPage m_page;
    QImage m_shown; // the page in the colours it is shown in
    int m_nPage = 0;
    ZoomState m_zoom = kZoomOut;
    QWidget* m_pHost = nullptr;
    QScrollArea* m_pScroll = nullptr;
    QWidget* m_pPage = nullptr;
    std::unique_ptr<class CPreviewBar> m_pBar;
};

// The label view's print preview command.
void StartLabelPreview(CZvView* view);
