// Lengths as the user sees and types them. Labels store lengths in 1/720
// inch (a point is 10 units); the display unit is millimetres, inches or
// points. CMeasureUnit converts both ways, formats values for edit controls
// with the user's locale number format and parses typed text back.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

// Display unit codes.
enum : int { ZV_UNIT_MM = 0, ZV_UNIT_INCH = 1, ZV_UNIT_POINT = 2 };

// Locale value kinds (the numbers of the system's locale interface).
using LCTYPE = DWORD;
constexpr LCTYPE LOCALE_IMEASURE = 0x0D;
constexpr LCTYPE LOCALE_SDECIMAL = 0x0E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0F;
constexpr LCTYPE LOCALE_SGROUPING = 0x10;
constexpr LCTYPE LOCALE_ILZERO = 0x12;
constexpr LCTYPE LOCALE_INEGNUMBER = 0x1010;

// The user locale's value of that kind, or the default when the locale has
// none. Values come from Qt's default locale (the user's, unless a program or
// test set another with QLocale::setDefault).
CString GetLocaleString(LCTYPE type, LPCTSTR defaultText);
// The value read as a number (atoi); with leadingChars > 0 only that many
// leading characters count; 0 when the locale has no value.
int GetLocaleInt(LCTYPE type, int leadingChars);
BOOL IsUSMeasure();

// The application-wide display unit. With raw FALSE a stored point unit is
// replaced by the locale's length unit (inch on U.S. measure, else mm), for
// texts that have no point form.
int GetDisplayUnit(BOOL raw);
// Only the label template changes it (on loading its options and on the
// unit commands).
void SetAppDisplayUnit(int unit);

class CMeasureUnit {
public:
    // Ids of the unit text format strings; each receives the formatted number.
    static constexpr UINT IDS_UNIT_INCH = 1250;
    static constexpr UINT IDS_UNIT_MM = 1251;
    static constexpr UINT IDS_UNIT_POINT = 1252;

    CMeasureUnit();
    void Set(int unit, int base);
    int GetUnit() const { return m_nUnit; }

    // Internal units (1/720 inch) to the display unit.
    double ToDisplay(int value) const;
    // Display value to internal units, rounding as MulDiv does. Values beyond
    // the 32-bit range saturate at its ends.
    int FromDisplay(double value) const;
    // Spin positions: position + delta of an up-down change notice.
    int FromSpin(int position, int delta) const;
    int ToSpin(int value) const;

    // The value for an edit control, in the user's number format, with the
    // unit's text when asked.
    CString Format(int value, BOOL withUnitText) const;
    // Typed text back to internal units. Text that holds no number, or a
    // number that cannot be a length (not finite, or beyond the internal
    // range, such as "1e12"), gives the old value back unchanged; so does a
    // number equal to the old value as displayed.
    int Parse(LPCTSTR text, int oldValue) const;

    // Control seams of the edit-control helpers: the control's text goes
    // through these so that they work for any widget kind.
    template <class Window> void SetWindowText(Window* window, int value) const {
        window->SetWindowText(Format(value, TRUE));
    }
    template <class Window> int ParseWindowText(Window* window, int oldValue) const {
        CString text;
        window->GetWindowText(text);
        if (text.GetLength() > 260)
            text = text.Left(260);
        if (text.IsEmpty())
            return oldValue;
        return Parse(text, oldValue);
    }

    // Number of decimals shown and spin positions per 7200 internal units.
    static int Decimals(int unit);
    static int SpinScale(int unit);

private:
    int m_nUnit;
    int m_nBase = 720;
};

// Formats the plain number text ("-1234.5", as printf gives it) with the
// user's locale: separators, grouping, leading zero and negative order, with
// at most `digits` decimals. Empty on malformed input.
CString FormatLocaleNumber(const CString& plain, int digits);
