// Constants of the data-access layer: field types, field, table, index and
// relation attributes, recordset kinds and options, and the engine error codes
// that callers map to messages. The numeric values are the ones stored data and
// callers rely on.
#pragma once

#include <cstdint>

// Field types (CDaoFieldInfo::m_nType).
constexpr short dbBoolean = 1;
constexpr short dbByte = 2;
constexpr short dbInteger = 3;
constexpr short dbLong = 4;
constexpr short dbCurrency = 5;
constexpr short dbSingle = 6;
constexpr short dbDouble = 7;
constexpr short dbDate = 8;
constexpr short dbBinary = 9;
constexpr short dbText = 10;
constexpr short dbLongBinary = 11;
constexpr short dbMemo = 12;
constexpr short dbGUID = 15;

// Field attributes (CDaoFieldInfo::m_lAttributes).
constexpr long dbFixedField = 0x1;
constexpr long dbVariableField = 0x2;
constexpr long dbAutoIncrField = 0x10;
constexpr long dbUpdatableField = 0x20;
constexpr long dbDescending = 0x1;

// Table attributes.
constexpr long dbHiddenObject = 0x1;
constexpr long dbSystemObject = 0x80000002;

// Relation attributes.
constexpr long dbRelationUnique = 0x1;
constexpr long dbRelationDontEnforce = 0x2;
constexpr long dbRelationUpdateCascade = 0x100;
constexpr long dbRelationDeleteCascade = 0x1000;

// Recordset kinds and options.
constexpr int dbOpenTable = 1;
constexpr int dbOpenDynaset = 2;
constexpr int dbOpenSnapshot = 4;
constexpr int dbReadOnly = 4;
constexpr int dbAppendOnly = 8;

// Levels of information asked of Get...Info.
constexpr int AFX_DAO_PRIMARY_INFO = 1;
constexpr int AFX_DAO_SECONDARY_INFO = 2;
constexpr int AFX_DAO_ALL_INFO = 3;

// Engine error numbers (CDaoErrorInfo::m_lErrorCode). The exception's SCODE is
// 0x800A0000 plus the number.
namespace daoerr {
constexpr long ObjectNotFound = 3011;
constexpr long ObjectExists = 3012;
constexpr long NoCurrentRecord = 3021;
constexpr long DuplicateKey = 3022;
constexpr long FileNotFound = 3024;
constexpr long DiskFull = 3026;
constexpr long ReadOnlyDatabase = 3027;
constexpr long InvalidPassword = 3031;
constexpr long CannotOpen = 3049;
constexpr long Canceled = 3059;
constexpr long FileLocked = 3045;
constexpr long NullKey = 3058;
constexpr long SyntaxError = 3075;
constexpr long TableNotFound = 3078;
constexpr long InvalidName = 3125;
constexpr long NotInTransaction = 3034;
constexpr long InvalidOperation = 3219;
constexpr long TooLong = 3163;
constexpr long DataTypeMismatch = 3464;
constexpr long RelatedRecordsExist = 3200;
constexpr long RelatedRecordRequired = 3201;
constexpr long DatabaseExists = 3204;
constexpr long TableInUse = 3211;
constexpr long FieldNotFound = 3265;
constexpr long NotUpdatable = 3027;
constexpr long FieldRequired = 3314;
constexpr long ZeroLengthNotAllowed = 3315;
constexpr long ValidationRule = 3316;
constexpr long UpdateWithoutEdit = 3020;
constexpr long WrongPasswordScode = 3031;
constexpr long InternalError = 3000;
} // namespace daoerr

// 32-bit status code of an error, as stored in CDaoException::m_scode.
using SCODE = std::int32_t;
// SCODE of the engine error number n.
constexpr SCODE DaoScode(long n) {
    return SCODE(0x800A0000U | unsigned(n));
}
// The open of a database refused because its password is wrong.
constexpr SCODE E_DAO_WRONG_PASSWORD = SCODE(0x800A0BD7U);
