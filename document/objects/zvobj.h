// CZvObj: the base of every label object. It holds what every object has
// (position, pen, brush, colours, draw mode, rotation, merge link, document)
// and the virtual interface through which the document, the views, the tools,
// printing and the property sheet reach objects of every kind. Every object's
// record begins with the 58-byte head written here.
#pragma once

#include "document/objects/obj_attrs.h"
#include "document/objects/obj_seams.h"
#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "resources/zvuitext/zvuitext_ids.h"

class CArchive;
class CBitmap;
class CDC;
class CFile;
class COleDataObject;
class COleDataSource;
class CRgn;
class CZvPanel;

// Tracking modes of the handle operations.
enum : int { ZV_TRACK_SELECT = 1, ZV_TRACK_CREATE = 2 };

// The questions CZvObj::Query (code, argument, out) answers. The base answers
// the label-object, natural-rectangle, merge-link and empty-position questions;
// the kinds that define the others answer them.
enum ZvQuery : int {
    ZV_QUERY_LABEL_OBJECT = 1,     // TRUE for every label object
    ZV_QUERY_CAN_PASTE_TEXT = 2,   // text edited in place takes the data object (argument)
    ZV_QUERY_EDITABLE_TEXT = 4,    // the object has text a user may edit (no merge link)
    ZV_QUERY_NATURAL_RECT = 5,     // out: the natural rectangle (RECT)
    ZV_QUERY_PEN_CHANGED = 6,      // notice: the pen group changed
    ZV_QUERY_TEXT_SELECTION = 11,  // text edited in place has a character selection
    ZV_QUERY_NUMBERING = 12,       // the object holds a numbering
    ZV_QUERY_NUMBERING_RANGE = 13, // the selection may become a numbering range
    ZV_QUERY_FIELD_TYPES = 14,     // the mask of database field types the object accepts
    ZV_QUERY_MERGE_LINK = 15,      // the object has a merge link
    ZV_QUERY_EMPTY_POSITION = 16,  // the position rectangle is empty
    ZV_QUERY_COLOURED_AREA = 18,   // (argument 1) the object counts as coloured area
};

// Cursor ids the handle operations answer: the platform's sizing cursors, and
// the resource cursor of extra handles.
enum : UINT {
    ZV_CURSOR_SIZENWSE = 32642,
    ZV_CURSOR_SIZENESW = 32643,
    ZV_CURSOR_SIZEWE = 32644,
    ZV_CURSOR_SIZENS = 32645,
    ZV_CURSOR_HANDLE = IDC_HANDLE,
};

class CZvObj : public CObject {
    DECLARE_SERIAL(CZvObj)
public:
    // Size of the record head and of the older format's object header.
    static constexpr UINT kRecordHeadSize = 58;
    static constexpr UINT kOldHeaderSize = 24;

    CZvObj();
    explicit CZvObj(const CRect& position);
    ~CZvObj() override;

    // --- the virtual interface, in slot order after CObject's
    void Serialize(CArchive& ar) override;
    virtual void DrawTracker(CDC* dc, int mode);
    virtual void GetHandle(POINT& out, int n, int mode) const;
    virtual int GetHandleCount(int mode) const;
    virtual void GetHandleRect(RECT& out, int n, const IObjView* view, int mode) const;
    virtual UINT GetHandleCursor(int n, int mode) const;
    virtual int HitTest(POINT point, const IObjView* view, BOOL selected) const;
    virtual BOOL Intersects(const RECT& rect) const;
    virtual BOOL MoveHandleTo(int n, POINT point, int mode);
    virtual void ConstrainHandlePoint(POINT& out, int n, POINT point, int mode,
                                      const RECT& start) const;
    virtual void GetTypeName(CString& out) const;
    virtual CZvPanel* GetPanel() const;
    virtual DWORD GetAttrMask(DWORD mask) const;
    virtual BOOL CopyAttrs(const CZvObj* source, DWORD mask);
    virtual BOOL LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel);
    virtual BOOL SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel);
    virtual CZvObj* Clone() const;
    virtual void Draw(CDC* dc, UINT flags);
    virtual void DrawOutline(CDC* dc, const RECT& rect);
    virtual BOOL DrawHandleFeedback(CDC* dc, int n, POINT point, int mode, RECT* out);
    virtual BOOL Offset(int dx, int dy);
    virtual BOOL MoveTo(const RECT& rect);
    virtual BOOL OnOpen(IObjView* view);
    virtual BOOL OnEditProperties();
    virtual BOOL SetRotation(int angle);
    virtual void Remove();
    virtual void Invalidate(IObjView* view);
    virtual BOOL Query(int code, LPARAM argument, void* out);
    virtual void GetText(CString& out) const;
    virtual void SetText(const CString& text, int argument);
    virtual BOOL Reserved(int, LPARAM) { return FALSE; }
    virtual BOOL PasteData(COleDataObject* data);
    virtual BOOL CopyData(COleDataSource* source);
    virtual BOOL SetMergeLink(CDBMergeField* field, LPARAM argument);
    virtual void Merge(IObjMergeLink* merge, BOOL showNames);
    virtual void StepNumbering(int n);
    // An older-format record; returns the bytes read, 0 when refused.
    virtual UINT ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout);

    // --- non-virtual operations
    void InitFields(BOOL withDefaults);
    void CopyBase(const CZvObj* source);
    // The older format's 24-byte common header; 24, or 0 when refused.
    UINT ReadOldHeader(CFile* file, const LegacyLayoutRecord* layout);
    static void MoveHandleInRect(int n, POINT point, RECT& rect);
    void TrackHandleRect(CDC* dc, int n, POINT point, int mode, RECT* out);

    COLORREF GetColor(int n) const;
    COLORREF SetColor(int n, COLORREF color);
    COLORREF GetDrawColor(int n, CDC* dc, UINT flags) const;
    COLORREF GetContrastColor() const;
    void SetColorsFromDC(CDC* dc);
    BOOL IsTiledFill() const {
        return m_brush.style == ZV_BS_TILED || m_brush.style == ZV_BS_TILED2;
    }
    void DrawPreview(BOOL monochrome, CDC* dc, const RECT* area);

    // Tiled picture fill of a rectangle, clipped to a region in device pixels
    // when one is given; draws nothing when the tile cannot be had.
    static void FillPattern(CDC* dc, const RECT* rect, int index, CRgn* clip, BOOL monochrome);

    // Page exchange (toObject FALSE: object to page).
    void ExchangeLineAttrs(CDrawDlgData* page, BOOL toObject);
    void ExchangeColors(CColorDlgData* page, BOOL toObject);
    BOOL ExchangePosition(CPosDlgData* page, BOOL toObject);

    // The marker link the older-format import gives objects that had a
    // database field, until it links them by name. Never dereferenced.
    static CDBMergeField* LegacyLinkMarker();
    BOOL HasMergeLink() const { return m_pMergeField != nullptr; }

    // --- fields
    CRect m_position;
    WORD m_wAutoKind = 0;
    CDBMergeField* m_pMergeField = nullptr;
    IObjDocument* m_pDocument = nullptr;
    int m_nRotation = 0;
    ZvPen m_pen;
    ZvBrush m_brush;
    COLORREF m_backColor = kZvDefaultBackColor;
    int m_nDrawMode = kZvDefaultDrawMode;

    // A number that grows with every object made in the process. Readers use
    // it to tell an object just read from a reference to one read earlier.
    std::uint64_t GetCreationSerial() const { return m_nSerial; }
    static std::uint64_t NextCreationSerial();

protected:
    // Takes the 24 header bytes of the older format (see ReadOldHeader).
    UINT ParseOldHeader(const BYTE* header, const LegacyLayoutRecord* layout);
    // Moves one group between this object and a source or a holder.
    void TakeGroup(DWORD group, const ZvPen& pen, const ZvBrush& brush, COLORREF back, int mode,
                   bool fromPanel);
    void ResetGroup(DWORD group);

private:
    std::uint64_t m_nSerial;
};

// The draw modes of the line and fill page's check boxes.
int DrawModeFromChecks(BOOL transparent, BOOL inverted);
