/*
 * Converts an older binary database file into a new DAO database. The calls go in order: Open sets
 * the source and target, ReadFile parses the columns, templates and records into memory, and
 * Convert names the columns, rewrites the templates and writes everything out. Column types are
 * not stored in the old file but inferred from the values, using per-record bit masks filled in
 * while reading. Two numberings run side by side: the values of a record follow the file's column
 * order, while the new table's fields follow each column's position. Old and new names are also
 * passed to the merge object, if there is one, as aliases.
 */
#include "database/document/dblegacy.h"

#include "database/document/dbcomposite.h"
#include "database/document/dbfilecopy.h"
#include "database/document/dbjoint.h"
#include "database/document/dbsettings.h"
#include "database/document/dbsettingstable.h"
#include "database/engine/dbfieldtypes.h"
#include "database/engine/dbstring.h"
#include "document/objects/dbmerge.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// The low byte comes first: bytes 0x34 0x12 give 0x1234.
WORD Le16(const BYTE* p) {
    return WORD(p[0] | p[1] << 8);
}

// Reads exactly n bytes, never more than the file still holds.
bool ReadExact(CFile* file, void* to, UINT n) {
    try {
        // The remaining length is computed as length - at only after at is known not to exceed
        // length, as these are unsigned values and the difference would wrap. File exceptions
        // become false, so ReadFile handles a truncated and an unreadable file alike.
        const DWORD length = file->GetLength(), at = file->GetPosition();
        if (at > length || n > length - at)
            return false;
        return file->Read(to, n) == n;
    } catch (CException&) {
        return false;
    }
}

// Strips only spaces, not tabs or line breaks. Text of nothing but spaces becomes "".
CString Trimmed(const CString& text) {
    const std::string& s = text.str();
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return CString();
    const size_t last = s.find_last_not_of(' ');
    return CString(s.substr(first, last - first + 1));
}

} // namespace

// Accepts spaces, an optional sign, digits with at most one point, then spaces. " -12.5 " passes.
// "1 2" fails because the space moves the state to Trailing, where no digit may follow, and "5-"
// fails because a sign is allowed only in Leading. An empty value passes, so that gaps do not turn
// a number column into text.
bool LegacyValueIsNumber(const char* v, size_t n) {
    if (n == 0)
        return true;
    enum { Leading, Number, Trailing } state = Leading;
    bool digits = false, point = false;
    for (size_t i = 0; i < n; ++i) {
        const char c = v[i];
        if (c == ' ') {
            if (state == Number)
                state = Trailing;
        } else if (c == '-' || c == '+') {
            if (state != Leading)
                return false;
            state = Number;
        } else if (c >= '0' && c <= '9') {
            if (state == Trailing)
                return false;
            state = Number;
            digits = true;
        } else if (c == '.') {
            if (state == Trailing || point)
                return false;
            point = true;
            state = Number;
        } else {
            return false;
        }
    }
    // A sign or point without a digit is no number a number field could take.
    return digits;
}

bool LegacyValueIsShort(const CString& value) {
    const CString t = Trimmed(value);
    const std::string& s = t.str();
    // Seven characters are enough for a sign and six digits, and the cap keeps strtol far from
    // overflow. Zero-padded text longer than that is refused whatever its value, which makes
    // ColumnType choose dbDouble.
    if (s.empty() || s.size() > 7)
        return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size())
        return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9')
            return false;
    // Only whole numbers from -32768 to 32767 pass: "32767" does, "32768" does not.
    const long v = std::strtol(s.c_str(), nullptr, 10);
    return v >= -32768 && v <= 32767;
}

// The values lie one after another, each ended by a zero byte, so value i is found by skipping i
// terminators. For "12", 0, "ab", 0, value 1 starts at byte 3. An index past the stored values
// gives "", and a last value without a terminator runs to the end of the record.
CString CDBLegacyConverter::Record::Value(int i) const {
    size_t at = 0;
    for (int k = 0; k < i; ++k) {
        const void* nul = std::memchr(bytes.data() + at, 0, bytes.size() - at);
        if (!nul)
            return CString();
        at = size_t(static_cast<const BYTE*>(nul) - bytes.data()) + 1;
    }
    if (at >= bytes.size())
        return CString();
    const void* nul = std::memchr(bytes.data() + at, 0, bytes.size() - at);
    const size_t end = nul ? size_t(static_cast<const BYTE*>(nul) - bytes.data()) : bytes.size();
    return CString(std::string(reinterpret_cast<const char*>(bytes.data() + at), end - at));
}

bool CDBLegacyConverter::Record::IsEmpty() const {
    // A blank record is exactly one terminator per column and nothing else. A record of length 0
    // does not count as blank here.
    return bytes.size() == kLegacyColumnCount &&
           std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; });
}

// The table is named after the localized default with the number 1 appended. Aliases from an
// earlier conversion are cleared, so that the merge object holds just the names this one adds.
CDBLegacyConverter::CDBLegacyConverter(CDBMerge* merge) : m_pMerge(merge) {
    CString base;
    base.LoadString(IDS_DB_NEW_NAME);
    m_strTable.Format("%s%d", static_cast<const char*>(base), 1);
    if (m_pMerge)
        m_pMerge->ClearAliases();
}

void CDBLegacyConverter::Open(CFile* legacyFile, const CString& newPath) {
    m_pFile = legacyFile;
    m_strLegacyPath = legacyFile ? legacyFile->GetFilePath() : CString();
    m_strNewPath.Empty();
    // The target path is kept only when the source path contains a dot. Otherwise it stays empty,
    // and Convert answers FALSE without writing.
    if (m_strLegacyPath.Find('.') >= 0)
        m_strNewPath = newPath;
}

BOOL CDBLegacyConverter::ReadFile() {
    m_records.clear();
    m_templates.clear();
    if (!m_pFile)
        return FALSE;
    // The blocks must be read in this order, as each starts where the last one ended: header,
    // columns, an extension from version 2 on, templates, records. The template and record counts
    // come from the header.
    BYTE header[kLegacyDbHeaderSize];
    if (!ReadExact(m_pFile, header, sizeof header))
        return FALSE;
    m_nVersion = Le16(header + 6);
    const WORD recordCount = Le16(header + 8);
    const WORD templateCount = Le16(header + 10);
    BYTE columns[kLegacyColumnCount * kLegacyColumnSize];
    if (!ReadExact(m_pFile, columns, sizeof columns))
        return FALSE;
    for (int i = 0; i < kLegacyColumnCount; ++i) {
        const BYTE* c = columns + i * kLegacyColumnSize;
        Column& col = m_columns[size_t(i)];
        col.position = SHORT(Le16(c));
        // A name can fill its whole slot without a terminator, so the length is bounded by the
        // slot size.
        const size_t n = strnlen(reinterpret_cast<const char*>(c + 2), kLegacyColumnSize - 2);
        col.oldName = CString(std::string(reinterpret_cast<const char*>(c + 2), n));
        // An empty newName means the column has no field in the new table. NameColumns fills it
        // in, and BuildTemplates and WriteDatabase test it.
        col.newName.Empty();
    }
    if (m_nVersion >= 2) {
        // The extension's contents are not used, but it must be read to bring the file position to
        // the first template.
        BYTE extension[8];
        if (!ReadExact(m_pFile, extension, sizeof extension))
            return FALSE;
    }
    // Templates and records are gathered in locals and moved into the members only at the end.
    // After a failed read both members are therefore empty, not half filled.
    std::vector<std::vector<WORD>> templates;
    for (WORD t = 0; t < templateCount; ++t) {
        BYTE raw[kLegacyTemplateSize];
        if (!ReadExact(m_pFile, raw, sizeof raw))
            return FALSE;
        std::vector<WORD> codes;
        for (UINT k = 0; k < kLegacyTemplateCodes; ++k) {
            // The codes start after the first four bytes of a template, which are skipped. 0xFFFF
            // ends the list early; otherwise all kLegacyTemplateCodes entries are used.
            const WORD code = Le16(raw + 4 + 2 * k);
            if (code == 0xFFFF)
                break;
            codes.push_back(code);
        }
        templates.push_back(std::move(codes));
    }
    std::vector<Record> records;
    for (WORD r = 0; r < recordCount; ++r) {
        BYTE word[2];
        if (!ReadExact(m_pFile, word, 2))
            return FALSE;
        Record rec;
        // Each record starts with its length in two bytes, so it holds at most 65535 bytes.
        rec.bytes.resize(Le16(word));
        if (!rec.bytes.empty() && !ReadExact(m_pFile, rec.bytes.data(), UINT(rec.bytes.size())))
            return FALSE;
        size_t at = 0;
        for (int i = 0; i < kLegacyColumnCount && at < rec.bytes.size(); ++i) {
            const BYTE* start = rec.bytes.data() + at;
            const void* nul = std::memchr(start, 0, rec.bytes.size() - at);
            const size_t n =
                nul ? size_t(static_cast<const BYTE*>(nul) - start) : rec.bytes.size() - at;
            // Bit i of each mask stands for value i in file order. For "12", 0, "a.b", 0, value 0
            // sets numeric bit 0, and value 1 sets only decimal bit 1. The masks are 32 bits wide,
            // so the column count must not exceed 32.
            if (LegacyValueIsNumber(reinterpret_cast<const char*>(start), n))
                rec.numeric |= DWORD(1) << i;
            if (std::memchr(start, '.', n))
                rec.decimal |= DWORD(1) << i;
            // Steps over the value and its terminator. After an unterminated last value this goes
            // past the end, which ends the loop.
            at += n + 1;
        }
        // Values the record does not hold are empty, and empty counts as a number.
        for (int i = 0; i < kLegacyColumnCount; ++i)
            if (rec.Value(i).IsEmpty())
                rec.numeric |= DWORD(1) << i;
        records.push_back(std::move(rec));
    }
    m_templates = std::move(templates);
    m_records = std::move(records);
    return TRUE;
}

// One value that is no number makes the column dbText at once. A point, or a value outside the
// short range, makes it dbDouble. "7" and "12" give dbLong, "7" and "40000" give dbDouble, "7" and
// "x" give dbText. The column index is the one in the file, not the position.
short CDBLegacyConverter::ColumnType(int column) const {
    bool decimal = false, anyValue = false;
    for (const Record& r : m_records) {
        if (r.IsEmpty())
            continue;
        const DWORD bit = DWORD(1) << column;
        if (r.decimal & bit)
            decimal = true;
        if (!(r.numeric & bit))
            return dbText;
        const CString v = r.Value(column);
        if (!v.IsEmpty())
            anyValue = true;
        // Once the column is known to need dbDouble, the range test is skipped; the loop goes on
        // only because a later value may still turn it into text.
        if (!decimal && !v.IsEmpty() && !LegacyValueIsShort(v))
            decimal = true;
    }
    // A column without a single value is text: nothing tells it is a number.
    if (!anyValue)
        return dbText;
    return decimal ? dbDouble : dbLong;
}

void CDBLegacyConverter::NameColumns() {
    std::set<std::string> taken;
    // Going by position rather than file order decides who keeps a plain name: of two columns with
    // the same name, the one placed first does.
    for (int position = 0; position < kLegacyColumnCount; ++position) {
        for (Column& c : m_columns) {
            if (c.position != position)
                continue;
            CString valid = DBMakeValidName(c.oldName);
            // A column without a name still needs one in the table.
            if (valid.IsEmpty())
                valid.Format("Field%d", position + 1);
            CString name = valid;
            // Names are compared through DBNameKey, and numbers from 1 are added to the valid
            // name, not to the previous try: a second and third "Name" become "Name1" and "Name2".
            for (int n = 1; taken.count(DBNameKey(name)); ++n)
                name.Format("%s%d", static_cast<const char*>(valid), n);
            taken.insert(DBNameKey(name));
            c.newName = name;
            if (m_pMerge)
                m_pMerge->AddAlias(c.oldName, c.newName);
            // Only the first column found at a position gets a name. Another at the same position,
            // or one whose position is outside the range, keeps an empty newName and is left out
            // of the table.
            break;
        }
    }
}

// Must run after NameColumns, whose new names it puts in brackets. Each template is built twice:
// newForm for the new database, and oldForm with the old column names as the alias that leads to
// it.
void CDBLegacyConverter::BuildTemplates() {
    m_composites.clear();
    for (const std::vector<WORD>& codes : m_templates) {
        CString newForm, oldForm;
        for (WORD code : codes) {
            // The high byte selects the kind of code: with 0x71 the low byte is a character, so
            // 0x7141 adds "A". Otherwise the low byte is a file column index, and one out of range
            // adds nothing.
            if ((code >> 8) == 0x71) {
                newForm += char(code & 0xFF);
                oldForm += char(code & 0xFF);
            } else if ((code & 0xFF) < kLegacyColumnCount) {
                const Column& c = m_columns[code & 0xFF];
                oldForm += c.oldName;
                // A column the table left out has no field to name.
                if (!c.newName.IsEmpty())
                    newForm += "[" + c.newName + "]";
            }
        }
        if (newForm.IsEmpty())
            continue;
        m_composites.push_back(newForm);
        if (m_pMerge)
            m_pMerge->AddAlias(oldForm, newForm);
    }
}

BOOL CDBLegacyConverter::Convert() {
    if (m_strNewPath.IsEmpty())
        return FALSE;
    NameColumns();
    BuildTemplates();
    // The database is written to a separate file first and takes the target's place only when it
    // is complete, so a failed conversion leaves an existing target as it was.
    CDBPrivateFolder folder(m_strNewPath);
    if (!folder.Ok() || !WriteDatabase(folder.File()))
        return FALSE;
    return DBRenameOver(folder.File(), m_strNewPath) ? TRUE : FALSE;
}

BOOL CDBLegacyConverter::WriteDatabase(const CString& path) {
    try {
        CDaoDatabase db;
        db.Create(path);
        CDaoTableDef table(&db);
        table.Create(m_strTable);
        // Fields in the order of their positions: the records are written by position.
        std::vector<const Column*> order(kLegacyColumnCount, nullptr);
        for (int position = 0; position < kLegacyColumnCount; ++position)
            for (const Column& c : m_columns)
                if (c.position == position && !c.newName.IsEmpty()) {
                    // The table maps a position to its column and stays null where there is none.
                    // The pointers lead into m_columns, so subtracting its start gives the file
                    // index that ColumnType and Value expect.
                    order[size_t(position)] = &c;
                    break;
                }
        std::vector<short> types(kLegacyColumnCount, dbText);
        for (int position = 0; position < kLegacyColumnCount; ++position) {
            const Column* c = order[size_t(position)];
            if (!c)
                continue;
            const short type = ColumnType(int(c - m_columns.data()));
            types[size_t(position)] = type;
            CDaoFieldInfo f;
            f.m_strName = c->newName;
            f.m_nType = type;
            f.m_lSize = type == dbText ? 255 : 0;
            f.m_lAttributes = dbUpdatableField;
            // Zero-length text is allowed only for text fields; the number types have no such
            // value.
            f.m_bAllowZeroLength = type == dbText;
            table.CreateField(f);
        }
        table.Append();

        // All records are added in one transaction, and the recordset is closed in its own block
        // before the commit.
        CDaoWorkspace* ws = db.m_pWorkspace;
        if (ws)
            ws->BeginTrans();
        {
            CDaoRecordset rs(&db);
            rs.Open(&table, dbOpenTable);
            if (!rs.CanUpdate())
                return FALSE;
            for (const Record& r : m_records) {
                rs.AddNew();
                for (int position = 0; position < kLegacyColumnCount; ++position) {
                    const Column* c = order[size_t(position)];
                    if (!c)
                        continue;
                    const CString v = r.Value(int(c - m_columns.data()));
                    // An empty value is not set at all, so the field keeps what AddNew gave it
                    // instead of a 0 in number fields. A record with no values still becomes a
                    // row.
                    if (v.IsEmpty())
                        continue;
                    const short type = types[size_t(position)];
                    // Only numbers use the trimmed text; a text field receives the value with its
                    // spaces.
                    const std::string t = Trimmed(v).str();
                    if (type == dbLong)
                        rs.SetFieldValue(c->newName,
                                         COleVariant::Long(std::strtol(t.c_str(), nullptr, 10)));
                    else if (type == dbDouble)
                        rs.SetFieldValue(c->newName,
                                         COleVariant::Double(std::strtod(t.c_str(), nullptr)));
                    else
                        rs.SetFieldValue(c->newName, COleVariant(v));
                }
                rs.Update();
            }
            rs.Close();
        }
        if (ws)
            ws->CommitTrans();

        CString settings;
        // The control row comes first because it supplies the name of the settings table that is
        // written below.
        if (!CDBJointManager::CreateJointControl(&db, m_strTable, settings))
            return FALSE;
        CDBFieldModel model;
        {
            // The model is loaded from the finished table, so it describes the fields as they were
            // created. The composite fields are then built on it from the bracketed templates, and
            // both go into the settings table.
            CDaoTableDef def(&db);
            def.Open(m_strTable);
            model.Load(def);
        }
        CDBCompositeFields composite;
        composite.Load(&model, &m_composites);
        if (!DBWriteSettingsTable(&db, settings, FALSE, composite, model))
            return FALSE;
        table.Close();
        db.Close();
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return FALSE;
    }
    return TRUE;
}
