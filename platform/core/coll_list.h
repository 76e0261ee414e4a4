// Doubly linked lists with positions: CList<T, ARG>, CObList, CPtrList and
// CStringList. A POSITION names one element and stays valid while other
// elements are inserted or removed; it dies only with its own element.
// The block size argument of the constructors is accepted and not needed.
#pragma once

#include "platform/core/archive.h"
#include "platform/core/object.h"

#include <utility>

struct ZvPosition;
using POSITION = ZvPosition*;
// Start marker of map iteration in the class library; GetStartPosition here
// returns the first element's position directly, which loops treat the same.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(-1))

template <class TYPE, class ARG_TYPE = const TYPE&> class CList : public CObject {
    struct Node {
        Node* next;
        Node* prev;
        TYPE data;
    };
    static Node* N(POSITION p) { return reinterpret_cast<Node*>(p); }
    static POSITION P(Node* n) { return reinterpret_cast<POSITION>(n); }

public:
    explicit CList(INT_PTR blockSize = 10) { (void)blockSize; }
    ~CList() override { RemoveAll(); }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

    INT_PTR GetCount() const { return m_count; }
    INT_PTR GetSize() const { return m_count; }
    BOOL IsEmpty() const { return m_count == 0; }

    TYPE& GetHead() { return Checked(m_head)->data; }
    const TYPE& GetHead() const { return Checked(m_head)->data; }
    TYPE& GetTail() { return Checked(m_tail)->data; }
    const TYPE& GetTail() const { return Checked(m_tail)->data; }

    TYPE RemoveHead() {
        Node* n = Checked(m_head);
        TYPE v = std::move(n->data);
        Unlink(n);
        return v;
    }
    TYPE RemoveTail() {
        Node* n = Checked(m_tail);
        TYPE v = std::move(n->data);
        Unlink(n);
        return v;
    }
    POSITION AddHead(ARG_TYPE v) { return InsertBefore(nullptr, v); }
    POSITION AddTail(ARG_TYPE v) { return InsertAfter(nullptr, v); }
    void AddHead(const CList* other) {
        for (Node* n = other->m_tail; n; n = n->prev)
            AddHead(n->data);
    }
    void AddTail(const CList* other) {
        for (Node* n = other->m_head; n; n = n->next)
            AddTail(n->data);
    }
    void RemoveAll() {
        Node* n = m_head;
        while (n) {
            Node* next = n->next;
            delete n;
            n = next;
        }
        m_head = m_tail = nullptr;
        m_count = 0;
    }

    POSITION GetHeadPosition() const { return P(m_head); }
    POSITION GetTailPosition() const { return P(m_tail); }
    // Returns the element at pos and moves pos to the next one (nullptr after the tail).
    TYPE& GetNext(POSITION& pos) {
        Node* n = Checked(N(pos));
        pos = P(n->next);
        return n->data;
    }
    const TYPE& GetNext(POSITION& pos) const {
        Node* n = Checked(N(pos));
        pos = P(n->next);
        return n->data;
    }
    TYPE& GetPrev(POSITION& pos) {
        Node* n = Checked(N(pos));
        pos = P(n->prev);
        return n->data;
    }
    const TYPE& GetPrev(POSITION& pos) const {
        Node* n = Checked(N(pos));
        pos = P(n->prev);
        return n->data;
    }
    TYPE& GetAt(POSITION pos) { return Checked(N(pos))->data; }
    const TYPE& GetAt(POSITION pos) const { return Checked(N(pos))->data; }
    void SetAt(POSITION pos, ARG_TYPE v) { Checked(N(pos))->data = v; }
    void RemoveAt(POSITION pos) { Unlink(Checked(N(pos))); }

    // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION pos, ARG_TYPE v) {
        Node* at = pos ? N(pos) : m_head;
        Node* n = new Node{at, at ? at->prev : nullptr, TYPE(v)};
        if (n->prev)
            n->prev->next = n;
        else
            m_head = n;
        if (at)
            at->prev = n;
        else
            m_tail = n;
        ++m_count;
        return P(n);
    }
    POSITION InsertAfter(POSITION pos, ARG_TYPE v) {
        Node* at = pos ? N(pos) : m_tail;
        Node* n = new Node{at ? at->next : nullptr, at, TYPE(v)};
        if (n->next)
            n->next->prev = n;
        else
            m_tail = n;
        if (at)
            at->next = n;
        else
            m_head = n;
        ++m_count;
        return P(n);
    }

    // The first element equal to v after startAfter (from the head when null).
    POSITION Find(ARG_TYPE v, POSITION startAfter = nullptr) const {
        for (Node* n = startAfter ? N(startAfter)->next : m_head; n; n = n->next) {
            if (n->data == v)
                return P(n);
        }
        return nullptr;
    }
    // The position of the element with that zero-based index, nullptr when out of range.
    POSITION FindIndex(INT_PTR index) const {
        if (index < 0 || index >= m_count)
            return nullptr;
        Node* n = m_head;
        while (index-- > 0)
            n = n->next;
        return P(n);
    }

    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteCount(DWORD(m_count));
            for (Node* n = m_head; n; n = n->next)
                SerializeElements(ar, &n->data, 1);
        } else {
            for (DWORD count = ar.ReadCount(); count > 0; --count) {
                TYPE v{};
                SerializeElements(ar, &v, 1);
                AddTail(v);
            }
        }
    }

private:
    // Using an empty list's head or a null position is a programming error;
    // it raises CInvalidArgException instead of touching freed memory.
    static Node* Checked(Node* n) {
        if (!n)
            AfxThrowInvalidArgException();
        return n;
    }
    void Unlink(Node* n) {
        (n->prev ? n->prev->next : m_head) = n->next;
        (n->next ? n->next->prev : m_tail) = n->prev;
        delete n;
        --m_count;
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    INT_PTR m_count = 0;
};

// A list of object pointers (not owned). Serialize writes the count and then
// each object by reference; reading appends the objects read.
class CObList : public CList<CObject*, CObject*> {
    DECLARE_SERIAL(CObList)
public:
    explicit CObList(INT_PTR blockSize = 10) : CList(blockSize) {}
    void Serialize(CArchive& ar) override;
};

// A list of untyped pointers; not serializable.
class CPtrList : public CList<void*, void*> {
    DECLARE_DYNAMIC(CPtrList)
public:
    explicit CPtrList(INT_PTR blockSize = 10) : CList(blockSize) {}
};

class CStringList : public CList<CString, const CString&> {
    DECLARE_SERIAL(CStringList)
public:
    explicit CStringList(INT_PTR blockSize = 10) : CList(blockSize) {}
    POSITION AddHead(LPCTSTR s) { return CList::AddHead(CString(s)); }
    POSITION AddTail(LPCTSTR s) { return CList::AddTail(CString(s)); }
    POSITION AddHead(const CString& s) { return CList::AddHead(s); }
    POSITION AddTail(const CString& s) { return CList::AddTail(s); }
    void AddHead(const CStringList* other) { CList::AddHead(other); }
    void AddTail(const CStringList* other) { CList::AddTail(other); }
};
