// COleVariant: the value of a database field as the callers see it. Null is
// distinct from the empty string; booleans are -1/0; currency is a 64-bit
// integer scaled by 10000; dates are OLE dates (days since 30 December 1899,
// the fraction the time of day); text is code-page bytes; binary data (Long
// Binary and GUID fields) is a byte array.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/timeval.h"
#include "platform/core/wintypes.h"
#include "platform/dao/nls.h"

#include <cstdint>
#include <vector>

using VARTYPE = unsigned short;
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_ARRAY = 0x2000,
};
constexpr VARTYPE VT_BYTES = VT_ARRAY | VT_UI1;

using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005U);
constexpr HRESULT DISP_E_OVERFLOW = HRESULT(0x8002000AU);
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

constexpr short VARIANT_TRUE = -1;
constexpr short VARIANT_FALSE = 0;

struct CURRENCY {
    std::int64_t int64 = 0;
};

class COleVariant {
public:
    VARTYPE vt = VT_EMPTY;
    union {
        BYTE bVal;
        short iVal;
        LONG lVal;
        float fltVal;
        double dblVal;
        short boolVal;
        CURRENCY cyVal;
        DATE date;
    };
    CString strVal;          // VT_BSTR
    std::vector<BYTE> bytes; // VT_ARRAY | VT_UI1

    COleVariant() : cyVal() {}
    COleVariant(const char* s) : vt(VT_BSTR), cyVal(), strVal(s) {}
    COleVariant(const CString& s) : vt(VT_BSTR), cyVal(), strVal(s) {}

    static COleVariant Null() {
        COleVariant v;
        v.vt = VT_NULL;
        return v;
    }
    static COleVariant Byte(BYTE b) {
        COleVariant v;
        v.vt = VT_UI1;
        v.bVal = b;
        return v;
    }
    static COleVariant Short(short i) {
        COleVariant v;
        v.vt = VT_I2;
        v.iVal = i;
        return v;
    }
    static COleVariant Long(LONG l) {
        COleVariant v;
        v.vt = VT_I4;
        v.lVal = l;
        return v;
    }
    static COleVariant Single(float f) {
        COleVariant v;
        v.vt = VT_R4;
        v.fltVal = f;
        return v;
    }
    static COleVariant Double(double d) {
        COleVariant v;
        v.vt = VT_R8;
        v.dblVal = d;
        return v;
    }
    static COleVariant Bool(bool b) {
        COleVariant v;
        v.vt = VT_BOOL;
        v.boolVal = b ? -1 : 0;
        return v;
    }
    static COleVariant Currency(std::int64_t scaled) {
        COleVariant v;
        v.vt = VT_CY;
        v.cyVal.int64 = scaled;
        return v;
    }
    static COleVariant Date(DATE d) {
        COleVariant v;
        v.vt = VT_DATE;
        v.date = d;
        return v;
    }
    static COleVariant Bytes(std::vector<BYTE> b) {
        COleVariant v;
        v.vt = VT_BYTES;
        v.bytes = std::move(b);
        return v;
    }

    bool IsNull() const { return vt == VT_NULL; }
    bool IsEmpty() const { return vt == VT_EMPTY; }
    void Clear() { *this = COleVariant(); }
    void SetNull() {
        Clear();
        vt = VT_NULL;
    }

    // Same type and value (strings and byte arrays compare by bytes).
    friend bool operator==(const COleVariant& a, const COleVariant& b);
    friend bool operator!=(const COleVariant& a, const COleVariant& b) { return !(a == b); }
};

// Converts src into the type vt. VariantChangeType uses the user locale as
// VariantChangeTypeEx does with LOCALE_USER_DEFAULT. Text converts to numbers
// with the locale's separators (surrounding blanks allowed, a blank-only text
// is refused); numbers convert to text in their plain form ("-1" for true).
// Null converts to nothing but Null. DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW on
// failure, dst left empty.
HRESULT VariantChangeType(COleVariant& dst, const COleVariant& src, unsigned short flags,
                          VARTYPE vt);
HRESULT VariantChangeTypeEx(COleVariant& dst, const COleVariant& src, LCID lcid,
                            unsigned short flags, VARTYPE vt);

// The calendar parts of a date the engine can hold (1 January 100 to 31
// December 9999); false outside it. Dates are made with the core's
// OleDateFromParts (timeval.h).
bool OleDateToParts(DATE d, int& year, int& month, int& day, int& hour, int& minute, int& second);

// The currency formatting the value-text conversions use.
class COleCurrency {
public:
    CURRENCY m_cur;
    explicit COleCurrency(std::int64_t scaled = 0) { m_cur.int64 = scaled; }
    // The plain text ("-1234.5"), then formatted by the locale unless flags hold
    // LOCALE_NOUSEROVERRIDE, in which case the plain text with the locale's
    // decimal separator is returned.
    CString Format(DWORD flags = 0, LCID lcid = LANG_USER_DEFAULT) const;
};

// The text of a date under the user locale's short date and time: the date
// alone at midnight, the time alone on day 0, both otherwise; "" when the
// date is out of range.
CString VariantDateText(DATE d);
