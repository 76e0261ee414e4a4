/*
 * Moves clipboard data between QMimeData objects and either Qt's clipboard or, on the offscreen
 * and minimal platforms, a file in the runtime folder. A copy fills a COleDataSource, whose
 * SetClipboard passes the data to SetClipboardMimeData, which encodes it to the file before Qt
 * takes ownership. A paste goes through COleDataObject, which borrows the pointer
 * GetClipboardMimeData returns. Two flags record whether Qt's clipboard has changed outside
 * SetClipboardMimeData, and so which of the two sources a read prefers.
 */
#include "platform/framework/clipboard.h"

#include "platform/ipc/instance_marker.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSaveFile>
#include <QStringList>

#include <memory>

namespace zvfw {

namespace {

// Qt's clipboard changed by other code of this process since this module
// last set it: that data is newer than the session file.
bool g_settingOwn = false;
bool g_foreign = false;

// Connects once per process. A null clipboard leaves the static unset, so a later call can still
// connect.
void WatchQtClipboard(QClipboard* cb) {
    static bool watching = false;
    if (watching || !cb)
        return;
    watching = true;
    QObject::connect(cb, &QClipboard::dataChanged, [] {
        if (!g_settingOwn)
            g_foreign = true;
    });
}

// Owns the last data decoded from the session file, so the raw pointer handed to callers outlives
// the read. Assigning a new object frees the previous one.
std::unique_ptr<QMimeData>& Cached() {
    static std::unique_ptr<QMimeData> data;
    return data;
}

// An empty result means there is no runtime folder; callers test for it before opening the file.
QString SessionFile() {
    const std::string folder = zv::ipc::RuntimeFolder();
    if (folder.empty())
        return QString();
    return QString::fromStdString(folder) + "/clipboard";
}

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void Put32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// Advances the position only on success. The remaining size is checked first, so a truncated input
// returns false without being read past its end.
bool Get32(const QByteArray& in, qsizetype& at, quint32& v) {
    if (in.size() - at < 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(in[at + i])) << (8 * i);
    at += 4;
    return true;
}

// Yields an empty array when the image cannot be encoded, which callers take as no picture.
QByteArray Png(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QByteArray Encode(const QMimeData& data) {
    QByteArray out("ZVCB");
    QStringList formats = data.formats();
    // Pictures travel as PNG.
    formats.removeAll("application/x-qt-image");
    QByteArray picture;
    // A PNG the source already offers is kept byte for byte; only a picture without one is encoded
    // here.
    if (data.hasImage() && !formats.contains("image/png")) {
        picture = Png(qvariant_cast<QImage>(data.imageData()));
        // Goes first so that the cut to kMaxSessionFormats below cannot drop it: with 70 formats,
        // the first 64 stay.
        if (!picture.isEmpty())
            formats.prepend("image/png");
    }
    if (formats.size() > int(kMaxSessionFormats))
        formats = formats.mid(0, int(kMaxSessionFormats));
    Put32(out, quint32(formats.size()));
    for (const QString& f : formats) {
        const QByteArray name = f.toUtf8();
        // The encoded picture is not part of the source data, so its bytes come from the local
        // array; other formats are read from the source.
        const QByteArray bytes = f == "image/png" && !picture.isEmpty() ? picture : data.data(f);
        Put32(out, quint32(name.size()));
        out.append(name);
        Put32(out, quint32(bytes.size()));
        out.append(bytes);
    }
    return out;
}

std::unique_ptr<QMimeData> Decode(const QByteArray& in) {
    // The size limit also keeps the 32-bit casts of the remaining length below from truncating.
    if (!in.startsWith("ZVCB") || quint64(in.size()) > kMaxSessionBytes)
        return nullptr;
    qsizetype at = 4;
    quint32 count = 0;
    if (!Get32(in, at, count) || count > kMaxSessionFormats)
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    for (quint32 i = 0; i < count; ++i) {
        quint32 n = 0, m = 0;
        // Each length is compared with the bytes left after it, so a damaged length rejects the
        // whole input instead of yielding partial data.
        if (!Get32(in, at, n) || n > quint32(in.size() - at))
            return nullptr;
        const QString name = QString::fromUtf8(in.mid(at, n));
        at += n;
        if (!Get32(in, at, m) || m > quint32(in.size() - at))
            return nullptr;
        data->setData(name, in.mid(at, m));
        if (name == "image/png") {
            // Qt's image accessors look for image data rather than PNG bytes, so the decoded
            // picture is added too. Bytes that do not decode stay available under image/png.
            const QImage image = QImage::fromData(in.mid(at, m), "PNG");
            if (!image.isNull())
                data->setImageData(image);
        }
        at += m;
    }
    return data;
}

} // namespace

bool UsesSessionClipboard() {
    const QString name = QGuiApplication::platformName();
    return name == "offscreen" || name == "minimal";
}

// Null is replaced by an empty object, so passing it clears the clipboard. The file must be
// written before release() gives the object to Qt; with no Qt clipboard, the unique_ptr frees it.
void SetClipboardMimeData(QMimeData* data) {
    std::unique_ptr<QMimeData> owned(data);
    if (!owned)
        owned = std::make_unique<QMimeData>();
    if (UsesSessionClipboard()) {
        const QString path = SessionFile();
        if (!path.isEmpty()) {
            // QSaveFile writes a temporary file and renames it on commit, so a reader in another
            // program finds the old or the new content, not a half-written one.
            QSaveFile f(path);
            if (f.open(QIODevice::WriteOnly)) {
                // Access is narrowed to the owner before any clipboard content is written.
                f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                f.write(Encode(*owned));
                f.commit();
            }
        }
    }
    if (QClipboard* cb = QGuiApplication::clipboard()) {
        WatchQtClipboard(cb);
        // The dataChanged signal raised by this call must not count as a foreign change, hence the
        // flag around it.
        g_settingOwn = true;
        cb->setMimeData(owned.release());
        g_settingOwn = false;
        g_foreign = false;
    }
}

const QMimeData* GetClipboardMimeData() {
    QClipboard* cb = QGuiApplication::clipboard();
    WatchQtClipboard(cb);
    const QMimeData* own = cb ? cb->mimeData() : nullptr;
    // Qt's data wins over the session file only if other code in this process set it after our
    // last write and it is not empty.
    const bool setHere = g_foreign && own && !own->formats().isEmpty();
    if (UsesSessionClipboard() && !setHere) {
        const QString path = SessionFile();
        QFile f(path);
        if (!path.isEmpty() && f.open(QIODevice::ReadOnly) &&
            quint64(f.size()) <= kMaxSessionBytes) {
            // Once the file has been opened within the size limit its result is final: a malformed
            // file gives nullptr and does not fall back to Qt's data.
            Cached() = Decode(f.readAll());
            return Cached().get();
        }
    }
    return own && !own->formats().isEmpty() ? own : nullptr;
}

} // namespace zvfw

// --- data source and data object --------------------------------------------------------------

COleDataSource::COleDataSource() : m_data(std::make_unique<QMimeData>()) {}
COleDataSource::~COleDataSource() = default;

void COleDataSource::CacheData(const char* format, const QByteArray& bytes) {
    // Detach and SetClipboard leave the pointer null, so the source can be filled again
    // afterwards.
    if (!m_data)
        m_data = std::make_unique<QMimeData>();
    m_data->setData(QString::fromLatin1(format), bytes);
}

void COleDataSource::CacheText(const QString& text) {
    if (!m_data)
        m_data = std::make_unique<QMimeData>();
    // Stored under both the explicit UTF-8 name, which GetText tries first, and Qt's own text form
    // for readers that use text().
    m_data->setData("text/plain;charset=utf-8", text.toUtf8());
    m_data->setText(text);
}

void COleDataSource::CacheImage(const QImage& image) {
    const QByteArray png = zvfw::Png(image);
    if (!png.isEmpty())
        CacheData("image/png", png);
}

bool COleDataSource::IsEmpty() const {
    return !m_data || m_data->formats().isEmpty();
}

QMimeData* COleDataSource::Detach() {
    return m_data.release();
}

void COleDataSource::SetClipboard() {
    // On a source already given away this passes null, which clears the clipboard.
    zvfw::SetClipboardMimeData(m_data.release());
}

BOOL COleDataObject::AttachClipboard() {
    m_pData = zvfw::GetClipboardMimeData();
    return m_pData != nullptr;
}

BOOL COleDataObject::IsDataAvailable(const char* format) const {
    return m_pData && m_pData->hasFormat(QString::fromLatin1(format));
}

QByteArray COleDataObject::GetData(const char* format) const {
    return m_pData ? m_pData->data(QString::fromLatin1(format)) : QByteArray();
}

BOOL COleDataObject::HasText() const {
    return m_pData && (m_pData->hasText() || m_pData->hasFormat("text/plain;charset=utf-8"));
}

QString COleDataObject::GetText() const {
    if (!m_pData)
        return QString();
    if (m_pData->hasFormat("text/plain;charset=utf-8"))
        return QString::fromUtf8(m_pData->data("text/plain;charset=utf-8"));
    return m_pData->text();
}

BOOL COleDataObject::HasImage() const {
    return m_pData && (m_pData->hasImage() || m_pData->hasFormat("image/png"));
}
