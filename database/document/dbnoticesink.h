// The main window's side of the database documents' change notices: every
// label document hears of a database change through the sink the main window
// installs in the services.
#pragma once

#include "database/document/dbdocdefs.h"

// The main window's side of the change notices. The notice is a copy; a
// posted notice is queued by value and may outlive the document.
class IDBNoticeSink {
public:
    virtual ~IDBNoticeSink() = default;
    // Sent: the answer is the number of label documents that took it.
    virtual int SendNotice(UINT message, const DBCHANGENOTICE& notice) = 0;
    virtual void PostNotice(UINT message, const DBCHANGENOTICE& notice) = 0;
    // The number of label documents whose merge link uses the document.
    virtual int CountLinks(DWORD documentId) = 0;
};
void SetDBNoticeSink(IDBNoticeSink* sink);
IDBNoticeSink* GetDBNoticeSink();
