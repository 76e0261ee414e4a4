// CZvView: the editing view of a label window, one per pane of the window's
// ruler splitter. It owns no label data: it maps label units (1/720 inch)
// onto the screen at the window's zoom, paints the paper, the objects and the
// selection handles through a back buffer, keeps the selection, hands every
// mouse and key message to the current drawing tool and reacts to the
// document's update hints.
#pragma once

#include "document/label/label_view.h"
#include "document/objects/obj_seams.h"
#include "platform/core/collections.h"
#include "platform/framework/view.h"
#include "shell/panelmsg.h"
#include "text/selecttext.h"

#include <memory>
#include <unordered_map>

class CZvDoc;
class CZvObj;
class CRulerSplitWnd;
class CLabelCommands;

// Update hints of the label views besides those of the document.
enum : LPARAM {
    ZV_HINT_LIST = 2,     // a CObList of objects, or nullptr for the view's selection
    ZV_HINT_REMOVED = 3,  // a CObList of objects leaving the label
    ZV_HINT_OLE = 4,      // every embedded object
    ZV_HINT_TEXT_SEL = 6, // the in-place text selection
};

class CZvView : public CScrollView, public ILabelView, public IObjView {
    DECLARE_DYNCREATE(CZvView)
public:
    CZvView();
    ~CZvView() override;

    CZvDoc* GetDocument() const;

    // --- mapping
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    void ClientToLabel(POINT& p) const;
    void ClientRectToLabel(RECT& r) const;
    void LabelToClient(POINT& p) const;
    void LabelRectToClient(RECT& r) const override;
    int GetZoomX() const { return m_nZoomX; }
    int GetZoomY() const { return m_nZoomY; }
    // Set by the splitter for every pane; values of 0 or below are refused.
    void SetZoom(int zx, int zy);
    CSize GetHitTolerance() const override { return m_tolerance; }

    // --- scrolling
    // Scroll range of the label (label units) plus a 48-unit margin, the
    // line and page sizes from the client area, and the hit tolerance.
    void UpdateScrollSizes(int width, int height);
    void SyncRulers(BOOL horz, BOOL vert);
    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
    void OnScrolledByWidget(int dx, int dy) override;
    // Page Up/Down, Home, End: a page back or forward, to the start or the
    // end; horizontally, vertically with Shift. FALSE for other keys.
    BOOL ScrollByKey(UINT key, bool vertical);
    // Scrolls by whole lines (-1, 0 or 1 in each direction).
    void ScrollByLines(int dx, int dy);
    // The pointer over the view: 0 the arrow, a handle or tool cursor id.
    void SetToolCursor(UINT cursor);

    // --- painting
    void OnDraw(CDC* pDC) override;
    void RenderToImage(QImage& image, const CRect& clientArea) override;

    // --- selection
    BOOL IsSelected(const CObject* object) const override;
    void SelectObj(CZvObj* object, BOOL add) override;
    void DeselectObj(CZvObj* object);
    void RemoveFromSelection(CZvObj* object) override;
    void SelectInRect(const RECT& rect, BOOL add, BOOL toggle);
    void SortSelection() override;
    BOOL GetSelectionBounds(RECT& out) const;
    // Objects already selected are not added twice.
    void AddListToSelection(const CObList& list);
    // The selected objects in selection order. Read it; change it only
    // through the operations above (the view keeps an index beside it, so
    // that membership costs the same for one object as for thousands).
    CObList& GetSelection() { return m_selection; }
    void SelectAndScrollIntoView(CZvObj* object, BOOL select);
    RECT& GetDefaultInsertRect(RECT& out) override;
    // Inserts an object of the insert command in the rectangle: its property sheet runs
    // first, and on OK it is added as one undo step and selected. FALSE otherwise.
    BOOL InsertObject(UINT command, const RECT& rect);
    // Tells the object dock whether the insert command's kind may be inserted
    // here (the barcode: the label's printer prints barcodes).
    void UpdateObjectDockItem(UINT command);

    // --- activation and updates
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL IsLabelViewActive() const override { return m_bActive; }
    BOOL IsActiveLabelView() const override { return m_bActive; }
    void InvalidateClientRect(const RECT& rect, BOOL erase) override;

    // --- ILabelView
    void UpdateScrollSizes() override;
    void RefitZoom() override;
    void SyncRulers() override { SyncRulers(TRUE, TRUE); }
    void SetEditObject(CZvObj* text) override;
    void ResumeEdit(BOOL withCaret) override;
    BOOL RenderToBitmap(const CObList* objects, const CRect& bounds, SIZE resolution, BOOL mono,
                        QImage& out) override;

    // --- messages
    void OnSize(UINT nType, int cx, int cy);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnKillFocus(CWnd* pNewWnd);
    void OnSetFocus(CWnd*) {}
    void OnTimer(UINT_PTR id);
    void OnToolSelect(UINT command);
    void OnUpdateToolSelect(CCmdUI* cmdUI);
    void OnTextTool();
    void OnInsertBarcode();
    void OnUpdateInsertBarcode(CCmdUI* cmdUI);
    // The numbering range (texttool.cpp): the edited text's selection becomes a range,
    // or stops being one.
    void OnNumberingRange();
    void OnUpdateNumberingRange(CCmdUI* cmdUI);
    // Insert > Database Field: the fields of a database table as objects.
    void OnInsertDbField();
    void OnUpdateInsertDbField(CCmdUI* cmdUI);
    // Objects for the fields of a data source, the user choosing the fields
    // and their kind (dialog 352); FALSE when nothing was placed.
    BOOL InsertMergeFields(const CDBMergeList& source);
    // The field dialog (kind and fields) for inserted database fields.
    int ChooseMergeFields(CDBMergeList& source, const std::vector<CZvObj*>& samples) override;

private:
    BOOL m_bAskMergeFields = FALSE;

public:
    void OnDocumentProperties();
    // Print and print direct: the print dialog, then the job with its status window.
    void OnFilePrint();
    // Print setup: the sheet with the printer and page setup pages on the label's layout.
    void OnFilePrintSetup();
    // Print preview: the label's pages at the printer's geometry over the label window.
    void OnFilePrintPreview();

    // --- the property dock's changes (panels.cpp)
    LRESULT OnPanelPage(WPARAM code, LPARAM value);
    LRESULT OnPanelFont(WPARAM code, LPARAM value);
    LRESULT OnPanelText(WPARAM code, LPARAM value);
    LRESULT OnPanelColor(WPARAM index, LPARAM color);
    BOOL ApplyToSelection(DWORD mask, int code, LPARAM value);
    // The change on the text edited in place, taken from a state record or
    // defaults holder; FALSE when no text is edited.
    BOOL ApplyToEditedText(DWORD mask, CObject* source);
    // The change on the defaults for new objects; the main frame calls it
    // when no label view is active.
    static LRESULT ApplyToDefaults(UINT message, int code, LPARAM value);

    // An insert command's kind dropped from the object dock (wParam the
    // command, lParam the client point as signed words): centred there.
    LRESULT OnViewDropObject(WPARAM command, LPARAM point);
    // An embedded object of a class: this editor cannot make one; the class
    // id copy is taken over and nothing is inserted.
    LRESULT OnViewInsertOle(WPARAM, LPARAM message);

    CRulerSplitWnd* GetRulerSplitter() const;
    // The editing commands (viewcmds.h) come before the view's own map.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // --- in-place text editing
    CSelectText& GetSelectText() { return m_selectText; }
    // The text this view edits, while it is one of the label's objects.
    CTextObj* GetEditedText();
    // Places the caret at the edited text's caret index and scrolls it into view.
    void UpdateCaret();
    void HideCaret();
    BOOL IsCaretShown() const { return m_bCaretShown; }
    // The caret bar in label units.
    const CRect& GetCaretRect() const { return m_rcCaret; }
    // The input method's composition, drawn at the caret until it is committed.
    const CString& GetPreeditText() const { return m_strPreedit; }
    // An input method is composing, or its committed text is being typed.
    BOOL IsInputMethodOpen() const { return m_bImeCommitting || !m_strPreedit.IsEmpty(); }
    // Drags over the view and drops (clipboard.cpp), the context menu
    // (inserts.cpp), then the input method.
    bool PreQtEvent(QWidget* widget, QEvent* event) override;
    // The clipboard commands while a text is edited: the selected characters go to
    // the clipboard as plain text and "ZV_NativeText" (cut removes them in an undo
    // step); a paste inserts the native records, else the plain text, in an undo
    // step. FALSE when nothing is edited or there was nothing to copy or paste.
    BOOL CopyEditedText(BOOL cut);
    BOOL PasteIntoEditedText();

protected:
    DECLARE_MESSAGE_MAP()
    void InvalidateObject(CZvObj* object);
    void InvalidateList(const CObList* list);
    void ReportFirstPaint();
    class CZvTool* ActiveTool() const;

    CObList m_selection;
    std::unordered_map<const CObject*, POSITION> m_selectedAt; // the selection's index
    void SelAppend(CZvObj* object);
    void SelClear();
    bool SelRemove(CZvObj* object);
    BOOL m_bActive = FALSE;
    int m_nZoomX = 1000;
    int m_nZoomY = 1000;
    CSize m_tolerance{30, 30};
    std::unique_ptr<CLabelCommands> m_pCommands;

private:
    void DrawTextEditing(CDC* dc);
    LRESULT ApplyPanelChange(DWORD mask, WPARAM which, CObject* source);
    bool OnInputMethod(class QInputMethodEvent* event);

    CSelectText m_selectText;
    BOOL m_bCaretShown = FALSE;
    CRect m_rcCaret;
    CString m_strPreedit;
    BOOL m_bImeCommitting = FALSE;
};
