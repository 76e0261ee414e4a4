// Conversion between the code-page bytes of CString (CP932) and Qt's Unicode
// strings where text crosses into widgets, file dialogs and the resource
// library's UTF-8 tables; thin names over platform/core/codepage.h.
#pragma once

#include "platform/core/cstring.h"

#include <QString>

namespace zvfw {

QString ToQString(const char* codePageText);
inline QString ToQString(const CString& s) {
    return ToQString(s.c_str());
}
// Characters without a CP932 form become '?'.
CString FromQString(const QString& s);
// File names: the bytes of a local (UTF-8) path turned into CP932 and back.
CString FromLocalPath(const std::string& utf8Path);
std::string ToLocalPath(const CString& path);

} // namespace zvfw
