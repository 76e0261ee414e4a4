/*
 * Both ways of forcing the C locale share one locale object: strtod_l and strerror_l take it as an
 * argument, while the scope class switches the calling thread to it.
 */
#include "platform/core/cform.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <locale.h>

namespace {

locale_t CLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

double StrToDoubleC(const char* text, char** end) {
    return ::strtod_l(text, end, CLocale());
}

int SnprintfC(char* buffer, std::size_t size, const char* format, ...) {
    // Outlives the vsnprintf call, so the thread's previous locale returns only once the text is
    // written.
    CNumberLocaleScope c;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

const char* StrErrorC(int err) {
    return CLocale() ? ::strerror_l(err, CLocale()) : std::strerror(err);
}

CNumberLocaleScope::CNumberLocaleScope()
    : m_previous(CLocale() ? ::uselocale(CLocale()) : nullptr) {}

CNumberLocaleScope::~CNumberLocaleScope() {
    // Null means the constructor switched nothing.
    if (m_previous)
        ::uselocale(static_cast<locale_t>(m_previous));
}
