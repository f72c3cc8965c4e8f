/*
 * Fills the main window's menus mostly with commands that exist elsewhere: toolbar actions are put
 * into a menu as the same object, context and help menu items get a second action that follows
 * them, and a few actions are made here. The constructor builds the menus first, then hands out
 * mnemonics, then stores the letters of the following entries, then adds the entries to the
 * window; each step needs the one before. Chosen entries call back into the window, its list or
 * its layout. Whether the bar shows is read from the window state at construction and written back
 * when it is toggled.
 */
#include "app/ui/MainMenuBar.h"

#include "app/WindowState.h"
#include "app/ui/MainDialog.h"
#include "app/ui/WindowLayout.h"
#include "results/ui/ListView.h"
#include "results/ui/PopupMenu.h"
#include "results/ui/SearchBar.h"
#include "results/ui/Toolbar.h"
#include "support/Prompt.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>

#include <cerrno>
#include <cstring>

namespace {

// The number of sort entries made up front and so the most columns the menu can offer;
// FillSortMenu hides those without a title.
constexpr int kSortColumns = 6;

// The character after the first single "&", in its own case, or a null QChar when there is none.
// "&&" stands for a literal ampersand and is skipped as a pair, so "A && &B" gives B.
QChar MnemonicOf(const QString& text)
{
    // Stops one short of the end: a trailing "&" has no letter after it and counts as no mnemonic.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&'))
                return text[i + 1];
            ++i;
        }
    }
    return {};
}

// text with "&" before the first occurrence of letter; unchanged when it has none.
QString PlaceMnemonic(const QString& text, QChar letter)
{
    // The letter is null while the menus are still being built, since the entry's data is only set
    // at the end of the constructor.
    if (letter.isNull() || !MnemonicOf(text).isNull())
        return text;
    const qsizetype at = text.indexOf(letter, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    QString marked = text;
    marked.insert(at, QLatin1Char('&'));
    return marked;
}

// The keys in the tooltip, as the platform writes them ("Ctrl+O").
QString WithShortcutText(const QString& tooltip, const QKeySequence& keys)
{
    return keys.isEmpty() ? tooltip
                          : tooltip + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

// text with a mnemonic ("&") before the first of its letters, word starts first, that used does
// not hold yet (compared ignoring case); the letter is added to used. Text that has one keeps it.
QString WithMnemonic(const QString& text, QString& used)
{
    // A letter already in the text is taken even if used holds it; recording it still keeps later
    // entries away from it.
    const QChar own = MnemonicOf(text);
    if (!own.isNull()) {
        used += own.toLower();
        return text;
    }
    const auto take = [&](qsizetype at) {
        used += text[at].toLower();
        QString marked = text;
        marked.insert(at, QLatin1Char('&'));
        return marked;
    };
    // Two passes, so a letter inside a word is only taken when no word start is free. With used
    // "os", "Open Source" finds both starts taken and becomes "O&pen Source".
    for (bool wordStartsOnly : {true, false}) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (!c.isLetterOrNumber() || used.contains(c.toLower()))
                continue;
            if (wordStartsOnly && i > 0 && text[i - 1].isLetterOrNumber())
                continue;
            return take(i);
        }
    }
    // Empty text, or text whose letters are all taken, stays without a mnemonic.
    return text;
}

} // namespace

// The window must have created its list, toolbar and search bar before this runs: the builders
// dereference them, and the window's accessors return null until then.
CMainMenuBar::CMainMenuBar(CMainDialog& window, CWindowState& state) : QMenuBar(&window), window_(window), state_(state)
{
    setObjectName(QStringLiteral("mainMenuBar"));
    BuildFile();
    BuildEdit();
    BuildView();
    BuildDatabase();
    BuildHelp();
    // Mnemonics inside each menu, once its entries are known; the bound entries keep theirs
    // through later text changes.
    for (QMenu* menu : {file_, edit_, view_, database_, help_}) {
        // Starts empty for each menu, as letters only have to differ within one menu.
        QString used;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                action->setText(WithMnemonic(action->text(), used));
        }
    }
    // The changed handler in Bind reads this letter back when the source item's text changes and
    // marks the new text with it. An entry without a letter stores a null QChar, which leaves
    // later texts unmarked.
    for (const Bound& bound : bound_)
        bound.entry->setData(MnemonicOf(bound.entry->text()));
    // The window hears every shortcut, whether the bar shows or not.
    for (QMenu* menu : {file_, edit_, view_, database_, help_}) {
        for (QAction* action : menu->actions()) {
            // An entry that opens a submenu has no command of its own to trigger, so it is left
            // out.
            if (!action->isSeparator() && !action->menu())
                window_.addAction(action);
        }
    }
    // setChecked does not emit triggered, so this neither runs SetShown nor saves the state.
    menuBarAction_->setChecked(state_.MenuBarShown());
    setVisible(state_.MenuBarShown());
}

// The menu shows the toolbar's own action, so its text, check and enabled state are common to both
// places. Returns null, and adds nothing, when the toolbar is null or lacks the command. Call it
// with keys once per action: the tooltip is extended in place and would name the keys twice.
QAction* CMainMenuBar::Shared(QMenu* menu, CToolbar* toolbar, int command, const QKeySequence& keys)
{
    QAction* action = toolbar ? toolbar->Action(command) : nullptr;
    if (!action)
        return nullptr;
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
        action->setToolTip(WithShortcutText(action->toolTip(), keys));
    }
    menu->addAction(action);
    return action;
}

// Makes an entry that copies the item's text, icon and state now and on each later change, but
// runs choose instead of triggering the item. Returns null, with no entry added, when source has
// no such id.
QAction* CMainMenuBar::Bind(QMenu* menu, CPopupMenu& source, int id, const QKeySequence& keys,
                            std::function<void()> choose)
{
    QAction* item = source.FindItem(id);
    if (!item)
        return nullptr;
    auto* entry = new QAction(item->icon(), item->text(), this);
    entry->setShortcut(keys);
    entry->setEnabled(item->isEnabled());
    entry->setVisible(item->isVisible());
    // The one place where the entry follows its item.
    connect(item, &QAction::changed, entry, [item, entry] {
        entry->setText(PlaceMnemonic(item->text(), entry->data().toChar()));
        entry->setIcon(item->icon());
        entry->setEnabled(item->isEnabled());
        entry->setVisible(item->isVisible());
    });
    connect(entry, &QAction::triggered, this, [choose = std::move(choose)] { choose(); });
    menu->addAction(entry);
    bound_.push_back({&source, id, entry});
    return entry;
}

QAction* CMainMenuBar::Own(QMenu* menu, const QString& text, const QKeySequence& keys, std::function<void()> run)
{
    auto* action = new QAction(text, this);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    menu->addAction(action);
    return action;
}

// Compares the menu as well as the id, because items of different menus share this one list. Null
// when Bind made no entry for the pair.
QAction* CMainMenuBar::EntryFor(const CPopupMenu& menu, int id) const
{
    for (const Bound& bound : bound_) {
        if (bound.menu == &menu && bound.id == id)
            return bound.entry;
    }
    return nullptr;
}

void CMainMenuBar::BuildFile()
{
    file_ = addMenu(tr("&File"));
    CToolbar* toolbar = window_.Toolbar();
    CListView* list = window_.ResultsList();
    Shared(file_, toolbar, CMainDialog::kParseFiles, QKeySequence(Qt::CTRL | Qt::Key_O));
    Shared(file_, toolbar, CMainDialog::kParseDirectory, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    Shared(file_, toolbar, CMainDialog::kIncludeSubdirectories, {});
    Shared(file_, toolbar, CMainDialog::kDirectoryFilters, {});
    file_->addSeparator();
    Shared(file_, toolbar, CMainDialog::kPeResources, {});
    Shared(file_, toolbar, CMainDialog::kPeResourceFilters, {});
    Shared(file_, toolbar, CMainDialog::kLookInsideArchives, {});
    file_->addSeparator();
    CPopupMenu& context = list->ContextMenu();
    // The callbacks run long after this function returns, so list and id are captured by value.
    for (int id : {window_.PropertiesId(), window_.OpenLocationId(), window_.TextEditorId(), window_.HexEditorId()})
        Bind(file_, context, id, {}, [list, id] { list->ChooseMenuCommand(id); });
    file_->addSeparator();
    const int saveSelected = list->SaveSelectedId();
    const int saveAll = list->SaveAllId();
    Bind(file_, context, saveSelected, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
         [list, saveSelected] { list->ChooseMenuCommand(saveSelected); });
    Bind(file_, context, saveAll, QKeySequence(Qt::CTRL | Qt::Key_S),
         [list, saveAll] { list->ChooseMenuCommand(saveAll); });
    file_->addSeparator();
    // The status bar's cancel button, for the keyboard.
    cancel_ = Own(file_, tr("Cancel Search"), QKeySequence(Qt::Key_Escape), [this] { window_.CancelJob(); });
    // close() is a request: the window may refuse it, as it does while a job runs.
    quit_ = Own(file_, tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { window_.close(); });
}

void CMainMenuBar::BuildEdit()
{
    edit_ = addMenu(tr("&Edit"));
    CListView* list = window_.ResultsList();
    CPopupMenu& context = list->ContextMenu();
    const int copySelected = list->CopySelectedId();
    const int copyAll = list->CopyAllId();
    Bind(edit_, context, copySelected, QKeySequence(Qt::CTRL | Qt::Key_C),
         [list, copySelected] { list->ChooseMenuCommand(copySelected); });
    Bind(edit_, context, copyAll, {}, [list, copyAll] { list->ChooseMenuCommand(copyAll); });
    selectAll_ = Own(edit_, tr("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), [list] { list->SelectAll(); });
    edit_->addSeparator();
    CSearchBar* search = window_.SearchBar();
    QLineEdit* field = search->Edit();
    // Selecting the old text lets the next typing replace it.
    find_ = Own(edit_, tr("Find"), QKeySequence(Qt::CTRL | Qt::Key_F), [field] {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    });
    // Must follow the creation of find_, whose shortcut it reads.
    field->setToolTip(WithShortcutText(tr("String Search"), find_->shortcut()));
    CToolbar* searchTools = search->Toolbar();
    Shared(edit_, searchTools, CSearchBar::kSearchCommand, {});
    Shared(edit_, searchTools, CSearchBar::kSearchNextCommand, QKeySequence(Qt::Key_F3));
    Shared(edit_, searchTools, CSearchBar::kSearchPreviousCommand, QKeySequence(Qt::SHIFT | Qt::Key_F3));
    Shared(edit_, searchTools, CSearchBar::kRegularExpressionCommand, {});
    edit_->addSeparator();
    Shared(edit_, window_.Toolbar(), CMainDialog::kOptions, QKeySequence(Qt::CTRL | Qt::Key_Comma));
}

void CMainMenuBar::BuildView()
{
    view_ = addMenu(tr("&View"));
    // Qt flips a checkable action before emitting triggered, so isChecked() already gives the
    // wanted state. The shortcut also brings a hidden bar back, as the window holds the action.
    menuBarAction_ = Own(view_, tr("Menu Bar"), QKeySequence(Qt::CTRL | Qt::Key_M),
                         [this] { SetShown(menuBarAction_->isChecked()); });
    menuBarAction_->setCheckable(true);
    // Collapsing the pane by its splitter handle unchecks the entry.
    CWindowLayout* layout = window_.Layout();
    rulePaneAction_ = Own(view_, tr("Rule Pane"), {}, [this, layout] {
        if (layout)
            layout->SetRulePaneShown(rulePaneAction_->isChecked());
    });
    rulePaneAction_->setCheckable(true);
    // Without a layout the entry stays checked and choosing it has no effect on a pane.
    rulePaneAction_->setChecked(!layout || layout->RulePaneShown());
    // Checking the entry from here emits no triggered, so the layout is not called back in a loop.
    if (layout)
        connect(layout, &CWindowLayout::RulePaneShownChanged, rulePaneAction_, &QAction::setChecked);
    view_->addSeparator();
    sort_ = view_->addMenu(tr("Sort by"));
    auto* columns = new QActionGroup(sort_);
    for (int column = 0; column < kSortColumns; ++column) {
        // Created without text; FillSortMenu gives it its title. Its position in the menu is its
        // column number, so nothing else may be added to sort_.
        QAction* action = sort_->addAction(QString());
        action->setCheckable(true);
        columns->addAction(action);
        CListView* list = window_.ResultsList();
        // Choosing the entry that is already checked still emits triggered, so the sorted column
        // can be clicked again as in the header.
        connect(action, &QAction::triggered, this, [list, column] { list->SortAsHeaderClick(column); });
    }
    // The titles change with the listing; the check shows the sorted column.
    connect(sort_, &QMenu::aboutToShow, this, &CMainMenuBar::FillSortMenu);
    FillSortMenu();
    Shared(view_, window_.Toolbar(), CMainDialog::kDisplayAllMatch, {});
    Shared(view_, window_.SearchBar()->Toolbar(), CSearchBar::kMismatchesOnlyCommand, {});
    view_->addSeparator();
    reparse_ = Own(view_, tr("Reparse Current Files"), QKeySequence(Qt::Key_F5),
                   [this] { window_.ReparseCurrentFiles(); });
    // Work that starts a job is refused while one runs, as the parse buttons are.
    if (QAction* parse = window_.Toolbar()->Action(CMainDialog::kParseFiles)) {
        connect(parse, &QAction::changed, reparse_, [this, parse] { reparse_->setEnabled(parse->isEnabled()); });
        // The signal only reports later changes, so the present state is copied once. While
        // disabled, the entry's shortcut is dead too.
        reparse_->setEnabled(parse->isEnabled());
    }
}

void CMainMenuBar::FillSortMenu()
{
    CListView* list = window_.ResultsList();
    const QList<QAction*> entries = sort_->actions();
    // The letters are dealt out afresh each time, since titles may have changed since the last
    // opening.
    QString used;
    for (int column = 0; column < entries.size(); ++column) {
        QAction* entry = entries[column];
        const QString title = list->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        entry->setText(WithMnemonic(title, used));
        // With four titled columns, for example, entries 4 and 5 disappear.
        entry->setVisible(!title.isEmpty());
        entry->setChecked(list->List().GetSortColumn() == column);
    }
}

void CMainMenuBar::BuildDatabase()
{
    database_ = addMenu(tr("&Database"));
    CToolbar* toolbar = window_.Toolbar();
    Shared(database_, toolbar, CMainDialog::kSelectDatabase, {});
    Shared(database_, toolbar, CMainDialog::kReloadDatabase, {});
    Shared(database_, toolbar, CMainDialog::kListDatabase, {});
    database_->addSeparator();
    Shared(database_, toolbar, CMainDialog::kCheckDatabase, {});
    Shared(database_, toolbar, CMainDialog::kCompileDatabase, {});
}

void CMainMenuBar::BuildHelp()
{
    help_ = addMenu(tr("&Help"));
    CPopupMenu* menu = window_.HelpMenu();
    // Without a help menu to follow, the bar's Help menu stays empty.
    if (!menu)
        return;
    using Help = CMainDialog::HelpCommand;
    const auto add = [&](Help which, const QKeySequence& keys) {
        Bind(help_, *menu, window_.HelpMenuId(which), keys, [this, which] { window_.OnHelpCommand(which); });
    };
    add(Help::Help, QKeySequence(Qt::Key_F1));
    add(Help::About, {});
    help_->addSeparator();
    add(Help::CheckForUpdate, {});
    add(Help::BugReport, {});
    help_->addSeparator();
    add(Help::MakeDonation, {});
}

// Called by the menu entry, and fit for other callers too: it brings the check, the bar and the
// stored state into line.
void CMainMenuBar::SetShown(bool shown)
{
    menuBarAction_->setChecked(shown);
    setVisible(shown);
    // Nothing is written to disk when the stored value already matches.
    if (state_.MenuBarShown() == shown)
        return;
    state_.SetMenuBarShown(shown);
    // A failed save only warns: the bar keeps its new visibility and state_ its new value.
    if (!state_.Save())
        window_.MessageBox("Can't save the window state to " + state_.Path() + ": " + std::strerror(errno),
                           MessageWarning);
}
