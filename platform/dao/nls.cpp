/*
 * Formats numbers and currency and answers locale queries from one process-wide locale held in
 * Current(). That locale is chosen from the environment on first use, and NlsSetUserLocale
 * overwrites it for later calls. Formatting works on decimal digit strings, without floating
 * point: the text is split, rounded, grouped, given its sign and copied out.
 */
#include "platform/dao/nls.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

NlsLocale NlsLocale::Japanese() {
    // Fields not set here, such as the separators, keep the defaults of NlsLocale.
    NlsLocale l;
    l.lcid = LCID_JAPANESE;
    l.currency = "\\"; // the yen sign of the Japanese code page
    l.currencyDigits = 0;
    l.dateOrder = YMD;
    return l;
}

NlsLocale NlsLocale::C() {
    return NlsLocale();
}

namespace {
NlsLocale& Current() {
    static NlsLocale locale = [] {
        const char* lang = std::getenv("LC_ALL");
        // An empty LC_ALL counts as unset, so LANG decides then.
        if (!lang || !*lang)
            lang = std::getenv("LANG");
        if (lang && std::strncmp(lang, "ja", 2) == 0)
            return NlsLocale::Japanese();
        return NlsLocale::C();
    }();
    return locale;
}

int CopyOut(const std::string& s, char* buf, int size) {
    // Room for the terminator is required: "." needs a size of 2 and returns 2. When the text does
    // not fit, buf is left untouched.
    if (!buf || size < int(s.size()) + 1)
        return 0;
    std::memcpy(buf, s.c_str(), s.size() + 1);
    return int(s.size()) + 1;
}

// "-1234.567" -> sign, integer digits, fraction digits; false on bad input.
bool SplitNumber(const char* value, bool& neg, std::string& ip, std::string& fp) {
    if (!value)
        return false;
    // ip and fp are appended to, so they must come in empty. "-.5" gives a minus, "0" and "5";
    // "5." is accepted; a plus sign, spaces, separators and exponents are refused.
    const char* p = value;
    neg = false;
    if (*p == '-') {
        neg = true;
        ++p;
    }
    while (*p >= '0' && *p <= '9')
        ip += *p++;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9')
            fp += *p++;
    }
    if (*p || (ip.empty() && fp.empty()))
        return false;
    if (ip.empty())
        ip = "0";
    return true;
}

// Rounds the digits half away from zero to `digits` decimals.
void RoundDigits(std::string& ip, std::string& fp, int digits) {
    // digits must not be negative. Short fractions are only padded: "5" becomes "50" for two
    // decimals.
    if (int(fp.size()) <= digits) {
        fp.append(size_t(digits) - fp.size(), '0');
        return;
    }
    bool up = fp[size_t(digits)] >= '5';
    fp.resize(size_t(digits));
    if (!up)
        return;
    // The carry runs through both parts as one string. 9.996 to two decimals: "999" turns into
    // "000", gets a leading 1, and "1000" splits into "10" and "00".
    std::string all = ip + fp;
    int i = int(all.size()) - 1;
    while (i >= 0) {
        if (all[size_t(i)] == '9') {
            all[size_t(i)] = '0';
            --i;
        } else {
            ++all[size_t(i)];
            break;
        }
    }
    if (i < 0)
        all.insert(all.begin(), '1');
    ip = all.substr(0, all.size() - size_t(digits));
    fp = all.substr(all.size() - size_t(digits));
}

std::string Group(const std::string& ip, const CString& sep) {
    std::string out;
    int n = int(ip.size());
    for (int i = 0; i < n; ++i) {
        out += ip[size_t(i)];
        // Counts the digits still to come: in 1234567 separators follow the 1 and the 4, giving
        // 1,234,567.
        int left = n - i - 1;
        if (left > 0 && left % 3 == 0)
            out += sep.str();
    }
    return out;
}

bool IsZero(const std::string& ip, const std::string& fp) {
    return ip.find_first_not_of('0') == std::string::npos &&
           fp.find_first_not_of('0') == std::string::npos;
}
} // namespace

const NlsLocale& NlsUserLocale() {
    return Current();
}
void NlsSetUserLocale(const NlsLocale& locale) {
    Current() = locale;
}
LCID GetUserDefaultLCID() {
    return Current().lcid;
}

int GetLocaleInfoA(LCID, DWORD type, char* buf, int size) {
    const NlsLocale& l = Current();
    // The mask drops flags in the high bits, such as LOCALE_NOUSEROVERRIDE. The locale argument is
    // ignored; the process's locale answers.
    switch (type & 0xFFFF) {
    case LOCALE_SDECIMAL:
        return CopyOut(l.decimal.str(), buf, size);
    case LOCALE_STHOUSAND:
        return CopyOut(l.thousand.str(), buf, size);
    case LOCALE_SCURRENCY:
        return CopyOut(l.currency.str(), buf, size);
    case LOCALE_SMONDECIMALSEP:
        return CopyOut(l.monDecimal.str(), buf, size);
    case LOCALE_SMONTHOUSANDSEP:
        return CopyOut(l.monThousand.str(), buf, size);
    default:
        return 0;
    }
}

int GetNumberFormatA(LCID, DWORD, const char* value, const void*, char* buf, int size) {
    const NlsLocale& l = Current();
    bool neg;
    std::string ip, fp;
    if (!SplitNumber(value, neg, ip, fp))
        return 0;
    RoundDigits(ip, fp, l.digits);
    // The sign is decided after rounding, so -0.004 with two decimals gives 0.00 without a minus.
    std::string out = (neg && !IsZero(ip, fp)) ? "-" : "";
    out += Group(ip, l.thousand);
    if (l.digits > 0)
        out += l.decimal.str() + fp;
    return CopyOut(out, buf, size);
}

int GetCurrencyFormatA(LCID, DWORD, const char* value, const void*, char* buf, int size) {
    const NlsLocale& l = Current();
    bool neg;
    std::string ip, fp;
    if (!SplitNumber(value, neg, ip, fp))
        return 0;
    RoundDigits(ip, fp, l.currencyDigits);
    std::string num = Group(ip, l.monThousand);
    if (l.currencyDigits > 0)
        num += l.monDecimal.str() + fp;
    std::string out = l.currencyAfter ? num + l.currency.str() : l.currency.str() + num;
    // The minus goes before the symbol: -1234.5 gives -$1,234.50 in the C locale.
    if (neg && !IsZero(ip, fp))
        out = "-" + out;
    return CopyOut(out, buf, size);
}
