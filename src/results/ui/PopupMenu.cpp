/*
 * Wraps a QMenu whose actions carry an integer in their data, and finds items by scanning the
 * menu's own actions for that integer. Attaching a menu links both ways: the action points to the
 * attached QMenu, a property on that QMenu leads back to its CPopupMenu object, and parentMenu_
 * leads up to the root that numbers new items. Identifier lookups stay within one menu and do not
 * descend into attached ones, while tracking may return an item from anywhere in the tree.
 */
#include "results/ui/PopupMenu.h"

#include "support/ui/Icons.h"

#include <QAction>
#include <QMenu>
#include <QVariant>
#include <QWidget>

namespace {

// One hook serves all menus; as a local static it is built on first use, so it does not depend on
// the order in which other statics are set up.
CPopupMenu::TrackHook& Hook()
{
    static CPopupMenu::TrackHook hook;
    return hook;
}

// Identifiers live in the actions' data; attached menus find their object through a property.
constexpr const char* kOwnerProperty = "CPopupMenuObject";

// Accepts null, so the result of ActionAt can be passed straight in; null and a separator both
// give -1.
int IdOf(const QAction* action)
{
    return action && !action->isSeparator() ? action->data().toInt() : -1;
}

QString PlainText(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

QIcon MenuIcon(const QIcon& icon)
{
    return icon.isNull() ? icon : WithGreyDisabledForm(icon, {QSize(16, 16), QSize(24, 24), QSize(32, 32)});
}

CPopupMenu::CPopupMenu() : menu_(std::make_unique<QMenu>())
{
    menu_->setProperty(kOwnerProperty, QVariant::fromValue(static_cast<void*>(this)));
}

CPopupMenu::~CPopupMenu()
{
    // Attached menus belong to their own objects: detach them before this menu goes.
    for (QAction* action : menu_->actions()) {
        if (action->menu())
            action->setMenu(nullptr);
    }
}

CPopupMenu* CPopupMenu::Root()
{
    CPopupMenu* root = this;
    while (root->parentMenu_)
        root = root->parentMenu_;
    return root;
}

int CPopupMenu::NextId()
{
    return ++Root()->lastId_;
}

// The action is a child of menu_, so Qt deletes it with the menu unless RemoveItem does so
// earlier.
QAction* CPopupMenu::MakeItem(const QString& text, const QIcon& icon, int id)
{
    auto* action = new QAction(MenuIcon(icon), text, menu_.get());
    action->setData(id);
    action->setIconVisibleInMenu(true);
    return action;
}

// Positions count separators too. Out of range gives null, which QMenu's insert calls take as "at
// the end": with four actions, inserting at 4 or at -1 appends.
QAction* CPopupMenu::ActionAt(int position) const
{
    const QList<QAction*> actions = menu_->actions();
    return position >= 0 && position < actions.size() ? actions[position] : nullptr;
}

int CPopupMenu::AppendItem(const QString& text, const QIcon& icon)
{
    const int id = NextId();
    menu_->addAction(MakeItem(text, icon, id));
    return id;
}

int CPopupMenu::InsertItem(int position, const QString& text, const QIcon& icon)
{
    const int id = NextId();
    menu_->insertAction(ActionAt(position), MakeItem(text, icon, id));
    return id;
}

int CPopupMenu::AppendSubMenu(const QString& text, CPopupMenu* subMenu, const QIcon& icon)
{
    // A menu attached to itself would be its own parent, and Root would never leave its loop.
    // Refusing here, before NextId, also uses up no identifier.
    if (!subMenu || subMenu == this)
        return 0;
    const int id = NextId();
    QAction* action = MakeItem(text, icon, id);
    action->setMenu(subMenu->Menu());
    subMenu->parentMenu_ = this;
    menu_->addAction(action);
    return id;
}

bool CPopupMenu::AppendSeparator()
{
    return menu_->addSeparator() != nullptr;
}

bool CPopupMenu::InsertSeparator(int position)
{
    return menu_->insertSeparator(ActionAt(position)) != nullptr;
}

bool CPopupMenu::RemoveItem(int id)
{
    QAction* action = FindItem(id);
    if (!action)
        return false;
    if (QMenu* attached = action->menu()) {
        auto* object = static_cast<CPopupMenu*>(attached->property(kOwnerProperty).value<void*>());
        // The attached menu may have been given another parent since; only a link that still
        // points here is cut.
        if (object && object->parentMenu_ == this)
            object->parentMenu_ = nullptr;
        action->setMenu(nullptr);
    }
    menu_->removeAction(action);
    // removeAction only takes the action out of the menu; it would stay alive as a child of menu_
    // until the menu goes.
    delete action;
    return true;
}

QAction* CPopupMenu::FindItem(int id) const
{
    for (QAction* action : menu_->actions()) {
        if (IdOf(action) == id)
            return action;
    }
    return nullptr;
}

bool CPopupMenu::SetItemIcon(int id, const QIcon& icon)
{
    QAction* action = FindItem(id);
    if (!action || icon.isNull())
        return false;
    action->setIcon(MenuIcon(icon));
    return true;
}

bool CPopupMenu::SetItemEnabled(int id, bool enabled)
{
    QAction* action = FindItem(id);
    if (!action)
        return false;
    action->setEnabled(enabled);
    return true;
}

bool CPopupMenu::IsItemEnabled(int id) const
{
    const QAction* action = FindItem(id);
    return action && action->isEnabled();
}

// Uniqueness is not checked: the caller must pick a newId that no other item of this menu has,
// because FindItem stops at the first match.
bool CPopupMenu::SetItemId(int id, int newId)
{
    QAction* action = FindItem(id);
    if (!action)
        return false;
    action->setData(newId);
    return true;
}

int CPopupMenu::GetItemIdAt(int position) const
{
    return IdOf(ActionAt(position));
}

int CPopupMenu::GetItemCount() const
{
    return static_cast<int>(menu_->actions().size());
}

bool CPopupMenu::IsSeparatorAt(int position) const
{
    const QAction* action = ActionAt(position);
    return action && action->isSeparator();
}

QString CPopupMenu::GetItemText(int id) const
{
    const QAction* action = FindItem(id);
    return action ? action->text() : QString();
}

int CPopupMenu::FindItemByText(const QString& text) const
{
    for (const QAction* action : menu_->actions()) {
        // Both sides lose their ampersands, so "Copy" finds an item shown as "&Copy".
        if (!action->isSeparator() && PlainText(action->text()) == PlainText(text))
            return IdOf(action);
    }
    return 0;
}

CPopupMenu* CPopupMenu::GetSubMenu(int id) const
{
    const QAction* action = FindItem(id);
    if (!action || !action->menu())
        return nullptr;
    return static_cast<CPopupMenu*>(action->menu()->property(kOwnerProperty).value<void*>());
}

int CPopupMenu::Track(const QPoint& globalPosition, QWidget* owner)
{
    // With a hook set, nothing is shown and no window is activated; the hook's answer is returned
    // unfiltered.
    if (Hook())
        return Hook()(*this);
    if (owner)
        owner->activateWindow();
    const QAction* chosen = menu_->exec(globalPosition);
    // A chosen item of an attached menu arrives here too: its identifier is unique in the tree.
    return chosen && !chosen->menu() ? IdOf(chosen) : 0;
}

void CPopupMenu::SetTrackHook(TrackHook hook)
{
    Hook() = std::move(hook);
}
