// The database side's application-wide settings: the display options, the
// list of database files the user made writable, the find and replace
// options, the naming of converted databases and the command filters of the
// database frame. The profile is the one of the application (AfxGetProfile).
#pragma once

#include "platform/core/cstring.h"

#include <vector>

class CDaoException;
class CException;

// Which words show a Yes/No value, and whether floating-point numbers take
// the locale's number format. Read once from "Database\Settings"; written
// back by SaveDisplayOptions only when they changed.
struct DBDisplayOptions {
    int optionType = 0;
    int optionLocale = 0;
};
DBDisplayOptions& DBCurrentDisplayOptions();
void LoadDisplayOptions();
void SaveDisplayOptions();

// The Yes/No words of a display type: entry displayType (0-based; the last
// one beyond the end) of string 17616, "true/false" entries separated by "\n".
void DBBooleanWordsOf(int displayType, CString& trueWord, CString& falseWord);

// Files the user made writable (or that this program created), most recent
// first, at most kWritableFiles entries; paths match byte for byte.
constexpr int kWritableFiles = 10;
void AddWritableFile(LPCTSTR path);
void RemoveWritableFile(LPCTSTR path);
BOOL IsWritableFile(LPCTSTR path);
std::vector<CString> GetWritableFiles();

struct DBSearchOptions {
    CString search;
    CString replace;
    BOOL matchCase = FALSE;
    BOOL halfFull = FALSE;
    BOOL wholeField = FALSE;
    BOOL selectedFieldOnly = FALSE;
};
void LoadSearchOptions(DBSearchOptions& options);
void SaveSearchOptions(const DBSearchOptions& options);

// The name of the new database beside oldPath into which an older file is
// converted: "<folder><base><n>.zvdb" with the first n from 1 that is free.
CString DBMakeNewDatabaseName(const CString& oldPath);

// The command filters of the database frame: FALSE for the commands that a
// minimized frame, or one renaming a tree item, must not run.
BOOL DBIsCommandAllowedMinimized(UINT id);
BOOL DBIsCommandAllowedRenaming(UINT id);

// The text that shows a data-access failure to the user: the message of its
// error number, or the layer's description, followed by the number.
CString DBDaoExceptionText(const CDaoException& e);
// Shows the failure (message box, OK). The one way the database side reports one.
void DBReportDaoException(const CDaoException& e);
// Shows any failure of a database command: a data-access failure with its text, a
// cancel (its thrower has told the user) with nothing, anything else with the
// general message that the operation could not be completed.
void DBReportException(CException& e);
