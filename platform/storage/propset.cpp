/*
 * Reads and writes property sets on three levels: the set, its sections and their values, each
 * value being kept as the bytes it has in the stream. When writing, a cloned stream fills in an
 * offset table while the main stream writes the data behind it. When reading, the table is loaded
 * first and each offset in it is then visited, with a section handing down the bytes left to it as
 * a limit. TakeValue parses stored bytes both for reading and for the non-string values given to
 * CPropValue::Set, through a Source over a stream or memory. Failures come back as a false result,
 * and a failed read can leave part of the data loaded.
 */
#include "platform/storage/propset.h"

#include <algorithm>
#include <cstring>

namespace {

// Success needs the full count, so a write that is accepted but cut short counts as a failure.
bool WriteBytes(IStream* s, const void* p, ULONG n) {
    ULONG put = 0;
    return SUCCEEDED(s->Write(p, n, &put)) && put == n;
}
// Splitting the value by shifts gives little-endian output whatever the host's byte order:
// 0x00020105 is written as 05 01 02 00.
bool WriteDword(IStream* s, DWORD v) {
    BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    return WriteBytes(s, b, 4);
}
bool WriteWord(IStream* s, WORD v) {
    BYTE b[2] = {BYTE(v), BYTE(v >> 8)};
    return WriteBytes(s, b, 2);
}
bool WriteGuid(IStream* s, const GUID& g) {
    BYTE b[16];
    GuidToBytes(g, b);
    return WriteBytes(s, b, 16);
}
// A read that ends early fails, so callers never go on with a partly filled buffer.
bool ReadBytes(IStream* s, void* p, ULONG n) {
    ULONG got = 0;
    return SUCCEEDED(s->Read(p, n, &got)) && got == n;
}
bool ReadDword(IStream* s, DWORD& v) {
    BYTE b[4];
    if (!ReadBytes(s, b, 4))
        return false;
    v = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
    return true;
}
bool ReadWord(IStream* s, WORD& v) {
    BYTE b[2];
    if (!ReadBytes(s, b, 2))
        return false;
    v = WORD(b[0] | b[1] << 8);
    return true;
}
bool ReadGuid(IStream* s, GUID& g) {
    BYTE b[16];
    if (!ReadBytes(s, b, 16))
        return false;
    g = GuidFromBytes(b);
    return true;
}
bool Tell(IStream* s, ULONGLONG& pos) {
    return SUCCEEDED(s->Seek(0, STREAM_SEEK_CUR, &pos));
}
bool SeekTo(IStream* s, ULONGLONG pos) {
    return SUCCEEDED(s->Seek(LONGLONG(pos), STREAM_SEEK_SET, nullptr));
}
bool StreamSize(IStream* s, ULONGLONG& size) {
    STATSTG st;
    if (FAILED(s->Stat(&st, STATFLAG_NONAME)))
        return false;
    size = st.cbSize;
    return true;
}

// Byte size of a scalar value; 0 for the counted types (a DWORD length or
// count first); -1 for a type this engine does not know.
int FixedSize(DWORD base) {
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
        return -2; // no value bytes at all
    case VT_I2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_FILETIME:
        return 8;
    case VT_CLSID:
        return 16;
    // For these the leading DWORD counts bytes, except for VT_LPWSTR, where it counts 2-byte
    // characters.
    case VT_LPSTR:
    case VT_BSTR:
    case VT_BLOB:
    case VT_CF:
    case VT_STREAM:
    case VT_STORAGE:
    case VT_STREAMED_OBJECT:
    case VT_STORED_OBJECT:
    case VT_BLOB_OBJECT:
    case VT_LPWSTR:
        return 0;
    default:
        return -1;
    }
}

// Any vector is counted, even one of fixed-size elements, because its element count comes first.
bool IsCounted(DWORD type) {
    return (type & VT_VECTOR) || FixedSize(type) == 0;
}

// Where a stored form is parsed from: a stream with a byte budget, or memory
// the caller vouches for. Take appends n bytes to out.
class Source {
public:
    virtual ~Source() = default;
    virtual bool Take(size_t n, std::vector<BYTE>& out) = 0;
    virtual ULONGLONG Left() const = 0;
};

class StreamSource : public Source {
public:
    StreamSource(IStream* s, ULONGLONG limit) : m_s(s), m_left(limit) {}
    bool Take(size_t n, std::vector<BYTE>& out) override {
        // Checked before the resize, so a length beyond the budget fails without allocating memory
        // for it.
        if (n > m_left)
            return false;
        size_t at = out.size();
        out.resize(at + n);
        if (n && !ReadBytes(m_s, out.data() + at, ULONG(n)))
            return false;
        m_left -= n;
        return true;
    }
    ULONGLONG Left() const override { return m_left; }

private:
    IStream* m_s;
    ULONGLONG m_left;
};

class MemorySource : public Source {
public:
    // The memory has no known end, so Take cannot fail and Left reports the largest value. The
    // caller must supply a complete stored value.
    explicit MemorySource(const BYTE* p) : m_p(p) {}
    bool Take(size_t n, std::vector<BYTE>& out) override {
        out.insert(out.end(), m_p, m_p + n);
        m_p += n;
        return true;
    }
    ULONGLONG Left() const override { return ~ULONGLONG(0); }

private:
    const BYTE* m_p;
};

// Needs at least 4 bytes in v; the callers run it right after a Take of 4 has succeeded.
DWORD LastDword(const std::vector<BYTE>& v) {
    const BYTE* b = v.data() + v.size() - 4;
    return DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
}

bool TakeElement(Source& src, DWORD base, std::vector<BYTE>& out) {
    int fixed = FixedSize(base);
    // VT_EMPTY and VT_NULL (-2) succeed without taking a byte, while an unknown type (-1) fails.
    if (fixed == -1 || fixed == -2)
        return fixed == -2;
    if (fixed > 0)
        return src.Take(size_t(fixed), out);
    if (!src.Take(4, out))
        return false;
    ULONGLONG n = LastDword(out);
    // The doubling is done in 64 bits, so a count of 0x80000000 becomes 0x100000000 and not 0, and
    // the check against Left still catches it.
    if (base == VT_LPWSTR)
        n *= 2;
    if (n > src.Left())
        return false;
    return src.Take(size_t(n), out);
}

// Parses one stored value of the given type into out (without padding).
bool TakeValue(Source& src, DWORD type, std::vector<BYTE>& out) {
    DWORD base = type & ~DWORD(VT_VECTOR);
    // Only the vector flag and the low 12 bits may be set: 0x101E is a vector of VT_LPSTR (30),
    // while 0x2003 is refused.
    if (type & ~DWORD(VT_VECTOR | 0xFFF))
        return false;
    if (!(type & VT_VECTOR))
        return TakeElement(src, base, out);
    int fixed = FixedSize(base);
    // A vector needs elements that take up bytes, so VT_EMPTY and VT_NULL are refused as well as
    // unknown types. Without this a large count could loop while consuming nothing.
    if (fixed < 0)
        return false;
    if (!src.Take(4, out))
        return false;
    ULONGLONG count = LastDword(out);
    // Every element takes at least its fixed size or its DWORD length.
    if (count * ULONGLONG(fixed > 0 ? fixed : 4) > src.Left())
        return false;
    // Elements follow each other without padding, and counted ones bring their own DWORD. A vector
    // of three VT_I2 is 4 + 3 * 2 = 10 bytes.
    for (ULONGLONG i = 0; i < count; ++i)
        if (!TakeElement(src, base, out))
            return false;
    return true;
}

const BYTE kZeros[4] = {};

} // namespace

// ---------------------------------------------------------------- CPropValue

CPropValue::CPropValue(DWORD id, const void* value, DWORD type) {
    Set(id, value, type);
}

// The id is changed before the type is checked, so a refused type still leaves the new id, but
// with the old type and value.
BOOL CPropValue::Set(DWORD id, const void* value, DWORD type) {
    m_dwPropID = id;
    // This comes before the type check, so a null value is accepted with any type number, and the
    // type is kept.
    if (!value || type == VT_EMPTY) {
        m_dwType = type;
        m_hasValue = false;
        m_value.clear();
        return TRUE;
    }
    const DWORD base = type & ~DWORD(VT_VECTOR);
    if ((type & ~DWORD(VT_VECTOR | 0xFFF)) || FixedSize(base) == -1)
        return FALSE;
    std::vector<BYTE> stored;
    // The range covers types 66 to 69. VT_BLOB (65) and VT_BLOB_OBJECT (70) lie just outside it
    // and are taken in their stored form below.
    if (!(type & VT_VECTOR) &&
        (base == VT_LPSTR || base == VT_BSTR || (base >= VT_STREAM && base <= VT_STORED_OBJECT))) {
        const char* s = static_cast<const char*>(value);
        // The length includes the closing zero: "abc" gives 4 and a stored form of 8 bytes.
        DWORD len = DWORD(std::strlen(s) + 1);
        stored.resize(4);
        std::memcpy(stored.data(), &len, 4);
        stored.insert(stored.end(), s, s + len);
    } else if (!(type & VT_VECTOR) && base == VT_LPWSTR) {
        const WCHAR* w = static_cast<const WCHAR*>(value);
        DWORD count = 0;
        while (w[count])
            ++count;
        // The zero is counted here too, in characters: a two-letter string gives 3 and 4 + 3 * 2 =
        // 10 stored bytes.
        ++count;
        stored.resize(4 + size_t(count) * 2);
        std::memcpy(stored.data(), &count, 4);
        for (DWORD i = 0; i < count; ++i) {
            stored[4 + 2 * i] = BYTE(w[i]);
            stored[5 + 2 * i] = BYTE(w[i] >> 8);
        }
    } else {
        // Blobs, clipboard data and vectors come in their stored form; scalars as they are.
        MemorySource src(static_cast<const BYTE*>(value));
        if (!TakeValue(src, type, stored))
            return FALSE;
    }
    // Type and value are replaced only now that the stored form is complete.
    m_dwType = type;
    m_value = std::move(stored);
    // Two zeros, not one, so that a VT_LPWSTR value is ended as well. They are not part of the
    // stored form, and Get and WriteToStream subtract them again, so each place that fills m_value
    // must add both.
    m_value.push_back(0);
    m_value.push_back(0);
    m_hasValue = true;
    return TRUE;
}

const void* CPropValue::Get(DWORD* size) const {
    if (!m_hasValue) {
        if (size)
            *size = 0;
        return nullptr;
    }
    const size_t stored = m_value.size() - 2;
    // SetType can change the type without touching the bytes, so a counted type may sit on fewer
    // than 4 of them; the size test keeps the copy within the stored form.
    if (IsCounted(m_dwType) && stored >= 4) {
        // This is the leading DWORD as stored, so it is a byte count for VT_LPSTR, a character
        // count for VT_LPWSTR and an element count for a vector.
        if (size)
            std::memcpy(size, m_value.data(), 4);
        return m_value.data() + 4;
    }
    if (size)
        *size = DWORD(stored);
    return m_value.data();
}

void* CPropValue::Get(DWORD* size) {
    // as_const picks the const overload; without it this function would call itself forever.
    // Casting the const away is allowed because the object itself is not const here.
    return const_cast<void*>(std::as_const(*this).Get(size));
}

BOOL CPropValue::WriteToStream(IStream* stream) const {
    if (!stream || !WriteDword(stream, m_dwType))
        return FALSE;
    size_t n = 0;
    if (m_hasValue) {
        n = m_value.size() - 2;
        if (!WriteBytes(stream, m_value.data(), ULONG(n)))
            return FALSE;
    } else if (m_dwType != VT_EMPTY && m_dwType != VT_NULL) {
        // A typed property without a value is written as the type's empty
        // value, so that readers can still find their way through the section.
        int fixed = IsCounted(m_dwType) ? 4 : FixedSize(m_dwType);
        // An unknown type gives -1, which becomes 0 here, so only its type number is written.
        n = size_t(std::max(fixed, 0));
        std::vector<BYTE> zeros(n);
        if (n && !WriteBytes(stream, zeros.data(), ULONG(n)))
            return FALSE;
    }
    // The outer remainder turns 4 into 0 for lengths that already fit: n = 10 gives 2 zeros, n = 8
    // gives none.
    size_t pad = (4 - n % 4) % 4;
    return pad == 0 || WriteBytes(stream, kZeros, ULONG(pad));
}

BOOL CPropValue::ReadFromStream(IStream* stream, ULONGLONG limit) {
    // The old value goes first, so a failed read leaves no value, though the type stays as it was.
    m_hasValue = false;
    m_value.clear();
    if (!stream || limit < 4)
        return FALSE;
    DWORD type = 0;
    if (!ReadDword(stream, type))
        return FALSE;
    // The type has used 4 bytes of the limit; the test above keeps this subtraction from wrapping.
    // Padding is not consumed, so the next entry must be reached by its offset.
    StreamSource src(stream, limit - 4);
    std::vector<BYTE> stored;
    if (!TakeValue(src, type, stored))
        return FALSE;
    m_dwType = type;
    if (type != VT_EMPTY && type != VT_NULL) {
        m_value = std::move(stored);
        m_value.push_back(0);
        m_value.push_back(0);
        m_hasValue = true;
    }
    return TRUE;
}

// -------------------------------------------------------------- CPropSection

CPropValue* CPropSection::GetProperty(DWORD id) {
    for (auto& p : m_PropList)
        if (p->GetID() == id)
            return p.get();
    return nullptr;
}

BOOL CPropSection::Set(DWORD id, const void* value, DWORD type) {
    if (CPropValue* p = GetProperty(id))
        return p->Set(id, value, type);
    auto p = std::make_unique<CPropValue>();
    // The value is built before it is appended, so a refused type adds nothing to the list.
    if (!p->Set(id, value, type))
        return FALSE;
    m_PropList.push_back(std::move(p));
    return TRUE;
}

void* CPropSection::Get(DWORD id, DWORD* size) {
    if (CPropValue* p = GetProperty(id))
        return p->Get(size);
    if (size)
        *size = 0;
    return nullptr;
}

void CPropSection::RemoveAll() {
    m_PropList.clear();
    m_NameDict.clear();
    m_strSectionName.Empty();
}

BOOL CPropSection::SetName(DWORD id, LPCTSTR name) {
    if (!name)
        return FALSE;
    CString key(name);
    key.MakeLower();
    // The comparison uses the lower-cased key, so after "Title" the name "TITLE" is refused and
    // the first id stays.
    if (m_NameDict.count(key))
        return FALSE;
    m_NameDict.emplace(key, id);
    return TRUE;
}

BOOL CPropSection::GetID(LPCTSTR name, DWORD* id) const {
    if (!name)
        return FALSE;
    CString key(name);
    key.MakeLower();
    auto it = m_NameDict.find(key);
    if (it == m_NameDict.end())
        return FALSE;
    if (id)
        *id = it->second;
    return TRUE;
}

BOOL CPropSection::WriteNameDictionary(IStream* stream) const {
    auto entry = [&](DWORD id, const CString& name) {
        // At most 255 bytes are written for a name. "Ab" gives 3 with its zero, while a 300-byte
        // name gives its first 255 bytes and no zero.
        DWORD len = DWORD(std::min(name.GetLength() + 1, 255));
        // The closing zero is part of the entry unless the name was cut.
        std::string bytes = name.str().substr(0, len);
        bytes.resize(len, '\0');
        return WriteDword(stream, id) && WriteDword(stream, len) &&
               WriteBytes(stream, bytes.data(), len);
    };
    // The section name goes in as entry 0 even when it is empty, hence the count of one more than
    // the names.
    if (!WriteDword(stream, DWORD(m_NameDict.size() + 1)) || !entry(0, m_strSectionName))
        return FALSE;
    for (const auto& [name, id] : m_NameDict)
        if (!entry(id, name))
            return FALSE;
    return TRUE;
}

BOOL CPropSection::ReadNameDictionary(IStream* stream, ULONGLONG limit) {
    DWORD count = 0;
    if (limit < 4 || !ReadDword(stream, count))
        return FALSE;
    limit -= 4;
    // An entry takes at least 8 bytes, for its id and length, so an impossible count is refused
    // before the loop.
    if (ULONGLONG(count) * 8 > limit)
        return FALSE;
    for (DWORD i = 0; i < count; ++i) {
        DWORD id = 0, len = 0;
        if (limit < 8 || !ReadDword(stream, id) || !ReadDword(stream, len))
            return FALSE;
        limit -= 8;
        if (len > limit)
            return FALSE;
        std::string bytes(len, '\0');
        if (len && !ReadBytes(stream, bytes.data(), len))
            return FALSE;
        limit -= len;
        // Cuts at the first zero, which handles entries stored with a closing zero as well as
        // those without one.
        bytes.resize(std::strlen(bytes.c_str()));
        // The result of SetName is not checked, so when a name is repeated the first id wins and
        // reading goes on.
        if (id == 0)
            m_strSectionName = CString(bytes);
        else
            SetName(id, bytes.c_str());
    }
    return TRUE;
}

BOOL CPropSection::WriteToStream(IStream* stream) {
    if (!stream)
        return FALSE;
    // The dictionary is written in place of property 0, so an empty property 0 is added to give it
    // a table row. It stays in the list after the write and is included in the count.
    if (!GetProperty(0))
        m_PropList.push_back(std::make_unique<CPropValue>(0, nullptr, VT_EMPTY));
    m_dwPropCount = DWORD(m_PropList.size());
    ULONGLONG start = 0, pos = 0, end = 0;
    // The size is not known yet; the 0 holds its place and is overwritten at the end.
    if (!Tell(stream, start) || !WriteDword(stream, 0) || !WriteDword(stream, m_dwPropCount))
        return FALSE;
    ComPtr<IStream> table;
    // The clone starts at the current position, which is the first table row, and then moves on
    // its own. It must be made before the seek below.
    if (FAILED(stream->Clone(table.Out())))
        return FALSE;
    // Leaves room for the table: with two properties the entries begin 8 + 2 * 8 = 24 bytes after
    // start.
    if (!SeekTo(stream, start + 8 + ULONGLONG(m_dwPropCount) * 8))
        return FALSE;
    for (const auto& p : m_PropList) {
        if (!Tell(stream, pos))
            return FALSE;
        BOOL ok = p->GetID() == 0 ? WriteNameDictionary(stream) : p->WriteToStream(stream);
        if (!ok || !WriteDword(table.Get(), p->GetID()) ||
            !WriteDword(table.Get(), DWORD(pos - start)))
            return FALSE;
    }
    if (!Tell(stream, end))
        return FALSE;
    m_dwSectionSize = DWORD(end - start);
    // Going back to end matters to the caller, which takes the position as the start of the next
    // section.
    return SeekTo(stream, start) && WriteDword(stream, m_dwSectionSize) && SeekTo(stream, end);
}

BOOL CPropSection::ReadFromStream(IStream* stream, ULONGLONG offset) {
    RemoveAll();
    ULONGLONG total = 0;
    // Testing total first keeps total - 8 from wrapping, and the limit on offset leaves room for
    // the two header DWORDs.
    if (!stream || !StreamSize(stream, total) || total < 8 || offset > total - 8 ||
        !SeekTo(stream, offset))
        return FALSE;
    DWORD size = 0, count = 0;
    if (!ReadDword(stream, size) || !ReadDword(stream, count))
        return FALSE;
    // Bounds the table before it is allocated: a size of 48 allows at most (48 - 8) / 8 = 5 rows.
    if (size < 8 || size > total - offset || count > (size - 8) / 8)
        return FALSE;
    // The whole table is read before any entry, because reading an entry moves the stream.
    std::vector<std::pair<DWORD, DWORD>> table(count);
    for (auto& [id, off] : table)
        if (!ReadDword(stream, id) || !ReadDword(stream, off))
            return FALSE;
    for (const auto& [id, off] : table) {
        // With a size of 48 the offsets 8 to 44 pass. The upper bound leaves at least the 4 bytes
        // that an entry's type or the dictionary's count needs.
        if (off < 8 || off > size - 4 || !SeekTo(stream, offset + off))
            return FALSE;
        if (id == 0) {
            if (!ReadNameDictionary(stream, size - off))
                return FALSE;
            // The dictionary does not enter the property list; WriteToStream adds property 0 again
            // when needed.
            continue;
        }
        auto p = std::make_unique<CPropValue>();
        if (!p->ReadFromStream(stream, size - off))
            return FALSE;
        p->SetID(id);
        // For a repeated id the later entry overwrites the earlier one in place, so each id
        // appears once in the list.
        if (CPropValue* old = GetProperty(id))
            *old = *p;
        else
            m_PropList.push_back(std::move(p));
    }
    m_dwSectionSize = size;
    // This is the stream's count, which includes the dictionary and repeated ids, so it can exceed
    // the length of the list.
    m_dwPropCount = count;
    return TRUE;
}

// -------------------------------------------------------------- CPropSetData

CPropSetData::CPropSetData() = default;

CPropSection* CPropSetData::GetSection(const FMTID& formatId) {
    for (auto& s : m_SectionList)
        if (s->GetFormatID() == formatId)
            return s.get();
    return nullptr;
}

CPropSection* CPropSetData::AddSection(const FMTID& formatId) {
    // Format ids stay unique among sections added here, which GetSection relies on because it
    // returns the first match.
    if (CPropSection* s = GetSection(formatId))
        return s;
    m_SectionList.push_back(std::make_unique<CPropSection>(formatId));
    return m_SectionList.back().get();
}

// The section is destroyed with its values, so pointers obtained from GetSection or Get for it are
// no longer valid.
void CPropSetData::RemoveSection(const FMTID& formatId) {
    std::erase_if(m_SectionList, [&](const auto& s) { return s->GetFormatID() == formatId; });
}

void CPropSetData::RemoveAll() {
    m_SectionList.clear();
}

// Only the owning pointers change places, so a pointer to a section stays valid but now belongs to
// the other set.
void CPropSetData::Swap(CPropSetData& other) {
    std::swap(m_wByteOrder, other.m_wByteOrder);
    std::swap(m_wFormat, other.m_wFormat);
    std::swap(m_dwOsVer, other.m_dwOsVer);
    std::swap(m_clsID, other.m_clsID);
    m_SectionList.swap(other.m_SectionList);
}

BOOL CPropSetData::WriteToStream(IStream* stream) {
    if (!stream)
        return FALSE;
    ULONGLONG start = 0, pos = 0;
    const DWORD count = DWORD(m_SectionList.size());
    if (!Tell(stream, start) || !WriteWord(stream, m_wByteOrder) || !WriteWord(stream, m_wFormat) ||
        !WriteDword(stream, m_dwOsVer) || !WriteGuid(stream, m_clsID) || !WriteDword(stream, count))
        return FALSE;
    ComPtr<IStream> table;
    // The clone is taken right after the 28-byte header and fills the table rows of 20 bytes each.
    // With two sections the first one begins at 28 + 2 * 20 = 68 from start.
    if (FAILED(stream->Clone(table.Out())) || !SeekTo(stream, start + 28 + ULONGLONG(count) * 20))
        return FALSE;
    for (auto& s : m_SectionList) {
        if (!Tell(stream, pos) || !s->WriteToStream(stream))
            return FALSE;
        // Offsets count from the start of the set, not of the stream, so a set can be written at
        // any position.
        if (!WriteGuid(table.Get(), s->GetFormatID()) ||
            !WriteDword(table.Get(), DWORD(pos - start)))
            return FALSE;
    }
    return TRUE;
}

BOOL CPropSetData::ReadFromStream(IStream* stream) {
    RemoveAll();
    ULONGLONG start = 0, total = 0;
    if (!stream || !Tell(stream, start) || !StreamSize(stream, total) || total < start ||
        total - start < 28)
        return FALSE;
    WORD order = 0, format = 0;
    DWORD osVer = 0, count = 0;
    CLSID clsid;
    if (!ReadWord(stream, order) || !ReadWord(stream, format) || !ReadDword(stream, osVer) ||
        !ReadGuid(stream, clsid) || !ReadDword(stream, count))
        return FALSE;
    // Another byte order mark is refused, and the count must fit the bytes after the header before
    // the table is allocated.
    if (order != 0xFFFE || ULONGLONG(count) * 20 > total - start - 28)
        return FALSE;
    std::vector<std::pair<FMTID, DWORD>> table(count);
    for (auto& [fmtid, off] : table)
        if (!ReadGuid(stream, fmtid) || !ReadDword(stream, off))
            return FALSE;
    // The header fields change only once the header and table have been read in full; the old
    // sections are already gone by then.
    m_wByteOrder = order;
    m_wFormat = format;
    m_dwOsVer = osVer;
    m_clsID = clsid;
    for (const auto& [fmtid, off] : table)
        if (!AddSection(fmtid)->ReadFromStream(stream, start + off))
            return FALSE;
    return TRUE;
}
