#pragma once
// Every popup menu of the program (the results list's context menu, a toolbar button's drop-down
// menu, the rebar's chevron menu) is a CPopupMenu: a menu whose items carry a command identifier
// and may carry an icon. A tree of menus (a menu and the menus attached to its items) draws its
// identifiers from the counter of its root, so that they never collide inside one tree, and
// tracking returns the chosen identifier instead of sending it.
//
// Icons are drawn by the style; a disabled item shows the icon's grey form (support/ui/Icons.h).

#include <QIcon>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

class CPopupMenu {
public:
    // Replaces the interactive tracking of every menu, for tests: called with the menu that
    // would be shown, it returns the identifier "chosen" (0 for a dismissed menu).
    using TrackHook = std::function<int(CPopupMenu& menu)>;

    CPopupMenu();
    ~CPopupMenu();
    CPopupMenu(const CPopupMenu&) = delete;
    CPopupMenu& operator=(const CPopupMenu&) = delete;

    // A new identifier from the root of the tree; the first one is 1.
    int NextId();
    int LastId() const { return lastId_; }
    void SetLastId(int id) { lastId_ = id; }
    CPopupMenu* Root();
    CPopupMenu* ParentMenu() const { return parentMenu_; }
    // A menu attached for a while (the chevron menu lends drop-down menus) gets its parent back.
    void SetParentMenu(CPopupMenu* parent) { parentMenu_ = parent; }

    // Each returns the new item's identifier, or 0 when the item could not be added.
    int AppendItem(const QString& text, const QIcon& icon = {});
    // Attaches subMenu (not owned; it must outlive its attachment) to a new item of this menu.
    int AppendSubMenu(const QString& text, CPopupMenu* subMenu, const QIcon& icon = {});
    int InsertItem(int position, const QString& text, const QIcon& icon = {});
    bool AppendSeparator();
    bool InsertSeparator(int position);
    // Removes an item without destroying a menu attached to it.
    bool RemoveItem(int id);

    bool SetItemIcon(int id, const QIcon& icon);
    bool SetItemEnabled(int id, bool enabled);
    bool IsItemEnabled(int id) const;
    bool SetItemId(int id, int newId);
    // -1 for a position without an item and for a separator.
    int GetItemIdAt(int position) const;
    int GetItemCount() const;
    bool IsSeparatorAt(int position) const;
    QString GetItemText(int id) const;
    // The identifier of the first item with that text (ignoring "&"), 0 when none has it.
    int FindItemByText(const QString& text) const;
    QAction* FindItem(int id) const;
    CPopupMenu* GetSubMenu(int id) const;

    // Shows the menu with its top-left corner at a global position and returns the chosen
    // identifier, 0 when the menu was dismissed. owner is the window the menu belongs to.
    int Track(const QPoint& globalPosition, QWidget* owner);

    QMenu* Menu() const { return menu_.get(); }
    static void SetTrackHook(TrackHook hook);

private:
    QAction* MakeItem(const QString& text, const QIcon& icon, int id);
    QAction* ActionAt(int position) const;

    CPopupMenu* parentMenu_ = nullptr;
    std::unique_ptr<QMenu> menu_;
    int lastId_ = 0;
};

// The icon for a menu item: the given icon with its grey form for a disabled item.
QIcon MenuIcon(const QIcon& icon);
