// The user's locale as the data-access layer and the value conversions see it:
// separators, currency and date formats. The process has one user locale; it
// starts from the environment (a Japanese LANG gives the Japanese locale,
// anything else the C locale) and tests may replace it.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

using LCID = DWORD;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LANG_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr LCID LCID_JAPANESE = 0x0411;
constexpr DWORD LOCALE_NOUSEROVERRIDE = 0x80000000;

// Locale information codes of GetLocaleInfoA.
constexpr DWORD LOCALE_SDECIMAL = 0x0E;
constexpr DWORD LOCALE_STHOUSAND = 0x0F;
constexpr DWORD LOCALE_SCURRENCY = 0x14;
constexpr DWORD LOCALE_SMONDECIMALSEP = 0x16;
constexpr DWORD LOCALE_SMONTHOUSANDSEP = 0x17;

struct NlsLocale {
    LCID lcid = LOCALE_INVARIANT;
    CString decimal = ".";
    CString thousand = ",";
    int digits = 2; // decimals of GetNumberFormatA's default format
    CString monDecimal = ".";
    CString monThousand = ",";
    CString currency = "$";
    int currencyDigits = 2;
    bool currencyAfter = false; // symbol after the number
    CString dateSep = "/";
    enum DateOrder { YMD, MDY, DMY } dateOrder = MDY;
    bool twelveHour = false;

    static NlsLocale Japanese();
    static NlsLocale C();
};

// The process's user locale.
const NlsLocale& NlsUserLocale();
void NlsSetUserLocale(const NlsLocale& locale);
LCID GetUserDefaultLCID();

// Copies the information into buf (at most size bytes with the terminator);
// returns the bytes written including the terminator, 0 on an unknown code or
// a buffer too small.
int GetLocaleInfoA(LCID lcid, DWORD type, char* buf, int size);
// Formats a plain number text ("-1234.5", '.' decimal) for the locale: grouped,
// the locale's decimals, rounded. Returns the bytes written including the
// terminator, 0 on bad input or a buffer too small.
int GetNumberFormatA(LCID lcid, DWORD flags, const char* value, const void* format, char* buf,
                     int size);
int GetCurrencyFormatA(LCID lcid, DWORD flags, const char* value, const void* format, char* buf,
                       int size);
