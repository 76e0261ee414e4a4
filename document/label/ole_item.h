// CZvItem: an embedded or linked object of a label, kept as data. No object
// servers exist on this system, so an item is its record plus its sub-storage
// of the label file, copied byte for byte at every save; the label draws it
// from the cached picture in that storage.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/object.h"

class CZvItem : public CObject {
    DECLARE_SERIAL(CZvItem)
public:
    CZvItem() = default;
    CZvItem(DWORD itemNumber, CObject* owner) : m_dwItemNumber(itemNumber), m_pOwner(owner) {}

    // Record: DWORD item number, DWORD draw aspect, DWORD item type.
    void Serialize(CArchive& ar) override;

    // The sub-storage that holds the item's data: "Embedding <number>".
    CString GetStorageName() const;

    enum : DWORD { TYPE_EMBEDDED = 1, TYPE_LINKED = 2 };
    DWORD m_dwItemNumber = 0;
    DWORD m_dwDrawAspect = 1; // content
    DWORD m_dwItemType = TYPE_EMBEDDED;
    // The label object that shows the item.
    CObject* m_pOwner = nullptr;
    // True while the showing object owns the item: from the moment its record reads
    // the item until a label's item list takes it over, so an item read before a
    // failure is freed with the object that read it.
    bool m_bHeldByOwner = false;
};
