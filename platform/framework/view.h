// Views: windows that show a document. A view paints through a back buffer:
// OnDraw draws into an off-screen image the size of the area to repaint,
// which is then copied to the screen in one block.
#pragma once

#include "platform/framework/wnd.h"
#include "platform/gdi/gdidefs.h"

class CDC;
class CDocument;
class CObject;
class CPrintInfo;
struct CCreateContext;
class QImage;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // Creates the view's window as a child of parent with the control id.
    virtual BOOL Create(CWnd* pParent, UINT nID, CCreateContext* pContext);

    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnActivateFrame(UINT, CFrameWnd*) {}
    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    virtual BOOL IsSelected(const CObject*) const { return FALSE; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void PostNcDestroy() override;
    // The splitter the window is a pane of, or nullptr.
    static class CSplitterWnd* GetParentSplitter(const CWnd* pWnd);
    // The view's scroll bar: the splitter's shared bar of the pane when it has one.
    CScrollBar* GetScrollBarCtrl(int nBar) const;
    // A view that gets the focus becomes its frame's active view; a wheel
    // message the view does not handle goes to its splitter.
    bool PreQtEvent(QWidget* widget, QEvent* event) override;

    // Paints the area of the client rectangle: fills the back buffer with the
    // background colour and draws the view into it. Exposed so tests and the
    // print preview can render a view without a screen.
    virtual void RenderToImage(QImage& image, const CRect& clientArea);
    COLORREF m_crBackground;

    // Called by the widget for paint and scroll events.
    void PaintClient(const CRect& area);
    virtual void OnScrolledByWidget(int, int) {}

protected:
    CDocument* m_pDocument = nullptr;
    friend class CDocument;
};

class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
public:
    static const SIZE sizeDefault;
    // Sizes in device pixels (MM_TEXT, the one mapping mode scrolling uses here).
    void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = sizeDefault,
                        const SIZE& sizeLine = sizeDefault);
    CSize GetTotalSize() const { return m_totalDev; }
    CPoint GetScrollPosition() const;
    CPoint GetDeviceScrollPosition() const { return GetScrollPosition(); }
    void ScrollToPosition(POINT pt);
    // Scrolls by a device amount; with bDoScroll FALSE only answers whether it could.
    virtual BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE);
    // Sets the viewport origin to the scroll position (screen drawing only).
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    void GetScrollBarSizes(CSize& page, CSize& line) const {
        page = m_pageDev;
        line = m_lineDev;
    }

    BOOL Create(CWnd* pParent, UINT nID, CCreateContext* pContext) override;

protected:
    int m_nMapMode = 0;
    CSize m_totalDev;
    CSize m_pageDev;
    CSize m_lineDev;
    void UpdateBars();
    void PostQtEvent(QWidget* widget, QEvent* event) override;
};
