// Menus built from the resource library's menu descriptions. A menu is a tree
// of QMenus whose actions carry their command ids.
#pragma once

#include "platform/framework/wnd.h"

#include <map>
#include <memory>

class QMenu;
class QAction;
class QJsonArray;

class CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL LoadMenu(UINT nIDResource);
    BOOL CreateMenu();
    BOOL CreatePopupMenu() { return CreateMenu(); }
    BOOL DestroyMenu();
    QMenu* GetQMenu() const { return m_pMenu; }

    UINT GetMenuItemCount() const;
    // The command id at a position; -1 for a pop-up, 0 for a separator.
    UINT GetMenuItemID(int nPos) const;
    CMenu* GetSubMenu(int nPos) const;
    CString GetMenuString(UINT nIDItem, UINT nFlags) const;
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR text = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR text = nullptr);
    // By command (anywhere in the tree) or by position (in this menu).
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags) { return RemoveMenu(nPosition, nFlags); }
    UINT EnableMenuItem(UINT nIDItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDItem, UINT nCheck);
    // Shows the menu at a screen point; the chosen command goes to the owner
    // as WM_COMMAND, or is returned with TPM_RETURNCMD.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* owner, LPCRECT = nullptr);

    // The action of a command anywhere in the menu tree.
    QAction* FindAction(UINT nID) const;
    static UINT ActionId(const QAction* action);
    // Builds menu items from a description (see resources.h).
    static void Build(QMenu* menu, const QJsonArray& items);

private:
    QMenu* m_pMenu = nullptr;
    bool m_bOwned = false;
    mutable std::map<QMenu*, std::unique_ptr<CMenu>> m_subMenus;
    QAction* ActionAt(UINT pos, UINT flags, QMenu** owner) const;
};
