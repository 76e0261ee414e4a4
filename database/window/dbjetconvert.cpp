/*
 * Turns the path of an .mdb file into the path of a database to open, converting the file where
 * necessary. ChooseTarget settles the name and can end the matter with an existing copy or a
 * cancel. Otherwise attempts are repeated, each with its own progress window, until one succeeds,
 * the user gives up or an error other than a refused password occurs. An empty string tells the
 * caller that there is nothing to open.
 */
#include "database/window/dbjetconvert.h"

#include "database/document/dbpassword.h"
#include "database/document/dbsettings.h"
#include "database/window/dbimportdlg.h"
#include "platform/core/paths.h"
#include "platform/dao/dao.h"
#include "platform/dao/jetimport.h"
#include "platform/framework/msgbox.h"
#include "resources/zvuitext/zvuitext_ids.h"

// The last dot of the bare file name decides: "a.b.MDB" passes, "a.mdb.bak" does not, and a dot in
// a folder name has no influence.
BOOL DBIsJetDatabasePath(const CString& path) {
    const CString name = PathNamePart(path);
    const int dot = name.ReverseFind('.');
    return dot >= 0 && name.Mid(dot).CompareNoCase(".mdb") == 0;
}

namespace {

long ErrorCode(const CDaoException& e) {
    return e.m_pErrorInfo ? e.m_pErrorInfo->m_lErrorCode : 0;
}

// The name to convert into, or the converted copy the user chose to open
// (open set); empty when the user cancelled.
CString ChooseTarget(const CString& mdbPath, bool& open) {
    open = false;
    const CString converted = DaoJetConvertedPath(mdbPath);
    if (!PathExists(converted))
        return converted;
    CString text;
    AfxFormatString2(text, IDP_DB_JET_CONVERTED_EXISTS, PathNamePart(mdbPath),
                     PathNamePart(converted));
    switch (AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        open = true;
        return converted;
    case IDNO:
        return DBMakeNewDatabaseName(mdbPath);
    // Anything but Yes or No counts as cancelling, and the empty name carries that to the caller.
    default:
        return CString();
    }
}

} // namespace

CString DBConvertJetForOpen(const CString& mdbPath, CWnd* parent) {
    bool openExisting = false;
    const CString target = ChooseTarget(mdbPath, openExisting);
    if (target.IsEmpty() || openExisting)
        return target;

    // Kept outside the loop, so the password entered after a refusal and the number of refusals
    // reach the next attempt.
    CDBPassword password;
    int refusals = 0;
    for (;;) {
        CDBProgressDlg progress(parent);
        AfxFormatString2(progress.m_strText, IDS_DB_JET_CONVERTING, PathNamePart(mdbPath),
                         PathNamePart(target));
        progress.EnableCancel();
        progress.Create(IDD_DB_PROGRESS, parent);
        CString title;
        if (title.LoadString(IDS_DB_JET_CONVERT_TITLE))
            progress.SetWindowText(title);
        progress.ShowWindow(SW_SHOW);
        try {
            password.WithConnect([&](const char* connect) {
                DaoConvertJetDatabase(mdbPath, target, connect, [&](int done, int total) {
                    // The callback reports a running total while Step adds, so every report starts
                    // a new counter. Reports of 10 and then 20 out of 100 would add up to 30 in a
                    // shared one.
                    CDBProgressCounter counter;
                    counter.SetRange(0, total);
                    counter.Step(done);
                    progress.Show(counter);
                    // Show has just processed the waiting events, so a click on Cancel already
                    // counts in this same report.
                    return !progress.IsCancelled();
                });
            });
            progress.DestroyWindow();
            // The program made this file: it opens writable, as a new database does.
            AddWritableFile(target);
            return target;
        } catch (CDaoException& e) {
            // The progress window goes first, so that it does not stand beside the password
            // question or the error message.
            progress.DestroyWindow();
            const long code = ErrorCode(e);
            if (code == daoerr::Canceled)
                return CString();
            if (code == daoerr::InvalidPassword) {
                if (DBAskPasswordAfterRefusal(password, refusals))
                    continue;
                return CString();
            }
            CString text;
            AfxFormatString2(text, IDP_DB_JET_CONVERT_FAILED, PathNamePart(mdbPath),
                             DBDaoExceptionText(e));
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            return CString();
        }
    }
}
