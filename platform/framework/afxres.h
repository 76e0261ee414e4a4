// Numeric ids and constants of the document/view class library that stored
// resources, command tables and callers rely on. Only values with a fixed,
// documented meaning live here.
#pragma once

#include "platform/core/wintypes.h"

// Private window messages are numbered from here.
constexpr UINT WM_USER = 0x0400;

// Window messages the framework delivers through message maps.
constexpr UINT WM_NULL = 0x0000;
// These are the Windows message numbers, and the ones listed here lie below WM_USER, so private
// messages counted from there cannot collide with them.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
// Key messages carry a virtual key code (the VK_ values below), while WM_CHAR carries the
// character the key produced.
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_INITDIALOG = 0x0110;
// The low word of wParam holds the command or control id, the high word the notification code.
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
// Windows sends this in place of the second button-down, so a double click arrives as down, up,
// double click, up.
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_DROPFILES = 0x0233;
// Sent by the framework to frames before idle-time command-state updates.
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;

// Mouse key flags of mouse messages.
constexpr UINT MK_LBUTTON = 0x0001;
// One bit for each button or key, so they combine: left button with Ctrl is 0x0009. Test them with
// &, not ==.
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

// WM_SIZE kinds.
constexpr UINT SIZE_RESTORED = 0;
// A minimized window reports a client size of 0 by 0, so layout code should check for this kind
// before dividing the space.
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;

// Show commands.
constexpr int SW_HIDE = 0;
// Show commands are plain numbers, not bits, and must not be combined with |.
constexpr int SW_SHOWNORMAL = 1;
// Same value as SW_SHOWNORMAL, so a switch cannot have a case for both; SW_SHOWMAXIMIZED and
// SW_MAXIMIZE are such a pair too.
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// Window placement flags.
constexpr UINT WPF_SETMINPOSITION = 0x0001;
// Applies to a window that is minimized: its next restore brings it up maximized instead of at its
// normal size.
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;

// Dialog results and standard control ids (IDOK and IDCANCEL: wintypes.h).
constexpr int IDABORT = 3;
// These ids are what a message box returns for the button pressed. The numbering is not
// continuous: 8 is not defined here.
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDHELP = 9;
// Shared by controls that code does not address, so it cannot be used to find one of them.
constexpr int IDC_STATIC = -1;

// Message box styles.
constexpr UINT MB_OK = 0x0000;
// A style is made of one button set, one icon and one default button: MB_YESNO, MB_ICONQUESTION
// and MB_DEFBUTTON2 combine to 0x0124.
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
// The button sets are numbers within these four bits, so mask before comparing: 0x0034 & 0x000F is
// 4, MB_YESNO.
constexpr UINT MB_TYPEMASK = 0x000F;
// Icons are numbers, not single bits: MB_ICONHAND combined with MB_ICONQUESTION gives 0x0030,
// which is MB_ICONEXCLAMATION. Names with equal values are aliases.
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
// MB_DEFBUTTON1 is 0, so leaving this group out makes the first button the default.
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;

// Control notification codes carried in the high word of WM_COMMAND's wParam.
constexpr UINT BN_CLICKED = 0;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_KILLFOCUS = 0x0200;
// Codes are unique only within one kind of control: this one equals LBN_SELCHANGE, so the control
// id has to be considered with the code.
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;

// Combo and list box results.
constexpr int CB_ERR = -1;
// Index 0 is a valid entry, so a failed lookup must be tested against -1 and not against 0.
constexpr int LB_ERR = -1;

// Help commands and context types.
constexpr UINT HELP_CONTEXT = 0x0001;
// Help commands are compared as whole numbers; though 1, 2 and 8 look like bits, 0x000B contains
// all three.
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_CONTEXTPOPUP = 0x0008;
constexpr UINT HELP_FINDER = 0x000B;
constexpr UINT HELP_WM_HELP = 0x000C;
constexpr UINT HELP_CONTEXTMENU = 0x000A;
constexpr int HELPINFO_WINDOW = 0x0001;
constexpr int HELPINFO_MENUITEM = 0x0002;

// Menu flags.
constexpr UINT MF_BYCOMMAND = 0x0000;
// MF_BYCOMMAND is 0 and cannot be tested with &; the absence of this bit is what means "by id".
// MF_STRING, MF_ENABLED and MF_UNCHECKED are 0 in the same way.
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_UNCHECKED = 0x0000;
// With this flag the id argument of the menu calls carries the submenu's handle instead of a
// command id.
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
// TrackPopupMenu then returns the chosen id instead of sending WM_COMMAND, and 0 when nothing was
// chosen.
constexpr UINT TPM_RETURNCMD = 0x0100;

// Command and resource ids of the class library.
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT ID_FILE_NEW = 0xE100;
constexpr UINT ID_FILE_OPEN = 0xE101;
constexpr UINT ID_FILE_CLOSE = 0xE102;
constexpr UINT ID_FILE_SAVE = 0xE103;
constexpr UINT ID_FILE_SAVE_AS = 0xE104;
constexpr UINT ID_FILE_PAGE_SETUP = 0xE105;
constexpr UINT ID_FILE_PRINT_SETUP = 0xE106;
constexpr UINT ID_FILE_PRINT = 0xE107;
constexpr UINT ID_FILE_PRINT_DIRECT = 0xE108;
constexpr UINT ID_FILE_PRINT_PREVIEW = 0xE109;
constexpr UINT ID_FILE_MRU_FILE1 = 0xE110;
// The range is inclusive and holds 16 ids, so an entry's index is its id minus ID_FILE_MRU_FILE1:
// 0xE112 is index 2. ID_EDIT_CLEAR follows directly, so the range cannot grow upwards.
constexpr UINT ID_FILE_MRU_FILE16 = 0xE11F;
constexpr UINT ID_EDIT_CLEAR = 0xE120;
constexpr UINT ID_EDIT_COPY = 0xE122;
constexpr UINT ID_EDIT_CUT = 0xE123;
constexpr UINT ID_EDIT_PASTE = 0xE125;
constexpr UINT ID_EDIT_SELECT_ALL = 0xE12A;
constexpr UINT ID_EDIT_UNDO = 0xE12B;
constexpr UINT ID_EDIT_REDO = 0xE12C;
constexpr UINT ID_WINDOW_NEW = 0xE130;
constexpr UINT ID_WINDOW_ARRANGE = 0xE131;
constexpr UINT ID_WINDOW_CASCADE = 0xE132;
constexpr UINT ID_WINDOW_TILE_HORZ = 0xE133;
constexpr UINT ID_WINDOW_TILE_VERT = 0xE134;
constexpr UINT ID_WINDOW_SPLIT = 0xE135;
constexpr UINT ID_APP_ABOUT = 0xE140;
constexpr UINT ID_APP_EXIT = 0xE141;
constexpr UINT ID_HELP_INDEX = 0xE142;
constexpr UINT ID_HELP_FINDER = 0xE143;
constexpr UINT ID_HELP_USING = 0xE144;
constexpr UINT ID_CONTEXT_HELP = 0xE145;
constexpr UINT ID_HELP = 0xE146;
constexpr UINT ID_DEFAULT_HELP = 0xE147;
constexpr UINT ID_NEXT_PANE = 0xE150;
constexpr UINT ID_PREV_PANE = 0xE151;
// Equal to AFX_IDW_TOOLBAR, as ID_VIEW_STATUS_BAR is to AFX_IDW_STATUS_BAR: the command that shows
// or hides a bar has the bar's own window id. Change neither of a pair alone.
constexpr UINT ID_VIEW_TOOLBAR = 0xE800;
constexpr UINT ID_VIEW_STATUS_BAR = 0xE801;
constexpr UINT ID_INDICATOR_EXT = 0xE700;
constexpr UINT ID_INDICATOR_CAPS = 0xE701;
constexpr UINT ID_INDICATOR_NUM = 0xE702;
constexpr UINT ID_INDICATOR_SCRL = 0xE703;
constexpr UINT ID_INDICATOR_OVR = 0xE704;
constexpr UINT ID_INDICATOR_REC = 0xE705;
constexpr UINT ID_INDICATOR_KANA = 0xE706;

// Wizard buttons and results.
constexpr UINT ID_WIZBACK = 0x3023;
constexpr UINT ID_WIZNEXT = 0x3024;
constexpr UINT ID_WIZFINISH = 0x3025;
constexpr UINT ID_APPLY_NOW = 0x3021;
// Button bits to be combined: a middle page with Back and Next uses 0x3.
constexpr DWORD PSWIZB_BACK = 0x1;
constexpr DWORD PSWIZB_NEXT = 0x2;
constexpr DWORD PSWIZB_FINISH = 0x4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;
// Positions, not bits, and not interchangeable with the PSWIZB_ values: Back is 0 here and 1
// there.
constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;
constexpr DWORD PSH_HASHELP = 0x0200;
constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
constexpr DWORD PSH_WIZARD = 0x0020;
// A flag of a single page, not of the sheet. Its value equals PSH_WIZARD, so placing it among the
// sheet's flags would ask for a wizard.
constexpr DWORD PSP_HASHELP = 0x0020;

// Control bar and window ids.
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
// Splitter panes are numbered from here as row * 16 + column, so row 1, column 2 is 0xE912, and
// the range holds 16 by 16 panes.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;

// Control bar styles.
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
// The union of the four sides, which also serves as a mask: CBRS_TOP is 0x2200, and & 0xF000
// leaves 0x2000, CBRS_ALIGN_TOP.
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_LEFT = 0x1000 | 0x0100;
constexpr DWORD CBRS_TOP = 0x2000 | 0x0200;
constexpr DWORD CBRS_RIGHT = 0x4000 | 0x0100;
constexpr DWORD CBRS_BOTTOM = 0x8000 | 0x0200;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_FLOAT_MULTI = 0x0040;
constexpr DWORD CBRS_HIDE_INPLACE = 0x0008;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0400;

// String ids of the class library's own texts, supplied by every resource library.
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;
// The list is not in numeric order here, so look through the whole group before giving a new
// string an id.
constexpr UINT AFX_IDS_UNTITLED = 0xF003;
constexpr UINT AFX_IDS_ALLFILTER = 0xF002;
constexpr UINT AFX_IDS_OPENFILE = 0xF000;
constexpr UINT AFX_IDS_SAVEFILE = 0xF001;
constexpr UINT AFX_IDP_ASK_TO_SAVE = 0xF102;
constexpr UINT AFX_IDP_FAILED_TO_OPEN_DOC = 0xF100;
constexpr UINT AFX_IDP_FAILED_TO_SAVE_DOC = 0xF101;
constexpr UINT AFX_IDP_FAILED_TO_CREATE_DOC = 0xF103;
// The texts of a failure that escaped a command (platform/framework/failure.h).
constexpr UINT AFX_IDP_COMMAND_FAILED = 0xF104;
constexpr UINT AFX_IDP_OUT_OF_MEMORY_END = 0xF105;
constexpr UINT AFX_IDP_OFFER_RECOVERY = 0xF107;
// The texts for rejected dialog input run without a gap from 0xF110 to 0xF116.
constexpr UINT AFX_IDP_PARSE_INT = 0xF110;
constexpr UINT AFX_IDP_PARSE_REAL = 0xF111;
constexpr UINT AFX_IDP_PARSE_INT_RANGE = 0xF112;
constexpr UINT AFX_IDP_PARSE_REAL_RANGE = 0xF113;
constexpr UINT AFX_IDP_PARSE_STRING_SIZE = 0xF114;
constexpr UINT AFX_IDP_PARSE_RADIO_BUTTON = 0xF115;
constexpr UINT AFX_IDP_PARSE_UINT = 0xF116;

// Scroll bars and scroll codes.
constexpr int SB_HORZ = 0;
// These four name a scroll bar, whereas the codes after them name an action. Both sets start at 0,
// so SB_VERT and SB_LINEDOWN are equal and must not be mixed up.
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
constexpr UINT SB_LINEUP = 0;
// The horizontal names repeat the vertical values; which direction is meant follows from the
// message that carries the code.
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
// Sent repeatedly while the thumb is dragged; SB_THUMBPOSITION comes once, when it is released.
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_RIGHT = 7;
// Marks the end of a scroll action and calls for no movement of its own.
constexpr UINT SB_ENDSCROLL = 8;

// Check-box states.
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
// Not zero, so a plain truth test would count it as checked; compare with BST_CHECKED instead.
constexpr int BST_INDETERMINATE = 2;

// Virtual key codes delivered with key messages.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
// This is the Alt key.
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
// Page Up, with VK_NEXT as Page Down. From here to VK_DELETE the codes coincide with punctuation
// characters (VK_LEFT is '%', VK_DELETE is '.'), so they must not be compared with what WM_CHAR
// delivers.
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_NUMLOCK = 0x90;
constexpr UINT VK_SCROLL = 0x91;
// Completes the arrow keys, which run left, up, right, down from 0x25 to 0x28.
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
// Function keys follow one another, so F5 is VK_F1 + 4.
constexpr UINT VK_F1 = 0x70;
