/*
 * Checks how DAO field types are looked up and named, which defaults they give a new field, and
 * how values turn into text and text into values. The fixture swaps the string loader for a small
 * table and remembers the user locale, because names, messages and number formats depend on these
 * two settings. The tests then set the locale they need before they convert. Most of them run
 * through a table of cases and stream the input into the failure message.
 */
#include "database/engine/dbfieldtypes.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A type name holds two forms in one string, the short one before the line break and the longer
// one after it. "Yes/No" has no break, so both forms give the whole string. An id outside the
// table returns false and leaves out as it was.
bool TestStrings(UINT id, CString& out) {
    static const std::map<UINT, const char*> s = {
        {IDS_DBTYPE_TEXT, "Text\nCharacters"},
        {IDS_DBTYPE_LONG, "Long\nLong integer"},
        {IDS_DBTYPE_AUTONUMBER, "AutoNumber\nCounter"},
        {IDS_DBTYPE_YESNO, "Yes/No"},
        {17692, "Duplicate value"},
        {17699, "A value is required"},
        {IDP_DB_CONVERT_FAILED, "The value is not allowed"}};
    auto it = s.find(id);
    if (it == s.end())
        return false;
    out = it->second;
    return true;
}

class FieldTypes : public ::testing::Test {
protected:
    void SetUp() override {
        CString::SetStringLoader(TestStrings);
        // The tests change the user locale, so the one in force is kept here and put back in
        // TearDown. Otherwise a later test would format with a leftover locale.
        saved = NlsUserLocale();
    }
    void TearDown() override {
        // Without this, tests that run later would still read their strings from TestStrings.
        CString::SetStringLoader(nullptr);
        NlsSetUserLocale(saved);
    }
    NlsLocale saved;
};

CDaoFieldInfo Field(short type, long attributes = 0) {
    CDaoFieldInfo f;
    f.m_nType = type;
    f.m_lAttributes = attributes;
    return f;
}

TEST_F(FieldTypes, TableRowsAndLookUps) {
    const DBFieldTypeRow* t = DBFieldTypeTable();
    // The type bit is 1 << (type - 1) for every row but GUID.
    for (int i = 0; i < DB_FIELD_TYPE_ROWS; ++i) {
        // dbGUID is 15, so the shift would give 0x4000. Its row holds 0x1000 instead, the bit
        // right after the 0x800 of dbMemo (12).
        if (t[i].daoType == dbGUID)
            EXPECT_EQ(t[i].typeBit, 0x1000u);
        else
            EXPECT_EQ(t[i].typeBit, 1u << (t[i].daoType - 1)) << i;
    }
    // One more row follows the counted ones, and its name id of all ones marks it as the end.
    EXPECT_EQ(t[DB_FIELD_TYPE_ROWS].nameId, 0xFFFFFFFFu);
    // Long finds its own row, AutoNumber is a Long with the attribute.
    EXPECT_EQ(DBFieldInfoClassBits(Field(dbLong), 0xFF), 0x3u);
    EXPECT_EQ(DBFieldInfoRuleFlags(Field(dbLong), 0xFF), 0x1Fu);
    // The attribute alone selects another row here: class bits 2 instead of 3, and rule flags 3
    // instead of 0x1F. A lookup by type number only would give an AutoNumber field the answers of
    // a plain Long.
    EXPECT_EQ(DBFieldInfoClassBits(Field(dbLong, dbAutoIncrField), 0xFF), 0x2u);
    EXPECT_EQ(DBFieldInfoRuleFlags(Field(dbLong, dbAutoIncrField), 0xFF), 0x3u);
    // The key packs the type into the low word and the attributes into the high word. A bare type
    // number such as dbBoolean is therefore also a valid key, with no attributes. FALSE asks for
    // the short form of the name, TRUE for the longer one.
    EXPECT_EQ(DBFieldTypeName(MAKELONG(dbLong, dbAutoIncrField), FALSE), "AutoNumber");
    EXPECT_EQ(DBFieldTypeName(MAKELONG(dbText, 0), TRUE), "Characters");
    EXPECT_EQ(DBFieldTypeName(dbBoolean, FALSE), "Yes/No");
    EXPECT_EQ(DBFieldTypeName(dbBoolean, TRUE), "Yes/No");
    // Binary and anything else: the end row.
    EXPECT_EQ(DBFieldTypeName(dbBinary, FALSE), "");
    EXPECT_EQ(DBFieldTypeClassBits(dbBinary, 0xFF), 0u);
    EXPECT_EQ(DBFieldTypeVarType(dbBinary), VT_UNKNOWN);
    EXPECT_EQ(DBFieldTypeBit(-1), 0u);
    EXPECT_FALSE(DBIsKnownFieldType(Field(dbBinary)));
    // Text forms: all but GUID and Long Binary; Byte is not listed and counts as true.
    for (short ty : {dbText, dbMemo, dbByte, dbInteger, dbLong, dbSingle, dbDouble, dbDate,
                     dbCurrency, dbBoolean})
        EXPECT_TRUE(DBFieldHasTextForm(Field(ty))) << ty;
    EXPECT_FALSE(DBFieldHasTextForm(Field(dbGUID)));
    EXPECT_FALSE(DBFieldHasTextForm(Field(dbLongBinary)));
    EXPECT_TRUE(DBIsScaledNumberType(dbCurrency) && DBIsScaledNumberType(dbDate));
    EXPECT_FALSE(DBIsScaledNumberType(dbLong) || DBIsScaledNumberType(dbText));
    // The argument is not a DAO type number: 2 would be dbByte there, but it gives dbMemo here,
    // while 13 gives dbByte.
    EXPECT_EQ(DBSettingsFieldType(2), dbMemo);
    EXPECT_EQ(DBSettingsFieldType(13), dbByte);
}

TEST_F(FieldTypes, DefaultsOfANewField) {
    struct Case {
        short type;
        long attributes;
        BOOL zeroLength;
        long size;
    };
    const Case cases[] = {
        {dbBoolean, 0x21, FALSE, 1}, {dbByte, 0x21, FALSE, 1},   {dbInteger, 0x21, FALSE, 2},
        {dbLong, 0x21, FALSE, 4},    {dbSingle, 0x21, FALSE, 4}, {dbCurrency, 0x21, FALSE, 8},
        {dbDate, 0x21, FALSE, 8},    {dbText, 0x22, TRUE, 255},  {dbMemo, 0x22, TRUE, 64000},
        {dbGUID, 0x21, FALSE, 16},   {dbLongBinary, 0, TRUE, 7}};
    for (auto& c : cases) {
        // The field starts with attributes, size, required flag and default text that a new field
        // should not have, so anything left over shows up. Long Binary is the exception: its
        // attributes are cleared, but the size 7 and the zero-length flag set here stay as they
        // were.
        CDaoFieldInfo f = Field(c.type, 0x4000);
        f.m_bAllowZeroLength = TRUE;
        f.m_lSize = 7;
        f.m_bRequired = TRUE;
        f.m_strDefaultValue = "x";
        DBFieldInfoSetDefaults(f, FALSE);
        EXPECT_EQ(f.m_lAttributes, c.attributes) << c.type;
        EXPECT_EQ(f.m_bAllowZeroLength, c.zeroLength) << c.type;
        EXPECT_EQ(f.m_lSize, c.size) << c.type;
        EXPECT_FALSE(f.m_bRequired);
        EXPECT_EQ(f.m_strDefaultValue, "");
    }
    CDaoFieldInfo a = Field(dbLong);
    DBFieldInfoSetDefaults(a, TRUE);
    // This is the 0x21 of a plain Long plus dbAutoIncrField, 0x10.
    EXPECT_EQ(a.m_lAttributes, 0x31);
}

TEST_F(FieldTypes, ValueTextInJapaneseAndCLocales) {
    DATE dt;
    OleDateFromParts(2024, 3, 5, 13, 4, 5, dt);
    // A date at midnight is shown without a time, so this one ends after the day while dt also
    // shows 13:04:05.
    DATE day;
    OleDateFromParts(2024, 3, 5, 0, 0, 0, day);
    struct Case {
        COleVariant value;
        // Chooses the pair of words for a boolean: with 0 true is "True", with 2 false is "OFF",
        // and with 3 true is "Yes".
        int boolWords;
        BOOL format;
        const char* japanese;
        const char* c;
    };
    // Currency is held in ten-thousandths, so 12345000 is 1234.5. The Japanese locale shows no
    // decimals and rounds it to 1,235, the C locale shows two. Currency gets its separators even
    // when format is FALSE, but a Double gets them only when it is TRUE.
    const Case cases[] = {
        {COleVariant::Double(1234.5), 1, FALSE, "1234.5", "1234.5"},
        {COleVariant::Double(1234.5), 1, TRUE, "1,234.50", "1,234.50"},
        {COleVariant::Single(0.1f), 1, FALSE, "0.1", "0.1"},
        {COleVariant::Long(-42), 1, TRUE, "-42", "-42"},
        {COleVariant::Currency(12345000), 1, FALSE, "\\1,235", "$1,234.50"},
        {COleVariant::Date(dt), 1, FALSE, "2024/03/05 13:04:05", "3/5/2024 13:04:05"},
        {COleVariant::Date(day), 1, FALSE, "2024/03/05", "3/5/2024"},
        {COleVariant::Bool(true), 0, FALSE, "True", "True"},
        {COleVariant::Bool(false), 2, FALSE, "OFF", "OFF"},
        {COleVariant::Bool(true), 3, FALSE, "Yes", "Yes"},
        {COleVariant::Null(), 1, FALSE, "", ""},
        {COleVariant("\x93\xfa\x96\x7b"), 1, TRUE, "\x93\xfa\x96\x7b", "\x93\xfa\x96\x7b"},
    };
    for (auto& c : cases) {
        NlsSetUserLocale(NlsLocale::Japanese());
        EXPECT_EQ(DBVariantToText(c.value, c.boolWords, c.format), c.japanese) << c.japanese;
        NlsSetUserLocale(NlsLocale::C());
        EXPECT_EQ(DBVariantToText(c.value, c.boolWords, c.format), c.c) << c.c;
    }
    // Equal separators: the plain text even with formatting asked for.
    NlsLocale same = NlsLocale::C();
    // The decimal sign of the C locale is already a point, so grouping would give 1.234.50, which
    // nobody could read back.
    same.thousand = ".";
    NlsSetUserLocale(same);
    EXPECT_EQ(DBVariantToText(COleVariant::Double(1234.5), 1, TRUE), "1234.5");
    // A decimal comma still formats currency (the formatter reads '.').
    NlsLocale comma = NlsLocale::C();
    comma.decimal = ",";
    comma.thousand = ".";
    // Numbers and money have separators of their own in a locale. Both pairs are switched because
    // the checks below format a currency and a Double.
    comma.monDecimal = ",";
    comma.monThousand = ".";
    NlsSetUserLocale(comma);
    EXPECT_EQ(DBVariantToText(COleVariant::Currency(12345000), 1, FALSE), "$1.234,50");
    EXPECT_EQ(DBVariantToText(COleVariant::Double(1234.5), 1, TRUE), "1.234,50");
    // Plain text for export and comparisons.
    NlsSetUserLocale(NlsLocale::C());
    // This text carries no currency sign and no grouping, unlike the $1,234.50 that
    // DBVariantToText gives for the same value and locale.
    EXPECT_EQ(DBValueToText(COleVariant::Currency(12345000), nullptr), "1234.5");
    // A boolean has no wording of its own here, so without a words object the result is empty.
    EXPECT_EQ(DBValueToText(COleVariant::Bool(true), nullptr), "");
    struct Words : CDBBooleanWords {
        CString BooleanToText(BOOL v) const override { return v ? "Oui" : "Non"; }
    } words;
    EXPECT_EQ(DBValueToText(COleVariant::Bool(true), &words), "Oui");
    EXPECT_EQ(DBValueToText(COleVariant::Bytes({1, 2}), &words), "");
}

TEST_F(FieldTypes, TextToValue) {
    // In this locale the backslash byte is the currency sign, so "\1,234" below reads as 1234 and
    // is held as 12340000.
    NlsSetUserLocale(NlsLocale::Japanese());
    struct Case {
        short type;
        const char* text;
        BOOL ok;
        COleVariant expected;
    };
    // For a boolean, blanks around the text and letter case are ignored. Blank text is Null, and
    // any other text that is not the yes word is false rather than an error. For a Long, empty
    // text is Null but a single blank is refused. 40000 is refused because an Integer ends at
    // 32767.
    const Case cases[] = {
        {dbBoolean, "  yes ", TRUE, COleVariant::Bool(true)},
        {dbBoolean, "Yes!", TRUE, COleVariant::Bool(false)},
        {dbBoolean, "   ", TRUE, COleVariant::Null()},
        {dbBoolean, "", TRUE, COleVariant::Null()},
        {dbBoolean, "\x82\x78\x82\x85\x82\x93", TRUE,
         COleVariant::Bool(false)}, // full-width "Yes": width differs
        {dbLong, "", TRUE, COleVariant::Null()},
        {dbLong, " ", FALSE, COleVariant()},
        {dbLong, "1,234", TRUE, COleVariant::Long(1234)},
        {dbInteger, "40000", FALSE, COleVariant()},
        {dbDate, "2024/02/30", FALSE, COleVariant()},
        {dbCurrency, "\\1,234", TRUE, COleVariant::Currency(12340000)},
        {dbText, "  keep  ", TRUE, COleVariant("  keep  ")},
        {dbGUID, "x", FALSE, COleVariant()},
    };
    for (auto& c : cases) {
        CString text = c.text;
        COleVariant v;
        EXPECT_EQ(DBTextToVariant(c.type, text, v, "Yes"), c.ok) << c.text;
        // The value is compared only after a success, so nothing is promised about what a refused
        // text leaves in v.
        if (c.ok) {
            EXPECT_TRUE(v == c.expected) << c.text;
        }
    }
    CDaoFieldInfo autoField = Field(dbLong, dbAutoIncrField);
    CString five = "5";
    COleVariant v;
    // The same "5" is accepted for a plain Long below; the AutoNumber attribute alone makes it
    // fail.
    EXPECT_FALSE(DBFieldInfoTextToVariant(autoField, five, v, "Yes"));
    EXPECT_TRUE(DBFieldInfoTextToVariant(Field(dbLong), five, v, "Yes"));
    // Stricter than DBTextToVariant, which turns empty text into Null for a Long.
    EXPECT_FALSE(DBChangeVariantType(dbLong, "", v));
    EXPECT_TRUE(DBChangeVariantType(dbBoolean, "-1", v) && v.boolVal == -1);
    EXPECT_TRUE(DBVariantToFieldType(dbText, COleVariant::Long(7), v) && v.strVal == "7");
    // Empty text passes as an integer, and the range is that of 16 bits: -32768 is the lowest
    // value, and 32768 is one too high.
    EXPECT_TRUE(DBIsIntegerText(""));
    EXPECT_TRUE(DBIsIntegerText("-32768"));
    EXPECT_FALSE(DBIsIntegerText("32768"));
    EXPECT_FALSE(DBIsIntegerText("abc"));
}

TEST_F(FieldTypes, DaoErrorMessages) {
    struct Case {
        long jet;
        const char* text;
    };
    // Three error numbers share the message about a missing value, and 3011 gives an empty text.
    const Case cases[] = {{3022, "Duplicate value"},          {3314, "A value is required"},
                          {3315, "A value is required"},      {3058, "A value is required"},
                          {3316, "The value is not allowed"}, {3011, ""}};
    for (auto& c : cases) {
        EXPECT_EQ(DBDaoErrorText(CDaoException(c.jet, "")), c.text) << c.jet;
    }
    // These compare the message id itself, so they do not depend on the strings in TestStrings.
    EXPECT_EQ(DBDaoErrorMessageId(DaoScode(3200)), 17695u);
    EXPECT_EQ(DBDaoErrorMessageId(DaoScode(3201)), 17701u);
}

} // namespace
