/*
 * Hands one table or query from a running editor to another over a local socket. On the offering
 * side, DBOfferObject records what was offered and starts a listener; the application's event loop
 * then drives Serve, which has DBAnswerObjectRequest check the request against the recorded offers
 * and build a one-object database file, and sends its bytes back behind a length header. On the
 * asking side, Fetch sends its descriptor as the request, checks the header and writes the parts
 * into a private folder owned by the CDBSharedObjectCopy. The offers and the listener are
 * process-wide statics, so an offer must be recorded before a request for it can succeed.
 */
#include "database/document/dbobjectshare.h"

#include "database/document/dbdocument.h"
#include "database/document/dbmergepayload.h"
#include "database/document/dbobjectdesc.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dao/dao.h"
#include "platform/ipc/local_socket.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The answer: "ZVSO", the copy's length (64-bit, little-endian; 0 refuses),
// then the copy in messages of at most kChunk bytes.
constexpr char kMagic[4] = {'Z', 'V', 'S', 'O'};
// Four magic bytes plus the eight bytes of the length.
constexpr size_t kHeader = 12;
constexpr size_t kChunk = 60000;
// How long an asker waits for the answer to begin and for each later part.
constexpr int kFirstWaitMs = 30000;
constexpr int kPartWaitMs = 10000;
// Offers kept: the clipboard's object, a drag's and a few earlier ones.
constexpr size_t kMaxOffers = 8;

// Holds the values IsOffered compares; the object itself is read from the open document only when
// a request comes.
struct Offer {
    DWORD documentId;
    int kind;
    CString name;
    DWORD state;
};

std::deque<Offer>& Offers() {
    static std::deque<Offer> offers;
    return offers;
}

// Both sides must form the same name from the id, so it is padded to 16 hex digits: 0x1a2b gives
// "zvdb-share-0000000000001a2b".
std::string SocketName(unsigned long long instance) {
    char name[40];
    std::snprintf(name, sizeof name, "zvdb-share-%016llx", instance);
    return name;
}

// A folder only this user can enter, in the temporary folder; empty on failure.
std::string MakePrivateFolder() {
    std::string templ = NativePath(GetTempFolder()) + "zvdb-share-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer that ends
    // in a null.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

void RemoveFolder(const std::string& folder) {
    if (folder.empty())
        return;
    // The error_code form keeps file system errors from throwing, which matters because the
    // destructor of CDBSharedObjectCopy ends up here.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// All four values must match: an object offered as copied (4) is refused to a request that says
// cut (1).
bool IsOffered(const CDBObjectDesc& desc) {
    for (const Offer& o : Offers())
        if (o.documentId == desc.GetDocumentId() && o.kind == desc.GetKind() &&
            o.state == desc.GetState() && o.name == desc.GetName())
            return true;
    return false;
}

// Writes the one object into a new database file of its own.
bool WriteCopy(CDBDocument* doc, const CDBObjectDesc& desc, const CString& path) {
    // The copy keeps the stored name, so the asker finds the object under the name its own
    // descriptor yields.
    const CString stored = desc.GetStoredName();
    // Declared before the database that uses it, so it is destroyed after it.
    CDaoWorkspace ws;
    CDaoDatabase copy(&ws);
    try {
        copy.Create(path.c_str());
        BOOL ok = FALSE;
        // Kinds 2 and 12 are copied as tables with their records; the other kinds that pass
        // FromPayload are queries, for which the SQL text is enough.
        if (desc.GetKind() == 2 || desc.GetKind() == 12) {
            ok = DBCopyTable(doc->GetDatabase(), stored, &copy, stored, TRUE);
        } else {
            CDaoQueryDef from(doc->GetDatabase());
            from.Open(stored);
            const CString sql = from.GetSQL();
            from.Close();
            CDaoQueryDef to(&copy);
            to.Create(stored, sql);
            to.Append();
            to.Close();
            ok = TRUE;
        }
        // Closed inside the try and before the caller reads the file, so a failure to close also
        // refuses the request.
        copy.Close();
        return ok;
    } catch (CDaoException&) {
        return false;
    }
}

// Lowest byte first, whatever the machine's own order: 300 (0x12C) is stored as 2C 01 and six zero
// bytes.
void PutLength(unsigned char* at, unsigned long long n) {
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>(n >> (8 * i));
}

unsigned long long GetLength(const unsigned char* at) {
    unsigned long long n = 0;
    for (int i = 7; i >= 0; --i)
        n = (n << 8) | at[i];
    return n;
}

// Runs inside the event loop's callback, so the wait for the request is kept short. A refused
// request still gets a header, with length 0, so the asker learns of it at once instead of waiting
// for its time to run out.
void Serve(zv::ipc::LocalConnection& connection) {
    auto request = connection.Receive(2000);
    if (!request)
        return;
    const std::string answer = DBAnswerObjectRequest(std::string(request->begin(), request->end()));
    unsigned char header[kHeader];
    std::memcpy(header, kMagic, 4);
    PutLength(header + 4, answer.size());
    if (!connection.Send(header, kHeader))
        return;
    // A copy of 150000 bytes goes out as 60000, 60000 and 30000.
    for (size_t at = 0; at < answer.size(); at += kChunk)
        if (!connection.Send(answer.data() + at, std::min(kChunk, answer.size() - at)))
            return;
}

// The listener is owned here, but the notifier belongs to the application object. The QPointer
// turns null when the application deletes it, and StartServing can then attach a new notifier to
// the same listener.
struct Server {
    std::unique_ptr<zv::ipc::LocalServer> listener;
    QPointer<QSocketNotifier> notifier;
};

Server& TheServer() {
    static Server server;
    return server;
}

// Listens for requests of other editors while the process's event loop runs.
void StartServing() {
    QCoreApplication* app = QCoreApplication::instance();
    Server& s = TheServer();
    if (!app || s.notifier)
        return;
    if (!s.listener) {
        const std::string path = zv::ipc::LocalSocketPath(SocketName(DBInstanceId()));
        if (path.empty())
            return;
        s.listener = zv::ipc::LocalServer::Listen(path);
        if (!s.listener)
            return;
    }
    s.notifier = new QSocketNotifier(s.listener->Fd(), QSocketNotifier::Read, app);
    QObject::connect(s.notifier.data(), &QSocketNotifier::activated, [] {
        Server& server = TheServer();
        // One activation can stand for several waiting connections, so they are accepted until
        // none is left.
        while (auto connection = server.listener->Accept(0))
            Serve(*connection);
    });
}

} // namespace

void DBOfferObject(const CDBObjectDesc& desc) {
    std::deque<Offer>& offers = Offers();
    // A ninth offer pushes out the oldest, and requests for that one are refused from then on.
    offers.push_back({desc.GetDocumentId(), desc.GetKind(), desc.GetName(), desc.GetState()});
    while (offers.size() > kMaxOffers)
        offers.pop_front();
    // Called on every offer: it does nothing while a notifier exists, and tries again when an
    // earlier start failed.
    StartServing();
}

std::string DBAnswerObjectRequest(const std::string& request) {
    CDBObjectDesc desc;
    if (!CDBObjectDesc::FromPayload(QByteArray::fromStdString(request), desc) ||
        !desc.IsFromThisProgram() || !IsOffered(desc))
        return {};
    CDBDocument* doc = desc.GetSourceDocument();
    if (!doc)
        return {};
    const std::string folder = MakePrivateFolder();
    if (folder.empty())
        return {};
    const std::string file = folder + "/object.zvdb";
    std::string bytes;
    if (WriteCopy(doc, desc, PathFromNative(file))) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
            bytes.clear();
    }
    // Removed whether or not the copy worked; the answer lives on only in memory.
    RemoveFolder(folder);
    return bytes;
}

CDBSharedObjectCopy::~CDBSharedObjectCopy() {
    Remove();
}

// Leaves both members empty, so it can be called again without harm; Fetch relies on this to drop
// an earlier copy first.
void CDBSharedObjectCopy::Remove() {
    RemoveFolder(m_folder);
    m_folder.clear();
    m_strPath.Empty();
}

BOOL CDBSharedObjectCopy::Fetch(const CDBObjectDesc& desc) {
    Remove();
    const std::string socket = zv::ipc::LocalSocketPath(SocketName(desc.GetInstanceId()));
    // An object of this program is not fetched: the answer would have to come from the same
    // process's event loop while this call blocks.
    if (socket.empty() || desc.IsFromThisProgram())
        return FALSE;
    auto connection = zv::ipc::LocalConnection::Connect(socket);
    if (!connection)
        return FALSE;
    const QByteArray request = desc.ToPayload();
    if (!connection->Send(request.constData(), size_t(request.size())))
        return FALSE;
    // The longer wait applies here because the other editor builds the whole copy before it sends
    // the header.
    auto header = connection->Receive(kFirstWaitMs);
    if (!header || header->size() != kHeader || std::memcmp(header->data(), kMagic, 4) != 0)
        return FALSE;
    const unsigned long long length = GetLength(header->data() + 4);
    // Checked before anything is created on disk; 0 is the other side's refusal.
    if (length == 0 || length > kDBSharedObjectMax)
        return FALSE;
    m_folder = MakePrivateFolder();
    if (m_folder.empty())
        return FALSE;
    const std::string file = m_folder + "/object.zvdb";
    // O_EXCL insists on a new file, O_NOFOLLOW refuses a symbolic link, and mode 0600 leaves it to
    // this user alone.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        Remove();
        return FALSE;
    }
    unsigned long long got = 0;
    bool ok = true;
    while (ok && got < length) {
        auto part = connection->Receive(kPartWaitMs);
        // got is below length here, so the subtraction cannot wrap. With length 70000 and 60000
        // received, a part of 10000 completes the copy and one of 10001 fails it.
        if (!part || part->empty() || part->size() > length - got) {
            ok = false;
            break;
        }
        const unsigned char* p = part->data();
        size_t left = part->size();
        while (left > 0) {
            // write may take fewer bytes than asked, so the rest is offered again.
            const ssize_t n = ::write(fd, p, left);
            if (n <= 0) {
                ok = false;
                break;
            }
            p += n;
            left -= size_t(n);
        }
        got += part->size();
    }
    // An earlier write error may surface only at close, so its result counts too.
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        Remove();
        return FALSE;
    }
    // Set only once the copy is whole, so GetPath is empty after a failed Fetch.
    m_strPath = PathFromNative(file);
    return TRUE;
}
