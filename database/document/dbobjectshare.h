// Tables and queries that this editor offers on the clipboard or in a drag,
// handed to another editor of the same user on its request.
//
// Database files are opened exclusively, so while a window here has the
// source file open another editor cannot read the object from the file. It
// asks this editor instead, over a local socket of the user's private runtime
// folder named by this program's instance id (both sides check that the peer
// is of the same user). The request is the descriptor the asker read; this
// editor answers only for an object it offered itself, from a document that
// is still open, with a copy of that one object in a database file of its
// own (never with a path, never with the password). The asker stores the
// copy in a private folder of its own and reads it like any database file.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

#include <string>

class CDBObjectDesc;

// The largest copy an editor takes from another one.
constexpr unsigned long long kDBSharedObjectMax = 1ull << 30;

// Remembers the descriptor as offered (the last few offers are kept) and
// starts answering requests, when the process has an event loop.
void DBOfferObject(const CDBObjectDesc& desc);

// A copy of another editor's object in a private folder of this process,
// removed with the object.
class CDBSharedObjectCopy {
public:
    CDBSharedObjectCopy() = default;
    ~CDBSharedObjectCopy();
    CDBSharedObjectCopy(const CDBSharedObjectCopy&) = delete;
    CDBSharedObjectCopy& operator=(const CDBSharedObjectCopy&) = delete;

    // Asks the editor that wrote desc for a copy of its object. FALSE when
    // that editor does not answer (it ended, or offered no such object) or
    // its answer is not whole.
    BOOL Fetch(const CDBObjectDesc& desc);
    // The database file that holds the copy (under the descriptor's stored name).
    const CString& GetPath() const { return m_strPath; }

private:
    void Remove();
    std::string m_folder;
    CString m_strPath;
};

// What the answering side does with one request, exposed for its tests:
// the answer (a whole database file) for a request payload, or empty when
// the request is refused.
std::string DBAnswerObjectRequest(const std::string& request);
