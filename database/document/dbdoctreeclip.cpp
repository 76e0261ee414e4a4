// The database document's side of the table tree's clipboard: the tables and
// queries cut, cleared and copied, which wait under hidden names until a
// paste takes them or the document lets them go.
#include "database/document/dbdocument.h"

#include "database/document/dbobjectdesc.h"
#include "database/document/dbsettings.h"
#include "platform/framework/msgbox.h"

void CDBDocument::SetPendingCut(std::unique_ptr<CDBObjectDesc> desc) {
    m_pCut = std::move(desc);
    m_bCutPasted = FALSE;
}

void CDBDocument::SetPendingClear(std::unique_ptr<CDBObjectDesc> desc) {
    m_pClear = std::move(desc);
}

void CDBDocument::SetCopyDesc(std::unique_ptr<CDBObjectDesc> desc) {
    m_pCopy = std::move(desc);
}

BOOL CDBDocument::HasUnpastedCut() const {
    if (m_bCutPasted || !m_pDatabase || !m_pDatabase->IsOpen())
        return FALSE;
    int kind = 0;
    return FindTableOrQuery(kDBHiddenCutName, &kind);
}

BOOL CDBDocument::ConfirmDropCut() {
    if (!HasUnpastedCut())
        return TRUE;
    CString text;
    AfxFormatString1(text, IDP_DB_DROP_CUT, m_pCut ? m_pCut->GetName().c_str() : kDBHiddenCutName);
    if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION, IDP_DB_DROP_CUT) != IDYES)
        return FALSE;
    m_bCutPasted = TRUE; // asked once: the same close does not ask again
    return TRUE;
}

void CDBDocument::PurgeHiddenObjects() {
    if (m_pDatabase && m_pDatabase->IsOpen()) {
        for (const char* name : {kDBHiddenCutName, kDBHiddenClearName}) {
            int kind = 0;
            try {
                if (!FindTableOrQuery(name, &kind))
                    continue;
                if (kind == 10)
                    m_pDatabase->DeleteQueryDef(name);
                else
                    m_pDatabase->DeleteTableDef(name);
            } catch (CDaoException& e) {
                ReportDaoException(e);
            }
        }
    }
    m_pCut.reset();
    m_pClear.reset();
    m_bCutPasted = FALSE;
}

BOOL CDBDocument::OpenOtherDatabase(const CString& path, std::unique_ptr<CDaoDatabase>& out,
                                    BOOL readOnly) {
    CDBPassword password;
    return DBOpenAskingPassword(
        path, FALSE, readOnly, password, TRUE, [](CDaoException& e) { DBReportDaoException(e); },
        out);
}
