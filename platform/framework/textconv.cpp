#include "platform/framework/textconv.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>
#include <string>

namespace zvfw {
namespace {

// One converter per direction; iconv descriptors are not thread-safe, so
// each use takes the lock (conversion is only done at the widget boundary).
struct Converter {
    iconv_t cd;
    std::mutex lock;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
};

std::string Convert(Converter& c, const char* in, size_t len, const char* replacement) {
    std::string out;
    if (c.cd == iconv_t(-1)) return std::string(in, len);
    std::lock_guard<std::mutex> guard(c.lock);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    size_t left = len;
    char buf[1024];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(c.cd, &src, &left, &dst, &room);
        out.append(buf, size_t(dst - buf));
        if (r == size_t(-1)) {
            if (errno == E2BIG) continue;
            // Invalid or incomplete input: emit a replacement and skip one byte,
            // or, for UTF-8 input, the whole sequence of the bad character.
            out += replacement;
            size_t skip = 1;
            if (std::string(replacement) == "?") {
                unsigned char b = static_cast<unsigned char>(*src);
                skip = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
                if (skip > left) skip = left;
            }
            src += skip;
            left -= skip;
        }
    }
    return out;
}

Converter& ToUtf8() { static Converter c("UTF-8", "CP932"); return c; }
Converter& FromUtf8() { static Converter c("CP932", "UTF-8"); return c; }

} // namespace

QString ToQString(const char* text) {
    if (!text || !*text) return QString();
    std::string u = Convert(ToUtf8(), text, std::char_traits<char>::length(text), "\xEF\xBF\xBD");
    return QString::fromUtf8(u.data(), qsizetype(u.size()));
}

CString FromQString(const QString& s) {
    if (s.isEmpty()) return CString();
    QByteArray u = s.toUtf8();
    return CString(Convert(FromUtf8(), u.constData(), size_t(u.size()), "?"));
}

CString FromLocalPath(const std::string& utf8Path) {
    return FromQString(QString::fromUtf8(utf8Path.data(), qsizetype(utf8Path.size())));
}

std::string ToLocalPath(const CString& path) { return ToQString(path).toStdString(); }

} // namespace zvfw
