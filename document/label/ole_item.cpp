/*
 * Stores and loads an item's three numbers in one fixed order and names its sub-storage: item 3
 * lives in "Embedding 3".
 */
#include "document/label/ole_item.h"

#include "platform/core/archive.h"

IMPLEMENT_SERIAL(CZvItem, CObject, 0)

void CZvItem::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << m_dwItemNumber << m_dwDrawAspect << m_dwItemType;
    else
        ar >> m_dwItemNumber >> m_dwDrawAspect >> m_dwItemType;
}

CString CZvItem::GetStorageName() const {
    CString name;
    name.Format("Embedding %lu", static_cast<unsigned long>(m_dwItemNumber));
    return name;
}
