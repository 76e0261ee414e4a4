// Field types of the database side and the conversions between field values
// and the texts users see and type. Free functions over constant tables.
#pragma once

#include "platform/core/cstring.h"
#include "platform/dao/daoinfo.h"
#include "platform/dao/variant.h"
#include "resources/zvuitext/zvuitext_ids.h"

// What the value-text conversions need of a database document: its words for
// Yes/No values. The database document implements it.
class CDBBooleanWords {
public:
    virtual ~CDBBooleanWords() = default;
    // The true word for TRUE, the false word otherwise.
    virtual CString BooleanToText(BOOL value) const = 0;
};

// Class bits of the field-type table.
constexpr DWORD DBCLASS_TEXTCELL = 0x1;
constexpr DWORD DBCLASS_NUMERIC = 0x2;
constexpr DWORD DBCLASS_LONGDATA = 0x4;

struct DBFieldTypeRow {
    UINT nameId;
    long daoType;
    DWORD classBits;
    DWORD typeBit;
    DWORD ruleFlags;
    VARTYPE varType;
};

// The 13 rows and the end row, in their fixed order.
const DBFieldTypeRow* DBFieldTypeTable();
constexpr int DB_FIELD_TYPE_ROWS = 13;

DWORD DBFieldTypeBit(short type);
DWORD DBFieldTypeClassBits(short type, DWORD mask);
VARTYPE DBFieldTypeVarType(short type);
// typeAndAttributes: the DAO type in the low 16 bits, the field attributes in
// the high 16 bits. secondPart chooses the text after the line feed.
CString DBFieldTypeName(DWORD typeAndAttributes, BOOL secondPart);

DWORD DBFieldInfoClassBits(const CDaoFieldInfo& info, DWORD mask);
DWORD DBFieldInfoRuleFlags(const CDaoFieldInfo& info, DWORD mask);
BOOL DBIsKnownFieldType(const CDaoFieldInfo& info);
BOOL DBIsAutoNumber(const CDaoFieldInfo& info);
BOOL DBIsMemoField(const CDaoFieldInfo& info);
BOOL DBIsLongBinaryField(const CDaoFieldInfo& info);
BOOL DBFieldHasTextForm(const CDaoFieldInfo& info);
BOOL DBIsScaledNumberType(short type);
// DAO type of field index (0 to 13) of the hidden settings tables; 0 outside.
short DBSettingsFieldType(int index);

void DBFieldInfoSetDefaults(CDaoFieldInfo& info, BOOL autoIncrement);

// boolWords: 0 True/False, 2 ON/OFF, others Yes/No. formatNumbers applies the
// locale's number format to Single and Double values.
CString DBVariantToText(const COleVariant& value, int boolWords, BOOL formatNumbers);
CString DBValueToText(const COleVariant& value, const CDBBooleanWords* document);
CString DBBooleanWord(const CString& text, int boolWords);

BOOL DBTextToVariant(short type, CString& text, COleVariant& value, const CString& trueWord);
BOOL DBFieldInfoTextToVariant(const CDaoFieldInfo& info, CString& text, COleVariant& value,
                              const CString& trueWord);
BOOL DBChangeVariantType(short type, const CString& text, COleVariant& value);
BOOL DBVariantToFieldType(short type, const COleVariant& source, COleVariant& value);
BOOL DBIsIntegerText(const CString& text);

// The message text for the exception's code ("" when the table has none).
CString DBDaoErrorText(const CDaoException& e);
// The message id the error table gives for an SCODE, 0 when none.
UINT DBDaoErrorMessageId(SCODE scode);
