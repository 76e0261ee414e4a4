// Numbers and system error texts in the C form ('.' as the decimal point, no
// grouping, English error texts), whatever locale the process runs under. A Qt
// application hands the user's locale to the C library, where strtod and
// printf would then expect and write a decimal comma (German), stored or
// exchanged numbers would change meaning, and strerror would answer in the
// user's language in UTF-8, which the code-page texts it is put into cannot
// hold; the original platform's C runtime always ran in the "C" locale.
#pragma once

#include <cstddef>

// strtod in the C locale.
double StrToDoubleC(const char* text, char** end = nullptr);
// snprintf in the C locale.
int SnprintfC(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// strerror in the C locale (plain ASCII).
const char* StrErrorC(int err);

// While it lives, the C library's formatting and parsing on this thread use the
// C locale (for code that calls it in several places, such as CString::Format).
class CNumberLocaleScope {
public:
    CNumberLocaleScope();
    ~CNumberLocaleScope();
    CNumberLocaleScope(const CNumberLocaleScope&) = delete;
    CNumberLocaleScope& operator=(const CNumberLocaleScope&) = delete;

private:
    void* m_previous;
};
