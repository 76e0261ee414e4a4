/*
 * Keeps database settings in the profile and offers small helpers for Boolean words, new file
 * names, allowed commands and error messages. Display options are held in memory next to the
 * values last read or saved, so LoadDisplayOptions should run before SaveDisplayOptions compares
 * the two. The list of writable files is not held at all: each query reads it from the profile,
 * and each change writes back every slot. The exception helpers end in one message box, with
 * DBDaoExceptionText making the text for DAO errors.
 */
#include "database/document/dbsettings.h"

#include "database/engine/dbfieldtypes.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/core/services.h"
#include "platform/dao/daoinfo.h"
#include "platform/framework/afxres.h"
#include "platform/framework/failure.h"
#include "platform/framework/msgbox.h"
#include "platform/registry/profile.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr const char* kSettings = "Database\\Settings";
constexpr const char* kWritable = "Database\\Writable File List";
constexpr const char* kSearch = "Database\\Search Option";

// The display options in force, and as the profile last held them (so that
// only a change is written back).
struct DisplayOptionsState {
    DBDisplayOptions current;
    DBDisplayOptions read;
};

// The state belongs to the current services object instead of a static in this file, so it is
// reached through this function.
DisplayOptionsState& DisplayOptions() {
    return zv::CurrentServices().Own<DisplayOptionsState>();
}

// Indexes count from 0 but the entries from 1: index 0 is File1.
CString WritableEntry(int index) {
    CString entry;
    entry.Format("File%d", index + 1);
    return entry;
}

// Slots past the end of the list are written too, with null. Otherwise a shortened list would
// leave an old path behind, and the next read would bring it back.
void WriteWritableFiles(const std::vector<CString>& files) {
    CProfile& profile = AfxGetProfile();
    for (int i = 0; i < kWritableFiles; ++i) {
        CString entry = WritableEntry(i);
        if (i < int(files.size()))
            profile.WriteProfileString(kWritable, entry, files[i]);
        else
            profile.WriteProfileString(kWritable, entry, nullptr);
    }
}

} // namespace

// Hands out the live options: a change through the reference holds at once, but reaches the
// profile only with SaveDisplayOptions.
DBDisplayOptions& DBCurrentDisplayOptions() {
    return DisplayOptions().current;
}

void LoadDisplayOptions() {
    const CProfile& profile = AfxGetProfile();
    DisplayOptionsState& options = DisplayOptions();
    options.read.optionType = int(profile.GetProfileInt(kSettings, "OptionType", 0));
    options.read.optionLocale = int(profile.GetProfileInt(kSettings, "OptionLocale", 0));
    options.current = options.read;
}

void SaveDisplayOptions() {
    CProfile& profile = AfxGetProfile();
    DisplayOptionsState& options = DisplayOptions();
    const DBDisplayOptions& now = options.current;
    if (now.optionType != options.read.optionType)
        profile.WriteProfileInt(kSettings, "OptionType", now.optionType);
    if (now.optionLocale != options.read.optionLocale)
        profile.WriteProfileInt(kSettings, "OptionLocale", now.optionLocale);
    // The saved values become the new base for comparison, so a second save without changes writes
    // nothing.
    options.read = now;
}

// The type picks a line of the word list and is clamped to it. With the built-in list, 1 gives
// True and False, 7 gives the last line, On and Off, and -1 gives the first, Yes and No. A line
// without a slash is the true word, with an empty false word.
void DBBooleanWordsOf(int displayType, CString& trueWord, CString& falseWord) {
    CString list;
    if (!list.LoadString(IDS_DB_YESNO_WORDS) || list.IsEmpty())
        list = "Yes/No\nTrue/False\nOn/Off";
    std::vector<CString> entries;
    int start = 0;
    // The text after the last line break is added before the loop ends, so there is at least one
    // entry and the clamped index below is valid.
    for (;;) {
        int nl = list.Find('\n', start);
        entries.push_back(nl < 0 ? list.Mid(start) : list.Mid(start, nl - start));
        if (nl < 0)
            break;
        start = nl + 1;
    }
    const CString& entry =
        entries[size_t(displayType < 0 ? 0 : std::min<int>(displayType, int(entries.size()) - 1))];
    int slash = entry.Find('/');
    trueWord = slash < 0 ? entry : entry.Left(slash);
    falseWord = slash < 0 ? CString() : entry.Mid(slash + 1);
}

// Empty slots are skipped, so a place in the result need not match the number of the File entry it
// came from.
std::vector<CString> GetWritableFiles() {
    const CProfile& profile = AfxGetProfile();
    std::vector<CString> files;
    for (int i = 0; i < kWritableFiles; ++i) {
        CString path = profile.GetProfileString(kWritable, WritableEntry(i), "");
        if (!path.IsEmpty())
            files.push_back(path);
    }
    return files;
}

// New paths go to the front, and when the list is full the one at the end falls off. A path
// already listed keeps its place and nothing is written.
void AddWritableFile(LPCTSTR path) {
    if (!path || !*path)
        return;
    std::vector<CString> files = GetWritableFiles();
    if (std::find(files.begin(), files.end(), CString(path)) != files.end())
        return;
    files.insert(files.begin(), CString(path));
    if (int(files.size()) > kWritableFiles)
        files.resize(kWritableFiles);
    WriteWritableFiles(files);
}

void RemoveWritableFile(LPCTSTR path) {
    if (!path)
        return;
    std::vector<CString> files = GetWritableFiles();
    auto it = std::find(files.begin(), files.end(), CString(path));
    if (it == files.end())
        return;
    files.erase(it);
    WriteWritableFiles(files);
}

BOOL IsWritableFile(LPCTSTR path) {
    if (!path)
        return FALSE;
    std::vector<CString> files = GetWritableFiles();
    return std::find(files.begin(), files.end(), CString(path)) != files.end();
}

// Missing entries give empty texts and switched-off options. The entry names must stay the same as
// in SaveSearchOptions, or settings would be lost between sessions.
void LoadSearchOptions(DBSearchOptions& o) {
    const CProfile& p = AfxGetProfile();
    o.search = p.GetProfileString(kSearch, "SearchString", "");
    // The replace text's entry bears the section's own name.
    o.replace = p.GetProfileString(kSearch, kSearch, "");
    o.matchCase = p.GetProfileInt(kSearch, "UpperLower", 0) != 0;
    o.halfFull = p.GetProfileInt(kSearch, "HalfFull", 0) != 0;
    o.wholeField = p.GetProfileInt(kSearch, "FullSameOnly", 0) != 0;
    o.selectedFieldOnly = p.GetProfileInt(kSearch, "SelFieldOnly", 0) != 0;
}

void SaveSearchOptions(const DBSearchOptions& o) {
    CProfile& p = AfxGetProfile();
    p.WriteProfileString(kSearch, "SearchString", o.search);
    p.WriteProfileString(kSearch, kSearch, o.replace);
    p.WriteProfileInt(kSearch, "UpperLower", o.matchCase ? 1 : 0);
    p.WriteProfileInt(kSearch, "HalfFull", o.halfFull ? 1 : 0);
    p.WriteProfileInt(kSearch, "FullSameOnly", o.wholeField ? 1 : 0);
    p.WriteProfileInt(kSearch, "SelFieldOnly", o.selectedFieldOnly ? 1 : 0);
}

// Appends the first number whose file does not exist: for club.zvdb it tries club1.zvdb, then
// club2.zvdb. The number is added to the whole base name, so club1.zvdb leads to club11.zvdb.
CString DBMakeNewDatabaseName(const CString& oldPath) {
    // Either kind of slash ends the folder. With none, -1 + 1 gives an empty folder and the whole
    // path as the base. Splitting first also keeps a dot in a folder name from being taken for the
    // extension.
    int slash = std::max(oldPath.ReverseFind('/'), oldPath.ReverseFind('\\'));
    CString folder = oldPath.Left(slash + 1);
    CString base = oldPath.Mid(slash + 1);
    int dot = base.ReverseFind('.');
    if (dot >= 0)
        base = base.Left(dot);
    CFileStatus status;
    for (int n = 1;; ++n) {
        CString name;
        name.Format("%s%s%d.zvdb", (LPCTSTR)folder, (LPCTSTR)base, n);
        if (!CFile::GetStatus(name, status))
            return name;
    }
}

// A list of refusals: a command not named here is allowed, so a new one that needs a visible
// window has to be added.
BOOL DBIsCommandAllowedMinimized(UINT id) {
    static const UINT refused[] = {ID_EDIT_UNDO,     ID_EDIT_COPY,    ID_EDIT_CUT,
                                   ID_EDIT_PASTE,    ID_EDIT_CLEAR,   ID_EDIT_SELECT_ALL,
                                   ID_DB_FIND,       ID_EDIT_REPLACE, ID_DB_RECORD_FORM,
                                   ID_DB_NEW_RECORD, ID_DB_NEW_TABLE, ID_DB_COMPOSITE_FIELDS,
                                   ID_DB_SORT};
    return std::find(std::begin(refused), std::end(refused), id) == std::end(refused);
}

// Undo, copy, cut, paste and clear are refused when minimized but are absent from this list, so
// they stay available during a rename.
BOOL DBIsCommandAllowedRenaming(UINT id) {
    static const UINT refused[] = {ID_EDIT_SELECT_ALL,     ID_DB_NEW_RECORD,  ID_DB_NEW_TABLE,
                                   ID_DB_COMPOSITE_FIELDS, ID_DB_SORT,        ID_DB_CONNECT_LAYOUT,
                                   ID_DB_COMPACT,          ID_DB_OPTIONS,     ID_DB_FIRST_RECORD,
                                   ID_DB_LAST_RECORD,      ID_DB_NEXT_RECORD, ID_DB_PREV_RECORD,
                                   ID_DB_NEWROW,           ID_DB_FIND,        ID_EDIT_REPLACE,
                                   ID_DB_WRITEPROTECT,     ID_DB_RECORD_FORM};
    return std::find(std::begin(refused), std::end(refused), id) == std::end(refused);
}

// Uses the engine's error entry when there is one with a nonzero code, and otherwise takes the
// SCODE apart.
CString DBDaoExceptionText(const CDaoException& e) {
    CString text;
    if (e.m_pErrorInfo && e.m_pErrorInfo->m_lErrorCode != 0) {
        CString message = DBDaoErrorText(e);
        // With no text of our own for the error, the engine's description is shown.
        if (message.IsEmpty())
            message = e.m_pErrorInfo->m_strDescription;
        text.Format("%s   (%ld)\n\n", (LPCTSTR)message, e.m_pErrorInfo->m_lErrorCode);
        return text;
    }
    SCODE sc = e.m_scode;
    // For example, 0x800A0BCD shows code 3021, facility 10 and severity 1.
    text.Format("ERROR:CDaoException\n\nSCODE_CODE\t\t=%d\nSCODE_FACILITY\t=%d\n"
                "SCODE_SEVERITY\t=%d\nResultFromScode\t=%d\n",
                int(sc & 0xFFFF), int((sc >> 16) & 0x1FFF), int((DWORD(sc) >> 31) & 1), int(sc));
    return text;
}

void DBReportDaoException(const CDaoException& e) {
    AfxMessageBox(DBDaoExceptionText(e), MB_OK);
}

// A CUserException is passed over in silence, since by MFC custom it is thrown after the user has
// already been told. Anything that is neither this nor a DAO error gets the general failure
// message.
void DBReportException(CException& e) {
    if (const auto* dao = dynamic_cast<const CDaoException*>(&e)) {
        DBReportDaoException(*dao);
        return;
    }
    if (dynamic_cast<const CUserException*>(&e))
        return;
    AfxMessageBox(AFX_IDP_COMMAND_FAILED, MB_OK | MB_ICONEXCLAMATION);
}
