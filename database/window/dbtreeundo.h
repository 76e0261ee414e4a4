// The undo step of a table tree operation: a cut, a paste, a rename, a clear
// or a drop of a table or query.
#pragma once

#include "database/document/dbundostep.h"
#include "platform/core/cstring.h"

class CDBDocument;
class CDBTreeView;

class CDBUndoTreeOp : public CDBUndoStep {
public:
    // name: the object concerned (after a rename, its new name); second: the
    // name before a rename, else the same name; objectKind: the item's kind.
    CDBUndoTreeOp(CDBDocument* document, UINT kind, const CString& name, const CString& second,
                  int objectKind);
    UINT GetKind() const override { return m_nKind; }
    BOOL Undo() override;
    const CString& GetName() const { return m_strName; }

private:
    CDBTreeView* FindTree() const;
    CDBDocument* m_pDocument;
    UINT m_nKind;
    CString m_strName;
    CString m_strSecond;
    int m_nObjectKind;
};
