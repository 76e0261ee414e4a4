/*
 * Describes DAO field types by table and converts field values to text and back. RowOf finds the
 * row of a type and gives the end row for an unknown one, so the lookup functions always have a
 * row to read. Text is turned into a value by taking the variant type from that row and letting
 * OLE convert, with VT_UNKNOWN marking types that have no such conversion. The way to text follows
 * the value's own variant type and the user's locale. A separate table turns DAO error codes into
 * message ids.
 */
#include "database/engine/dbfieldtypes.h"

#include "database/engine/dbstring.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <cstring>

namespace {
// Order matters. The Long row stands before the AutoNumber row, which has the same DAO type, so a
// search by type finds Long. The last row is the answer for unknown types and must stay at index
// DB_FIELD_TYPE_ROWS; the search finds dbLongBinary in the row before it.
const DBFieldTypeRow kTypes[] = {
    {IDS_DBTYPE_TEXT, dbText, 0x5, 0x200, 0x1F, VT_BSTR},
    {IDS_DBTYPE_MEMO, dbMemo, 0x5, 0x800, 0x1F, VT_BSTR},
    {IDS_DBTYPE_BYTE, dbByte, 0x3, 0x2, 0x10, VT_UI1},
    {IDS_DBTYPE_INTEGER, dbInteger, 0x3, 0x4, 0x10, VT_I2},
    {IDS_DBTYPE_LONG, dbLong, 0x3, 0x8, 0x1F, VT_I4},
    {IDS_DBTYPE_SINGLE, dbSingle, 0x3, 0x20, 0x10, VT_R4},
    {IDS_DBTYPE_DOUBLE, dbDouble, 0x3, 0x40, 0x1F, VT_R8},
    {IDS_DBTYPE_GUID, dbGUID, 0x0, 0x1000, 0x10, VT_UNKNOWN},
    {IDS_DBTYPE_DATETIME, dbDate, 0x3, 0x80, 0x1F, VT_DATE},
    {IDS_DBTYPE_CURRENCY, dbCurrency, 0x3, 0x10, 0x1F, VT_CY},
    {IDS_DBTYPE_AUTONUMBER, dbLong, 0x2, 0x8, 0x3, VT_I4},
    {IDS_DBTYPE_YESNO, dbBoolean, 0x0, 0x1, 0x1F, VT_BOOL},
    {IDS_DBTYPE_LONGBINARY, dbLongBinary, 0x4, 0x400, 0x10, VT_UNKNOWN},
    {0xFFFFFFFF, dbLongBinary, 0, 0, 0, VT_UNKNOWN},
};
// Index of the AutoNumber row, counted from 0; it has to follow if rows are inserted above it.
constexpr int kAutoRow = 10;

// The text-form table, ended by (23, 23).
const short kTextForm[][2] = {{dbText, 1},     {dbMemo, 1},    {dbInteger, 1},    {dbLong, 1},
                              {dbSingle, 1},   {dbDouble, 1},  {dbGUID, 0},       {dbDate, 1},
                              {dbCurrency, 1}, {dbBoolean, 1}, {dbLongBinary, 0}, {23, 23}};

const short kSettingsTypes[14] = {dbByte, dbLong, dbMemo, dbLong, dbInteger, dbInteger, dbByte,
                                  dbByte, dbByte, dbByte, dbByte, dbByte,    dbByte,    dbByte};

// The search stops at the code 0xFFFFFFFF, so that pair must stay last. Several codes may share
// one message.
const std::pair<std::uint32_t, UINT> kDaoErrors[] = {
    {0x800A0BCE, 17692}, {0x800A0BD2, 17693}, {0x800A0C06, 17694},
    {0x800A0C35, 17711}, {0x800A0C80, 17695}, {0x800A0C81, 17701},
    {0x800A0C8B, 17700}, {0x800A0CD1, 17697}, {0x800A0BF2, 17699},
    {0x800A0CF2, 17699}, {0x800A0CF3, 17699}, {0x800A0CF4, IDP_DB_CONVERT_FAILED},
    {0xFFFFFFFF, 0}};

// The row of a type: the first whose DAO type matches, else the end row.
const DBFieldTypeRow& RowOf(short type) {
    long t = long(type); // sign-extended
    for (int i = 0; i < DB_FIELD_TYPE_ROWS; ++i)
        if (kTypes[i].daoType == t)
            return kTypes[i];
    return kTypes[DB_FIELD_TYPE_ROWS];
}

// Only the field info can tell AutoNumber from Long, because the difference lies in an attribute
// and not in the type.
const DBFieldTypeRow& RowOf(const CDaoFieldInfo& info) {
    if (info.m_nType == dbLong && (info.m_lAttributes & dbAutoIncrField))
        return kTypes[kAutoRow];
    return RowOf(info.m_nType);
}

// The locale's decimal separator turned back into '.', for the formatters.
std::string PlainNumber(const CString& text) {
    const NlsLocale& l = NlsUserLocale();
    std::string s = text.str();
    if (l.decimal != ".") {
        // Only the first separator is replaced, which is enough for a number without grouping:
        // with a decimal comma, "1234,5" becomes "1234.5".
        size_t p = s.find(l.decimal.str());
        if (p != std::string::npos)
            s.replace(p, size_t(l.decimal.GetLength()), ".");
    }
    return s;
}
} // namespace

const DBFieldTypeRow* DBFieldTypeTable() {
    return kTypes;
}

DWORD DBFieldTypeBit(short type) {
    return RowOf(type).typeBit;
}
DWORD DBFieldTypeClassBits(short type, DWORD mask) {
    return RowOf(type).classBits & mask;
}
VARTYPE DBFieldTypeVarType(short type) {
    return RowOf(type).varType;
}

// The argument packs the type in the low word and the field attributes in the high word. The
// auto-increment attribute wins over the type, and an unknown type gives an empty name.
CString DBFieldTypeName(DWORD typeAndAttributes, BOOL secondPart) {
    short type = short(LOWORD(typeAndAttributes));
    DWORD attributes = HIWORD(typeAndAttributes);
    UINT id = (attributes & dbAutoIncrField) ? IDS_DBTYPE_AUTONUMBER : RowOf(type).nameId;
    if (id == 0xFFFFFFFF)
        return CString();
    CString s;
    s.LoadString(id);
    // A name resource may hold two parts divided by a line feed; a name without one is returned
    // whole for either part.
    int lf = s.Find('\n');
    if (lf < 0)
        return s;
    return secondPart ? s.Mid(lf + 1) : s.Left(lf);
}

// Goes by the field info, so an AutoNumber field gets its own row, where DBFieldTypeClassBits
// would give it the bits of Long.
DWORD DBFieldInfoClassBits(const CDaoFieldInfo& info, DWORD mask) {
    return RowOf(info).classBits & mask;
}
DWORD DBFieldInfoRuleFlags(const CDaoFieldInfo& info, DWORD mask) {
    return RowOf(info).ruleFlags & mask;
}
// Only the end row has this name id, so the test asks whether the search ran through without a
// match.
BOOL DBIsKnownFieldType(const CDaoFieldInfo& info) {
    return RowOf(info.m_nType).nameId != 0xFFFFFFFF;
}
BOOL DBIsAutoNumber(const CDaoFieldInfo& info) {
    return info.m_nType == dbLong && (info.m_lAttributes & dbAutoIncrField) != 0;
}
BOOL DBIsMemoField(const CDaoFieldInfo& info) {
    return info.m_nType == dbMemo;
}
BOOL DBIsLongBinaryField(const CDaoFieldInfo& info) {
    return info.m_nType == dbLongBinary;
}
// The result is the table's second number, to be tested for nonzero and not compared with TRUE: a
// type that is not listed, such as dbByte, stops at the end pair and returns 23.
BOOL DBFieldHasTextForm(const CDaoFieldInfo& info) {
    int i = 0;
    while (kTextForm[i][0] != 23 && kTextForm[i][0] != info.m_nType)
        ++i;
    return kTextForm[i][1];
}
// Relies on the DAO numbering, in which Currency, Single, Double and Date are 5 to 8; a date
// therefore counts too.
BOOL DBIsScaledNumberType(short type) {
    return type >= dbCurrency && type <= dbDate;
}
// An index outside 0 to 13 gives 0, which is no DAO field type.
short DBSettingsFieldType(int index) {
    return (index >= 0 && index < 14) ? kSettingsTypes[index] : 0;
}

// The caller must set m_nType first, since size and flags follow from it. The name is not touched.
void DBFieldInfoSetDefaults(CDaoFieldInfo& info, BOOL autoIncrement) {
    info.m_nOrdinalPosition = 0;
    info.m_bRequired = FALSE;
    info.m_lCollatingOrder = 0;
    info.m_lAttributes = 0;
    info.m_strValidationRule = "";
    info.m_strValidationText = "";
    info.m_strDefaultValue = "";
    // Assigned before the switch, whose cases only add flags with |=, so an AutoNumber Long ends
    // up auto-increment, fixed and updatable.
    if (autoIncrement)
        info.m_lAttributes = dbAutoIncrField;
    // Shared by the types of fixed width; the size is in bytes, and a zero-length value makes no
    // sense for them.
    auto fixed = [&](long size) {
        info.m_lAttributes |= dbFixedField | dbUpdatableField;
        info.m_bAllowZeroLength = FALSE;
        info.m_lSize = size;
    };
    switch (info.m_nType) {
    case dbBoolean:
    case dbByte:
        fixed(1);
        break;
    case dbInteger:
        fixed(2);
        break;
    case dbLong:
    case dbSingle:
        fixed(4);
        break;
    case dbCurrency:
    case dbDouble:
    case dbDate:
        fixed(8);
        break;
    case dbGUID:
        fixed(16);
        break;
    case dbText:
        info.m_lAttributes |= dbVariableField | dbUpdatableField;
        info.m_bAllowZeroLength = TRUE;
        info.m_lSize = 255;
        break;
    case dbMemo:
        info.m_lAttributes |= dbVariableField | dbUpdatableField;
        info.m_bAllowZeroLength = TRUE;
        info.m_lSize = 64000;
        break;
    // Other types, dbLongBinary among them, keep the size and zero-length setting they came with.
    default:
        break;
    }
}

CString DBBooleanWord(const CString& text, int boolWords) {
    // "-1" is what OLE makes of a true Boolean when it converts it to text. Any other text, "1"
    // included, counts as false.
    bool value = text == "-1";
    switch (boolWords) {
    case 0:
        return value ? "True" : "False";
    case 2:
        return value ? "ON" : "OFF";
    default:
        return value ? "Yes" : "No";
    }
}

// Null and values that OLE cannot convert both give an empty text, so the caller cannot tell them
// apart from an empty string.
CString DBVariantToText(const COleVariant& value, int boolWords, BOOL formatNumbers) {
    if (value.vt == VT_NULL)
        return CString();
    if (value.vt == VT_BSTR)
        return value.strVal;
    COleVariant text;
    // Converted once for all types; the cases below either return this text or use it as input for
    // the locale's formatting.
    if (FAILED(VariantChangeTypeEx(text, value, GetUserDefaultLCID(), 0, VT_BSTR)))
        return CString();
    char buf[100];
    switch (value.vt) {
    case VT_UI1:
    case VT_I2:
    case VT_I4:
        return text.strVal;
    case VT_R4:
    case VT_R8: {
        if (!formatNumbers)
            return text.strVal;
        char dec[8] = "", thou[8] = "";
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, dec, sizeof dec);
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thou, sizeof thou);
        // With the same sign for decimals and thousands a formatted number would be ambiguous, so
        // the plain conversion is kept.
        if (std::strcmp(dec, thou) == 0)
            return text.strVal;
        // The formatter reads '.' as the decimal point whatever the locale.
        if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, PlainNumber(text.strVal).c_str(), nullptr, buf,
                             sizeof buf) <= 1)
            return text.strVal;
        return CString(buf);
    }
    case VT_CY: {
        CString s =
            COleCurrency(value.cyVal.int64).Format(LOCALE_NOUSEROVERRIDE, GetUserDefaultLCID());
        char dec[8] = "", thou[8] = "";
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SMONDECIMALSEP, dec, sizeof dec);
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SMONTHOUSANDSEP, thou, sizeof thou);
        // The same test as for numbers, made with the locale's monetary separators.
        if (std::strcmp(dec, thou) == 0)
            return s;
        if (GetCurrencyFormatA(LOCALE_USER_DEFAULT, 0, PlainNumber(s).c_str(), nullptr, buf,
                               sizeof buf) == 0)
            return CString();
        return CString(buf);
    }
    case VT_DATE:
        return VariantDateText(value.date); // the user locale's short date and time
    case VT_BOOL:
        return DBBooleanWord(text.strVal, boolWords);
    default:
        return text.strVal;
    }
}

// Differs from DBVariantToText in that numbers are never grouped, the document supplies the Yes/No
// words, and types without a case give an empty text.
CString DBValueToText(const COleVariant& value, const CDBBooleanWords* document) {
    if (value.vt == VT_NULL)
        return CString();
    if (value.vt == VT_BSTR)
        return value.strVal;
    COleVariant text;
    if (FAILED(VariantChangeType(text, value, 0, VT_BSTR)))
        return CString();
    switch (value.vt) {
    case VT_BOOL:
        // Without a document there are no words to choose from, so a Boolean gives an empty text.
        return document ? document->BooleanToText(value.boolVal != 0) : CString();
    case VT_UI1:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
        return text.strVal;
    case VT_CY:
        return COleCurrency(value.cyVal.int64).Format(LOCALE_NOUSEROVERRIDE, GetUserDefaultLCID());
    case VT_DATE:
        return VariantDateText(value.date);
    default:
        return CString();
    }
}

// Text types take the text as it is, so an empty one becomes "" and not Null. For the other types
// an empty text means Null and succeeds, even where a filled one would be refused.
BOOL DBTextToVariant(short type, CString& text, COleVariant& value, const CString& trueWord) {
    VARTYPE vt = DBFieldTypeVarType(type);
    if (vt == VT_BSTR) {
        value = COleVariant(text);
        return TRUE;
    }
    COleVariant source(text);
    if (vt == VT_BOOL) {
        // Trims the caller's string as well, since text is passed by reference. Blanks alone thus
        // become empty and end as Null below.
        text.Trim();
        int consumed = 0, position = 0, end = 0;
        const char* hit = CompareNames(text, trueWord, 4, &consumed, &position, &end);
        // The match must begin at the first character of the text. Whatever is not accepted as the
        // true word becomes "0", so a Yes/No field takes an unknown word as false and reports no
        // error.
        bool isTrue = !text.IsEmpty() && hit == text.c_str() && end;
        source = COleVariant(isTrue ? "-1" : "0");
    }
    if (text.IsEmpty()) {
        value = COleVariant::Null();
        return TRUE;
    }
    // Tested after the empty text, which needs no conversion and may be Null for these types too.
    if (vt == VT_UNKNOWN)
        return FALSE;
    return SUCCEEDED(VariantChangeTypeEx(value, source, GetUserDefaultLCID(), 0, vt));
}

BOOL DBFieldInfoTextToVariant(const CDaoFieldInfo& info, CString& text, COleVariant& value,
                              const CString& trueWord) {
    // These fields are refused before the conversion, because DBTextToVariant would accept an
    // empty text as Null for them.
    if ((info.m_lAttributes & dbAutoIncrField) || !DBIsKnownFieldType(info) ||
        info.m_nType == dbLongBinary || info.m_nType == dbGUID)
        return FALSE;
    return DBTextToVariant(info.m_nType, text, value, trueWord);
}

// Has no special case for empty text or for a true word: everything but text types goes straight
// to OLE's conversion, and FALSE means that it failed.
BOOL DBChangeVariantType(short type, const CString& text, COleVariant& value) {
    VARTYPE vt = DBFieldTypeVarType(type);
    if (vt == VT_BSTR) {
        value = COleVariant(text);
        return TRUE;
    }
    if (vt == VT_UNKNOWN)
        return FALSE;
    return SUCCEEDED(VariantChangeType(value, COleVariant(text), 0, vt));
}

// Text types get no shortcut here, so a number given for a text field is converted to a string.
BOOL DBVariantToFieldType(short type, const COleVariant& source, COleVariant& value) {
    VARTYPE vt = DBFieldTypeVarType(type);
    if (vt == VT_UNKNOWN)
        return FALSE;
    return SUCCEEDED(VariantChangeType(value, source, 0, vt));
}

// An empty text passes. Otherwise the value has to fit dbInteger, which is 16 bits wide: "32767"
// passes and "40000" fails in the conversion.
BOOL DBIsIntegerText(const CString& text) {
    if (text.IsEmpty())
        return TRUE;
    COleVariant v;
    if (!DBChangeVariantType(dbInteger, text, v))
        return FALSE;
    return !DBValueToText(v, nullptr).IsEmpty();
}

UINT DBDaoErrorMessageId(SCODE scode) {
    for (int i = 0; kDaoErrors[i].first != 0xFFFFFFFF; ++i)
        if (kDaoErrors[i].first == std::uint32_t(scode))
            return kDaoErrors[i].second;
    return 0;
}

// An empty text means that the table has no message for the error; the caller has to supply its
// own wording then.
CString DBDaoErrorText(const CDaoException& e) {
    UINT id = DBDaoErrorMessageId(e.m_scode);
    CString s;
    if (id)
        s.LoadString(id);
    return s;
}
