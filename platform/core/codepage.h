// Conversion between the ANSI code page (CP932) and Unicode. This is the one
// place where code-page bytes meet UTF-8 and QString: widgets, clipboard text
// and file names go through these functions, stored data keeps its bytes.
//
// Invalid input has a defined result, never an error:
//  - CP932 -> Unicode: a byte that starts no valid character (a lead byte
//    without a valid trail byte, an unassigned byte such as 0x80, 0xA0 or
//    0xFD-0xFF) becomes U+FFFD and decoding resumes at the next byte; a lone
//    lead byte at the end becomes U+FFFD.
//  - Unicode -> CP932: a character that CP932 cannot hold, and each byte of
//    malformed UTF-8, becomes '?' (the code page's default character).
#pragma once

#include "platform/core/cstring.h"

#include <QString>

#include <string>
#include <string_view>

std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);
QString Cp932ToQString(std::string_view cp932);
CString QStringToCp932(const QString& text);

// Convenience forms for CString.
inline QString ToQString(const CString& s) {
    return Cp932ToQString(s.str());
}
inline CString FromQString(const QString& s) {
    return QStringToCp932(s);
}

// True when every character of the text survives a round trip through CP932.
bool IsCp932Representable(const QString& text);

// File names: the system keeps paths as code-page strings; the file system
// takes UTF-8. A native path with characters that CP932 lacks comes back with
// '?' in their place (such a path cannot be named inside the system).
std::string NativePath(const char* cp932Path);
CString PathFromNative(std::string_view nativePath);
