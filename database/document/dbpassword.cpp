/*
 * Opens database files with a held password and asks for another while the file refuses it.
 * DBOpenAskingPassword tries the open through WithConnect, and on a refusal
 * DBAskPasswordAfterRefusal calls the installed prompt and replaces the password for the next try.
 * Buffers that held a password here are overwritten before they are released.
 */
#include "database/document/dbpassword.h"

#include "platform/core/services.h"
#include "platform/dao/dao.h"
#include "platform/framework/msgbox.h"

#include <string.h>

namespace {

struct PasswordPromptSlot {
    using Value = DBPasswordPrompt;
};

// Only this code leads to a prompt; other failures go to report.
constexpr SCODE kBadPassword = SCODE(0x800A0BD7);

} // namespace

void SetDBPasswordPrompt(DBPasswordPrompt prompt) {
    zv::CurrentServices().Set<PasswordPromptSlot>(std::move(prompt));
}

void CDBPassword::Set(const CString& password) {
    Clear();
    m_value.assign((LPCTSTR)password, size_t(password.GetLength()));
}

void CDBPassword::Set(const CDBPassword& other) {
    if (&other == this)
        return;
    // Wipes the old value before assigning; without the self check above, this would destroy the
    // password to be copied.
    Clear();
    m_value = other.m_value;
}

void CDBPassword::Clear() {
    if (!m_value.empty())
        explicit_bzero(m_value.data(), m_value.size());
    m_value.clear();
    m_value.shrink_to_fit();
}

void CDBPassword::WithConnect(const std::function<void(const char*)>& fn) const {
    if (m_value.empty()) {
        fn("");
        return;
    }
    // The layer takes everything after "PWD=" as the password, so a ';' in
    // it cannot add a clause.
    std::string connect;
    // Five characters for ";PWD=" plus the password. Reserving first keeps append from
    // reallocating and leaving an unwiped copy behind.
    connect.reserve(5 + m_value.size());
    connect.append(";PWD=").append(m_value);
    try {
        fn(connect.c_str());
    } catch (...) {
        // A refused open throws through here, so the clause is wiped on this path as well.
        explicit_bzero(connect.data(), connect.size());
        throw;
    }
    explicit_bzero(connect.data(), connect.size());
}

BOOL DBOpenAskingPassword(const CString& path, BOOL exclusive, BOOL readOnly, CDBPassword& password,
                          BOOL askPassword, const std::function<void(CDaoException&)>& report,
                          std::unique_ptr<CDaoDatabase>& out) {
    int refusals = 0;
    for (;;) {
        // Each try gets a fresh database object, and out is touched only on success.
        auto db = std::make_unique<CDaoDatabase>();
        try {
            password.WithConnect(
                [&](const char* connect) { db->Open(path, exclusive, readOnly, connect); });
            out = std::move(db);
            return TRUE;
        } catch (CDaoException& e) {
            if (e.m_scode != kBadPassword || !askPassword) {
                report(e);
                return FALSE;
            }
        }
        if (!DBAskPasswordAfterRefusal(password, refusals))
            return FALSE;
    }
}

BOOL DBAskPasswordAfterRefusal(CDBPassword& password, int& refusals) {
    AfxMessageBox(refusals++ == 0 ? IDP_DB_BAD_PASSWORD_FIRST : IDP_DB_BAD_PASSWORD_AGAIN, MB_OK);
    CString typed;
    DBPasswordPrompt prompt = zv::Service<PasswordPromptSlot>();
    BOOL ok = prompt ? prompt(typed) : FALSE;
    if (ok)
        password.Set(typed);
    // The typed text is wiped even when the prompt was cancelled.
    if (typed.GetLength() > 0)
        explicit_bzero(typed.GetBuffer(typed.GetLength()), size_t(typed.GetLength()));
    if (!ok)
        password.Clear();
    return ok;
}
