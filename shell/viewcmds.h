// The label view's editing commands: the selection's arrangement (grouping,
// stacking order, rotation, alignment, sizes, fitting to the label, walking
// through the objects, property sheets, defaults), the Edit menu (select
// all, clear, cut, copy, paste) and the inserts and context menu. One
// instance per label view, routed before the view's own map; every command
// that changes objects records one undo step, invalidates what it changes
// and marks the document modified.
#pragma once

#include "platform/core/geometry.h"
#include "platform/framework/cmdtarget.h"

class CZvView;
class CZvDoc;
class CZvObj;
class COleDataObject;

// Commands of the arrangement.
enum : UINT {
    ID_OBJECT_PROPERTIES_COMMON = 32781,
    ID_OBJECT_PROPERTIES = 32783,
    ID_OBJECT_COLORS = 32841,
    ID_OBJECT_SET_DEFAULT = 32842,
    ID_OBJECT_LINE_FILL = 32843,
    ID_FORMAT_TEXT = 32846, // the text sheet at its text page; 57696 opens its font page
    ID_OBJECT_GROUP = 32860,
    ID_OBJECT_UNGROUP = 32861,
    ID_OBJECT_BACKWARD = 32862,
    ID_OBJECT_FORWARD = 32863,
    ID_OBJECT_TO_BACK = 32864,
    ID_OBJECT_TO_FRONT = 32865,
    ID_ROTATE_0 = 32866,
    ID_TURN_270 = 32867,
    ID_TURN_90 = 32868,
    ID_ROTATE_180 = 32869,
    ID_ROTATE_270 = 32870,
    ID_ROTATE_90 = 32871,
    ID_ALIGN_BOTTOM = 32880,
    ID_ALIGN_HCENTER = 32881,
    ID_ALIGN_LEFT = 32882,
    ID_ALIGN_RIGHT = 32883,
    ID_ALIGN_MODE = 32884,
    ID_ALIGN_TOP = 32885,
    ID_ALIGN_VCENTER = 32886,
    ID_SIZE_GROW = 32890,
    ID_FIT_TO_LABEL = 32891,
    ID_FIT_TO_LABEL_KEEP = 32892,
    ID_SIZE_SHRINK = 32893,
    ID_OBJECT_NEXT = 32900,
    ID_OBJECT_PREVIOUS = 32901,
};

// Undo step names.
enum : UINT {
    IDS_OBJECT_ATTRIBUTES = 1166,
    IDS_UNDO_ALIGN = 1202,
    IDS_UNDO_TEXT = 1205,
    IDS_UNDO_COLOR = 1206,
    IDS_UNDO_DELETE = 1207,
    IDS_UNDO_GROUP = 1209,
    IDS_UNDO_ORDER = 1211,
    IDS_UNDO_ROTATE = 1212,
    IDS_UNDO_UNGROUP = 1214,
};

// Steps of the size commands (label units) and their limits.
constexpr int kGrowStep = 24;
constexpr int kMinShrunkExtent = 61; // width + height a shrunk object keeps at least
constexpr int kMaxGrownSide = 28800; // 40 inches

class CLabelCommands : public CCmdTarget {
public:
    explicit CLabelCommands(CZvView* view) : m_pView(view) {}

    // --- arrangement (arrange.cpp)
    void OnGroup();
    void OnUpdateGroup(CCmdUI* ui);
    void OnUngroup();
    void OnUpdateUngroup(CCmdUI* ui);
    void OnOrder(UINT id);
    void OnUpdateOrder(CCmdUI* ui);
    void OnRotate(UINT id);
    void OnUpdateRotate(CCmdUI* ui);
    void OnAlign(UINT id);
    void OnUpdateAlign(CCmdUI* ui);
    void OnAlignMode();
    void OnUpdateAlignMode(CCmdUI* ui);
    void OnGrow();
    void OnShrink();
    void OnFitToLabel(UINT id);
    void OnUpdateNeedSelection(CCmdUI* ui);
    void OnNextPrevious(UINT id);
    void OnPropertiesCommon();
    void OnPropertiesOwn();
    void OnUpdateProperties(CCmdUI* ui);
    void OnSetDefault();
    void OnUpdateSetDefault(CCmdUI* ui);
    // --- attributes for the defaults and the selection (objattrs.cpp)
    void OnObjectAttributes(UINT id);
    void OnUpdateObjectAttributes(CCmdUI* ui);
    // --- the font and text defaults through the text sheet (fontcmd.cpp)
    void OnFormatFont(UINT id);
    // --- the options sheet (options.cpp), at the page the command names
    void OnOptions(UINT id);
    void OnSelectAll();
    void OnUpdateSelectAll(CCmdUI* ui);
    void OnClear();
    void OnUpdateCopy(CCmdUI* ui);

    // --- inserts (inserts.cpp)
    void OnInsert(UINT id);
    void OnInsertArrangedText() { OnInsert(32820); }
    void OnUpdateInsert(CCmdUI* ui);
    void OnChangePicture();
    void OnInsertEmbedded();
    // --- the auto-format text palette (autotext.cpp)
    void OnAutoFormatTexts();
    void OnUpdateAutoFormatTexts(CCmdUI* ui);

    // --- clipboard (clipboard.cpp)
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnUpdatePaste(CCmdUI* ui);

private:
    CZvDoc* Doc() const;
    void GrowShrink(int d);
    // Copies to the clipboard; FALSE when nothing reached it.
    BOOL Copy();
    void Properties(bool common);
    CZvView* m_pView;
    DECLARE_MESSAGE_MAP()
};

// The rectangle that growing (d > 0) or shrinking (d < 0) gives an object's
// rectangle, and whether the change is allowed.
bool GrowShrinkRect(const RECT& rect, int d, RECT& out);
