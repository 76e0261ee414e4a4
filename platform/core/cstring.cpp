/*
 * Implements searching, editing, formatting and resource loading for CString over one std::string
 * of bytes. The Find methods and the right-hand trims walk from the first byte by DbcsCharLength,
 * because a CP932 trail byte can equal an ASCII letter and a character boundary cannot be
 * recognised from the middle. Operations that rebuild the text do so in a separate string and move
 * it in at the end. Format and AppendFormat share FormatV, and the AfxFormatString functions load
 * their pattern through LoadString, which needs SetStringLoader to have been called first.
 */
#include "platform/core/cstring.h"

#include "platform/core/dbcs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
CString::StringLoader g_loader = nullptr;

// A null set matches nothing. NUL is ruled out explicitly because strchr would otherwise find the
// set's own terminator.
bool InSet(char ch, const char* set) {
    return set && ch != 0 && std::strchr(set, ch) != nullptr;
}
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
} // namespace

// Reduces strcmp's result to -1, 0 or 1. A null argument compares as the empty string, and
// comparison stops at the first NUL even if the string holds more bytes.
int CString::Compare(const char* s) const {
    int r = std::strcmp(m_s.c_str(), s ? s : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* s) const {
    return DbcsCompareNoCase(m_s.c_str(), s ? s : "");
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    // first is clamped before count, because the room left for count depends on it. Mid(4, 10) on
    // "abcdef" keeps first at 4, cuts count to 2 and returns "ef"; a first past the end gives an
    // empty string.
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_s.substr(size_t(first), size_t(count)));
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
}

CString CString::SpanIncluding(const char* set) const {
    size_t n = 0;
    while (n < m_s.size() && InSet(m_s[n], set))
        ++n;
    return CString(m_s.substr(0, n));
}

CString CString::SpanExcluding(const char* set) const {
    size_t n = 0;
    while (n < m_s.size() && !InSet(m_s[n], set))
        ++n;
    return CString(m_s.substr(0, n));
}

int CString::Find(char ch, int start) const {
    if (start < 0)
        start = 0;
    // The walk begins at 0 even for a larger start, since start might point at a trail byte. Such
    // a position is stepped over and the search resumes at the next character.
    for (int i = 0; i < GetLength(); i += DbcsCharLength(m_s.c_str() + i)) {
        if (i >= start && m_s[size_t(i)] == ch)
            return i;
    }
    return -1;
}

int CString::Find(const char* sub, int start) const {
    if (!sub)
        return -1;
    if (start < 0)
        start = 0;
    size_t n = std::strlen(sub);
    for (int i = 0; i < GetLength(); i += DbcsCharLength(m_s.c_str() + i)) {
        if (i >= start && m_s.compare(size_t(i), n, sub) == 0)
            return i;
    }
    // An empty sub matches at the end too, where the loop never looks: on "abc" with start 3 the
    // result is 3, with start 4 it is -1.
    return n == 0 && start <= GetLength() ? start : -1;
}

int CString::ReverseFind(char ch) const {
    int found = -1;
    for (int i = 0; i < GetLength(); i += DbcsCharLength(m_s.c_str() + i)) {
        if (m_s[size_t(i)] == ch)
            found = i;
    }
    return found;
}

int CString::FindOneOf(const char* set) const {
    for (int i = 0; i < GetLength(); i += DbcsCharLength(m_s.c_str() + i)) {
        if (InSet(m_s[size_t(i)], set))
            return i;
    }
    return -1;
}

CString& CString::MakeUpper() {
    for (size_t i = 0; i < m_s.size(); ++i) {
        // Skip the trail byte as well: its value may lie in the range of 'a' to 'z', and changing
        // it would turn the pair into another character.
        if (IsDBCSLeadByte(BYTE(m_s[i])) && i + 1 < m_s.size())
            ++i;
        else
            m_s[i] = AsciiUpper(m_s[i]);
    }
    return *this;
}

CString& CString::MakeLower() {
    for (size_t i = 0; i < m_s.size(); ++i) {
        if (IsDBCSLeadByte(BYTE(m_s[i])) && i + 1 < m_s.size())
            ++i;
        else
            m_s[i] = AsciiLower(m_s[i]);
    }
    return *this;
}

CString& CString::MakeReverse() {
    // Reverse by characters so that double-byte pairs stay in order.
    std::string out;
    out.reserve(m_s.size());
    // The views point into m_s, so m_s must stay unchanged until out is complete.
    std::vector<std::string_view> chars;
    for (size_t i = 0; i < m_s.size();) {
        size_t n = size_t(DbcsCharLength(m_s.c_str() + i));
        chars.emplace_back(m_s.data() + i, n);
        i += n;
    }
    for (auto it = chars.rbegin(); it != chars.rend(); ++it)
        out += *it;
    m_s = std::move(out);
    return *this;
}

CString& CString::TrimLeft() {
    size_t n = 0;
    while (n < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[n])))
        ++n;
    m_s.erase(0, n);
    return *this;
}

CString& CString::TrimRight() {
    // Only single-byte characters are spaces; a trail byte is never trimmed.
    int keep = 0;
    // The scan runs forward and keeps the end of the last non-space character, as going backwards
    // could not tell a trail byte from a single one. For "ab  " keep ends at 2.
    for (int i = 0; i < GetLength(); i += DbcsCharLength(m_s.c_str() + i)) {
        if (!std::isspace(static_cast<unsigned char>(m_s[size_t(i)])))
            keep = i + DbcsCharLength(m_s.c_str() + i);
    }
    m_s.resize(size_t(std::min(keep, GetLength())));
    return *this;
}

CString& CString::TrimLeft(char ch) {
    char set[2] = {ch, 0};
    return TrimLeft(set);
}

CString& CString::TrimRight(char ch) {
    char set[2] = {ch, 0};
    return TrimRight(set);
}

CString& CString::TrimLeft(const char* set) {
    size_t n = 0;
    while (n < m_s.size() && InSet(m_s[n], set))
        ++n;
    m_s.erase(0, n);
    return *this;
}

CString& CString::TrimRight(const char* set) {
    int keep = 0;
    for (int i = 0; i < GetLength(); i += DbcsCharLength(m_s.c_str() + i)) {
        int len = DbcsCharLength(m_s.c_str() + i);
        // A double-byte character ends the trimmed tail whatever the set holds, because InSet
        // tests single bytes.
        if (len > 1 || !InSet(m_s[size_t(i)], set))
            keep = i + len;
    }
    m_s.resize(size_t(std::min(keep, GetLength())));
    return *this;
}

int CString::Replace(char from, char to) {
    int count = 0;
    for (int i = 0; i < GetLength(); i += DbcsCharLength(m_s.c_str() + i)) {
        if (m_s[size_t(i)] == from) {
            m_s[size_t(i)] = to;
            ++count;
        }
    }
    return count;
}

// Matches are tried at character starts, left to right, and inserted text is not scanned again.
// Replacing "aa" by "a" in "aaaa" matches at 0 and 2, giving "aa" and a count of 2. A null or
// empty from changes nothing; a null to deletes the matches.
int CString::Replace(const char* from, const char* to) {
    if (!from || !*from)
        return 0;
    std::string repl = to ? to : "";
    size_t n = std::strlen(from);
    std::string out;
    int count = 0;
    for (size_t i = 0; i < m_s.size();) {
        if (m_s.compare(i, n, from) == 0) {
            out += repl;
            i += n;
            ++count;
        } else {
            size_t len = size_t(DbcsCharLength(m_s.c_str() + i));
            out.append(m_s, i, len);
            i += len;
        }
    }
    m_s = std::move(out);
    return count;
}

int CString::Remove(char ch) {
    std::string out;
    int count = 0;
    for (size_t i = 0; i < m_s.size();) {
        size_t len = size_t(DbcsCharLength(m_s.c_str() + i));
        if (len == 1 && m_s[i] == ch)
            ++count;
        else
            out.append(m_s, i, len);
        i += len;
    }
    m_s = std::move(out);
    return count;
}

int CString::Insert(int index, char ch) {
    index = std::clamp(index, 0, GetLength());
    m_s.insert(size_t(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char* s) {
    index = std::clamp(index, 0, GetLength());
    if (s)
        m_s.insert(size_t(index), s);
    return GetLength();
}

int CString::Delete(int index, int count) {
    // An index outside the string or a count below 1 leaves the text alone; a count running past
    // the end is cut off there by erase.
    if (index >= 0 && index < GetLength() && count > 0)
        m_s.erase(size_t(index), size_t(count));
    return GetLength();
}

void CString::FormatV(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, and it uses a copy because vsnprintf consumes its argument
    // list. For "%d" with 42, n is 2, the buffer gets 3 bytes to hold the terminator, and the
    // final resize drops it again.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) {
        m_s.clear();
        return;
    }
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(size_t(n));
    // Assigned last, so an argument may point into this string's own text.
    m_s = std::move(out);
}

void CString::Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CString::AppendFormat(const char* fmt, ...) {
    CString tail;
    va_list args;
    va_start(args, fmt);
    tail.FormatV(fmt, args);
    va_end(args);
    m_s += tail.m_s;
}

void CString::SetStringLoader(StringLoader loader) {
    g_loader = loader;
}

BOOL CString::LoadString(UINT id) {
    // Cleared first so that no old text remains when there is no loader.
    m_s.clear();
    return g_loader && g_loader(id, *this) ? TRUE : FALSE;
}

char* CString::GetBuffer(int minLength) {
    // Growing pads with NUL bytes and GetLength counts them until ReleaseBuffer. After
    // GetBuffer(100) on an empty string and writing "abc", ReleaseBuffer() brings the length from
    // 100 to 3.
    if (minLength > GetLength())
        m_s.resize(size_t(minLength));
    return m_s.data();
}

char* CString::GetBufferSetLength(int length) {
    m_s.resize(size_t(std::max(length, 0)));
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0)
        m_s.resize(std::strlen(m_s.c_str()));
    else
        m_s.resize(size_t(std::min(newLength, GetLength())));
}

static void FormatStringN(CString& out, UINT id, const char* const* args, int count) {
    CString fmt;
    fmt.LoadString(id);
    std::string result;
    const std::string& s = fmt.str();
    for (size_t i = 0; i < s.size(); ++i) {
        // With the pattern "%2 of %1" and arguments "10" and "3", "%2" gives index 1 and the
        // result is "3 of 10". A placeholder whose argument is null or not supplied disappears,
        // while a '%' without a digit from 1 to 9 is copied as it is.
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] >= '1' && s[i + 1] <= '9') {
            int n = s[i + 1] - '1';
            if (n < count && args[n])
                result += args[n];
            ++i;
        } else {
            result += s[i];
        }
    }
    out = CString(std::move(result));
}

void AfxFormatString1(CString& out, UINT id, const char* arg1) {
    const char* args[] = {arg1};
    FormatStringN(out, id, args, 1);
}

void AfxFormatString2(CString& out, UINT id, const char* arg1, const char* arg2) {
    const char* args[] = {arg1, arg2};
    FormatStringN(out, id, args, 2);
}
