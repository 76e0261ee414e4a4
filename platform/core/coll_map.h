// Hash maps: CMap<KEY, ARG_KEY, VALUE, ARG_VALUE> and the class library's
// named maps. Iteration (GetStartPosition/GetNextAssoc) visits the entries in
// the order they were first added; a POSITION stays valid while other entries
// are added or removed, so the entry just returned may be removed while iterating.
// Hash table and block sizes are accepted and not needed.
#pragma once

#include "platform/core/coll_list.h"

#include <functional>
#include <string>
#include <unordered_map>

// Picks the hash by key type. A new key type needs either a std::hash or its own specialisation
// like the one below, and also operator==, because m_index compares keys with the default
// equality.
template <class KEY> struct ZvMapHash {
    size_t operator()(const KEY& k) const { return std::hash<KEY>()(k); }
};
// Hashes the same bytes that CString's operator== compares. The two must agree: if equal keys
// hashed differently, lookups would miss entries that are there.
template <> struct ZvMapHash<CString> {
    size_t operator()(const CString& k) const { return std::hash<std::string>()(k.str()); }
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class CMap : public CObject {
    // An entry lives in its own heap node, chained in order of first insertion and pointed to by
    // m_index. Nodes never move, so a POSITION is simply a node's address, and a reference from
    // operator[] survives rehashing until that entry is removed.
    struct Node {
        Node* next;
        Node* prev;
        KEY key;
        VALUE value;
    };
    static Node* N(POSITION p) { return reinterpret_cast<Node*>(p); }
    static POSITION P(Node* n) { return reinterpret_cast<POSITION>(n); }

public:
    explicit CMap(INT_PTR blockSize = 10) { (void)blockSize; }
    ~CMap() override { RemoveAll(); }
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    INT_PTR GetCount() const { return INT_PTR(m_index.size()); }
    INT_PTR GetSize() const { return INT_PTR(m_index.size()); }
    BOOL IsEmpty() const { return m_index.empty(); }
    void InitHashTable(UINT size, BOOL = TRUE) { m_index.reserve(size); }
    UINT GetHashTableSize() const { return UINT(m_index.bucket_count()); }

    // When the key is missing, value is left as it was, so test the result before using it.
    BOOL Lookup(ARG_KEY key, VALUE& value) const {
        auto it = m_index.find(KEY(key));
        if (it == m_index.end())
            return FALSE;
        value = it->second->value;
        return TRUE;
    }
    // The value for key, added (value-initialised) when missing.
    VALUE& operator[](ARG_KEY key) {
        KEY k(key);
        auto it = m_index.find(k);
        if (it != m_index.end())
            return it->second->value;
        // VALUE{} gives a null pointer or a zero number. The node goes at the tail; in an empty
        // map m_tail is null, so m_head is set instead.
        Node* n = new Node{nullptr, m_tail, k, VALUE{}};
        (m_tail ? m_tail->next : m_head) = n;
        m_tail = n;
        m_index.emplace(std::move(k), n);
        return n->value;
    }
    // Setting an existing key replaces its value and keeps its place in the iteration order.
    void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
    BOOL RemoveKey(ARG_KEY key) {
        auto it = m_index.find(KEY(key));
        if (it == m_index.end())
            return FALSE;
        // Fetch the node before erasing, because erase invalidates the iterator.
        Node* n = it->second;
        m_index.erase(it);
        (n->prev ? n->prev->next : m_head) = n->next;
        (n->next ? n->next->prev : m_tail) = n->prev;
        // Frees the entry itself; an object that a pointer value refers to is not deleted.
        delete n;
        return TRUE;
    }
    void RemoveAll() {
        Node* n = m_head;
        while (n) {
            Node* next = n->next;
            delete n;
            n = next;
        }
        m_head = m_tail = nullptr;
        m_index.clear();
    }

    POSITION GetStartPosition() const { return P(m_head); }
    void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
        // A null pos throws, and null is what an empty map or the step past the last entry gives,
        // so loops must test pos before calling.
        Node* n = pos == BEFORE_START_POSITION ? m_head : N(pos);
        if (!n)
            AfxThrowInvalidArgException();
        key = n->key;
        value = n->value;
        pos = P(n->next);
    }

    // Count, then key and value of each entry.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteCount(DWORD(m_index.size()));
            for (Node* n = m_head; n; n = n->next) {
                SerializeElements(ar, &n->key, 1);
                SerializeElements(ar, &n->value, 1);
            }
        } else {
            // Loading does not clear the map first: stored entries are merged into those present,
            // and a key already there gets the stored value.
            for (DWORD count = ar.ReadCount(); count > 0; --count) {
                KEY k{};
                VALUE v{};
                SerializeElements(ar, &k, 1);
                SerializeElements(ar, &v, 1);
                (*this)[k] = v;
            }
        }
    }

private:
    // The chain from m_head owns the nodes, while m_index merely points at them. Adding and
    // removing must update both.
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    std::unordered_map<KEY, Node*, ZvMapHash<KEY>> m_index;
};

#define ZV_DECLARE_MAP(name, key, argkey, value, argvalue, declare)                                \
    class name : public CMap<key, argkey, value, argvalue> {                                       \
        declare(name) public : explicit name(INT_PTR blockSize = 10) : CMap(blockSize) {}          \
    };

// String keys compare byte for byte (case matters).
ZV_DECLARE_MAP(CMapStringToPtr, CString, LPCTSTR, void*, void*, DECLARE_DYNAMIC)
ZV_DECLARE_MAP(CMapStringToOb, CString, LPCTSTR, CObject*, CObject*, DECLARE_SERIAL)
ZV_DECLARE_MAP(CMapStringToString, CString, LPCTSTR, CString, LPCTSTR, DECLARE_SERIAL)
ZV_DECLARE_MAP(CMapPtrToPtr, void*, void*, void*, void*, DECLARE_DYNAMIC)
ZV_DECLARE_MAP(CMapPtrToWord, void*, void*, WORD, WORD, DECLARE_DYNAMIC)
ZV_DECLARE_MAP(CMapWordToPtr, WORD, WORD, void*, void*, DECLARE_DYNAMIC)
ZV_DECLARE_MAP(CMapWordToOb, WORD, WORD, CObject*, CObject*, DECLARE_SERIAL)
