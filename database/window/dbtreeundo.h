// The undo step of a table tree operation: a cut, a paste, a rename, a clear
// or a drop of a table or query.
#pragma once

#include "database/document/dbundo.h"
#include "platform/core/cstring.h"

class CDBDocument;
class CDBTreeView;

class CDBUndoTreeOp : public CDBUndoAction {
public:
    // name: the object concerned (after a rename, its new name); second: the
    // name before a rename, else the same name; objectKind: the item's kind.
    CDBUndoTreeOp(CDBDocument* document, UINT kind, const CString& name, const CString& second,
                  int objectKind);
    BOOL Undo() override;
    const CString& GetName() const { return m_strName; }

private:
    CDBTreeView* FindTree() const;
    // One step back per kind; TRUE when it was taken back.
    BOOL UndoCut(CDBTreeView& tree);
    BOOL UndoClear(CDBTreeView& tree);
    BOOL UndoRename(CDBTreeView& tree);
    BOOL UndoPaste(CDBTreeView& tree);
    CString m_strName;
    CString m_strSecond;
    int m_nObjectKind;
};
