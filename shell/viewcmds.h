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
#include "resources/zvuitext/zvuitext_ids.h"

class CZvView;
class CZvDoc;
class CZvObj;
class COleDataObject;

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
    // --- the frame style of the defaults and the selected frames (framesheet.cpp)
    void OnFrameStyle();
    void OnSelectAll();
    void OnUpdateSelectAll(CCmdUI* ui);
    void OnClear();
    void OnUpdateCopy(CCmdUI* ui);

    // --- inserts (inserts.cpp)
    void OnInsert(UINT id);
    void OnInsertArrangedText() { OnInsert(ID_INSERT_ARRANGED_TEXT); }
    void OnUpdateInsert(CCmdUI* ui);
    void OnChangePicture();
    // The text being edited, else each selected text, replaced by what the postal address
    // search finds for it (an address for a postal code, a postal code for an address).
    void OnAddressLookup();
    void OnUpdateAddressLookup(CCmdUI* ui);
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
