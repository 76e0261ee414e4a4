// Information records of tables, fields, indexes, relations and queries, and
// the exception the data-access layer throws (by value, caught by reference
// like the class library's other exceptions).
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/exceptions.h"
#include "platform/dao/daoconst.h"
#include "platform/dao/variant.h"

#include <vector>

struct CDaoFieldInfo {
    CString m_strName;
    short m_nType = 0;
    long m_lSize = 0;
    long m_lAttributes = 0;
    short m_nOrdinalPosition = 0;
    BOOL m_bRequired = FALSE;
    BOOL m_bAllowZeroLength = FALSE;
    long m_lCollatingOrder = 0;
    CString m_strForeignName;
    CString m_strSourceField;
    CString m_strSourceTable;
    CString m_strValidationRule;
    CString m_strValidationText;
    CString m_strDefaultValue;
    // Properties the user interface keeps with a field.
    CString m_strCaption;
    BOOL m_bHidden = FALSE;
};

struct CDaoIndexFieldInfo {
    CString m_strName;
    BOOL m_bDescending = FALSE;
};

struct CDaoIndexInfo {
    CString m_strName;
    std::vector<CDaoIndexFieldInfo> m_fields;
    short m_nFields = 0;
    BOOL m_bPrimary = FALSE;
    BOOL m_bUnique = FALSE;
    BOOL m_bClustered = FALSE;
    BOOL m_bIgnoreNulls = FALSE;
    BOOL m_bRequired = FALSE;
    BOOL m_bForeign = FALSE;
    long m_lDistinctCount = 0;
};

struct CDaoRelationFieldInfo {
    CString m_strName;
    CString m_strForeignName;
};

struct CDaoRelationInfo {
    CString m_strName;
    CString m_strTable;        // the primary table
    CString m_strForeignTable; // the table that refers to it
    long m_lAttributes = 0;
    std::vector<CDaoRelationFieldInfo> m_fields;
    short m_nFields = 0;
};

struct CDaoTableDefInfo {
    CString m_strName;
    BOOL m_bUpdatable = TRUE;
    long m_lAttributes = 0;
    DATE m_dateCreated = 0;
    DATE m_dateLastUpdated = 0;
    CString m_strSrcTableName;
    CString m_strConnect;
    CString m_strValidationRule;
    CString m_strValidationText;
    long m_lRecordCount = 0;
};

struct CDaoQueryDefInfo {
    CString m_strName;
    short m_nType = 0; // 0 select
    DATE m_dateCreated = 0;
    DATE m_dateLastUpdated = 0;
    BOOL m_bUpdatable = FALSE;
    BOOL m_bReturnsRecords = TRUE;
    CString m_strSQL;
    CString m_strConnect;
    short m_nODBCTimeout = 0;
};

struct CDaoErrorInfo {
    long m_lErrorCode = 0;
    CString m_strSource;
    CString m_strDescription;
    CString m_strHelpFile;
    long m_lHelpContext = 0;
};

class CDaoException : public CException {
    DECLARE_DYNAMIC(CDaoException)
public:
    CDaoException(long errorCode, const CString& description);
    CDaoException(const CDaoException& o);
    CDaoException& operator=(const CDaoException& o);

    SCODE m_scode;
    int m_nAfxDaoError = 0;
    CDaoErrorInfo* m_pErrorInfo; // points to the exception's own record

protected:
    CString Describe() const override { return m_info.m_strDescription; }

private:
    CDaoErrorInfo m_info;
};

// Throws a CDaoException for the engine error number with its text.
[[noreturn]] void DaoThrow(long errorCode, const CString& description = CString());
// The engine's text of an error number ("" when it has none).
CString DaoErrorDescription(long errorCode);
