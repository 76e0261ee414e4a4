/*
 * Compares variant values and converts them from one type to another, with text read and written
 * under the user's locale. VariantChangeTypeEx settles equal types, Null and Empty itself, then
 * sends text targets to ToText and other targets to ToNumericType. There the source is reduced to
 * a double, by ReadText for text and by AsDouble for the rest, and FromNumber fits that double
 * into the target type. Text that reads as a date or a truth word skips the double.
 */
#include "platform/dao/variant.h"
#include "platform/core/cform.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

bool operator==(const COleVariant& a, const COleVariant& b) {
    // No conversion is tried: a Short 1 and a Long 1 are unequal.
    if (a.vt != b.vt)
        return false;
    // The numeric members share one union, so only the member that vt names may be read.
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_UI1:
        return a.bVal == b.bVal;
    case VT_I2:
        return a.iVal == b.iVal;
    case VT_BOOL:
        return a.boolVal == b.boolVal;
    case VT_I4:
        return a.lVal == b.lVal;
    // Floating values compare as C++ does: a NaN is unequal even to itself, and 0.0 equals -0.0.
    case VT_R4:
        return a.fltVal == b.fltVal;
    case VT_R8:
        return a.dblVal == b.dblVal;
    case VT_CY:
        return a.cyVal.int64 == b.cyVal.int64;
    case VT_DATE:
        return a.date == b.date;
    case VT_BSTR:
        return a.strVal == b.strVal;
    case VT_BYTES:
        return a.bytes == b.bytes;
    // A tag without a case here makes two variants unequal even when both are copies of one value.
    default:
        return false;
    }
}

namespace {
// Day 2958465 is the last whole day; its fraction stops 0.00000001 day, or 0.000864 seconds, short
// of the next midnight.
constexpr double kMinDate = -657434.0;        // 1 January 100
constexpr double kMaxDate = 2958465.99999999; // 31 December 9999

// Strips spaces and tabs only, so a line break at either end stays and makes the parsers refuse
// the text.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return "";
    // A non-blank character is known to exist by now, so this search cannot fail. For " 12 " a is
    // 1 and b is 2, and the length b - a + 1 is 2.
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Digits with at most one '.', and no sign or exponent, of at most 15 digits: the
// digits as an integer (below 2^53) and the power of ten (at most 10^15) are
// both exact doubles, so their quotient is rounded once, to the same nearest
// double strtod gives. Anything else is left to strtod.
bool ExactDecimal(const std::string& norm, double& out) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::int64_t mantissa = 0;
    int digits = 0, fraction = 0;
    bool point = false;
    for (char c : norm) {
        if (c == '.') {
            if (point)
                return false;
            point = true;
            continue;
        }
        // The digit count includes leading zeros and decimals, so fraction can reach 15 at most
        // and stays inside kPowers.
        if (c < '0' || c > '9' || ++digits > 15)
            return false;
        mantissa = mantissa * 10 + (c - '0');
        if (point)
            ++fraction;
    }
    if (digits == 0)
        return false;
    // "1.25" leaves mantissa 125 and fraction 2, and 125 / 100 gives 1.25.
    out = double(mantissa) / kPowers[fraction];
    return true;
}

// Parses a number text in the user's locale: sign, digits with thousands
// separators, decimal separator, exponent; optionally the currency symbol.
bool ParseNumber(const std::string& in, double& out, bool allowCurrency) {
    const NlsLocale& l = NlsUserLocale();
    // Plain digits with a "." where that is the decimal separator need no
    // normalising.
    if (l.decimal.str() == "." && ExactDecimal(in, out))
        return true;
    std::string s = Trim(in);
    if (s.empty())
        return false;
    if (allowCurrency && !l.currency.IsEmpty()) {
        // The symbol is removed wherever it first stands, before or after the digits, and the
        // second Trim drops the blank that parted it from them: "5 $" becomes "5".
        size_t p = s.find(l.currency.str());
        if (p != std::string::npos)
            s.erase(p, size_t(l.currency.GetLength()));
        s = Trim(s);
    }
    // norm collects the number in C form, without sign or separators: under "," for thousands and
    // "." for decimals, "-1,234.50" leaves "1234.50" here and neg set.
    std::string norm;
    bool neg = false;
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        neg = s[i] == '-';
        ++i;
    }
    if (allowCurrency && i < s.size() && !l.currency.IsEmpty() &&
        s.compare(i, size_t(l.currency.GetLength()), l.currency.str()) == 0)
        i += size_t(l.currency.GetLength());
    bool digits = false, dec = false;
    const std::string& ds = l.decimal.str();
    const std::string& ts = l.thousand.str();
    while (i < s.size()) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            norm += c;
            digits = true;
            ++i;
        } else if (!dec && !ds.empty() && s.compare(i, ds.size(), ds) == 0) {
            // Whatever the locale's decimal separator is, a "." goes into norm, since the
            // conversions below read the C form. Setting dec means a second separator ends the
            // loop and the text is refused.
            norm += '.';
            dec = true;
            i += ds.size();
        } else if (!dec && digits && !ts.empty() && ts != ds && s.compare(i, ts.size(), ts) == 0)
            i += ts.size();
        else
            break;
    }
    // A lone separator or sign is no number, while ".5" and "5." pass because they hold a digit.
    if (!digits)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::string e = "e";
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '-' || s[j] == '+'))
            e += s[j++];
        size_t k = j;
        while (j < s.size() && std::isdigit((unsigned char)s[j]))
            e += s[j++];
        // An "e" must be followed by at least one digit, after its optional sign; "1e" and "1e+"
        // are refused.
        if (j == k)
            return false;
        norm += e;
        i = j;
    }
    // The whole text has to be used up, so "12abc" fails rather than giving 12.
    if (i != s.size())
        return false;
    // A second try for the exact route, now that separators are normalised. The sign is applied
    // afterwards because ExactDecimal refuses signs.
    if (double exact; ExactDecimal(norm, exact)) {
        out = neg ? -exact : exact;
        return true;
    }
    // Library calls do not reset errno on success, so an ERANGE left from earlier would make a
    // good number look out of range.
    errno = 0;
    char* end = nullptr;
    double v = StrToDoubleC(norm.c_str(), &end);
    if (*end || errno == ERANGE || !std::isfinite(v))
        return false;
    out = neg ? -v : v;
    return true;
}

// Date text: y/m/d (or the locale's order), optional time h:m[:s] with AM/PM.
bool ParseDate(const std::string& in, DATE& out) {
    std::string s = Trim(in);
    if (s.empty())
        return false;
    // Slots 0 to 2 take the date numbers in the order written, slots 3 to 5 hour, minute and
    // second. Parts not given stay 0, so "10:30" has 0 seconds.
    int nums[6] = {0, 0, 0, 0, 0, 0};
    int nDate = 0, nTime = 0;
    size_t i = 0;
    bool pm = false, am = false;
    // Date part: numbers separated by '/', '-' or '.'.
    auto readInt = [&](int& v) {
        size_t j = i;
        long long acc = 0;
        // Six digits at most are taken, which keeps the value within 999999 and so within int; a
        // seventh is left in the text for the steps that follow.
        while (i < s.size() && std::isdigit((unsigned char)s[i]) && i - j < 6)
            acc = acc * 10 + (s[i++] - '0');
        v = int(acc);
        return i > j;
    };
    int first;
    if (!readInt(first))
        return false;
    // A colon after the first number means the text has a time and no date, so that number is the
    // hour.
    if (i < s.size() && s[i] == ':') {
        nums[3] = first;
        nTime = 1;
    } else {
        nums[0] = first;
        nDate = 1;
        while (i < s.size() && (s[i] == '/' || s[i] == '-' || s[i] == '.') && nDate < 3) {
            ++i;
            if (!readInt(nums[nDate]))
                return false;
            ++nDate;
        }
        while (i < s.size() && s[i] == ' ')
            ++i;
        if (i < s.size()) {
            // Whatever follows the date and its blanks must start with an hour.
            if (!readInt(nums[3]))
                return false;
            nTime = 1;
        }
    }
    while (nTime && nTime < 3 && i < s.size() && s[i] == ':') {
        ++i;
        if (!readInt(nums[3 + nTime]))
            return false;
        ++nTime;
    }
    while (i < s.size() && s[i] == ' ')
        ++i;
    // An AM or PM mark is looked for only once a time was read; other trailing text is refused.
    if (nTime && i < s.size()) {
        std::string rest = s.substr(i);
        for (auto& c : rest)
            c = char(std::toupper((unsigned char)c));
        if (rest == "PM")
            pm = true;
        else if (rest == "AM")
            am = true;
        else
            return false;
        i = s.size();
    }
    if (i != s.size())
        return false;
    // A single number is not a date, and an hour needs its minutes. Refusing "45000" here lets
    // ReadText go on to read it as a day number.
    if (nDate == 1 || (nDate == 0 && nTime < 2) || (nTime == 1))
        return false;
    // A time without a date falls on 30 December 1899, day 0 of OLE dates, so the result is the
    // fraction alone: "6:00" gives 0.25.
    int y = 1899, m = 12, d = 30;
    if (nDate >= 2) {
        const NlsLocale& l = NlsUserLocale();
        int a = nums[0], b = nums[1], c = nDate == 3 ? nums[2] : -1;
        if (nDate == 2) {
            // month and day of the current year are not guessed: refuse
            return false;
        }
        // A first number above 31 cannot be a day or a month, so it is taken as the year whatever
        // the locale's order: 2024-03-05 reads as 5 March everywhere.
        if (a > 31 || l.dateOrder == NlsLocale::YMD) {
            y = a;
            m = b;
            d = c;
        } else if (l.dateOrder == NlsLocale::DMY) {
            d = a;
            m = b;
            y = c;
        } else {
            m = a;
            d = b;
            y = c;
        }
        // Short years are placed around 1930: in month, day, year order 1/2/29 means 2029 and
        // 1/2/30 means 1930.
        if (y < 100 && y >= 0 && nDate == 3 && !(a > 31))
            y += y < 30 ? 2000 : 1900;
    }
    int h = nums[3], mi = nums[4], se = nums[5];
    if (pm || am) {
        if (h < 1 || h > 12)
            return false;
        // Twelve is the odd hour of the 12-hour clock: 1 PM becomes 13, 12 PM stays 12 and 12 AM
        // becomes 0.
        if (pm && h != 12)
            h += 12;
        if (am && h == 12)
            h = 0;
    }
    return OleDateFromParts(y, m, d, h, mi, se, out);
}

// Text without a point is returned at once; otherwise the zeros of "1200" would be stripped as if
// they were decimals.
std::string Trimmed(std::string s) {
    // "1234.5000" -> "1234.5"; "2.000" -> "2"
    if (s.find('.') == std::string::npos)
        return s;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

std::string CurrencyPlain(std::int64_t v) {
    bool neg = v < 0;
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose positive
    // counterpart does not fit the signed type.
    unsigned long long u = neg ? 0ULL - (unsigned long long)v : (unsigned long long)v;
    char buf[40];
    // The sign is printed apart because the whole part may be 0: -5 gives "-0.0005". The padding
    // to four digits matters as well: 10050 gives "1.0050", trimmed to "1.005".
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", neg ? "-" : "", u / 10000, u % 10000);
    return Trimmed(buf);
}

// Expects text in C form, where the first "." is the decimal point; text without one comes back
// unchanged.
std::string WithDecimal(std::string s) {
    const NlsLocale& l = NlsUserLocale();
    size_t p = s.find('.');
    if (p != std::string::npos && l.decimal != ".")
        s.replace(p, 1, l.decimal.str());
    return s;
}

std::string DoubleText(double v, int digits) {
    char buf[64];
    // The G form drops trailing zeros and turns to an exponent when the number needs more than the
    // given digits before the point or is below 0.0001.
    SnprintfC(buf, sizeof buf, "%.*G", digits, v);
    std::string s = buf;
    // Keep the exponent short as the platform writes it: E+20, E-05 -> E-5.
    size_t e = s.find('E');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e), ex = s.substr(e + 2);
        char sign = s[e + 1];
        // One digit is kept even if it is 0, so the exponent never becomes empty.
        while (ex.size() > 1 && ex[0] == '0')
            ex.erase(0, 1);
        s = mant + "E" + sign + ex;
    }
    return WithDecimal(s);
}

// An empty result stands for a date out of range; ToText relies on it to report an overflow.
std::string DateText(DATE d) {
    int y, m, dd, h, mi, s;
    if (!OleDateToParts(d, y, m, dd, h, mi, s))
        return "";
    const NlsLocale& l = NlsUserLocale();
    char date[48] = "", time[48] = "";
    const char* sep = l.dateSep.c_str();
    switch (l.dateOrder) {
    case NlsLocale::YMD:
        std::snprintf(date, sizeof date, "%04d%s%02d%s%02d", y, sep, m, sep, dd);
        break;
    case NlsLocale::DMY:
        std::snprintf(date, sizeof date, "%02d%s%02d%s%04d", dd, sep, m, sep, y);
        break;
    // Month and day are not padded in this order, unlike the other two: 5 March is written with 3
    // and 5, not 03 and 05.
    case NlsLocale::MDY:
        std::snprintf(date, sizeof date, "%d%s%d%s%04d", m, sep, dd, sep, y);
        break;
    }
    if (l.twelveHour)
        std::snprintf(time, sizeof time, "%d:%02d:%02d %s", h % 12 == 0 ? 12 : h % 12, mi, s,
                      h < 12 ? "AM" : "PM");
    else
        std::snprintf(time, sizeof time, "%d:%02d:%02d", h, mi, s);
    bool hasTime = h || mi || s;
    // Day 0 with a time is a bare time, the counterpart of what ParseDate makes of "6:00". Day 0
    // at midnight has no time to show and is written as a date.
    double day = std::trunc(d);
    if (day == 0 && hasTime)
        return time;
    if (!hasTime)
        return date;
    return std::string(date) + " " + time;
}

// The source as a double, for the numeric conversions.
bool AsDouble(const COleVariant& v, double& out, bool& isCy, std::int64_t& cy) {
    isCy = false;
    switch (v.vt) {
    case VT_UI1:
        out = v.bVal;
        return true;
    case VT_I2:
        out = v.iVal;
        return true;
    case VT_BOOL:
        // True counts as -1, so converting it to Long gives -1, while Byte refuses it as out of
        // range.
        out = v.boolVal ? -1 : 0;
        return true;
    case VT_I4:
        out = v.lVal;
        return true;
    case VT_R4:
        out = v.fltVal;
        return true;
    case VT_R8:
        out = v.dblVal;
        return true;
    case VT_DATE:
        out = v.date;
        return true;
    case VT_CY:
        isCy = true;
        cy = v.cyVal.int64;
        // The stored integer is scaled by 10000: 12345000 becomes 1234.5.
        out = double(cy) / 10000.0;
        return true;
    default:
        return false;
    }
}

// Round half to even, as the platform's integer conversions do.
double RoundEven(double x) {
    // nearbyint follows the current rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(x);
}
} // namespace

bool OleDateToParts(DATE d, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    // The test is phrased as "not within" so that a NaN, which fails both comparisons, is refused
    // too. The extra day at the top admits times in the last moment of 9999; the year check below
    // drops those that come out as 10000.
    if (!(d >= kMinDate && d <= kMaxDate + 1))
        return false;
    OleDateToCivil(d, year, month, day, hour, minute, second);
    return year <= 9999;
}

HRESULT VariantChangeType(COleVariant& dst, const COleVariant& src, unsigned short flags,
                          VARTYPE vt) {
    return VariantChangeTypeEx(dst, src, LOCALE_USER_DEFAULT, flags, vt);
}

namespace {

// A value as text: numbers in the C form, dates as the platform writes them.
HRESULT ToText(const COleVariant& src, COleVariant& out) {
    std::string s;
    switch (src.vt) {
    case VT_UI1:
        s = std::to_string(src.bVal);
        break;
    case VT_I2:
        s = std::to_string(src.iVal);
        break;
    case VT_I4:
        s = std::to_string(src.lVal);
        break;
    case VT_BOOL:
        s = src.boolVal ? "-1" : "0";
        break;
    case VT_R4:
        // Seven digits suit a float: 0.1f widened to double would show as 0.100000001490116 with
        // fifteen.
        s = DoubleText(src.fltVal, 7);
        break;
    case VT_R8:
        s = DoubleText(src.dblVal, 15);
        break;
    case VT_CY:
        // The text is made from the scaled integer, not from a double, so large amounts keep all
        // their decimals.
        s = WithDecimal(CurrencyPlain(src.cyVal.int64));
        break;
    case VT_DATE:
        s = DateText(src.date);
        if (s.empty())
            return DISP_E_OVERFLOW;
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    out = COleVariant(CString(s));
    return S_OK;
}

// What a text gave a conversion to vt: a date or a truth value where it reads as one (the
// result, into out), else its number in d (into a currency it is scaled exactly where
// the text allows), or neither.
enum class TextReading { Value, Number, Neither };

// Value means out is set and d is not, Number the reverse. Date and truth words are tried first,
// and failing them the text may still be a number: "1.5" is no full date, but where "." is the
// decimal separator it becomes day 1.5. The currency symbol is accepted only when the target is
// currency.
TextReading ReadText(const std::string& s, VARTYPE vt, COleVariant& out, double& d) {
    if (vt == VT_DATE) {
        DATE dt;
        if (ParseDate(s, dt)) {
            out = COleVariant::Date(dt);
            return TextReading::Value;
        }
    } else if (vt == VT_BOOL) {
        std::string t = Trim(s);
        for (auto& c : t)
            c = char(std::tolower((unsigned char)c));
        if (t == "true" || t == "yes" || t == "on") {
            out = COleVariant::Bool(true);
            return TextReading::Value;
        }
        if (t == "false" || t == "no" || t == "off") {
            out = COleVariant::Bool(false);
            return TextReading::Value;
        }
    }
    return ParseNumber(s, d, vt == VT_CY) ? TextReading::Number : TextReading::Neither;
}

// A number as a value of type vt (a currency source keeps its exact value).
HRESULT FromNumber(double d, bool isCy, std::int64_t cy, VARTYPE vt, COleVariant& out) {
    switch (vt) {
    case VT_UI1: {
        // Rounding comes before the range test, so 255.4 is accepted as 255, while 255.5 rounds to
        // 256 and overflows.
        double r = RoundEven(d);
        if (r < 0 || r > 255)
            return DISP_E_OVERFLOW;
        out = COleVariant::Byte(BYTE(r));
        return S_OK;
    }
    case VT_I2: {
        double r = RoundEven(d);
        if (r < -32768 || r > 32767)
            return DISP_E_OVERFLOW;
        out = COleVariant::Short(short(r));
        return S_OK;
    }
    case VT_I4: {
        double r = RoundEven(d);
        if (r < -2147483648.0 || r > 2147483647.0)
            return DISP_E_OVERFLOW;
        out = COleVariant::Long(LONG(r));
        return S_OK;
    }
    case VT_R4:
        // Only size is checked: digits beyond a float's precision are rounded away, and a value
        // too small for it becomes 0.
        if (std::fabs(d) > std::numeric_limits<float>::max())
            return DISP_E_OVERFLOW;
        out = COleVariant::Single(float(d));
        return S_OK;
    case VT_R8:
        out = COleVariant::Double(d);
        return S_OK;
    case VT_BOOL:
        // There is no rounding first, so 0.4 is true.
        out = COleVariant::Bool(d != 0);
        return S_OK;
    case VT_DATE:
        if (d < kMinDate || d > kMaxDate)
            return DISP_E_OVERFLOW;
        out = COleVariant::Date(d);
        return S_OK;
    case VT_CY: {
        if (isCy) {
            out = COleVariant::Currency(cy);
            return S_OK;
        }
        // Four decimals are kept: 1.23456 scales to 12345.6, is rounded to 12346 and stands for
        // 1.2346.
        double scaled = RoundEven(d * 10000.0);
        // The bound is 2 to the power 63, the first value past the signed 64-bit range, so the
        // cast below cannot overflow. The negated form refuses NaN as well.
        if (!(std::fabs(scaled) < 9.2233720368547758e18))
            return DISP_E_OVERFLOW;
        out = COleVariant::Currency((std::int64_t)scaled);
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// A value of another type than text and vt, as vt.
HRESULT ToNumericType(const COleVariant& src, VARTYPE vt, COleVariant& out) {
    double d = 0;
    bool isCy = false;
    std::int64_t cy = 0;
    if (src.vt == VT_BSTR) {
        switch (ReadText(src.strVal.str(), vt, out, d)) {
        case TextReading::Value:
            return S_OK;
        case TextReading::Neither:
            return DISP_E_TYPEMISMATCH;
        // The text gave only a number in d, which still has to pass FromNumber's rounding and
        // range checks.
        case TextReading::Number:
            break;
        }
    } else if (!AsDouble(src, d, isCy, cy)) {
        return DISP_E_TYPEMISMATCH;
    }
    return FromNumber(d, isCy, cy, vt, out);
}

} // namespace

HRESULT VariantChangeTypeEx(COleVariant& dst, const COleVariant& src, LCID, unsigned short,
                            VARTYPE vt) {
    // Equal types are copied before anything else, which is how Null to Null and byte array to
    // byte array succeed.
    if (src.vt == vt) {
        dst = src;
        return S_OK;
    }
    if (src.vt == VT_NULL || src.vt == VT_EMPTY) {
        // Empty turns into empty text, but Null does not, which keeps a Null field distinct from
        // an empty string.
        if (src.vt == VT_EMPTY && vt == VT_BSTR) {
            dst = COleVariant("");
            return S_OK;
        }
        dst.Clear();
        return DISP_E_TYPEMISMATCH;
    }
    // The result is built apart from dst, so dst may be the same object as src: src is read in
    // full before dst is cleared or assigned.
    COleVariant out;
    const HRESULT hr = vt == VT_BSTR ? ToText(src, out) : ToNumericType(src, vt, out);
    if (hr != S_OK) {
        dst.Clear();
        return hr;
    }
    dst = out;
    return S_OK;
}

// Works from the scaled integer throughout, so no digit is lost to floating point.
CString COleCurrency::Format(DWORD flags, LCID) const {
    std::string plain = CurrencyPlain(m_cur.int64);
    (void)flags;
    return CString(WithDecimal(plain));
}

// Makes the file-local DateText available to callers elsewhere, with the same text that a date
// converted to VT_BSTR gets.
CString VariantDateText(DATE d) {
    return CString(DateText(d));
}
