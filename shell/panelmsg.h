// The private messages between the property dock's panels, the object dock
// and the label views, with their change codes and the one record that
// travels with them. The panels post; the main frame hands a change to the
// active label view (CMainFrame::PostToActiveView), or to the defaults for
// new objects when no label view is active (CZvView::ApplyToDefaults).
//
// Nothing posted carries a pointer to something the sender may destroy: a
// whole page layout travels as a heap copy that the receiver owns
// (PostPanelLayout / TakePanelLayout), and a class id travels by value.
#pragma once

#include "platform/core/geometry.h"
#include "platform/core/wintypes.h"
#include "platform/framework/afxres.h"

#include <memory>

class CLayoutSheet;
class CWnd;

// --- message numbers
constexpr UINT WM_VIEW_DROPOBJECT =
    WM_USER + 100; // wParam insert command, lParam drop point (MAKELPARAM, client)
constexpr UINT WM_VIEW_INSERTOLE = WM_USER + 101; // lParam: ZvClassIdMessage* owned by the receiver
constexpr UINT WM_OBJDOCK_ENABLE = WM_USER + 104; // wParam insert command, lParam enable (0/1)
constexpr UINT WM_OBJDOCK_REFRESH = WM_USER + 105;
constexpr UINT WM_PANEL_PAGE = WM_USER + 121; // wParam change code, lParam value
constexpr UINT WM_PANEL_FONT = WM_USER + 122; // wParam change code, lParam value
constexpr UINT WM_PANEL_REFRESH = WM_USER + 123;
constexpr UINT WM_PANEL_TEXT = WM_USER + 124;  // wParam change code, lParam value
constexpr UINT WM_PANEL_COLOR = WM_USER + 125; // wParam colour index, lParam COLORREF
constexpr UINT WM_PANEL_SHOW = WM_USER + 126;

// --- WM_PANEL_PAGE change codes (wParam); lengths in label units (1/720 inch)
enum : int {
    ZV_PAGE_LENGTH = 1,          // label length
    ZV_PAGE_WIDTH = 2,           // label width; left and right margins become 0
    ZV_PAGE_MARGIN = 4,          // top and bottom margins (below 0 counts as 0)
    ZV_PAGE_AUTOLENGTH = 8,      // automatic length on (1) or off (0)
    ZV_PAGE_PAPER = 16,          // paper id; automatic length off, margins emptied
    ZV_PAGE_PORTRAIT = 32,       // portrait (1) or landscape (0)
    ZV_PAGE_UNIT = 64,           // to the dock only: the display unit changed
    ZV_PAGE_MEDIA = 128,         // paper id of a media printer
    ZV_PAGE_MARGIN_RECALC = 256, // as ZV_PAGE_MARGIN, then the sheet asks the printer again
    ZV_PAGE_WHOLE = -1,          // lParam: a CLayoutSheet* made by PostPanelLayout
    ZV_PAGE_DEFAULTS = -2,       // to the dock: the default layout for new labels
};

// Bounds of the lengths a panel may send, as the page panel's typed input
// has them: a value outside is refused and changes nothing.
constexpr LONG kPanelMaxLength = 28342; // without a model's own maximum
constexpr LONG kPanelMaxWidth = 28800;  // 40 inches
constexpr LONG kPanelMaxMargin = kPanelMaxLength / 2;

// --- WM_PANEL_COLOR indexes (wParam)
enum : int { ZV_COLOR_BRUSH = 1, ZV_COLOR_PEN = 2, ZV_COLOR_BACK = 3 };

// --- change masks of CZvView::ApplyToEditedText / ApplyToSelection
enum : DWORD {
    ZV_APPLY_FONT = 0x100,
    ZV_APPLY_TEXT = 0x200,
    ZV_APPLY_ADDRESS = 0x40000000,
    ZV_APPLY_PASS_VALUE = 0x80000000,
};

// The class id of an object to insert (WM_VIEW_INSERTOLE), by value.
struct ZvClassIdMessage {
    unsigned char clsid[16] = {};
    POINT dropPoint{}; // client point of the view
};

// TRUE when a WM_PANEL_PAGE value is one the page panel's typed input could
// give for the code (codes without a value accept any 32-bit value).
BOOL IsPanelPageValueInRange(int code, LPARAM value);

// Posts WM_PANEL_PAGE (ZV_PAGE_WHOLE) with a copy of the sheet to the window;
// the receiver owns the copy. FALSE (and nothing posted) without a window.
BOOL PostPanelLayout(CWnd* target, UINT message, const CLayoutSheet& sheet);
// The receiver's side: takes the copy over; nullptr for a zero lParam.
std::unique_ptr<CLayoutSheet> TakePanelLayout(LPARAM lParam);
// Posts WM_VIEW_INSERTOLE with a copy of the record.
BOOL PostInsertClassId(CWnd* target, const ZvClassIdMessage& message);
std::unique_ptr<ZvClassIdMessage> TakeInsertClassId(LPARAM lParam);
