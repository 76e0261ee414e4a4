/*
 * Builds and edits trees of QMenus behind a handle-style menu interface, keeping each command id
 * in its action's data. LoadMenu creates an empty root and has Build fill it recursively from a
 * JSON description. The editing and query calls that take flags resolve their target through
 * ActionAt, either by position in this menu or by command id through the whole tree. A CMenu
 * either owns its QMenu or only refers to one, and m_bOwned decides whether DestroyMenu deletes
 * it.
 */
#include "platform/framework/menu.h"

#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"

#include <QAction>
#include <QCursor>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>

using zvfw::FromQString;
using zvfw::ToQString;

CMenu::CMenu() = default;
CMenu::~CMenu() {
    DestroyMenu();
}

BOOL CMenu::CreateMenu() {
    DestroyMenu();
    m_pMenu = new QMenu;
    m_bOwned = true;
    return TRUE;
}

BOOL CMenu::DestroyMenu() {
    // The cached wrappers go first, as they point at submenus that may die with the root.
    m_subMenus.clear();
    if (m_bOwned)
        delete m_pMenu;
    m_pMenu = nullptr;
    m_bOwned = false;
    return TRUE;
}

UINT CMenu::ActionId(const QAction* a) {
    return a ? a->data().toUInt() : 0;
}

void CMenu::Build(QMenu* menu, const QJsonArray& items) {
    // A separator flag wins over a popup key, and an entry without an id gets command 0. addMenu
    // makes each submenu a child of its parent, so deleting the root frees the tree.
    for (const auto& v : items) {
        QJsonObject o = v.toObject();
        if (o.value("separator").toBool()) {
            menu->addSeparator();
        } else if (o.contains("popup")) {
            QMenu* sub = menu->addMenu(o.value("popup").toString());
            Build(sub, o.value("items").toArray());
        } else {
            QAction* a = menu->addAction(o.value("text").toString());
            a->setData(uint(o.value("id").toInteger()));
        }
    }
}

BOOL CMenu::LoadMenu(UINT id) {
    CResourceLibrary* lib = AfxGetResourceHandle();
    // Checked before CreateMenu, which discards the current menu, so an unknown id leaves that
    // menu intact.
    if (!lib || !lib->HasMenu(id))
        return FALSE;
    CreateMenu();
    Build(m_pMenu, lib->MenuDescription(id));
    return TRUE;
}

UINT CMenu::GetMenuItemCount() const {
    return m_pMenu ? UINT(m_pMenu->actions().size()) : 0;
}

UINT CMenu::GetMenuItemID(int pos) const {
    if (!m_pMenu || pos < 0 || pos >= m_pMenu->actions().size())
        return UINT(-1);
    QAction* a = m_pMenu->actions().at(pos);
    if (a->menu())
        return UINT(-1);
    if (a->isSeparator())
        return 0;
    return ActionId(a);
}

CMenu* CMenu::GetSubMenu(int pos) const {
    if (!m_pMenu || pos < 0 || pos >= m_pMenu->actions().size())
        return nullptr;
    QMenu* sub = m_pMenu->actions().at(pos)->menu();
    if (!sub)
        return nullptr;
    // One wrapper is kept per submenu, so repeated calls return the same pointer. It stays
    // non-owning and is valid until this menu is destroyed or reloaded.
    auto& slot = m_subMenus[sub];
    if (!slot) {
        slot = std::make_unique<CMenu>();
        slot->m_pMenu = sub;
    }
    return slot.get();
}

namespace {
// Searches depth first and returns the first match. Pop-ups are entered but never match
// themselves, and owner is written only on success.
QAction* FindIn(QMenu* m, UINT id, QMenu** owner) {
    if (!m)
        return nullptr;
    for (QAction* a : m->actions()) {
        if (a->menu()) {
            if (QAction* f = FindIn(a->menu(), id, owner))
                return f;
        } else if (!a->isSeparator() && CMenu::ActionId(a) == id) {
            if (owner)
                *owner = m;
            return a;
        }
    }
    return nullptr;
}
} // namespace

QAction* CMenu::FindAction(UINT id) const {
    return FindIn(m_pMenu, id, nullptr);
}

QAction* CMenu::ActionAt(UINT pos, UINT flags, QMenu** owner) const {
    if (!m_pMenu)
        return nullptr;
    if (flags & MF_BYPOSITION) {
        if (int(pos) >= m_pMenu->actions().size())
            return nullptr;
        if (owner)
            *owner = m_pMenu;
        return m_pMenu->actions().at(int(pos));
    }
    return FindIn(m_pMenu, pos, owner);
}

CString CMenu::GetMenuString(UINT id, UINT flags) const {
    QAction* a = ActionAt(id, flags, nullptr);
    return a ? FromQString(a->text()) : CString();
}

BOOL CMenu::InsertMenu(UINT pos, UINT flags, UINT_PTR id, LPCTSTR text) {
    if (!m_pMenu)
        return FALSE;
    QAction* before = nullptr;
    QMenu* owner = m_pMenu;
    // UINT(-1) means append and must skip the lookup: as an int it is -1, which would pass
    // ActionAt's upper bound check. A target that is not found leaves before null, which also
    // appends to this menu.
    if (pos != UINT(-1))
        before = ActionAt(pos, flags, &owner);
    QAction* a;
    if (flags & MF_SEPARATOR) {
        a = new QAction(owner);
        a->setSeparator(true);
    } else if (flags & MF_POPUP) {
        // For a pop-up, id carries a CMenu pointer instead of a command.
        auto* sub = reinterpret_cast<CMenu*>(id);
        if (!sub || !sub->m_pMenu)
            return FALSE;
        sub->m_bOwned = false; // the parent menu holds it now
        sub->m_pMenu->setTitle(ToQString(text));
        a = sub->m_pMenu->menuAction();
    } else {
        a = new QAction(ToQString(text), owner);
        a->setData(uint(id));
        a->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
        if (flags & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    owner->insertAction(before, a);
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
    return InsertMenu(UINT(-1), flags | MF_BYPOSITION, id, text);
}

BOOL CMenu::RemoveMenu(UINT pos, UINT flags) {
    QMenu* owner = nullptr;
    QAction* a = ActionAt(pos, flags, &owner);
    if (!a || !owner)
        return FALSE;
    owner->removeAction(a);
    // Plain items and separators are deleted if this menu is their parent; a pop-up is only
    // detached.
    if (!a->menu() && a->parent() == owner)
        delete a;
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT id, UINT enable) {
    QAction* a = ActionAt(id, enable & MF_BYPOSITION, nullptr);
    if (!a)
        return UINT(-1);
    UINT old = a->isEnabled() ? MF_ENABLED : MF_GRAYED;
    a->setEnabled(!(enable & (MF_GRAYED | MF_DISABLED)));
    return old;
}

UINT CMenu::CheckMenuItem(UINT id, UINT check) {
    QAction* a = ActionAt(id, check & MF_BYPOSITION, nullptr);
    if (!a)
        return UINT(-1);
    UINT old = a->isChecked() ? MF_CHECKED : MF_UNCHECKED;
    // Must be checkable for the mark to take effect; it stays so after unchecking.
    a->setCheckable(true);
    a->setChecked(check & MF_CHECKED);
    return old;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT) {
    if (!m_pMenu)
        return FALSE;
    QPointer<QMenu> menu = m_pMenu;
    // Blocks until the menu closes; a dismissed menu gives null and thus id 0.
    QAction* chosen = menu->exec(QPoint(x, y));
    UINT id = chosen ? ActionId(chosen) : 0;
    if (flags & TPM_RETURNCMD)
        return BOOL(id);
    // Posted, so the handler runs after this call returns. Only the low 16 bits of the id travel
    // in the message.
    if (id && owner)
        owner->PostMessage(WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
    return TRUE;
}
