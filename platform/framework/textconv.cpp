#include "platform/framework/textconv.h"

#include "platform/core/codepage.h"

// The framework's names for the platform's one code-page conversion.
namespace zvfw {

QString ToQString(const char* text) {
    return text && *text ? Cp932ToQString(text) : QString();
}
CString FromQString(const QString& s) {
    return s.isEmpty() ? CString() : QStringToCp932(s);
}
CString FromLocalPath(const std::string& utf8Path) {
    return PathFromNative(utf8Path);
}
std::string ToLocalPath(const CString& path) {
    return NativePath(path.c_str());
}

} // namespace zvfw
