#pragma once
// The main window's menu bar: File, Edit, View, Database and Help. It carries every command of
// the toolbars and of the results list's context menu, with their texts, and the shortcuts of a
// desktop program (Ctrl+O, F3, Ctrl+S, F5, Escape, Ctrl+Q...); tooltips of the buttons name them.
//
// A toolbar command is the toolbar's own QAction (CToolbar::Action), so the entry is enabled and
// checked exactly when the button is and triggering it is the click. An entry of a popup menu
// (the context menu, the help menu) is bound to that menu's item: it takes the item's text and
// enabled state whenever they change, and choosing it acts as choosing the item.
//
// Every action is also the window's, so that the shortcuts work while the menu bar is hidden;
// whether it shows is the "Menu Bar" choice of the View menu, kept in the window state.

#include <QMenuBar>

#include <functional>
#include <vector>

class CMainDialog;
class CPopupMenu;
class CToolbar;
class CWindowState;
class QAction;
class QKeySequence;
class QMenu;

class CMainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    // The window's controls must exist; the state is not owned and must outlive the bar.
    CMainMenuBar(CMainDialog& window, CWindowState& state);

    QMenu* FileMenu() const { return file_; }
    QMenu* EditMenu() const { return edit_; }
    QMenu* ViewMenu() const { return view_; }
    QMenu* DatabaseMenu() const { return database_; }
    QMenu* HelpMenu() const { return help_; }
    QMenu* SortMenu() const { return sort_; }
    QAction* MenuBarAction() const { return menuBarAction_; }
    // "Rule Pane": shows or collapses the rule pane; the window's layout keeps the choice.
    QAction* RulePaneAction() const { return rulePaneAction_; }
    QAction* FindAction() const { return find_; }
    QAction* SelectAllAction() const { return selectAll_; }
    QAction* CancelAction() const { return cancel_; }
    QAction* ReparseAction() const { return reparse_; }
    QAction* QuitAction() const { return quit_; }
    // The entry bound to a popup menu's item; null when there is none.
    QAction* EntryFor(const CPopupMenu& menu, int id) const;

    // Shows or hides the bar and keeps the choice in the window state.
    void SetShown(bool shown);

private:
    struct Bound {
        const CPopupMenu* menu;
        int id;
        QAction* entry;
    };

    void BuildFile();
    void BuildEdit();
    void BuildView();
    void BuildDatabase();
    void BuildHelp();
    QAction* Shared(QMenu* menu, CToolbar* toolbar, int command, const QKeySequence& keys);
    QAction* Bind(QMenu* menu, CPopupMenu& source, int id, const QKeySequence& keys, std::function<void()> choose);
    QAction* Own(QMenu* menu, const QString& text, const QKeySequence& keys, std::function<void()> run);
    void FillSortMenu();

    CMainDialog& window_;
    CWindowState& state_;
    QMenu* file_ = nullptr;
    QMenu* edit_ = nullptr;
    QMenu* view_ = nullptr;
    QMenu* database_ = nullptr;
    QMenu* help_ = nullptr;
    QMenu* sort_ = nullptr;
    QAction* menuBarAction_ = nullptr;
    QAction* rulePaneAction_ = nullptr;
    QAction* find_ = nullptr;
    QAction* selectAll_ = nullptr;
    QAction* cancel_ = nullptr;
    QAction* reparse_ = nullptr;
    QAction* quit_ = nullptr;
    std::vector<Bound> bound_;
};
