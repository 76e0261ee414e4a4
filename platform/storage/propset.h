// Property-set streams in the published serialization format: a set holds
// sections, a section holds typed properties and a name dictionary.
//
// Stream layout (little-endian): a 28-byte header (WORD byte order 0xFFFE,
// WORD format, DWORD system version, 16-byte class id, DWORD section count),
// then per section its format id and DWORD offset; each section starts with
// DWORD size and DWORD property count, then per property DWORD id and DWORD
// offset (from the section start), then the entries. An entry is DWORD type
// and the value, padded with zeros to a multiple of 4; property 0 is the name
// dictionary instead (no padding).
//
// Reading never trusts the stream: every count, length and offset is checked
// against the section and the stream, and anything that does not fit makes
// the read fail (FALSE) without reading outside the data.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/object.h"
#include "platform/storage/storage.h"

#include <map>
#include <memory>
#include <vector>

using VARTYPE = WORD;

// Value types (the stored numbers).
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_CY = 6;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_LPSTR = 30;
constexpr VARTYPE VT_LPWSTR = 31;
constexpr VARTYPE VT_FILETIME = 64;
constexpr VARTYPE VT_BLOB = 65;
constexpr VARTYPE VT_STREAM = 66;
constexpr VARTYPE VT_STORAGE = 67;
constexpr VARTYPE VT_STREAMED_OBJECT = 68;
constexpr VARTYPE VT_STORED_OBJECT = 69;
constexpr VARTYPE VT_BLOB_OBJECT = 70;
constexpr VARTYPE VT_CF = 71;
constexpr VARTYPE VT_CLSID = 72;
constexpr VARTYPE VT_VECTOR = 0x1000;

// {F29F85E0-4FF9-1068-AB91-08002B27B3D9}
inline constexpr FMTID FMTID_SummaryInformation{
    0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};

// One property: id, type and the value in its stored form.
class CPropValue : public CObject {
public:
    CPropValue() = default;
    // See Set.
    CPropValue(DWORD id, const void* value, DWORD type);

    // Copies the value into its stored form. Strings (VT_LPSTR, VT_BSTR and
    // the stream and storage types) come as zero-ended code-page strings,
    // VT_LPWSTR as a zero-ended WCHAR string, VT_BLOB and VT_CF (and vectors)
    // in their stored form (a DWORD length or count first), other types as
    // the value itself. A null value or type 0 leaves no value. FALSE for a
    // type this engine cannot store.
    BOOL Set(DWORD id, const void* value, DWORD type);
    // The value: for strings, blobs and vectors the bytes after the leading
    // DWORD, whose value goes to *size; otherwise the value and its byte
    // size. nullptr when there is no value. String values always have a zero
    // after their stored bytes, so they can be read as C strings.
    void* Get(DWORD* size = nullptr);
    const void* Get(DWORD* size = nullptr) const;

    DWORD GetID() const { return m_dwPropID; }
    DWORD GetType() const { return m_dwType; }
    void SetType(DWORD type) { m_dwType = type; }

    // Writes the entry (type, value, padding). FALSE when a write falls short.
    BOOL WriteToStream(IStream* stream) const;
    // Reads an entry at the stream's position, taking at most limit bytes.
    BOOL ReadFromStream(IStream* stream, ULONGLONG limit);
    BOOL ReadFromStream(IStream* stream) { return ReadFromStream(stream, ~ULONGLONG(0)); }

    void SetID(DWORD id) { m_dwPropID = id; }

private:
    DWORD m_dwPropID = 0;
    DWORD m_dwType = VT_EMPTY;
    bool m_hasValue = false;
    std::vector<BYTE> m_value; // stored form, plus one zero byte not counted in it
};

// One section: format id, properties in creation order and the name dictionary.
class CPropSection : public CObject {
public:
    explicit CPropSection(const FMTID& formatId = GUID_NULL) : m_FormatID(formatId) {}

    const FMTID& GetFormatID() const { return m_FormatID; }
    void SetFormatID(const FMTID& formatId) { m_FormatID = formatId; }

    // Updates the property with that id or appends a new one.
    BOOL Set(DWORD id, const void* value, DWORD type);
    // The property's value (see CPropValue::Get), nullptr when absent.
    void* Get(DWORD id, DWORD* size = nullptr);
    CPropValue* GetProperty(DWORD id);
    const std::vector<std::unique_ptr<CPropValue>>& GetProperties() const { return m_PropList; }
    void RemoveAll();

    // Adds a name (lower-cased) for a property id unless the name exists.
    BOOL SetName(DWORD id, LPCTSTR name);
    // The id of a name (any case), or FALSE.
    BOOL GetID(LPCTSTR name, DWORD* id) const;
    void SetSectionName(LPCTSTR name) { m_strSectionName = name; }
    const CString& GetSectionName() const { return m_strSectionName; }
    const std::map<CString, DWORD>& GetNames() const { return m_NameDict; }

    // Size and property count as last written or read.
    DWORD GetSize() const { return m_dwSectionSize; }
    DWORD GetCount() const { return m_dwPropCount; }

    // Writes the section at the stream's position and leaves the stream at its end.
    BOOL WriteToStream(IStream* stream);
    // Reads the section that starts at offset (from the stream start).
    BOOL ReadFromStream(IStream* stream, ULONGLONG offset);

private:
    BOOL WriteNameDictionary(IStream* stream) const;
    BOOL ReadNameDictionary(IStream* stream, ULONGLONG limit);

    FMTID m_FormatID;
    DWORD m_dwSectionSize = 0;
    DWORD m_dwPropCount = 0;
    std::vector<std::unique_ptr<CPropValue>> m_PropList;
    std::map<CString, DWORD> m_NameDict;
    CString m_strSectionName;
};

// A whole property set.
class CPropSetData : public CObject {
public:
    // The system version every set is written with: Windows NT 5.1 (platform 2
    // in the high word, minor 1 and major 5 in the low word), fixed so that
    // output does not depend on the machine.
    static constexpr DWORD kSystemVersion = 0x00020105;

    CPropSetData();

    CPropSection* GetSection(const FMTID& formatId);
    // The section with that id, made and appended when missing.
    CPropSection* AddSection(const FMTID& formatId);
    void RemoveSection(const FMTID& formatId);
    void RemoveAll();
    const std::vector<std::unique_ptr<CPropSection>>& GetSections() const { return m_SectionList; }

    void SetFormatVersion(WORD version) { m_wFormat = version; }
    WORD GetFormatVersion() const { return m_wFormat; }
    void SetOSVersion(DWORD version) { m_dwOsVer = version; }
    DWORD GetOSVersion() const { return m_dwOsVer; }
    void SetClassID(const CLSID& clsid) { m_clsID = clsid; }
    const CLSID& GetClassID() const { return m_clsID; }

    // Exchanges everything (header fields and sections) with another set.
    void Swap(CPropSetData& other);

    BOOL WriteToStream(IStream* stream);
    // Deletes all sections, then reads the header and each section.
    BOOL ReadFromStream(IStream* stream);

private:
    WORD m_wByteOrder = 0xFFFE;
    WORD m_wFormat = 0;
    DWORD m_dwOsVer = kSystemVersion;
    CLSID m_clsID;

protected:
    std::vector<std::unique_ptr<CPropSection>> m_SectionList;
};
