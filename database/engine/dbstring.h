// String services of the database side over code-page strings that mix
// single-byte and double-byte characters: the width-blind comparison and
// search of names and texts, the voiced-kana conversion tables behind it,
// byte-safe cutting, valid and unique object names, a tokenizer and the
// delimited-line parser of the text import.
#pragma once

#include <functional>
#include <string>

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

#include <vector>

class CDaoDatabase;

// Options of CompareNames and DBFindText.
constexpr int DBCMP_CASE = 2;  // letter case counts
constexpr int DBCMP_WIDTH = 4; // characters must have the same width

// The nine conversion tables, in the template's block order (texts of strings
// 17702, 17703, 17704, the number array 17705, texts 17706, 17707, the number
// array 17708, the text of 17710, the text of 17709). Each entry points to the
// data or is null.
struct DBConversionBlock {
    const void* entries[9] = {};
};
void DBRegisterConversionTables(const DBConversionBlock& block);
// The block of the tables the program ships (voiced katakana, their marks and
// their hiragana twins), for the template to register at start-up.
const DBConversionBlock& DBDefaultConversionTables();
WORD DBConversionEntry(int table, int index);
// character: the two bytes of a double-byte character read little-endian.
WORD DBHalfWidthChar(WORD character);

// The first match of pattern in text, or null. consumed: source bytes the
// match covers; position: its byte offset; end: whether the normalized rest of
// the text from there fitted into the pattern's normalized length.
const char* CompareNames(const char* text, const char* pattern, int options, int* consumed,
                         int* position, int* end);
const char* DBFindText(const char* text, const char* pattern, int options, int* consumed,
                       int* position, int* end);
int DBNamesDiffer(const char* a, const char* b);
// A key under which two non-empty names are the same name (DBNamesDiffer gives 0)
// exactly when their keys are equal: for sets of names without pairwise comparison.
std::string DBNameKey(const char* name);

CString TruncateDBCS(int maxBytes, const CString& text);
int LastCharIndexDBCS(const CString& text);
CString DBMarkTemplateLineBreaks(const CString& templ);

CString DBMakeValidName(const CString& name);
// The first of base, then base's trailing number counted up keeping its
// width ("a007", "a008"; "Name", "Name1"), that taken refuses; a candidate
// longer than maxBytes ends the search and is returned as it is.
CString DBCountUpName(const CString& base, int maxBytes,
                      const std::function<bool(const CString&)>& taken);
CString DBMakeUniqueQueryName(const CString& base, CDaoDatabase* database);

class CStringToken {
public:
    static constexpr int kSlots = 256;
    CStringToken();
    ~CStringToken() = default;

    CString m_strSource;
    // Splits the source at the one-character separator, at most maxSplits
    // times (-1: 1000). The last slot takes the rest of the text when the
    // separators outnumber the slots, so no token is written past them.
    BOOL Split(const char* separator, int maxSplits);
    BOOL Seek(int mode, int index = 0);
    CString GetNext();
    BOOL IsEnd() const;

private:
    BOOL m_bSplit = FALSE;
    int m_nCurrent = -1;
    int m_nLast = -1;
    std::vector<CString> m_tokens;
    const char* m_pSeparator = nullptr;
};

class CCsvLine {
public:
    explicit CCsvLine(int capacity);
    void Resize(int capacity);
    void Clear();
    void SetSeparator(char separator) { m_separator = separator; }
    // Parses one record (without its line break). A quote left open runs to
    // the end of the line and never past it.
    void Parse(const char* line);
    int GetFieldCount() const { return m_nFound; }
    // Fields of the last record cut to 255 bytes.
    int GetCutCount() const { return m_nCut; }
    CString GetField(int index) const;
    // The field without a copy; an empty text past the fields.
    const CString& FieldRef(int index) const;
    BOOL IsNumeric(int index) const;

private:
    int m_nFound = 0;
    int m_nCut = 0;
    int m_nCapacity = 0;
    std::vector<CString> m_fields;
    char m_separator = ',';
};
