// CString: a string of code-page bytes (the ANSI code page is CP932, Japanese
// double-byte). Lengths and indexes count bytes. Conversion to Unicode happens
// only at the Qt boundary (see codepage.h).
#pragma once

#include "platform/core/wintypes.h"

#include <compare>
#include <cstdarg>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char* s) : m_s(s ? s : "") {}
    CString(const char* s, int len)
        : m_s(s ? std::string(s, size_t(len < 0 ? 0 : len)) : std::string()) {}
    CString(char ch, int repeat = 1) : m_s(size_t(repeat < 0 ? 0 : repeat), ch) {}
    CString(const std::string& s) : m_s(s) {}
    CString(std::string&& s) : m_s(std::move(s)) {}
    CString(std::string_view s) : m_s(s) {}

    int GetLength() const { return int(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    char GetAt(int i) const { return m_s[size_t(i)]; }
    void SetAt(int i, char ch) { m_s[size_t(i)] = ch; }
    char operator[](int i) const { return m_s[size_t(i)]; }
    operator LPCTSTR() const { return m_s.c_str(); }
    const char* c_str() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    std::string& str() { return m_s; }

    CString& operator=(const char* s) {
        m_s = s ? s : "";
        return *this;
    }
    CString& operator=(char ch) {
        m_s.assign(1, ch);
        return *this;
    }
    CString& operator+=(const CString& s) {
        m_s += s.m_s;
        return *this;
    }
    CString& operator+=(const char* s) {
        if (s)
            m_s += s;
        return *this;
    }
    CString& operator+=(char ch) {
        m_s += ch;
        return *this;
    }

    // Byte-wise comparison, like strcmp.
    int Compare(const char* s) const;
    // Case-insensitive for single-byte letters; double-byte characters compare as bytes
    // and their trail bytes are never folded.
    int CompareNoCase(const char* s) const;
    int Collate(const char* s) const { return Compare(s); }
    int CollateNoCase(const char* s) const { return CompareNoCase(s); }

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char* set) const;
    CString SpanExcluding(const char* set) const;

    // Searches step over double-byte characters, so a trail byte never matches.
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* set) const;

    // Case mapping touches single-byte ASCII letters only.
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& TrimLeft();
    CString& TrimRight();
    CString& TrimLeft(char ch);
    CString& TrimRight(char ch);
    CString& TrimLeft(const char* set);
    CString& TrimRight(const char* set);
    CString& Trim() {
        TrimRight();
        return TrimLeft();
    }

    int Replace(char from, char to);
    int Replace(const char* from, const char* to);
    int Remove(char ch);
    int Insert(int index, char ch);
    int Insert(int index, const char* s);
    int Delete(int index, int count = 1);

    void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* fmt, va_list args);
    void AppendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Loads a string from the user-interface resource library through the
    // loader installed with SetStringLoader; false (and empty) when the id is unknown.
    BOOL LoadString(UINT id);
    using StringLoader = bool (*)(UINT id, CString& out);
    static void SetStringLoader(StringLoader loader);

    // Direct buffer access. GetBuffer grows the buffer to at least minLength bytes
    // (plus a terminator); ReleaseBuffer(-1) takes the length up to the first NUL.
    char* GetBuffer(int minLength = 0);
    char* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_s != b.m_s; }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    // Three-way comparison by bytes. Without it, C++20's synthesised comparisons
    // (std::pair, std::tuple keys) would compare the converted char pointers.
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) {
        return a.m_s <=> b.m_s;
    }
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }
    friend bool operator>(const CString& a, const CString& b) { return a.m_s > b.m_s; }
    friend bool operator<=(const CString& a, const CString& b) { return a.m_s <= b.m_s; }
    friend bool operator>=(const CString& a, const CString& b) { return a.m_s >= b.m_s; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const char* b) {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(const char* a, const CString& b) {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(const CString& a, char b) {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(char a, const CString& b) {
        CString r(a);
        r += b;
        return r;
    }

private:
    std::string m_s;
};

// Formats a resource string with %1..%9 replaced by the arguments.
void AfxFormatString1(CString& out, UINT id, const char* arg1);
void AfxFormatString2(CString& out, UINT id, const char* arg1, const char* arg2);
