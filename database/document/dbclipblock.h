// The record clipboard of a database window. Copying records keeps a copy of
// their values in the document (one generation per document: each copy or
// cut replaces the last) and puts a small block on the clipboard that points
// back to it; copying columns puts the fields' identities and widths in the
// block. The block never carries the database's connect string or password:
// the connect string is written empty. Instead of in-process addresses it
// names this running program (a random instance id) and the source document
// (its id) and the generation of the stored records, so a paste from another
// program, from a document that has closed or from records a later copy has
// replaced is refused.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"
#include "platform/dao/variant.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <array>
#include <cstddef>
#include <vector>

class CArchive;
class CDBDocument;

// Block kinds.
constexpr DWORD DBCLIP_RECORDS = 3;
constexpr DWORD DBCLIP_COLUMNS_COPIED = 4;
constexpr DWORD DBCLIP_COLUMNS_CUT = 5;

// The store modes of StoreRecords.
constexpr int DBCLIP_STORE_COPY = 6;
constexpr int DBCLIP_STORE_CUT = 7;

// A field identity: DWORD, WORD, WORD, 8 bytes.
struct DBFieldId {
    DWORD data1 = 0;
    WORD data2 = 0, data3 = 0;
    std::array<BYTE, 8> data4{};
    bool operator==(const DBFieldId&) const = default;
};

// The records a copy or cut keeps in the source document.
struct DBClipRecords {
    DWORD generation = 0;
    CString table;
    std::vector<CString> fields;
    std::vector<std::vector<COleVariant>> records;
};

class CDBClipBlock {
public:
    // The paste side, before Serialize loads a block.
    CDBClipBlock() = default;

    // The payload, field by field in its fixed order.
    void Serialize(CArchive& ar);
    std::vector<BYTE> Write();
    // TRUE when the bytes hold one whole, well-formed block and nothing
    // after it; a malformed block leaves this one untouched.
    BOOL Read(const BYTE* data, size_t size);

    // The live document of this program the block points to, when the block
    // comes from this program and its records are that document's current
    // generation; null otherwise.
    CDBDocument* GetSourceDocument() const;
    DWORD GetKind() const { return m_nKind; }

    // Keeps the marked records of the document's open table as its new
    // clipboard generation and fills this block for them (copy or cut).
    BOOL StoreRecords(CDBDocument& document, int mode);
    // Appends the stored records to the target's open table, all in one
    // transaction: the fields the two tables share by name are copied,
    // AutoNumber fields are numbered by the target. On any refusal nothing
    // is appended. The appended records are marked and become one undo step.
    BOOL Paste(CDBDocument& target);

    // The payload's fields, in order.
    DWORD m_nSourceKind = 0;
    DWORD m_nKind = 0;
    CString m_strDatabase;
    CString m_strConnect;
    CString m_strObject;
    DWORD m_nItemCount = 0;
    DWORD m_nOne = 1;
    DWORD m_nSourceFieldCount = 0;
    // Where the program kept addresses, this system keeps: the instance id
    // (low and high words), the records' generation and count, the document id.
    DWORD m_nInstanceLow = 0;
    DWORD m_nInstanceHigh = 0;
    DWORD m_nGeneration = 0;
    DWORD m_nRecordCount = 0;
    DWORD m_nDocumentId = 0;
    std::vector<DBFieldId> m_ids;
    std::vector<DWORD> m_widths;
};

// The clipboard format of a document's record view: "Record" and a number
// that no other database document of this program has had.
CString DBRecordFormatName(const CDBDocument& document);

// The record view's commands: copy or cut the marked records to the
// clipboard, paste what the clipboard holds under the document's format.
BOOL DBCopyRecordsToClipboard(CDBDocument& document, BOOL cut);
BOOL DBCanPasteRecords(const CDBDocument& document);
BOOL DBPasteRecordsFromClipboard(CDBDocument& document);
