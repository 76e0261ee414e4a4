/*
 * Converts lengths between whole 1/720 inch units and numbers in the display unit, and those
 * numbers to and from text in the user's locale. Format goes through ToDisplay, prints the number
 * with a '.' point and lets FormatLocaleNumber put in the locale's separators. Parse goes the
 * other way: it turns typed separators back into plain form, reads the number and ends in
 * FromDisplay. The display unit is shared through the editor's services, but each CMeasureUnit
 * copies it when constructed, so a later SetAppDisplayUnit does not reach existing objects.
 */
#include "document/label/measure_unit.h"

#include "platform/core/cform.h"
#include "platform/core/codepage.h"
#include "platform/core/dbcs.h"
#include "platform/core/editor_services.h"
#include "platform/core/services.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The editor's display unit, kept with its services.
struct DisplayUnit {
    int value = ZV_UNIT_MM;
};

int& AppDisplayUnit() {
    return zv::CurrentServices().Own<DisplayUnit>().value;
}

struct UnitConstants {
    int decimals;
    int spinScale;
    UINT textId;
    const char* fallbackText; // used when the resource library lacks the string
};

// Indexed by unit code, so the rows must stay in the order of ZV_UNIT_MM, ZV_UNIT_INCH,
// ZV_UNIT_POINT. 7200 internal units are 10 inches: 254 spin positions make steps of 1 mm, 100
// make 0.1 inch, 720 make 1 point.
const UnitConstants kUnits[3] = {
    {0, 254, CMeasureUnit::IDS_UNIT_MM, "%s mm"},
    {2, 100, CMeasureUnit::IDS_UNIT_INCH, "%s in"},
    {1, 720, CMeasureUnit::IDS_UNIT_POINT, "%s pt"},
};

// Wraps every code onto a row, since % keeps the sign: -1 % 3 is -1, which becomes 2, the point
// row.
const UnitConstants& Constants(int unit) {
    int i = unit % 3;
    if (i < 0)
        i += 3;
    return kUnits[i];
}

} // namespace

CString GetLocaleString(LCTYPE type, LPCTSTR defaultText) {
    QLocale locale;
    switch (type) {
    case LOCALE_IMEASURE:
        return locale.measurementSystem() == QLocale::ImperialUSSystem ? "1" : "0";
    case LOCALE_SDECIMAL:
        return FromQString(locale.decimalPoint());
    case LOCALE_STHOUSAND:
        return FromQString(locale.groupSeparator());
    case LOCALE_SGROUPING:
        return (locale.numberOptions() & QLocale::OmitGroupSeparator) ? "0" : "3;0";
    case LOCALE_ILZERO:
        return "1";
    case LOCALE_INEGNUMBER:
        return "1";
    default:
        return defaultText ? CString(defaultText) : CString();
    }
}

int GetLocaleInt(LCTYPE type, int leadingChars) {
    CString text = GetLocaleString(type, "");
    if (text.IsEmpty())
        return 0;
    std::string s = text.str().substr(0, 15);
    // atoi stops at the first non-digit, so the grouping "3;0" reads as 3 with or without the
    // one-character cut.
    if (leadingChars > 0 && int(s.size()) > leadingChars)
        s.resize(size_t(leadingChars));
    return std::atoi(s.c_str());
}

BOOL IsUSMeasure() {
    return GetLocaleInt(LOCALE_IMEASURE, 0) == 1;
}

int GetDisplayUnit(BOOL raw) {
    int unit = AppDisplayUnit();
    if (!raw && unit == ZV_UNIT_POINT)
        unit = IsUSMeasure() ? ZV_UNIT_INCH : ZV_UNIT_MM;
    return unit;
}

void SetAppDisplayUnit(int unit) {
    AppDisplayUnit() = unit;
}

// Raw, so that a stored point unit stays points here.
CMeasureUnit::CMeasureUnit() : m_nUnit(GetDisplayUnit(TRUE)) {}

void CMeasureUnit::Set(int unit, int base) {
    m_nUnit = unit;
    m_nBase = base;
}

int CMeasureUnit::Decimals(int unit) {
    return Constants(unit).decimals;
}
int CMeasureUnit::SpinScale(int unit) {
    return Constants(unit).spinScale;
}

double CMeasureUnit::ToDisplay(int value) const {
    // The same wrap as in Constants, so that conversion and decimals agree on the unit. 720
    // internal units give 25.4 mm, 1 inch or 72 points.
    switch (((m_nUnit % 3) + 3) % 3) {
    case ZV_UNIT_MM:
        return value * 25.4 * (1.0 / 720.0);
    case ZV_UNIT_INCH:
        return value * (1.0 / 720.0);
    default:
        return value * 72.0 * (1.0 / 720.0);
    }
}

int CMeasureUnit::FromDisplay(double value) const {
    // Scaling by 720 comes before the division by the unit, which keeps the precision: 10 mm gives
    // 7200, then 7200 * 10 / 254 = 283.46, rounded to 283.
    double scaled = std::trunc(value * 720.0);
    // Written as negated comparisons so that NaN, which fails every comparison, returns here too;
    // converting it or an out-of-range double to int would be undefined.
    if (!(scaled > double(INT32_MIN)))
        return INT32_MIN;
    if (!(scaled < double(INT32_MAX)))
        return INT32_MAX;
    int t = int(scaled);
    switch (((m_nUnit % 3) + 3) % 3) {
    case ZV_UNIT_MM:
        return MulDiv(t, 10, 254);
    case ZV_UNIT_INCH:
        return t;
    default:
        return MulDiv(t, 1, 72);
    }
}

int CMeasureUnit::FromSpin(int position, int delta) const {
    // In millimetres position 10 and delta 1 give 11 * 7200 / 254 = 311.8, rounded to 312;
    // ToSpin(312) leads back to 11.
    return MulDiv(position + delta, 7200, SpinScale(m_nUnit));
}

int CMeasureUnit::ToSpin(int value) const {
    return MulDiv(value, SpinScale(m_nUnit), 7200);
}

CString FormatLocaleNumber(const CString& plain, int digits) {
    const std::string& s = plain.str();
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    std::string whole, fraction;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        whole += s[i++];
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            fraction += s[i++];
    }
    // The whole text must have been consumed and hold at least one digit: ".5" and "5." pass, "-"
    // and "12a" do not.
    if (i != s.size() || (whole.empty() && fraction.empty()))
        return CString();
    if (digits < 0)
        digits = 0;
    // The caller has already rounded to the decimals shown; only trailing
    // zeros are cut here.
    if (int(fraction.size()) > digits)
        fraction.resize(size_t(digits));
    // Short fractions are filled up, so "5" with two digits becomes "5.00". Format avoids this by
    // passing only the digits left after its trailing zeros.
    while (int(fraction.size()) < digits)
        fraction += '0';
    if (whole.empty())
        whole = "0";
    // Tested after the cut, because cutting can turn a small negative number into zero: "-0.004"
    // with two digits is "0.00".
    if (negative && std::strspn(whole.c_str(), "0") == whole.size() &&
        std::strspn(fraction.c_str(), "0") == fraction.size())
        negative = false; // "-0" shows as "0"

    CString decimal = GetLocaleString(LOCALE_SDECIMAL, ".");
    CString thousand = GetLocaleString(LOCALE_STHOUSAND, ",");
    int group = GetLocaleInt(LOCALE_SGROUPING, 1);
    bool leadingZero = GetLocaleInt(LOCALE_ILZERO, 0) != 0;
    int negOrder = GetLocaleInt(LOCALE_INEGNUMBER, 0);

    std::string number;
    if (whole == "0" && !leadingZero && !fraction.empty())
        whole.clear();
    if (group > 0 && int(whole.size()) > group) {
        // The leftmost group takes the remainder: "1234567" has 7 % 3 = 1 and splits into 1, 234,
        // 567. A remainder of 0 means a full first group, or the text would begin with a
        // separator.
        size_t first = whole.size() % size_t(group);
        if (first == 0)
            first = size_t(group);
        number = whole.substr(0, first);
        for (size_t p = first; p < whole.size(); p += size_t(group))
            number += thousand.str() + whole.substr(p, size_t(group));
    } else {
        number = whole;
    }
    if (!fraction.empty())
        number += decimal.str() + fraction;
    if (!negative)
        return CString(number.c_str());
    switch (negOrder) {
    case 0:
        return CString(("(" + number + ")").c_str());
    case 2:
        return CString(("- " + number).c_str());
    case 3:
        return CString((number + "-").c_str());
    case 4:
        return CString((number + " -").c_str());
    default:
        return CString(("-" + number).c_str());
    }
}

CString CMeasureUnit::Format(int value, BOOL withUnitText) const {
    const UnitConstants& k = Constants(m_nUnit);
    double d = ToDisplay(value);
    char buffer[64];
    SnprintfC(buffer, sizeof buffer, "%.*f", k.decimals, d);
    // Trailing zeros, walking back character by character; the walk stops
    // at the first other character, so never passes the decimal point.
    int zeros = 0;
    const char* start = buffer;
    const char* p = buffer + std::strlen(buffer);
    while (p > start) {
        const char* prev = CharPrev(start, p);
        if (*prev != '0')
            break;
        ++zeros;
        p = prev;
    }
    // In inches 1080 prints as "1.50", one zero, so one digit stays: "1.5". Millimetres have no
    // decimals, and "10" counts a zero of the whole part; the result -1 is raised to 0 and the
    // number stays "10".
    int digits = k.decimals - zeros;
    if (digits < 0)
        digits = 0;
    CString number = FormatLocaleNumber(CString(buffer), digits);
    if (number.IsEmpty())
        number = buffer;
    if (!withUnitText)
        return number;
    // The loaded text becomes the format string below, so it is checked before use.
    std::string unitText = EditorServices().LoadString(k.textId);
    if (unitText.empty() || unitText.find("%s") == std::string::npos ||
        unitText.find('%', unitText.find("%s") + 2) != std::string::npos)
        unitText = k.fallbackText; // a format must take exactly the one number
    CString out;
    out.Format(unitText.c_str(), number.c_str());
    return out;
}

int CMeasureUnit::Parse(LPCTSTR text, int oldValue) const {
    if (!text)
        return oldValue;
    char decimal = GetLocaleString(LOCALE_SDECIMAL, ".").str().c_str()[0];
    char thousand = GetLocaleString(LOCALE_STHOUSAND, ",").str().c_str()[0];
    if (decimal == 0)
        decimal = '.';
    std::string copy;
    // Thousand separators are dropped before the decimal one is replaced. With '.' for thousands
    // and ',' for decimals, "1.234,5" becomes "1234.5".
    for (const char* p = text; *p && copy.size() < 260; ++p) {
        if (thousand != 0 && *p == thousand)
            continue;
        copy += (*p == decimal) ? '.' : *p;
    }
    size_t start = copy.find_first_not_of(" \t");
    if (start == std::string::npos)
        return oldValue;
    // The run ends at the first character that cannot belong to a number, so "12.5 mm" yields
    // "12.5". The unit text is not evaluated; the number counts in this object's unit.
    size_t end = copy.find_first_not_of("+-1234567890.dDEe", start);
    std::string run =
        copy.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (run.empty())
        return oldValue;
    double d = StrToDoubleC(run.c_str());
    if (!std::isfinite(d))
        return oldValue;
    // Compared with the unrounded display value: 720 units in inches match a typed 1.
    if (d == ToDisplay(oldValue))
        return oldValue;
    // A length must fit the internal range after scaling to 1/720 inch.
    if (std::fabs(d * 720.0) >= 2147483647.0)
        return oldValue;
    return FromDisplay(d);
}
