#include "platform/core/codepage.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One conversion descriptor per direction and thread: iconv_open is costly and
// a descriptor carries state, so it must not be shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return m_cd != iconv_t(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Number of bytes of the UTF-8 sequence that starts with b (1 for a byte that
// starts none), used to step over a character iconv refused.
size_t Utf8SequenceLength(unsigned char b) {
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 1;
}

// Decides whether the bytes at p form a well-formed UTF-8 sequence of length n.
bool Utf8WellFormed(const unsigned char* p, size_t n, size_t avail) {
    if (n > avail)
        return false;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return false;
    }
    return true;
}

// Runs iconv over the whole input; onInvalid is called with the remaining
// input when a sequence is refused or incomplete and returns the number of
// input bytes to skip after appending its replacement to out.
template <typename OnInvalid>
std::string Convert(const Converter& conv, std::string_view in, OnInvalid onInvalid) {
    std::string out;
    if (in.empty())
        return out;
    out.reserve(in.size() * 2);
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(conv.get(), &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, size_t(dst - buf));
        if (r != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: a refused or incomplete sequence at src.
        iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
        size_t skip = onInvalid(std::string_view(src, srcLeft), out);
        if (skip == 0 || skip > srcLeft)
            skip = srcLeft;
        src += skip;
        srcLeft -= skip;
    }
    // Flush any shift state (none for these encodings, but harmless).
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(conv.get(), nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, size_t(dst - buf));
    return out;
}

} // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    thread_local Converter conv("UTF-8", "CP932");
    if (!conv.ok())
        return std::string(cp932);
    return Convert(conv, cp932, [](std::string_view, std::string& out) -> size_t {
        out += "\xEF\xBF\xBD"; // U+FFFD
        return 1;
    });
}

std::string Utf8ToCp932(std::string_view utf8) {
    thread_local Converter conv("CP932", "UTF-8");
    if (!conv.ok())
        return std::string(utf8);
    return Convert(conv, utf8, [](std::string_view rest, std::string& out) -> size_t {
        auto p = reinterpret_cast<const unsigned char*>(rest.data());
        size_t n = Utf8SequenceLength(p[0]);
        out += '?';
        // A well-formed but unmappable character is one '?'; malformed bytes
        // each get their own.
        return Utf8WellFormed(p, n, rest.size()) ? n : 1;
    });
}

QString Cp932ToQString(std::string_view cp932) {
    std::string utf8 = Cp932ToUtf8(cp932);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

CString QStringToCp932(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return CString(Utf8ToCp932(std::string_view(utf8.constData(), size_t(utf8.size()))));
}

bool IsCp932Representable(const QString& text) {
    return Cp932ToQString(QStringToCp932(text).str()) == text;
}

std::string NativePath(const char* cp932Path) {
    return Cp932ToUtf8(cp932Path ? std::string_view(cp932Path) : std::string_view());
}

CString PathFromNative(std::string_view nativePath) {
    return CString(Utf8ToCp932(nativePath));
}
