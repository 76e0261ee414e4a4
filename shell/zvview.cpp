/*
 * Shows a label in a scrolled, zoomed window and turns mouse, keyboard, input-method and menu
 * input into edits of it. Painting and the coordinate helpers share the mapping set in
 * OnPrepareDC, so a click lands on what was drawn there. Mouse and key messages go to the current
 * CZvTool while the view is active; commands go to CLabelCommands first and then to the message
 * map. The window's own state is the zoom, the selection with its index, and the text edited in
 * place with its caret; the objects and the undo history belong to the document. An edit records
 * undo before it changes an object, then sets the modified flag and invalidates, and OnUpdate
 * answers the hints by invalidating and by letting go of removed objects.
 */
#include "shell/zvview.h"

#include "document/label/ole_item.h"
#include "document/label/zvdoc.h"
#include "document/label/zvoleobj.h"
#include "document/objects/zvobj.h"
#include "platform/framework/clipboard.h"
#include "platform/framework/frame.h"
#include "platform/framework/splitter.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/syscolors.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/childfrm.h"
#include "shell/clipboard.h"
#include "shell/database_services.h"
#include "shell/docks/objdock.h"
#include "shell/docprops.h"
#include "shell/inserts.h"
#include "shell/mergedlg.h"
#include "shell/preview.h"
#include "shell/printdlg.h"
#include "shell/printsetup.h"
#include "shell/ruler.h"
#include "shell/texttool.h"
#include "shell/tool.h"
#include "shell/viewcmds.h"
#include "shell/zvapp.h"
#include "text/nativetext.h"
#include "text/textobj.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

// The text tool has a handler of its own because OnToolSelect cancels the current tool before it
// switches and OnTextTool does not. Both print commands end in the same handler.
IMPLEMENT_DYNCREATE(CZvView, CScrollView)

BEGIN_MESSAGE_MAP(CZvView, CScrollView)
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_CHAR()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_KILLFOCUS()
ON_WM_TIMER()
ON_COMMAND_RANGE(ID_TOOL_ELLIPSE, ID_TOOL_SELECT, &CZvView::OnToolSelect)
ON_COMMAND(ID_TOOL_TEXT, &CZvView::OnTextTool)
ON_UPDATE_COMMAND_UI_RANGE(ID_TOOL_ELLIPSE, ID_TOOL_TEXT, &CZvView::OnUpdateToolSelect)
ON_COMMAND(ID_FILE_PROPERTIES, &CZvView::OnDocumentProperties)
ON_COMMAND(ID_FILE_PRINT, &CZvView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, &CZvView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_SETUP, &CZvView::OnFilePrintSetup)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CZvView::OnFilePrintPreview)
ON_COMMAND(ID_INSERT_BARCODE, &CZvView::OnInsertBarcode)
ON_UPDATE_COMMAND_UI(ID_INSERT_BARCODE, &CZvView::OnUpdateInsertBarcode)
ON_COMMAND(ID_NUMBERING_RANGE, &CZvView::OnNumberingRange)
ON_UPDATE_COMMAND_UI(ID_NUMBERING_RANGE, &CZvView::OnUpdateNumberingRange)
ON_COMMAND(ID_INSERT_DBFIELD, &CZvView::OnInsertDbField)
ON_UPDATE_COMMAND_UI(ID_INSERT_DBFIELD, &CZvView::OnUpdateInsertDbField)
ON_MESSAGE(WM_PANEL_PAGE, &CZvView::OnPanelPage)
ON_MESSAGE(WM_PANEL_FONT, &CZvView::OnPanelFont)
ON_MESSAGE(WM_PANEL_TEXT, &CZvView::OnPanelText)
ON_MESSAGE(WM_PANEL_COLOR, &CZvView::OnPanelColor)
ON_MESSAGE(WM_VIEW_DROPOBJECT, &CZvView::OnViewDropObject)
ON_MESSAGE(WM_VIEW_INSERTOLE, &CZvView::OnViewInsertOle)
END_MESSAGE_MAP()

namespace {
// Label units per logical inch.
constexpr int kUnitsPerInch = 720;
// Space shown beyond the label in the scroll range (label units).
constexpr int kScrollMargin = 48;

DeviceInfo ScreenInfo() {
    return ScreenDeviceInfo();
}
} // namespace

CZvView::CZvView() : m_pCommands(std::make_unique<CLabelCommands>(this)) {
    m_crBackground = GetSysColor(COLOR_APPWORKSPACE);
}

// Qt delivers drags and drops only to widgets that accept them, and in a scroll area the viewport
// is the widget under the mouse. PreQtEvent handles the events that follow.
void CZvView::OnInitialUpdate() {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(m_pWidget))
        area->viewport()->setAcceptDrops(true);
}

// CLabelCommands gets each command and each update request first. What it handles never reaches
// the message map above, so an entry added there for the same id would have no effect.
BOOL CZvView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
    if (m_pCommands && m_pCommands->OnCmdMsg(id, code, extra, info))
        return TRUE;
    return CScrollView::OnCmdMsg(id, code, extra, info);
}

// Defined here, where CLabelCommands is a complete type, as deleting it requires.
CZvView::~CZvView() = default;

// Null without a document or with one of another class, so callers test the result unless
// GetEditedText has just returned a text, which it does only when there is a document.
CZvDoc* CZvView::GetDocument() const {
    return dynamic_cast<CZvDoc*>(m_pDocument);
}

CRulerSplitWnd* CZvView::GetRulerSplitter() const {
    return dynamic_cast<CRulerSplitWnd*>(GetParent());
}

// --- mapping ----------------------------------------------------------------------------------

void CZvView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
    CScrollView::OnPrepareDC(dc, info);
    if (!dc || info)
        return;
    // The window extent stands for one inch in label units and the viewport extent for the same
    // inch in pixels at the zoom, in thousandths. At 96 dpi, zoom 1000 maps 720 units to 96
    // pixels, or 7.5 units a pixel, and zoom 500 maps them to 48. The mode comes first because the
    // extents have no effect in the fixed mapping modes. A call with print info keeps the mapping
    // of the base class.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(kUnitsPerInch, kUnitsPerInch);
    dc->SetViewportExt(MulDiv(dc->GetDeviceCaps(LOGPIXELSX), m_nZoomX, 1000),
                       MulDiv(dc->GetDeviceCaps(LOGPIXELSY), m_nZoomY, 1000));
}

// Converts through a temporary screen context prepared exactly as for painting, which brings in
// both scroll position and zoom. The const_cast is needed only because OnPrepareDC is not const.
// The three helpers below work the same way.
void CZvView::ClientToLabel(POINT& p) const {
    CDC dc;
    DeviceInfo info = ScreenInfo();
    dc.CreateIC(info);
    const_cast<CZvView*>(this)->OnPrepareDC(&dc, nullptr);
    dc.DPtoLP(&p);
}

void CZvView::ClientRectToLabel(RECT& r) const {
    CDC dc;
    dc.CreateIC(ScreenInfo());
    const_cast<CZvView*>(this)->OnPrepareDC(&dc, nullptr);
    dc.DPtoLP(&r);
}

void CZvView::LabelToClient(POINT& p) const {
    CDC dc;
    dc.CreateIC(ScreenInfo());
    const_cast<CZvView*>(this)->OnPrepareDC(&dc, nullptr);
    dc.LPtoDP(&p);
}

void CZvView::LabelRectToClient(RECT& r) const {
    CDC dc;
    dc.CreateIC(ScreenInfo());
    const_cast<CZvView*>(this)->OnPrepareDC(&dc, nullptr);
    dc.LPtoDP(&r);
    // The corners are put in order here, so callers may compare edges directly. ClientRectToLabel
    // does not do this and leaves it to its caller.
    CRect n(r);
    n.NormalizeRect();
    r = n;
}

void CZvView::SetZoom(int zx, int zy) {
    // A zoom of 0 would divide by zero in the tolerance and collapse the label.
    if (zx <= 0 || zy <= 0)
        return;
    // Only stores the values. The scroll range and the hit tolerance stay at the old zoom until
    // UpdateScrollSizes runs, and that also replaces the y zoom with the x zoom.
    m_nZoomX = zx;
    m_nZoomY = zy;
}

// --- scrolling --------------------------------------------------------------------------------

void CZvView::UpdateScrollSizes(int width, int height) {
    // Both axes are drawn at the x zoom, so that rulers and drawing agree.
    m_nZoomY = m_nZoomX;
    const DeviceInfo info = ScreenInfo();
    // 96 dpi stands in when the screen reports no resolution, because the tolerance below divides
    // by it.
    const int dpiX = info.dpiX > 0 ? info.dpiX : 96;
    const int dpiY = info.dpiY > 0 ? info.dpiY : 96;
    // The range in pixels is the label plus the margin, converted to pixels first and zoomed
    // second. A width of 7200 at 96 dpi gives (7200 + 48) * 96 / 720 = 966 pixels at zoom 1000 and
    // 483 at zoom 500.
    CSize total(MulDiv(MulDiv(width + kScrollMargin, dpiX, kUnitsPerInch), m_nZoomX, 1000),
                MulDiv(MulDiv(height + kScrollMargin, dpiY, kUnitsPerInch), m_nZoomY, 1000));
    CRect client;
    GetClientRect(&client);
    // A line step is a tenth of the window but at most 16 pixels, and a page step is the window
    // less one line, so that a strip stays in sight. A window 400 pixels wide gets steps of 16 and
    // 384. While the window has no size yet, the lower limit of 1 keeps the steps above zero.
    CSize line(std::min(client.Width() / 10, 16), std::min(client.Height() / 10, 16));
    line.cx = std::max<LONG>(line.cx, 1);
    line.cy = std::max<LONG>(line.cy, 1);
    CSize page(std::max<LONG>(client.Width() - line.cx, 1),
               std::max<LONG>(client.Height() - line.cy, 1));
    // The sizes are already in pixels, hence MM_TEXT; OnPrepareDC sets the label scale itself
    // after the base class has run.
    SetScrollSizes(MM_TEXT, total, page, line);
    // The tolerance is 4 screen pixels expressed in label units, so it feels the same at any zoom:
    // at 96 dpi it is 4 * 720 / 96 = 30 units at zoom 1000 and 15 at zoom 2000.
    m_tolerance.cx = MulDiv(MulDiv(4, kUnitsPerInch, dpiX), 1000, m_nZoomX);
    m_tolerance.cy = MulDiv(MulDiv(4, kUnitsPerInch, dpiY), 1000, m_nZoomY);
}

void CZvView::UpdateScrollSizes() {
    CZvDoc* doc = GetDocument();
    if (!doc)
        return;
    RECT paper{};
    doc->GetLabelRect(&paper, nullptr, TRUE);
    CRect r(paper);
    UpdateScrollSizes(r.Width(), r.Height());
}

void CZvView::RefitZoom() {
    CZvDoc* doc = GetDocument();
    auto* frame = dynamic_cast<CChildFrame*>(GetParentFrame());
    if (!doc || !frame)
        return;
    SIZE z = doc->GetPrinterScreenRatio();
    // When the frame's RefitZoom returns FALSE, the scroll range and the rulers are brought up to
    // date here instead.
    if (!frame->RefitZoom(z.cx, z.cy)) {
        UpdateScrollSizes();
        SyncRulers(TRUE, TRUE);
    }
}

// Passes the scroll position on to the rulers of this pane, for the requested axes alone. A view
// outside a ruler splitter, or one that is not visible, is left alone.
void CZvView::SyncRulers(BOOL horz, BOOL vert) {
    CRulerSplitWnd* splitter = GetRulerSplitter();
    if (!splitter || !IsWindowVisible())
        return;
    CPoint pos = GetScrollPosition();
    if (horz)
        if (CRulerBar* r = splitter->GetRulerOfView(this, CRulerBar::kHorizontal))
            r->SetScrollPos(pos.x);
    if (vert)
        if (CRulerBar* r = splitter->GetRulerOfView(this, CRulerBar::kVertical))
            r->SetScrollPos(pos.y);
}

BOOL CZvView::OnScrollBy(CSize size, BOOL doScroll) {
    BOOL r = CScrollView::OnScrollBy(size, doScroll);
    // With doScroll FALSE the call merely asks whether scrolling is possible, so the rulers must
    // not move. After a real scroll the window is painted at once, which keeps drawing and rulers
    // together while the user drags.
    if (r && doScroll) {
        SyncRulers(size.cx != 0, size.cy != 0);
        UpdateWindow();
    }
    return r;
}

void CZvView::OnScrolledByWidget(int dx, int dy) {
    SyncRulers(dx != 0, dy != 0);
}

BOOL CZvView::ScrollByKey(UINT key, bool vertical) {
    CSize page, line;
    GetScrollBarSizes(page, line);
    CSize total = GetTotalSize();
    CPoint pos = GetScrollPosition();
    int amount;
    switch (key) {
    case VK_PRIOR:
        amount = -(vertical ? page.cy : page.cx);
        break;
    case VK_NEXT:
        amount = vertical ? page.cy : page.cx;
        break;
    case VK_HOME:
        amount = -(vertical ? pos.y : pos.x);
        break;
    case VK_END:
        // End asks for the whole range instead of the rest of it, relying on OnScrollBy to stop at
        // the limit: from position 300 in a range of 1000 it asks for 1000 more and stops at the
        // end. FALSE for other keys tells the caller that nothing was done.
        amount = vertical ? total.cy : total.cx;
        break;
    default:
        return FALSE;
    }
    CSize by = vertical ? CSize(0, amount) : CSize(amount, 0);
    // In a splitter the scroll has to go through the splitter, which also moves the panes that
    // share the scroll bar. Calling OnScrollBy directly would let them drift apart.
    if (CSplitterWnd* s = GetParentSplitter(this))
        s->DoScrollBy(this, by, TRUE);
    else
        OnScrollBy(by, TRUE);
    return TRUE;
}

// --- painting ---------------------------------------------------------------------------------

void CZvView::RenderToImage(QImage& image, const CRect& area) {
    // The whole image gets the background colour first, since the label may cover just a part of
    // it. If no context can be made for the image, this plain background is what remains.
    image.fill(
        QColor(GetRValue(m_crBackground), GetGValue(m_crBackground), GetBValue(m_crBackground)));
    CDC dc;
    if (!dc.CreateImageDC(&image))
        return;
    int saved = dc.SaveDC();
    OnPrepareDC(&dc, nullptr);
    // The area is in client pixels. Shifting the origin by its corner puts that corner at pixel
    // 0,0 of the image: for an area starting at 100,40, client point 110,45 is drawn at 10,5.
    dc.OffsetViewportOrg(-area.left, -area.top);
    dc.SetBrushOrg(((area.left % 8) + 8) % 8, ((area.top % 8) + 8) % 8);
    if (CZvDoc* doc = GetDocument())
        doc->SetTapeColors(&dc);
    OnDraw(&dc);
    dc.RestoreDC(saved);
    ReportFirstPaint();
}

void CZvView::ReportFirstPaint() {
    // The start-up benchmark asks the editor to end once the first label
    // window has painted (ZV_EXIT_AFTER_FIRST_PAINT set).
    static const bool wanted = qEnvironmentVariableIsSet("ZV_EXIT_AFTER_FIRST_PAINT");
    static bool reported = false;
    if (!wanted || reported || !m_pWidget || !m_pWidget->isVisible())
        return;
    // The flag is static and thus shared by all views, so the line is written once in the life of
    // the process.
    reported = true;
    // With the process's processor time so far, which a loaded machine
    // stretches less than the time on the clock.
    timespec cpu{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "first-paint cpu-ms=%.1f\n", cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6);
    std::fflush(stderr);
    // The quit is posted from a zero timer, so the paint that led here finishes before the program
    // begins to close.
    QTimer::singleShot(0, [] { AfxPostQuitMessage(0); });
}

void CZvView::OnDraw(CDC* dc) {
    CZvDoc* doc = GetDocument();
    if (!doc)
        return;
    RECT clip{};
    dc->GetClipBox(&clip);
    if (dc->IsPrinting())
        doc->DrawLabelPaper(dc, &clip, 0, TRUE);
    else
        doc->DrawLabelPaper(dc, &clip, 7, TRUE);
    // The paper goes first, because the objects are drawn over it; the handles and the caret
    // follow on top. Those last two appear neither in print nor in an inactive view.
    doc->DrawObjects(dc, nullptr, clip);
    if (dc->IsPrinting() || !m_bActive)
        return;
    for (POSITION p = m_selection.GetHeadPosition(); p;)
        static_cast<CZvObj*>(m_selection.GetNext(p))->DrawTracker(dc, 1);
    // Handles and the in-place text selection never show together: selected
    // objects are what the next command works on.
    if (m_selection.IsEmpty())
        DrawTextEditing(dc);
}

// --- in-place text editing ----------------------------------------------------------------------

CTextObj* CZvView::GetEditedText() {
    // The stored pointer is checked against the label's object list at every call, so code that
    // edits the text has to come through here instead of keeping a pointer. An object no longer in
    // the list ends the editing and hides the caret. Find compares pointers and does not look into
    // the object.
    CTextObj* text = m_selectText.GetObject();
    CZvDoc* doc = GetDocument();
    if (text && (!doc || !doc->GetObjects().Find(text))) {
        // Taken out of the label (undone, cut, deleted): nothing is edited any more.
        m_selectText.SetObject(nullptr);
        HideCaret();
        return nullptr;
    }
    return text;
}

// Starts editing in place for a text object. Null or an object of another kind gives a null cast
// and so ends the editing.
void CZvView::SetEditObject(CZvObj* object) {
    m_selectText.SetObject(dynamic_cast<CTextObj*>(object));
    if (!m_selectText.GetObject())
        HideCaret();
    Invalidate(FALSE);
}

void CZvView::ResumeEdit(BOOL withCaret) {
    CTextObj* text = GetEditedText();
    if (!text || !withCaret) {
        HideCaret();
        return;
    }
    // The text is marked as being edited and the text tool is made current before the caret
    // appears, because OnInputMethod turns input away under any other tool. Setting
    // s_bNewTypingStep last separates the typing that follows from what was typed before, as after
    // a cut or a paste.
    text->m_bInEdit = TRUE;
    if (CZvTool::GetCurrentId() != ZV_TOOL_TEXT)
        CZvTool::SetCurrentId(ZV_TOOL_TEXT);
    UpdateCaret();
    CSelectText::s_bNewTypingStep = TRUE;
}

// The caret is no system caret but a part of what OnDraw paints, so hiding it means clearing the
// flag and painting again. Nothing is repainted when it was hidden already.
void CZvView::HideCaret() {
    if (m_bCaretShown)
        Invalidate(FALSE);
    m_bCaretShown = FALSE;
}

void CZvView::UpdateCaret() {
    CTextObj* text = GetEditedText();
    if (!text) {
        HideCaret();
        return;
    }
    CSize size;
    CPoint pos;
    text->GetCaretRect(size, pos);
    // Kept in label units, so the rectangle stays valid when the view scrolls or zooms; it is
    // converted again wherever pixels are needed.
    m_rcCaret = CRect(pos, size);
    m_bCaretShown = TRUE;
    if (m_pWidget)
        m_pWidget->setAttribute(Qt::WA_InputMethodEnabled, true);
    // Keep the caret at least 5 pixels inside the window.
    CRect c = m_rcCaret;
    LabelRectToClient(c);
    CRect client;
    GetClientRect(&client);
    CSize by(0, 0);
    constexpr int kMargin = 5;
    // The scroll amount puts the caret exactly at the margin. In a window 400 pixels wide, a caret
    // from 398 to 400 gives 398 - 400 + 5 + 2 = 5, which moves its right edge to 395. A caret at 2
    // gives 2 - 0 - 5 = -3, which moves its left edge to 5.
    if (c.right > client.right - kMargin)
        by.cx = c.left - client.right + kMargin + c.Width();
    else if (c.left < client.left + kMargin)
        by.cx = c.left - client.left - kMargin;
    if (c.bottom > client.bottom - kMargin)
        by.cy = c.top - client.bottom + kMargin + c.Height();
    else if (c.top < client.top + kMargin)
        by.cy = c.top - client.top - kMargin;
    if (by.cx || by.cy) {
        if (CSplitterWnd* s = GetParentSplitter(this))
            s->DoScrollBy(this, by, TRUE);
        else
            OnScrollBy(by, TRUE);
    }
    Invalidate(FALSE);
    // This comes after the scroll, because the input method then asks for the caret rectangle and
    // PreQtEvent converts it with the scroll position of that moment.
    if (m_pWidget && m_pWidget->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImFont);
}

void CZvView::DrawTextEditing(CDC* dc) {
    CTextObj* text = GetEditedText();
    if (!text)
        return;
    // LoadSelection has to come before InvertRange, which is given the anchor and end held in the
    // text object.
    text->LoadSelection();
    text->InvertRange(dc, text->m_nSelAnchor, text->m_nSelEnd);
    if (!m_bCaretShown)
        return;
    // The bar is at least a pixel wide at any zoom.
    CSize onePixel(1, 1);
    // Converts one pixel to label units, about 7.5 at 96 dpi and zoom 1000. At very high zoom a
    // pixel is less than one unit and can round to 0, hence the lower limit of 1 below.
    dc->DPtoLP(&onePixel);
    CRect bar = m_rcCaret;
    if (bar.Width() < onePixel.cx)
        bar.right = bar.left + std::max<LONG>(1, onePixel.cx);
    if (bar.Height() < onePixel.cy)
        bar.bottom = bar.top + std::max<LONG>(1, onePixel.cy);
    if (!m_strPreedit.IsEmpty()) {
        // The composition stands at the caret, underlined, in the text's double-byte font.
        FONTREC mb;
        text->GetMultiByteFont(mb);
        LOGFONT lf = mb.lf;
        // A negative height asks for the character height without the internal leading. The angles
        // are zeroed, so the composition is drawn level even when the font record is rotated.
        lf.lfHeight = -std::max<LONG>(mb.Point, 1);
        lf.lfWidth = 0;
        lf.lfEscapement = lf.lfOrientation = 0;
        lf.lfUnderline = 1;
        CFont font;
        if (font.CreateFontIndirect(&lf)) {
            CFont* old = dc->SelectObject(&font);
            // Opaque mode lets the composition cover the text it stands on. The old font is
            // selected back before the temporary one is destroyed, since a font must not be
            // deleted while selected.
            const int mode = dc->SetBkMode(OPAQUE);
            dc->TextOut(bar.left, bar.top, m_strPreedit, m_strPreedit.GetLength());
            const CSize extent = dc->GetTextExtent(m_strPreedit, m_strPreedit.GetLength());
            dc->SetBkMode(mode);
            dc->SelectObject(old);
            // The bar moves behind the composition. It is a local copy, so m_rcCaret still marks
            // the place where the committed text will go.
            bar.OffsetRect(extent.cx, 0);
        }
    }
    dc->PatBlt(bar.left, bar.top, bar.Width(), bar.Height(), DSTINVERT);
}

BOOL CZvView::CopyEditedText(BOOL cut) {
    CTextObj* text = GetEditedText();
    CString plain;
    std::vector<BYTE> native;
    if (!text || !text->CopySelection(plain, native))
        return FALSE;
    // Two forms go out together: plain text that other programs can read, and the native form that
    // PasteIntoEditedText looks for. The function returns FALSE before this point when
    // CopySelection yields nothing, and the clipboard then keeps its contents.
    auto* data = new QMimeData;
    data->setText(zvfw::ToQString(plain));
    data->setData(kNativeTextFormat,
                  QByteArray(reinterpret_cast<const char*>(native.data()), int(native.size())));
    zvfw::SetClipboardMimeData(data);
    if (cut) {
        // Undo is recorded after the copy has succeeded and before the characters go, so the step
        // holds the text as it was before the cut.
        GetDocument()->RecordUndo(text, UNDO_TEXT, IDS_UNDO_DELETE_CHARS);
        text = GetEditedText();
        text->DeleteChars(0);
        text->RecalcLayout(TRUE, 0);
        GetDocument()->SetModifiedFlag();
        CSelectText::s_bNewTypingStep = TRUE;
        Invalidate(FALSE);
        UpdateCaret();
    }
    return TRUE;
}

LRESULT CZvView::ApplyPanelChange(DWORD mask, WPARAM which, CObject* source) {
    CZvDoc* doc = GetDocument();
    // -1 is an object's report to the dock, not a change.
    if (!doc || !source || int(which) == -1)
        return 0;
    // Text being edited in place takes the change alone, and the selected objects are then not
    // touched. The selection is loaded first, so that it is in the text object when the attributes
    // are applied.
    if (CTextObj* text = GetEditedText()) {
        text->LoadSelection();
        doc->RecordUndo(text, UNDO_TEXT, IDS_UNDO_TEXT);
        text = GetEditedText();
        text->m_bInEdit = TRUE;
        text->LoadAttrsFromPanel(mask, int(which), source);
        text->RecalcLayout(TRUE, 0);
        doc->SetModifiedFlag();
        ResumeEdit(TRUE);
        Invalidate(FALSE);
        return 1;
    }
    // Two passes: the first records every object that takes one of the masked attributes, the
    // second changes them. The undo group is opened at the first such object, so a change that
    // concerns none of the selection leaves no empty step, does not mark the document modified and
    // returns 0.
    BOOL any = FALSE;
    for (POSITION p = m_selection.GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(m_selection.GetNext(p));
        if (!o->GetAttrMask(mask))
            continue;
        if (!any)
            doc->GetUndoHistory().BeginGroup(IDS_UNDO_PROPERTIES);
        any = TRUE;
        doc->RecordUndo(o, UNDO_CHANGED, 0);
    }
    if (!any)
        return 0;
    // The recorded copies stand for the objects in the undo step; the objects themselves change.
    for (POSITION p = m_selection.GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(m_selection.GetNext(p));
        if (o->GetAttrMask(mask)) {
            o->LoadAttrsFromPanel(mask, int(which), source);
            InvalidateObject(o);
        }
    }
    doc->SetModifiedFlag();
    Invalidate(FALSE);
    return 1;
}

BOOL CZvView::PasteIntoEditedText() {
    CTextObj* text = GetEditedText();
    const QMimeData* data = zvfw::GetClipboardMimeData();
    if (!text || !data)
        return FALSE;
    const QByteArray native = data->data(kNativeTextFormat);
    const CString plain = zvfw::FromQString(data->text());
    // A trial read into a scratch list. When the native data cannot be read and there is no plain
    // text either, the function leaves before any undo step is recorded. A clipboard without the
    // native format gives an empty array here.
    std::vector<NativeTextChar> probe;
    if (!ReadNativeText(reinterpret_cast<const BYTE*>(native.constData()), size_t(native.size()),
                        probe) &&
        plain.IsEmpty())
        return FALSE;
    text->LoadSelection();
    GetDocument()->RecordUndo(text, UNDO_TEXT, IDS_UNDO_TEXT);
    text->PasteText(reinterpret_cast<const BYTE*>(native.constData()), size_t(native.size()),
                    &plain);
    text->SyncFontWithCaret();
    GetDocument()->SetModifiedFlag();
    CSelectText::s_bNewTypingStep = TRUE;
    Invalidate(FALSE);
    UpdateCaret();
    return TRUE;
}

// Takes composition and committed text while a text is edited with the text tool in the active
// view. Otherwise it drops a leftover composition and returns false, so the event counts as not
// handled.
bool CZvView::OnInputMethod(QInputMethodEvent* e) {
    CTextObj* text = GetEditedText();
    CZvTool* tool = ActiveTool();
    if (!text || !tool || tool->GetId() != ZV_TOOL_TEXT) {
        m_strPreedit.Empty();
        return false;
    }
    const CString commit = zvfw::FromQString(e->commitString());
    m_strPreedit = zvfw::FromQString(e->preeditString());
    if (!commit.IsEmpty()) {
        // The committed text goes in as typed bytes, with the input method open.
        m_bImeCommitting = TRUE;
        // Each byte goes through the tool like a typed key, so a double-byte character arrives as
        // two calls, lead byte first. The BYTE cast keeps bytes above 127 positive: 0x82 arrives
        // as 130, not as a negative number turned into a huge UINT.
        for (int i = 0; i < commit.GetLength(); ++i)
            tool->OnChar(this, BYTE(commit[i]), 1, 0);
        m_bImeCommitting = FALSE;
        // No lead byte may stay waiting after the commit, or the next key typed would be joined to
        // it.
        CZvTextTool::ClearPendingLead();
    }
    UpdateCaret();
    e->accept();
    return true;
}

// Returning true ends the handling of an event; anything else goes on to the base class. Drag
// events are tried first.
bool CZvView::PreQtEvent(QWidget* widget, QEvent* e) {
    // Drags over the view and drops (clipboard.cpp), and the context menu.
    if (widget == m_pWidget && HandleViewDragEvent(this, e))
        return true;
    if (widget == m_pWidget && e->type() == QEvent::ContextMenu) {
        auto* ce = static_cast<QContextMenuEvent*>(e);
        ShowContextMenu(this, POINT{ce->pos().x(), ce->pos().y()},
                        POINT{ce->globalPos().x(), ce->globalPos().y()});
        return true;
    }
    if (widget == m_pWidget) {
        if (e->type() == QEvent::InputMethod)
            return OnInputMethod(static_cast<QInputMethodEvent*>(e));
        if (e->type() == QEvent::InputMethodQuery) {
            auto* q = static_cast<QInputMethodQueryEvent*>(e);
            CTextObj* text = GetEditedText();
            // Without an edited text the answer is false, which keeps the input method from
            // composing where nothing could take the result.
            if (q->queries() & Qt::ImEnabled)
                q->setValue(Qt::ImEnabled, text != nullptr);
            if (text && (q->queries() & Qt::ImCursorRectangle)) {
                CRect c = m_rcCaret;
                LabelRectToClient(c);
                q->setValue(Qt::ImCursorRectangle,
                            QRect(c.left, c.top, std::max<LONG>(1, c.Width()),
                                  std::max<LONG>(1, c.Height())));
            }
            if (text && (q->queries() & Qt::ImFont)) {
                FONTREC mb;
                text->GetMultiByteFont(mb);
                // A rectangle as high as the font in label units is converted to pixels, and its
                // height is used alone, because the scroll offset cancels out in it. A Point value
                // of 120 at 96 dpi and zoom 1000 gives 16 pixels.
                CRect size(0, 0, 0, std::max<LONG>(mb.Point, 1));
                LabelRectToClient(size);
                QFont f(zvfw::ToQString(CString(mb.lf.lfFaceName)));
                f.setPixelSize(std::max(1, int(size.Height())));
                q->setValue(Qt::ImFont, f);
            }
            q->accept();
            return true;
        }
        // Only pending input is dropped here. There is no return, so the base class still sees the
        // loss of focus.
        if (e->type() == QEvent::FocusOut) {
            CZvTextTool::ClearPendingLead();
            m_strPreedit.Empty();
        }
    }
    return CScrollView::PreQtEvent(widget, e);
}

void CZvView::InvalidateClientRect(const RECT& rect, BOOL erase) {
    InvalidateRect(&rect, erase);
}

void CZvView::InvalidateObject(CZvObj* object) {
    if (object)
        object->Invalidate(this);
}

void CZvView::InvalidateList(const CObList* list) {
    // Null stands for this view's own selection, and OnUpdate relies on that when ZV_HINT_LIST
    // arrives without a list.
    if (!list)
        list = &m_selection;
    for (POSITION p = list->GetHeadPosition(); p;)
        InvalidateObject(dynamic_cast<CZvObj*>(list->GetNext(p)));
}

// --- selection --------------------------------------------------------------------------------

BOOL CZvView::IsSelected(const CObject* object) const {
    // For a CZvItem the question is whether its owner is selected. The index answers without a
    // walk through the list.
    const CObject* o = object;
    if (auto* item = dynamic_cast<const CZvItem*>(object))
        o = item->m_pOwner;
    return m_selectedAt.count(o) != 0;
}

// The selection list and its index change together, here only.
void CZvView::SelAppend(CZvObj* object) {
    // The object must not be selected yet. A second entry would overwrite the stored position of
    // the first, and SelRemove could then take out just one of the two. Callers test IsSelected or
    // start from a cleared selection.
    m_selectedAt[object] = m_selection.AddTail(object);
}

void CZvView::SelClear() {
    m_selection.RemoveAll();
    m_selectedAt.clear();
}

bool CZvView::SelRemove(CZvObj* object) {
    auto it = m_selectedAt.find(object);
    if (it == m_selectedAt.end())
        return false;
    // Removes by the stored position, without searching the list. The position is read from the
    // index entry, so that entry is erased afterwards. Null or an unselected object gives false.
    m_selection.RemoveAt(it->second);
    m_selectedAt.erase(it);
    return true;
}

void CZvView::SelectObj(CZvObj* object, BOOL add) {
    if (!add) {
        // The old selection is invalidated while the list still holds it; after SelClear nobody
        // would know which handles to paint over. SelectObj(nullptr, FALSE) therefore works as
        // "select nothing".
        OnUpdate(nullptr, ZV_HINT_LIST, nullptr);
        SelClear();
    }
    if (object && !IsSelected(object)) {
        SelAppend(object);
        InvalidateObject(object);
    }
}

void CZvView::DeselectObj(CZvObj* object) {
    if (m_selectedAt.count(object)) {
        InvalidateObject(object);
        SelRemove(object);
    }
}

void CZvView::RemoveFromSelection(CZvObj* object) {
    // Does not repaint, unlike DeselectObj; the ZV_HINT_REMOVED branch invalidates the object
    // itself before it calls this.
    SelRemove(object);
}

void CZvView::SelectInRect(const RECT& rect, BOOL add, BOOL toggle) {
    if (!add)
        SelectObj(nullptr, FALSE);
    CZvDoc* doc = GetDocument();
    if (!doc)
        return;
    // The rectangle has to come with its edges in order, as PtInRect finds no point inside one
    // with swapped edges.
    CRect r(rect);
    CObList& objects = doc->GetObjects();
    for (POSITION p = objects.GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(objects.GetNext(p));
        // A corner on the right or bottom edge lies outside.
        if (r.PtInRect(o->m_position.TopLeft()) && r.PtInRect(o->m_position.BottomRight())) {
            // Toggling matters only together with add: without it the selection has just been
            // cleared, and each object found is simply selected.
            if (toggle && IsSelected(o))
                DeselectObj(o);
            else
                SelectObj(o, TRUE);
        }
    }
}

// Brings the selection into the order of the label's object list by walking that list and keeping
// the selected objects. A selected object that is no longer in the label drops out. Nothing is
// repainted.
void CZvView::SortSelection() {
    CZvDoc* doc = GetDocument();
    if (!doc)
        return;
    std::vector<CZvObj*> sorted;
    sorted.reserve(m_selectedAt.size());
    CObList& objects = doc->GetObjects();
    for (POSITION p = objects.GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(objects.GetNext(p));
        if (m_selectedAt.count(o))
            sorted.push_back(o);
    }
    SelClear();
    for (CZvObj* o : sorted)
        SelAppend(o);
}

BOOL CZvView::GetSelectionBounds(RECT& out) const {
    // UnionRect ignores an empty rectangle, so this zero start does not stretch the result to the
    // origin: one object at 100,100 to 200,150 gives exactly those bounds. With nothing selected
    // it stays empty and the function returns FALSE.
    CRect bounds(0, 0, 0, 0);
    for (POSITION p = m_selection.GetHeadPosition(); p;) {
        CRect r = static_cast<CZvObj*>(m_selection.GetNext(p))->m_position;
        r.NormalizeRect();
        bounds.UnionRect(bounds, r);
    }
    out = bounds;
    return !bounds.IsRectEmpty();
}

void CZvView::AddListToSelection(const CObList& list) {
    for (POSITION p = list.GetHeadPosition(); p;) {
        auto* o = dynamic_cast<CZvObj*>(list.GetNext(p));
        // An object listed twice in the selection would be moved twice.
        if (o && !IsSelected(o)) {
            SelAppend(o);
            InvalidateObject(o);
        }
    }
}

void CZvView::SelectAndScrollIntoView(CZvObj* object, BOOL select) {
    if (!object)
        return;
    if (select)
        SelectObj(object, FALSE), SelectObj(object, TRUE);
    RECT r = object->m_position;
    LabelRectToClient(r);
    CRect client;
    GetClientRect(&client);
    CRect o(r);
    if (client.PtInRect(o.TopLeft()) && client.PtInRect(CPoint(o.right - 1, o.bottom - 1)))
        return;
    // Works out one axis. With a window from 0 to 400, an object from 380 to 450 gives 450 - 400 +
    // 4 = 54, which brings its end 4 pixels inside. One that starts at -50 gives -54, which puts
    // its start at 4. An object larger than the window is also placed by its start.
    auto delta = [](int lo, int hi, int clientLo, int clientHi) {
        bool loVisible = lo >= clientLo && lo < clientHi;
        if (loVisible && hi - lo <= clientHi - clientLo)
            return hi > clientHi ? hi - clientHi + 4 : 0;
        return lo - clientLo - 4;
    };
    CSize by(delta(o.left, o.right, client.left, client.right),
             delta(o.top, o.bottom, client.top, client.bottom));
    if (CSplitterWnd* s = GetParentSplitter(this))
        s->DoScrollBy(this, by, TRUE);
    else
        OnScrollBy(by, TRUE);
}

RECT& CZvView::GetDefaultInsertRect(RECT& out) {
    CRect visible;
    GetClientRect(&visible);
    ClientRectToLabel(visible);
    visible.NormalizeRect();
    RECT labelRect{};
    CZvDoc* doc = GetDocument();
    if (doc)
        doc->GetLabelRect(nullptr, &labelRect, FALSE);
    CRect label(labelRect);
    // The side of the square is the smaller dimension of the label, but at most 2880 units, which
    // is 4 inches. A label of 1440 by 720 gives 720.
    const int side = std::min({int(label.Width()), int(label.Height()), 2880});
    CPoint corner = visible.TopLeft();
    CRect meet;
    if (doc && meet.IntersectRect(visible, label)) {
        corner = meet.TopLeft();
        RECT b{};
        // With objects in the visible part of the label, the square goes below them if it still
        // fits above the label's bottom, else to their right, else it stays in the corner and
        // overlaps. On a fully visible label of 1440 by 2880 with objects down to 1000, the side
        // is 1440 and 1000 + 1440 = 2440 fits, so it starts at y 1000.
        if (doc->GetObjectsBounds(b, &meet)) {
            if (b.bottom < meet.bottom && b.bottom + side < label.bottom)
                corner.y = b.bottom;
            else if (b.right < meet.right && b.right + side < label.right)
                corner.x = b.right;
        }
    }
    out = CRect(corner.x, corner.y, corner.x + side, corner.y + side);
    return out;
}

// --- inserting objects ---------------------------------------------------------------------------

BOOL CZvView::InsertObject(UINT command, const RECT& rect) {
    return InsertObjectInView(this, command, rect);
}

void CZvView::OnInsertBarcode() {
    RECT r;
    InsertObject(ID_INSERT_BARCODE, GetDefaultInsertRect(r));
}

void CZvView::OnUpdateInsertBarcode(CCmdUI* cmdUI) {
    cmdUI->Enable(IsInsertEnabled(this, ID_INSERT_BARCODE));
}

// The dock button follows the same IsInsertEnabled test as the menu command, so the two agree.
// Commands other than the barcode are ignored.
void CZvView::UpdateObjectDockItem(UINT command) {
    if (command != ID_INSERT_BARCODE)
        return;
    if (CObjectDock* dock = GetObjectDock())
        dock->SendMessage(WM_OBJDOCK_ENABLE, command, IsInsertEnabled(this, command) ? 1 : 0);
}

void CZvView::OnInsertDbField() {
    CZvDoc* doc = GetDocument();
    CDBMergeList source;
    if (!doc || !PrepareMergeSource(doc->GetMerge(), source, this))
        return;
    InsertMergeFields(source);
}

BOOL CZvView::InsertMergeFields(const CDBMergeList& source) {
    CZvDoc* doc = GetDocument();
    if (!doc)
        return FALSE;
    // The flag holds just for this call. The document gets this view as an argument and asks it
    // through ChooseMergeFields, where the flag decides whether the dialog appears.
    m_bAskMergeFields = TRUE;
    const BOOL placed = doc->InsertMergeField(source, this);
    m_bAskMergeFields = FALSE;
    return placed;
}

void CZvView::OnUpdateInsertDbField(CCmdUI* cmdUI) {
    CZvDoc* doc = GetDocument();
    cmdUI->Enable(doc && CanInsertMergeFields(doc->GetMerge()));
}

int CZvView::ChooseMergeFields(CDBMergeList& source, const std::vector<CZvObj*>& samples) {
    // Only the insert command asks; callers that bring their fields (a
    // dropped or connected source) place them as they come.
    if (!m_bAskMergeFields)
        return ILabelView::ChooseMergeFields(source, samples);
    CSelectMergeDlg dlg(source, samples, this);
    if (dlg.DoModal() != IDOK)
        return -1;
    // Turns the chosen kind into its index in samples. A cancelled dialog has already returned -1,
    // and a kind that matches no sample gives kMergeNoSample.
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] == dlg.m_pKind)
            return int(i);
    return kMergeNoSample;
}

// --- activation and updates ---------------------------------------------------------------------

void CZvView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
    CScrollView::OnActivateView(activate, activated, deactivated);
    // Handles and in-place editing show only in the active view, so both are invalidated whenever
    // the state changes. This happens with m_bActive TRUE in both directions: it is set before on
    // activation and cleared after on deactivation.
    if (bool(activate) != bool(m_bActive)) {
        if (activate)
            m_bActive = TRUE;
        if (!m_selection.IsEmpty())
            OnUpdate(nullptr, ZV_HINT_LIST, nullptr);
        if (m_selectText.GetObject())
            OnUpdate(nullptr, ZV_HINT_TEXT_SEL, nullptr);
        m_bActive = activate;
    }
    // The object dock offers barcodes only where this label's printer prints them.
    if (activate)
        UpdateObjectDockItem(ID_INSERT_BARCODE);
    if (!activate && CZvTool::GetCurrentId() != 8)
        if (CZvTool* tool = CZvTool::GetCurrent())
            tool->OnCancel(this);
}

void CZvView::OnUpdate(CView*, LPARAM hint, CObject* object) {
    switch (hint) {
    case ZV_HINT_ALL:
        Invalidate(FALSE);
        break;
    case ZV_HINT_OBJECT:
        InvalidateObject(dynamic_cast<CZvObj*>(object));
        break;
    case ZV_HINT_LIST:
        InvalidateList(dynamic_cast<CObList*>(object));
        break;
    case ZV_HINT_REMOVED: {
        auto* list = dynamic_cast<CObList*>(object);
        // The view's own selection must not be walked here, because RemoveFromSelection would take
        // entries out of the very list the loop stands on.
        if (!list || list == &m_selection)
            break;
        for (POSITION p = list->GetHeadPosition(); p;) {
            auto* o = dynamic_cast<CZvObj*>(list->GetNext(p));
            InvalidateObject(o);
            RemoveFromSelection(o);
            // Editing ends as well when the removed object is the text being edited, so
            // m_selectText does not keep a pointer to it.
            if (o && o == m_selectText.GetObject()) {
                m_selectText.SetObject(nullptr);
                HideCaret();
            }
        }
        break;
    }
    case ZV_HINT_TEXT_SEL: {
        // The text being edited in place (this view's own, or another
        // view's state) is drawn again with its selection and caret.
        auto* state = object ? dynamic_cast<CSelectText*>(object) : &m_selectText;
        if (state)
            InvalidateObject(state->GetObject());
        break;
    }
    case ZV_HINT_OLE:
    case ZV_HINT_MERGED: {
        CZvDoc* doc = GetDocument();
        if (!doc)
            break;
        CObList& objects = doc->GetObjects();
        for (POSITION p = objects.GetHeadPosition(); p;) {
            auto* o = static_cast<CZvObj*>(objects.GetNext(p));
            // One walk serves both hints: ZV_HINT_OLE picks the OLE objects by class,
            // ZV_HINT_MERGED the objects that answer this query with something other than 0.
            if (hint == ZV_HINT_OLE ? dynamic_cast<CZvOleObj*>(o) != nullptr
                                    : o->Query(15, 0, nullptr) != 0)
                InvalidateObject(o);
        }
        break;
    }
    default:
        break;
    }
}

// Draws from the document at the given resolution, independent of this window's zoom and scroll
// position. Without a document it returns FALSE and leaves the image as it was.
BOOL CZvView::RenderToBitmap(const CObList* objects, const CRect& bounds, SIZE resolution,
                             BOOL mono, QImage& out) {
    CZvDoc* doc = GetDocument();
    return doc && RenderLabelObjects(*doc, objects, bounds, resolution, mono, out);
}

// --- messages ---------------------------------------------------------------------------------

void CZvView::OnSize(UINT, int, int) {
    // The line and page steps depend on the window size, so they are worked out again before the
    // rulers take over the scroll position.
    UpdateScrollSizes();
    SyncRulers(TRUE, TRUE);
}

CZvTool* CZvView::ActiveTool() const {
    // Input reaches the tools only while this is the active view.
    return m_bActive ? CZvTool::GetCurrent() : nullptr;
}

void CZvView::OnLButtonDown(UINT flags, CPoint point) {
    if (CZvTool* tool = ActiveTool()) {
        tool->OnLButtonDown(this, flags, point);
        // Sent after the tool has handled the click, so it reports the resulting state. It goes to
        // the tool that received the click, even if handling it made another tool current.
        tool->PostTrackInfo(this, point);
    }
}

void CZvView::OnLButtonUp(UINT flags, CPoint point) {
    if (CZvTool* tool = ActiveTool()) {
        tool->OnLButtonUp(this, flags, point);
        tool->PostTrackInfo(this, point);
    }
}

void CZvView::OnMouseMove(UINT flags, CPoint point) {
    // Stored before the test for the active view, so the position is kept for an inactive view
    // too.
    GetToolDragState().lastClient = point;
    if (!m_bActive && m_pWidget)
        m_pWidget->unsetCursor();
    if (CZvTool* tool = ActiveTool()) {
        tool->OnMouseMove(this, flags, point);
        tool->PostTrackInfo(this, point);
    }
}

void CZvView::OnLButtonDblClk(UINT flags, CPoint point) {
    if (CZvTool* tool = ActiveTool())
        tool->OnLButtonDblClk(this, flags, point);
}

void CZvView::OnRButtonDown(UINT flags, CPoint point) {
    if (CZvTool* tool = ActiveTool())
        tool->OnRButtonDown(this, flags, point);
}

void CZvView::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (CZvTool* tool = ActiveTool())
        tool->OnChar(this, ch, repeat, flags);
}

void CZvView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (CZvTool* tool = ActiveTool())
        tool->OnKeyDown(this, key, repeat, flags);
}

void CZvView::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    if (CZvTool* tool = ActiveTool())
        tool->OnKeyUp(this, key, repeat, flags);
}

void CZvView::OnKillFocus(CWnd*) {
    // A lead byte typed before the focus left must not be joined to a character typed after it
    // returns.
    CZvTextTool::ClearPendingLead();
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_RULER_CURSOR, 0, 0);
}

void CZvView::OnFilePrint() {
    if (CZvDoc* doc = GetDocument())
        RunViewPrintCommand(this, *doc);
}

void CZvView::OnFilePrintSetup() {
    if (CZvDoc* doc = GetDocument())
        RunLabelPrintSetup(*doc, this);
}

void CZvView::OnFilePrintPreview() {
    StartLabelPreview(this);
}

void CZvView::OnDocumentProperties() {
    if (CZvDoc* doc = GetDocument())
        RunDocumentProperties(*doc, this);
}

void CZvView::OnTimer(UINT_PTR id) {
    if (id == kAutoScrollTimer)
        CZvTool::AutoScroll(this);
}

void CZvView::OnToolSelect(UINT command) {
    // The outgoing tool has to be cancelled before the switch, since GetCurrent would return the
    // new one afterwards.
    if (CZvTool* tool = CZvTool::GetCurrent())
        tool->OnCancel(this);
    CZvTool::SetCurrentId(ToolIdForCommand(command));
}

void CZvView::OnTextTool() {
    CZvTool::SetCurrentId(ZV_TOOL_TEXT);
}

// Uses the same mapping from command to tool id as OnToolSelect, so the mark follows the current
// tool however it was chosen, for example through ResumeEdit.
void CZvView::OnUpdateToolSelect(CCmdUI* cmdUI) {
    cmdUI->SetRadio(ToolIdForCommand(cmdUI->m_nID) == CZvTool::GetCurrentId());
}

// Counts in the line steps set by UpdateScrollSizes, at most 16 pixels each: dx = 2 then scrolls
// 32 pixels to the right, and a negative value scrolls left or up.
void CZvView::ScrollByLines(int dx, int dy) {
    CSize page, line;
    GetScrollBarSizes(page, line);
    CSize by(dx * line.cx, dy * line.cy);
    if (CSplitterWnd* s = GetParentSplitter(this))
        s->DoScrollBy(this, by, TRUE);
    else
        OnScrollBy(by, TRUE);
}

void CZvView::SetToolCursor(UINT cursor) {
    if (!m_pWidget)
        return;
    // The arrow is also the result for a cursor id that no case names.
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (cursor) {
    case ZV_CURSOR_SIZENWSE:
        shape = Qt::SizeFDiagCursor;
        break;
    case ZV_CURSOR_SIZENESW:
        shape = Qt::SizeBDiagCursor;
        break;
    case ZV_CURSOR_SIZEWE:
        shape = Qt::SizeHorCursor;
        break;
    case ZV_CURSOR_SIZENS:
        shape = Qt::SizeVerCursor;
        break;
    case ZV_CURSOR_HANDLE:
        shape = Qt::PointingHandCursor;
        break;
    case kCursorCreate:
    case kCursorFreehand:
        shape = Qt::CrossCursor;
        break;
    case kCursorMove:
        shape = Qt::SizeAllCursor;
        break;
    case kCursorCopy:
        shape = Qt::DragCopyCursor;
        break;
    case kCursorText:
        shape = Qt::IBeamCursor;
        break;
    default:
        break;
    }
    // In a scroll area the mouse is over the viewport, so the shape is set there; a plain widget
    // takes it directly.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(m_pWidget))
        area->viewport()->setCursor(shape);
    else
        m_pWidget->setCursor(shape);
}
