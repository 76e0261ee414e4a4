// Values shared by the database document, its window and the label side:
// the change notice, the private messages that carry it, the record
// navigation codes, the row flags of the record list and the print range.
#pragma once

#include "document/objects/dbprintrange.h"
#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

// The private messages of the database side to the main window.
enum DBDocMessage : UINT {
    // wParam: the notice, lParam: the document; sent or posted.
    WM_DB_DATACHANGED = 0x0C30,
    WM_DB_DATACHANGED2 = 0x0C31,
    // lParam: the database document; the answer is the number of labels that use it.
    WM_DB_COUNTLINKS = 0x0C32,
};

// Notice codes.
constexpr DWORD DBN_OBJECT_OPENED = 0x6802;
constexpr DWORD DBN_OBJECT_STORED = 0x5401;
constexpr DWORD DBN_OBJECT_REMOVED = 0x6404;
constexpr DWORD DBN_OBJECT_RENAMING = 0x6408;
constexpr DWORD DBN_RECORDS_CHANGED = 0x8000;
// State bits inside the codes, read by the merge recordset.
constexpr DWORD DBN_STATE_LINK = 0x4000;
constexpr DWORD DBN_STATE_CLOSE = 0x2000;
constexpr DWORD DBN_STATE_OPEN = 0x1000;
constexpr DWORD DBN_STATE_BOUND = 0x800;
constexpr DWORD DBN_STATE_UNBOUND = 0x400;

// A change of a table or query that linked labels must follow. It always
// travels as a copy: a queued notice never points into a document, which
// may be gone when the notice is read. The document is named by its id
// (CDBDocument::FromId answers null once it has closed).
struct DBCHANGENOTICE {
    CString m_strObject;
    DWORD m_nCode = 0;
    // The database file the object belongs to.
    CString m_strDatabase;
    DWORD m_nDocumentId = 0;
};

// Record navigation codes.
constexpr UINT DBNAV_NEXT = 0x0001;
constexpr UINT DBNAV_PREV = 0x8002;
constexpr UINT DBNAV_FIRST = 0x8004;
constexpr UINT DBNAV_LAST = 0x8008;
constexpr UINT DBNAV_NEWROW = 0x8010;
constexpr UINT DBNAV_GOTO = 0x8080;
constexpr UINT DBNAV_PAGEUP = 0x8100;
constexpr UINT DBNAV_PAGEDOWN = 0x8200;
constexpr UINT DBNAV_TRACK = 0xC080;
constexpr UINT DBNAV_TOTOP = 0x2000;
constexpr UINT DBNAV_TOBOTTOM = 0x4000;

// Row flags of the record list.
constexpr DWORD DBROW_MARKED = 1;
constexpr DWORD DBROW_CURRENT = 2;
constexpr DWORD DBROW_CHANGED = 8;
constexpr DWORD DBROW_NEW = 32;
constexpr DWORD DBROW_APPEND = 64;

// Which records a merge prints: DBPrintRange (document/objects/dbprintrange.h).
