// Arrays: CArray<T, ARG> and the class library's named arrays. Indexes are
// checked: an index outside the array raises CInvalidArgException instead of
// touching memory that is not there (SetAtGrow and SetSize grow the array).
#pragma once

#include "platform/core/archive.h"
#include "platform/core/object.h"

#include <algorithm>
#include <vector>

template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public CObject {
public:
    CArray() = default;
    CArray(const CArray& other) : CObject(), m_data(other.m_data) {}
    CArray& operator=(const CArray& other) {
        m_data = other.m_data;
        return *this;
    }

    INT_PTR GetSize() const { return INT_PTR(m_data.size()); }
    INT_PTR GetCount() const { return INT_PTR(m_data.size()); }
    BOOL IsEmpty() const { return m_data.empty(); }
    INT_PTR GetUpperBound() const { return INT_PTR(m_data.size()) - 1; }
    // New elements are value-initialised (0 for numbers and pointers).
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
        (void)growBy;
        if (newSize < 0)
            AfxThrowInvalidArgException();
        m_data.resize(size_t(newSize));
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    void RemoveAll() { m_data.clear(); }

    const TYPE& GetAt(INT_PTR i) const { return m_data[Check(i)]; }
    TYPE& GetAt(INT_PTR i) { return m_data[Check(i)]; }
    void SetAt(INT_PTR i, ARG_TYPE v) { m_data[Check(i)] = v; }
    TYPE& ElementAt(INT_PTR i) { return m_data[Check(i)]; }
    const TYPE& ElementAt(INT_PTR i) const { return m_data[Check(i)]; }
    TYPE& operator[](INT_PTR i) { return m_data[Check(i)]; }
    const TYPE& operator[](INT_PTR i) const { return m_data[Check(i)]; }
    const TYPE* GetData() const { return m_data.data(); }
    TYPE* GetData() { return m_data.data(); }

    void SetAtGrow(INT_PTR i, ARG_TYPE v) {
        if (i < 0)
            AfxThrowInvalidArgException();
        if (size_t(i) >= m_data.size())
            m_data.resize(size_t(i) + 1);
        m_data[size_t(i)] = v;
    }
    INT_PTR Add(ARG_TYPE v) {
        m_data.push_back(TYPE(v));
        return GetUpperBound();
    }
    // Returns the index of the first appended element.
    INT_PTR Append(const CArray& src) {
        INT_PTR first = GetSize();
        std::vector<TYPE> copy(src.m_data); // src may be *this
        m_data.insert(m_data.end(), copy.begin(), copy.end());
        return first;
    }
    void Copy(const CArray& src) {
        if (&src != this)
            m_data = src.m_data;
    }
    // Inserting at or past the end grows the array (as SetAtGrow would).
    void InsertAt(INT_PTR i, ARG_TYPE v, INT_PTR count = 1) {
        if (i < 0 || count < 0)
            AfxThrowInvalidArgException();
        TYPE copy(v);
        if (size_t(i) > m_data.size())
            m_data.resize(size_t(i));
        m_data.insert(m_data.begin() + i, size_t(count), copy);
    }
    void InsertAt(INT_PTR start, const CArray* src) {
        if (start < 0 || !src)
            AfxThrowInvalidArgException();
        std::vector<TYPE> copy(src->m_data);
        if (size_t(start) > m_data.size())
            m_data.resize(size_t(start));
        m_data.insert(m_data.begin() + start, copy.begin(), copy.end());
    }
    void RemoveAt(INT_PTR i, INT_PTR count = 1) {
        if (i < 0 || count < 0 || size_t(i) + size_t(count) > m_data.size())
            AfxThrowInvalidArgException();
        m_data.erase(m_data.begin() + i, m_data.begin() + i + count);
    }

    // Count, then the elements (SerializeElements). Reading grows the array
    // as elements arrive, so a forged count cannot allocate ahead of the data.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteCount(DWORD(m_data.size()));
            SerializeElements(ar, m_data.data(), m_data.size());
        } else {
            DWORD count = ar.ReadCount();
            m_data.clear();
            const size_t chunk = 4096;
            while (m_data.size() < count) {
                size_t old = m_data.size();
                size_t n = std::min<size_t>(count - old, chunk);
                m_data.resize(old + n);
                SerializeElements(ar, m_data.data() + old, n);
            }
        }
    }

    auto begin() { return m_data.begin(); }
    auto end() { return m_data.end(); }
    auto begin() const { return m_data.begin(); }
    auto end() const { return m_data.end(); }

protected:
    size_t Check(INT_PTR i) const {
        if (i < 0 || size_t(i) >= m_data.size())
            AfxThrowInvalidArgException();
        return size_t(i);
    }
    std::vector<TYPE> m_data;
};

#define ZV_DECLARE_ARRAY(name, type, arg, declare)                                                 \
    class name : public CArray<type, arg> {                                                        \
        declare(name) public : name() = default;                                                   \
        name(const name& o) : CArray(o) {}                                                         \
        name& operator=(const name& o) {                                                           \
            CArray::operator=(o);                                                                  \
            return *this;                                                                          \
        }                                                                                          \
    };

// Object pointers (not owned); Serialize writes each by reference.
ZV_DECLARE_ARRAY(CObArray, CObject*, CObject*, DECLARE_SERIAL)
// Untyped pointers; not serializable.
ZV_DECLARE_ARRAY(CPtrArray, void*, void*, DECLARE_DYNAMIC)
ZV_DECLARE_ARRAY(CStringArray, CString, const CString&, DECLARE_SERIAL)
// Numbers are stored raw, little-endian, after the count.
ZV_DECLARE_ARRAY(CByteArray, BYTE, BYTE, DECLARE_SERIAL)
ZV_DECLARE_ARRAY(CWordArray, WORD, WORD, DECLARE_SERIAL)
ZV_DECLARE_ARRAY(CDWordArray, DWORD, DWORD, DECLARE_SERIAL)
// Not serializable as an object in the class library (no schema).
ZV_DECLARE_ARRAY(CUIntArray, UINT, UINT, DECLARE_DYNAMIC)
