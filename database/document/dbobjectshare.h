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

#include <cstddef>
#include <cstdint>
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

// Reads another editor's answer one message at a time: "ZVSO" and the
// length of the copy (64-bit, little-endian; 0 refuses), then the copy in
// parts. A part is taken only while the parts stay within that length.
class CDBSharedAnswerReader {
public:
    enum Result { More, Done, Refused };
    // isPart: the message is part of the copy (to be stored).
    Result Take(const std::uint8_t* data, std::size_t size, bool& isPart);
    unsigned long long GetLength() const { return m_length; }
    unsigned long long GetReceived() const { return m_received; }

private:
    bool m_header = false;
    unsigned long long m_length = 0;
    unsigned long long m_received = 0;
};

// What the answering side does with one request, exposed for its tests:
// the answer (a whole database file) for a request payload, or empty when
// the request is refused.
std::string DBAnswerObjectRequest(const std::string& request);
