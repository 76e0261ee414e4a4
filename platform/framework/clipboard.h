// The clipboard in place of the system's OLE clipboard: data travels as
// QMimeData under registered format names. On a desktop it is the window
// system's clipboard (Qt's). Platforms without one (the offscreen and minimal
// platforms of headless sessions) get a session clipboard that the programs
// of one user share through a file in the private runtime folder, so that
// copying in one editor and pasting in another works there too.
#pragma once

#include "platform/core/wintypes.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QImage;
class QMimeData;

namespace zvfw {

// Puts the data on the clipboard; the clipboard takes it over.
void SetClipboardMimeData(QMimeData* data);
// The clipboard's data, or nullptr when it holds nothing. The clipboard owns
// it; it stays valid until the next call of either function.
const QMimeData* GetClipboardMimeData();
// TRUE when the session clipboard file stands in for the window system's.
bool UsesSessionClipboard();

// The session clipboard's file form, exposed for its tests: "ZVCB", a count
// of formats, each as name length, name, data length, data (32-bit lengths,
// little-endian). Reading refuses a file that is cut short, names more than
// kMaxSessionFormats formats or holds more than kMaxSessionBytes.
constexpr unsigned kMaxSessionFormats = 64;
constexpr unsigned long long kMaxSessionBytes = 256ull << 20;

} // namespace zvfw

// The data offered by a copy or a drag: formats by name, then handed to the
// clipboard or to a drag as a whole.
class COleDataSource {
public:
    COleDataSource();
    ~COleDataSource();
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    void CacheData(const char* format, const QByteArray& bytes);
    // Text as the other programs read it (UTF-8 plain text).
    void CacheText(const QString& text);
    // A picture as PNG.
    void CacheImage(const QImage& image);
    bool IsEmpty() const;
    QMimeData* GetMimeData() const { return m_data.get(); }
    // Gives the data away (to a drag); the source is empty afterwards.
    QMimeData* Detach();
    // Puts the data on the clipboard; the source is empty afterwards.
    void SetClipboard();

private:
    std::unique_ptr<QMimeData> m_data;
};

// The data offered to a paste or a drop.
class COleDataObject {
public:
    COleDataObject() = default;
    explicit COleDataObject(const QMimeData* data) : m_pData(data) {}
    // The clipboard's data; FALSE when it holds nothing.
    BOOL AttachClipboard();
    void Attach(const QMimeData* data) { m_pData = data; }
    void Release() { m_pData = nullptr; }
    BOOL IsDataAvailable(const char* format) const;
    QByteArray GetData(const char* format) const;
    BOOL HasText() const;
    // The plain text, from UTF-8 (or the platform's text form).
    QString GetText() const;
    BOOL HasImage() const;
    const QMimeData* GetMimeData() const { return m_pData; }

private:
    const QMimeData* m_pData = nullptr;
};
