// Database passwords: held as briefly as the database needs them and wiped
// from memory when dropped, and the open that asks for one while a file
// refuses the password it was given.
#pragma once

#include "platform/core/cstring.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <functional>
#include <memory>
#include <string>

class CDaoDatabase;
class CDaoException;

// Asks the user for a database password (the password dialog); FALSE on
// Cancel. Installed by the database window; without one, Cancel.
using DBPasswordPrompt = std::function<BOOL(CString& password)>;
void SetDBPasswordPrompt(DBPasswordPrompt prompt);

// A password held only as long as the database needs it and wiped from
// memory when dropped. It is handed to the data-access layer at the call and
// never stored in a connect string, a log or a message.
class CDBPassword {
public:
    CDBPassword() = default;
    ~CDBPassword() { Clear(); }
    CDBPassword(const CDBPassword&) = delete;
    CDBPassword& operator=(const CDBPassword&) = delete;
    void Set(const CString& password);
    // Takes the password another holder has (a database window's, for a
    // label's own connection to the same file).
    void Set(const CDBPassword& other);
    void Clear();
    BOOL IsEmpty() const { return m_value.empty(); }
    // Runs fn with the connect clause built for this one call, wiped after it.
    void WithConnect(const std::function<void(const char* connect)>& fn) const;

private:
    std::string m_value;
};

// Opens a database file with the password held, asking for another (the
// prompt, after message 17631, then 17632) while the file refuses it and
// askPassword allows it. Any other failure goes to report. A cancelled prompt
// forgets the password. FALSE when the file is not open.
BOOL DBOpenAskingPassword(const CString& path, BOOL exclusive, BOOL readOnly, CDBPassword& password,
                          BOOL askPassword, const std::function<void(CDaoException&)>& report,
                          std::unique_ptr<CDaoDatabase>& out);

// After the file refused the password held: message 17631 (17632 from the
// second refusal on, counted in refusals), then the prompt; the typed password
// replaces the one held. FALSE, with the password forgotten, on Cancel.
BOOL DBAskPasswordAfterRefusal(CDBPassword& password, int& refusals);
