// The calls that label objects make into the document, the views, the merge
// link and the shell. Those live in other libraries (or later in this one);
// each implements the interface here, so the object model builds and is tested
// without them, and each seam is wired in one place.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/geometry.h"

#include <vector>

class CDocument;
class CObList;
class CZvObj;

// A database field of a merge link. Objects only hold and compare pointers to
// it; what it is belongs to the merge code.
class CDBMergeField;

// The merge link of a label document, as objects use it.
class IObjMergeLink {
public:
    virtual ~IObjMergeLink() = default;
    // 0-based index of the field in the current field list; -1 when absent.
    virtual int GetFieldIndex(const CDBMergeField* field) const = 0;
    // The field at a 0-based index; nullptr when out of range or no data source.
    virtual CDBMergeField* GetFieldAt(int index) const = 0;
    // The field's value in the current record.
    virtual void GetFieldText(CString& out, const CDBMergeField* field) const = 0;
    // The text shown instead of values when the label shows field names.
    virtual void GetFieldName(CString& out, const CDBMergeField* field) const = 0;
    // The field's value as stored bytes (picture fields); FALSE when the link has no
    // such value. Links without binary fields keep this answer.
    virtual bool GetFieldBytes(std::vector<BYTE>& out, const CDBMergeField* field) const {
        (void)field;
        out.clear();
        return false;
    }
};

// The label document as its objects reach it.
class IObjDocument {
public:
    virtual ~IObjDocument() = default;
    // The document's merge link; nullptr when it has none.
    virtual IObjMergeLink* GetObjMergeLink() = 0;
    // UpdateAllViews(nullptr, 1, object): every view redraws the object's area.
    virtual void UpdateObjectViews(CZvObj* object) = 0;
    virtual void SetModifiedFlag(BOOL modified = TRUE) = 0;
    // Records an undo action of the given kind for the object held in the list
    // (the undo history's Record); FALSE when nothing was recorded.
    virtual BOOL RecordUndo(CObList* list, CZvObj* object, int kind) = 0;
    // Makes recorded actions up to (not including) stopAction that hold
    // oldObject hold newObject instead (the undo history's ReplaceObject).
    virtual void ReplaceUndoObject(CZvObj* oldObject, CZvObj* newObject,
                                   const void* stopAction) = 0;
};

// How an archive's document becomes the objects' document. The label document
// installs a resolver (a dynamic_cast from its CDocument); until then objects
// read from archives belong to no document.
using ObjDocumentResolver = IObjDocument* (*)(CDocument* document);
void SetObjDocumentResolver(ObjDocumentResolver resolver);
IObjDocument* ResolveObjDocument(CDocument* document);

// A label view, as objects use it for handles and invalidation.
class IObjView {
public:
    virtual ~IObjView() = default;
    // Four device pixels in label units at the view's zoom, per axis.
    virtual CSize GetHitTolerance() const = 0;
    // Label units to client pixels, in place; the result is normalised.
    virtual void LabelRectToClient(RECT& rect) const = 0;
    // TRUE when this is the active label view of the main frame.
    virtual BOOL IsActiveLabelView() const = 0;
    virtual void InvalidateClientRect(const RECT& rect, BOOL erase) = 0;
};

// Values of the line and fill page that the object exchanges with it. The
// page class embeds them; objects see only these.
struct CDrawDlgData {
    BOOL m_bPenEnabled = TRUE;
    BOOL m_bBrushEnabled = TRUE;
    BOOL m_bModeEnabled = TRUE;
    DWORD m_brushStyle = 0;
    COLORREF m_brushColor = 0;
    DWORD m_brushHatch = 0;
    DWORD m_penStyle = 0;
    LONG m_penWidthX = 0;
    LONG m_penWidthY = 0;
    COLORREF m_penColor = 0;
    BOOL m_bTransparent = FALSE;
    BOOL m_bInverted = FALSE;
    int m_nWidth = 1; // 1..20 quarter points
    BOOL m_bChanged = FALSE;
};

// Values of the colour page. A label value of -1 enables the group with its
// own label, 0 disables it, a positive string id relabels it.
struct CColorDlgData {
    COLORREF m_brushColor = 0;
    COLORREF m_backColor = 0;
    COLORREF m_penColor = 0;
    int m_brushLabel = -1;
    int m_penLabel = -1;
    int m_backLabel = -1;
    BOOL m_bChanged = FALSE;
};

// Values of the position page. Change bits: 1 rectangle, 2 rotation.
struct CPosDlgData {
    int m_nRotation = -1; // quarter turns 0..3
    BOOL m_bRotationEnabled = TRUE;
    BOOL m_bPositionEnabled = TRUE;
    CRect m_rect;
    UINT m_nChanges = 0;
};

// The shell's services that objects call: the object property sheet and the
// property dock's colour panel. Installed by the application at start-up;
// without a host the sheet reports Cancel and nothing is posted.
class IObjShellHost {
public:
    virtual ~IObjShellHost() = default;
    // Runs the object property sheet with the caption over the pages of the
    // mask (1 line and fill, 2 colour, 4 position); TRUE after OK.
    virtual BOOL RunObjectProperties(CZvObj* object, const CString& caption, UINT pageMask) = 0;
    // WM_PANEL_COLOR to the property dock: which 1 brush, 2 pen, 3 back colour.
    virtual void PostPanelColor(int which, COLORREF color) = 0;
    // Any other report for the property dock: WM_PANEL_FONT (-1, the font
    // defaults holder) and WM_PANEL_TEXT (-1, the text defaults holder) from
    // text objects that report their state.
    virtual void PostToPropertyDock(UINT message, WPARAM wParam, LPARAM lParam) {
        (void)message;
        (void)wParam;
        (void)lParam;
    }
    // The system colours a preview uses.
    virtual COLORREF GetSysWindowColor() const { return RGB(255, 255, 255); }
    virtual COLORREF GetSysWindowTextColor() const { return RGB(0, 0, 0); }
};
void SetObjShellHost(IObjShellHost* host);
IObjShellHost* GetObjShellHost();

// The layout record of an older flat label file, as much of it as objects use:
// the resolution in dots per inch, the five-entry colour table and the back
// colour.
struct LegacyLayoutRecord {
    LONG resolution = 0;
    COLORREF colors[5] = {0, 0, 0, 0, 0};
    COLORREF backColor = RGB(255, 255, 255);
};

// Bitmaps of the user-interface resource library, as objects load them (the
// pattern strip). The application installs the loader that reads its
// resource library; without one no bitmap is found.
class QImage;
using ObjBitmapLoader = bool (*)(UINT id, QImage& out);
void SetObjBitmapLoader(ObjBitmapLoader loader);
bool LoadObjBitmap(UINT id, QImage& out);
