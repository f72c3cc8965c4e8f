// The main window's menu bar and its keys: every toolbar and context-menu command in it, bound to
// the toolbar's state, the shortcuts, the kept "Menu Bar" choice, Tab out of the list, the
// keyboard's context menu at the current row, and a session of the window driven by keys alone.

#include "app/ui/MainMenuBar.h"
#include "GuiTestSupport.h"
#include "HeldMainDialog.h"
#include "app/WindowState.h"
#include "app/ui/MainDialog.h"
#include "app/ui/OptionsDialog.h"
#include "common/ScopedEnvironment.h"
#include "results/ui/ListView.h"
#include "results/ui/PopupMenu.h"
#include "results/ui/SearchBar.h"
#include "settings/AppOptions.h"
#include "support/ui/Icons.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QToolButton>
#include <QtTest>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

namespace {

// Binary mode keeps the "\r\n" line ends as they are on disk, which the exact comparisons of
// window.ini rely on. A file that can't be opened reads as an empty string, so a missing file
// fails the comparison instead of throwing.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes out all ampersands, so "&File" becomes "File". Texts compared through it say nothing about
// their mnemonic; a test that cares about the letter has to check it separately.
QString Plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Where a key goes: the open menu, else the focused control, else the window.
QWidget* KeyTarget(QWidget& window)
{
    // QTest sends a key to the widget it is given, whatever has the focus, so the order here
    // copies what a real keyboard would do: an open menu takes keys ahead of the focused control
    // behind it.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return &window;
}

// One window with its own state folder, scripted answers and job counter. The member order
// matters: members are destroyed in reverse, so the window goes while the prompt, the environment
// variable and the folder are still there.
class Fixture {
public:
    CTempFolder folder;
    // Puts the window's state file inside the temporary folder, so a test neither reads nor
    // changes the user's own choice. It needs the folder to be built first, hence its place below
    // it.
    CScopedEnvironment state{"XDG_STATE_HOME", folder.Path("state")};
    CScriptedPrompt prompt;
    AppOptions options;
    std::unique_ptr<CHeldMainDialog> window;
    std::unique_ptr<QSignalSpy> finished;

    Fixture() { options.Database = TestDatabaseOption(); }
    ~Fixture()
    {
        // The hook is static and would outlive this fixture, so it is cleared for the next test.
        // The release below lets go of a job still held when a check failed and returned early
        // from the test; the window may be null if Show was not reached.
        CPopupMenu::SetTrackHook(nullptr);
        if (window)
            window->Release();
    }

    std::string StatePath() const { return folder.Path("state/vemorin/window.ini"); }

    // Builds the window and returns once it is started and active, or false on a failure. A test
    // may call it again after resetting the window: options, folder and state stay, so the new
    // window finds what the last one saved.
    bool Show()
    {
        window = std::make_unique<CHeldMainDialog>(options, nullptr);
        window->SetEngineCount(1);
        // The counter starts at zero with each new window. Tests therefore note the count before
        // they start a job and wait for it to grow, rather than expect a fixed number.
        finished = std::make_unique<QSignalSpy>(window.get(), &CMainDialog::JobFinished);
        // The spy's wait counts signals that arrive after it begins, up to 20 seconds. Startup
        // thus has to finish from the event loop; a signal sent inside CreateModeless would not
        // end the wait.
        QSignalSpy started(window.get(), &CMainDialog::StartupFinished);
        if (!window->CreateModeless(nullptr, IconResource::Program) || !started.wait(20000))
            return false;
        window->move(0, 0);
        window->activateWindow();
        // Without an active window QApplication has no focus widget, and KeyTarget would fall back
        // to the window itself. Keys meant for the list or the search field would then miss them.
        return QTest::qWaitForWindowActive(window.get());
    }
    CMainMenuBar& Bar() { return *window->MenuBar(); }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The target is looked up anew for each key, so a sequence follows the focus: after Ctrl+F
        // has moved it to the search field, the next key goes there.
        QTest::keyClick(KeyTarget(*window), key, modifiers);
    }
    // The entry of the open menu by its mnemonic, as the user types it.
    bool Choose(QAction* entry)
    {
        // Refuses an entry that isn't directly in the menu now open. An entry of a submenu can be
        // chosen once that submenu is the active popup, so callers wait for it first.
        QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!open || !entry || !open->actions().contains(entry))
            return false;
        const QKeySequence mnemonic = QKeySequence::mnemonic(entry->text());
        if (mnemonic.isEmpty())
            return false;
        // Qt gives the mnemonic of "&Name" as Alt+N. Taking just the key drops the Alt, since an
        // open menu takes the bare letter.
        QTest::keyClick(open, static_cast<Qt::Key>(mnemonic[0].key()));
        return true;
    }
    bool WaitForJob(qsizetype jobsBefore)
    {
        // Both conditions are needed: the signal shows that a further job ended, and the second
        // that the window is ready for the next command. With jobsBefore at 1, a count of 2 is
        // required. Take the count before the key that starts the job, or a quick job may already
        // be included and the wait runs out.
        return QTest::qWaitFor([&] { return finished->count() > jobsBefore && !window->IsRunning(); }, 20000);
    }
    // Reads the cells from the top row down as the list shows them, so the result also tells the
    // sort order.
    std::vector<std::string> Column(int column)
    {
        std::vector<std::string> texts;
        for (int row = 0; row < window->Results().GetItemCount(); ++row)
            texts.push_back(window->Results().GetItemText(row, column));
        return texts;
    }
};

// Collects the commands of the bar, submenus included, with a stack of menus still to visit.
// Separators and the titles of submenus are left out. The last menu pushed is visited first, so
// the result does not follow the order on screen and serves for membership checks.
std::vector<QAction*> AllEntries(QMenuBar& bar)
{
    std::vector<QAction*> entries;
    std::vector<QMenu*> menus;
    for (QAction* title : bar.actions())
        if (title->menu())
            menus.push_back(title->menu());
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        for (QAction* action : menu->actions()) {
            if (action->menu())
                menus.push_back(action->menu());
            else if (!action->isSeparator())
                entries.push_back(action);
        }
    }
    return entries;
}

} // namespace

// Each test slot builds its own Fixture, so nothing carries over but what the process shares, such
// as the clipboard and the pointer. A failed QVERIFY or QCOMPARE returns from the slot, and the
// fixture's destructor cleans up.
class MainMenuBarTest : public QObject {
    Q_OBJECT
private slots:
    void everyCommandIsInTheMenuBarWithItsText()
    {
        Fixture f;
        QVERIFY(f.Show());
        CMainMenuBar& bar = f.Bar();
        QVERIFY(bar.isVisible());
        QStringList titles;
        for (QAction* title : bar.actions())
            titles << title->text();
        // The ampersands are part of the comparison, so this fixes the Alt letters of the titles
        // as well as their order.
        QCOMPARE(titles, (QStringList{"&File", "&Edit", "&View", "&Database", "&Help"}));

        const std::vector<QAction*> entries = AllEntries(bar);
        // Compares pointers, not texts: a second action with the same wording would not count as
        // the toolbar's command.
        const auto inBar = [&](QAction* action) {
            return std::find(entries.begin(), entries.end(), action) != entries.end();
        };
        // The toolbars' commands are their own actions; the help button is the Help menu.
        for (CToolbar* toolbar : {f.window->Toolbar(), f.window->SearchBar()->Toolbar()}) {
            for (int index = 0; index < toolbar->GetButtonCount(); ++index) {
                const ToolbarButtonData& button = toolbar->ButtonAt(index);
                if (button.separator || button.command == CMainDialog::kHelp)
                    continue;
                QVERIFY2(inBar(toolbar->Action(button.command)), button.tooltipText.c_str());
                // The entry's text without its ampersand must equal the text that ButtonTextLine
                // takes from the button's tooltip, so the two wordings can't drift apart.
                QCOMPARE(Plain(toolbar->Action(button.command)->text()), ButtonTextLine(button.tooltipText));
            }
        }
        // The context menu's and the help menu's items are bound entries with their texts.
        for (CPopupMenu* menu : {&f.window->ResultsList()->ContextMenu(), f.window->HelpMenu()}) {
            for (int position = 0; position < menu->GetItemCount(); ++position) {
                const int id = menu->GetItemIdAt(position);
                // Positions with a negative id have no command to look up in the bar.
                if (id < 0)
                    continue;
                QAction* entry = bar.EntryFor(*menu, id);
                QVERIFY2(entry && inBar(entry), qPrintable(menu->GetItemText(id)));
                QCOMPARE(Plain(entry->text()), menu->GetItemText(id));
            }
        }
        // Every entry can be reached by its letter: one mnemonic each, none twice in a menu.
        for (QAction* title : bar.actions()) {
            // The set is made anew for each title, as a letter needs to be unique just within one
            // menu. Two entries "&Open" and "&Options" would both give Alt+O, and the second
            // insert would report false. Submenu titles are checked here too, but not the entries
            // inside them.
            std::set<int> letters;
            for (QAction* action : title->menu()->actions()) {
                if (action->isSeparator())
                    continue;
                const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
                QVERIFY2(!mnemonic.isEmpty(), qPrintable(action->text()));
                QVERIFY2(letters.insert(mnemonic[0].key()).second, qPrintable(action->text()));
            }
        }
    }

    void theEntriesFollowTheToolbarsAndTheMenus()
    {
        Fixture f;
        QVERIFY(f.Show());
        CMainMenuBar& bar = f.Bar();
        CToolbar& toolbar = *f.window->Toolbar();

        // A check entry chosen in the menu is the button's click.
        QAction* subfolders = toolbar.Action(CMainDialog::kIncludeSubdirectories);
        // The starting state comes from the options, so the test compares with its opposite
        // instead of a fixed value. The toolbar's own record and the button widget are checked
        // separately, as either could lag behind.
        const bool before = toolbar.IsButtonChecked(CMainDialog::kIncludeSubdirectories);
        subfolders->trigger();
        QCOMPARE(toolbar.IsButtonChecked(CMainDialog::kIncludeSubdirectories), !before);
        QCOMPARE(toolbar.Button(CMainDialog::kIncludeSubdirectories)->isChecked(), !before);

        // The busy state disables the buttons, and with them their entries and the reparse.
        f.window->SetBusy(true);
        QVERIFY(!toolbar.Action(CMainDialog::kParseFiles)->isEnabled());
        QVERIFY(!toolbar.Button(CMainDialog::kParseFiles)->isEnabled());
        QVERIFY(!bar.ReparseAction()->isEnabled());
        // Cancel goes the other way from the rest: it has to be usable just while the window is
        // busy.
        QVERIFY(bar.CancelAction()->isEnabled());
        f.window->SetBusy(false);
        QVERIFY(toolbar.Action(CMainDialog::kParseFiles)->isEnabled());
        QVERIFY(bar.ReparseAction()->isEnabled());

        // A bound entry takes its item's state and text as they change.
        CPopupMenu& help = *f.window->HelpMenu();
        const int update = f.window->HelpMenuId(CMainDialog::HelpCommand::CheckForUpdate);
        help.SetItemEnabled(update, false);
        QVERIFY(!bar.EntryFor(help, update)->isEnabled());
        help.SetItemEnabled(update, true);
        QVERIFY(bar.EntryFor(help, update)->isEnabled());
        CListView& list = *f.window->ResultsList();
        QAction* saveAll = bar.EntryFor(list.ContextMenu(), list.SaveAllId());
        list.SetMismatchesOnly(true);
        QCOMPARE(Plain(saveAll->text()), QString::fromLatin1(CListView::kSaveAllHiddenTooText));
        // The text was replaced while the list changed its mode, and Plain hides the ampersand in
        // the line above. This check makes sure the new text still has a letter to reach it by.
        QVERIFY(!QKeySequence::mnemonic(saveAll->text()).isEmpty());
        list.SetMismatchesOnly(false);
        QCOMPARE(Plain(saveAll->text()), QString::fromLatin1(CListView::kSaveAllText));
    }

    // Each row runs theShortcuts once with a new window. The command is matched by its string
    // there, so a new row needs a branch with the same spelling; without one the action stays null
    // and the test fails.
    void theShortcuts_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("open files") << "open files" << QKeySequence(Qt::CTRL | Qt::Key_O);
        QTest::newRow("parse a folder") << "parse a folder" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
        QTest::newRow("find") << "find" << QKeySequence(Qt::CTRL | Qt::Key_F);
        QTest::newRow("next") << "next" << QKeySequence(Qt::Key_F3);
        QTest::newRow("previous") << "previous" << QKeySequence(Qt::SHIFT | Qt::Key_F3);
        QTest::newRow("save all") << "save all" << QKeySequence(Qt::CTRL | Qt::Key_S);
        QTest::newRow("save selected") << "save selected" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
        QTest::newRow("copy") << "copy" << QKeySequence(Qt::CTRL | Qt::Key_C);
        QTest::newRow("select all") << "select all" << QKeySequence(Qt::CTRL | Qt::Key_A);
        QTest::newRow("reparse") << "reparse" << QKeySequence(Qt::Key_F5);
        QTest::newRow("cancel") << "cancel" << QKeySequence(Qt::Key_Escape);
        QTest::newRow("options") << "options" << QKeySequence(Qt::CTRL | Qt::Key_Comma);
        QTest::newRow("help") << "help" << QKeySequence(Qt::Key_F1);
        QTest::newRow("quit") << "quit" << QKeySequence(Qt::CTRL | Qt::Key_Q);
        QTest::newRow("menu bar") << "menu bar" << QKeySequence(Qt::CTRL | Qt::Key_M);
    }
    void theShortcuts()
    {
        QFETCH(QString, command);
        QFETCH(QKeySequence, keys);
        Fixture f;
        QVERIFY(f.Show());
        CMainMenuBar& bar = f.Bar();
        CListView& list = *f.window->ResultsList();
        CToolbar& toolbar = *f.window->Toolbar();
        CToolbar& search = *f.window->SearchBar()->Toolbar();
        // The button whose tooltip must name the keys, where the command has one.
        QToolButton* button = nullptr;
        QAction* action = nullptr;
        if (command == "open files")
            button = toolbar.Button(CMainDialog::kParseFiles), action = toolbar.Action(CMainDialog::kParseFiles);
        else if (command == "parse a folder")
            button = toolbar.Button(CMainDialog::kParseDirectory),
            action = toolbar.Action(CMainDialog::kParseDirectory);
        else if (command == "find")
            action = bar.FindAction();
        else if (command == "next")
            button = search.Button(CSearchBar::kSearchNextCommand),
            action = search.Action(CSearchBar::kSearchNextCommand);
        else if (command == "previous")
            button = search.Button(CSearchBar::kSearchPreviousCommand),
            action = search.Action(CSearchBar::kSearchPreviousCommand);
        else if (command == "save all")
            action = bar.EntryFor(list.ContextMenu(), list.SaveAllId());
        else if (command == "save selected")
            action = bar.EntryFor(list.ContextMenu(), list.SaveSelectedId());
        else if (command == "copy")
            action = bar.EntryFor(list.ContextMenu(), list.CopySelectedId());
        else if (command == "select all")
            action = bar.SelectAllAction();
        else if (command == "reparse")
            action = bar.ReparseAction();
        else if (command == "cancel")
            action = bar.CancelAction();
        else if (command == "options")
            button = toolbar.Button(CMainDialog::kOptions), action = toolbar.Action(CMainDialog::kOptions);
        else if (command == "help")
            action = bar.EntryFor(*f.window->HelpMenu(), f.window->HelpMenuId(CMainDialog::HelpCommand::Help));
        else if (command == "quit")
            action = bar.QuitAction();
        else if (command == "menu bar")
            action = bar.MenuBarAction();
        QVERIFY(action);
        QCOMPARE(action->shortcut(), keys);
        // The window hears it whether the bar shows or not.
        QVERIFY(f.window->actions().contains(action));
        if (button)
            QVERIFY2(button->toolTip().endsWith(" (" + keys.toString(QKeySequence::NativeText) + ")"),
                     qPrintable(button->toolTip()));
        // Find has no button, so its keys are told by the search field's tooltip instead.
        if (command == "find")
            QVERIFY(f.window->SearchBar()->Edit()->toolTip().endsWith(" (Ctrl+F)"));
    }

    void theMenuBarChoiceIsKeptApartFromTheOptions()
    {
        Fixture f;
        QVERIFY(f.Show());
        QVERIFY(f.Bar().isVisible());
        QVERIFY(f.Bar().MenuBarAction()->isChecked());
        f.Key(Qt::Key_M, Qt::ControlModifier);
        QVERIFY(!f.Bar().isVisible());
        QVERIFY(!f.Bar().MenuBarAction()->isChecked());
        // The file is read right after the key, so the choice has to be saved at once and not when
        // the window closes. The comparison covers the whole file, line ends included.
        QCOMPARE(ReadFile(f.StatePath()), std::string("[Window]\r\nMenuBar=0\r\n"));
        // Its shortcuts still work without it.
        f.Key(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), f.window->SearchBar()->Edit());

        // The next window starts without it, and the key brings it back.
        f.window.reset();
        QVERIFY(f.Show());
        QVERIFY(!f.Bar().isVisible());
        f.Key(Qt::Key_M, Qt::ControlModifier);
        QVERIFY(f.Bar().isVisible());
        QCOMPARE(ReadFile(f.StatePath()), std::string("[Window]\r\nMenuBar=1\r\n"));
        QVERIFY(f.prompt.Texts().empty());

        // A damaged file gives the shown bar.
        f.window.reset();
        // The length covers the whole literal: 9 bytes for the section line, 8 for "MenuBar=", 2
        // damaged bytes and the final line end make 20. Change it together with the text.
        f.folder.Write("state/vemorin/window.ini", std::string("[Window]\nMenuBar=\x01\xff\n", 20));
        QVERIFY(f.Show());
        QVERIFY(f.Bar().isVisible());
    }

    void aStateThatCannotBeSavedIsTold()
    {
        Fixture f;
        // A plain file now has the name of the state folder, so no folder can be made below it and
        // saving fails. It has to be there before the window starts.
        f.folder.Write("state", "a file where the folder would be");
        QVERIFY(f.Show());
        f.Key(Qt::Key_M, Qt::ControlModifier);
        // The bar still hides for this session; a failed save does not undo the choice.
        QVERIFY(!f.Bar().isVisible());
        const std::vector<std::string> texts = f.prompt.Texts();
        QCOMPARE(texts.size(), size_t(1));
        // A search limited to position 0 tests for a prefix. The reason after the colon is left
        // open.
        QVERIFY2(texts[0].rfind("Can't save the window state to " + f.StatePath() + ": ", 0) == 0, texts[0].c_str());
    }

    void f5ParsesTheListedFilesAgain()
    {
        Fixture f;
        QVERIFY(f.Show());
        qsizetype jobs = f.finished->count();
        f.folder.Write("files/a.txt", "first\n");
        f.folder.Write("files/b.sh", "#!/bin/sh\necho second\n");
        // The answer is queued before the key, because the folder chooser asks for it while the
        // key is being handled.
        f.prompt->QueueDirectory(f.folder.Path("files"));
        f.Key(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(f.WaitForJob(jobs));
        const std::vector<std::string> descriptions = f.Column(1);
        QCOMPARE(descriptions.size(), size_t(2));
        // The file changed since: the new parse tells its new content.
        f.folder.Write("files/a.txt", "<?xml version=\"1.0\"?>\n<a/>\n");
        jobs = f.finished->count();
        f.Key(Qt::Key_F5);
        QVERIFY(f.WaitForJob(jobs));
        // Still two rows: the second parse replaces the listed results rather than adding to them.
        QCOMPARE(f.window->Results().GetItemCount(), 2);
        QVERIFY(f.Column(1) != descriptions);
        QVERIFY(f.prompt.Texts().empty());
    }

    void theSearchFieldKeepsItsEditingKeys()
    {
        Fixture f;
        QVERIFY(f.Show());
        // Cleared first, so that text left by an earlier test can't pass for the copied word.
        QApplication::clipboard()->clear();
        f.Key(Qt::Key_F, Qt::ControlModifier);
        QLineEdit* field = f.window->SearchBar()->Edit();
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, QStringLiteral("needle"));
        // Ctrl+A and Ctrl+C are also the window's shortcuts for the list. With the focus in the
        // field they must act on its text.
        f.Key(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(field->selectedText(), QStringLiteral("needle"));
        f.Key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("needle"));
        // Escape with nothing running leaves the window open.
        f.Key(Qt::Key_Escape);
        QVERIFY(f.window->isVisible());
    }

    void tabLeavesTheList()
    {
        Fixture f;
        QVERIFY(f.Show());
        const qsizetype jobs = f.finished->count();
        f.folder.Write("files/a.txt", "first\n");
        f.folder.Write("files/b.txt", "second\n");
        f.prompt->QueueDirectory(f.folder.Path("files"));
        f.Key(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(f.WaitForJob(jobs));
        CListView& list = *f.window->ResultsList();
        QCOMPARE(f.window->Results().GetItemCount(), 2);
        // Both directions are tried. Qt reports Shift+Tab as Key_Backtab with Shift held, so the
        // key changes along with the modifier.
        for (Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
            list.setFocus(Qt::OtherFocusReason);
            // Starts from a cell inside a row: an item view that uses Tab to walk its cells would
            // move to a neighbour and keep the focus.
            list.setCurrentIndex(list.model()->index(0, 2));
            QCOMPARE(QApplication::focusWidget(), &list);
            f.Key(modifiers == Qt::NoModifier ? Qt::Key_Tab : Qt::Key_Backtab, modifiers);
            QVERIFY(QApplication::focusWidget() != &list);
        }
    }

    void theKeyboardOpensTheContextMenuAtTheCurrentRow_data()
    {
        QTest::addColumn<bool>("menuKey");
        QTest::newRow("Shift+F10") << false;
        QTest::newRow("Menu key") << true;
    }
    void theKeyboardOpensTheContextMenuAtTheCurrentRow()
    {
        QFETCH(bool, menuKey);
        Fixture f;
        QVERIFY(f.Show());
        const qsizetype jobs = f.finished->count();
        for (int i = 0; i < 6; ++i)
            f.folder.Write("files/f" + std::to_string(i) + ".txt", "text " + std::to_string(i) + "\n");
        f.prompt->QueueDirectory(f.folder.Path("files"));
        f.Key(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(f.WaitForJob(jobs));
        CListView& list = *f.window->ResultsList();
        list.setFocus(Qt::OtherFocusReason);
        // Ctrl+Home goes to row 0 and three Downs lead to row 3, which has rows above and below it
        // among the six.
        f.Key(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i)
            f.Key(Qt::Key_Down);
        QCOMPARE(list.currentIndex().row(), 3);
        // The pointer is far from the row, at the other end of the screen.
        QCursor::setPos(list.mapToGlobal(QPoint(list.width() - 2, list.height() - 2)));
        const QRect row = list.visualRect(list.currentIndex());
        // visualRect counts from the viewport's corner, while a popup's geometry is in screen
        // coordinates, so the row is mapped before the two are compared.
        const QRect rowOnScreen(list.viewport()->mapToGlobal(row.topLeft()), row.size());

        QRect menuOnScreen;
        bool shown = false;
        // The open menu runs its own event loop and holds up the call that opened it. The timer is
        // set beforehand, fires inside that loop, notes the menu's place and closes it with Escape
        // so that the test can go on.
        QTimer::singleShot(0, &list, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            shown = popup == list.ContextMenu().Menu();
            if (popup) {
                menuOnScreen = popup->geometry();
                QTest::keyClick(popup, Qt::Key_Escape);
            }
        });
        if (menuKey) {
            // What the platform sends for the Menu key.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
            QApplication::sendEvent(list.viewport(), &event);
        } else {
            f.Key(Qt::Key_F10, Qt::ShiftModifier);
        }
        QVERIFY(shown);
        // Its top-left corner lies just below the row's start.
        QVERIFY2(menuOnScreen.top() >= rowOnScreen.top() && menuOnScreen.top() <= rowOnScreen.bottom() + 2,
                 qPrintable(QStringLiteral("menu at %1,%2, row %3..%4")
                                .arg(menuOnScreen.left())
                                .arg(menuOnScreen.top())
                                .arg(rowOnScreen.top())
                                .arg(rowOnScreen.bottom())));
        // For a row starting at 8, a left edge from 8 to 47 passes, which leaves room for a small
        // indent.
        QVERIFY(menuOnScreen.left() >= rowOnScreen.left() && menuOnScreen.left() < rowOnScreen.left() + 40);
    }

    void aKeyboardAloneDrivesTheWindow()
    {
        Fixture f;
        QVERIFY(f.Show());
        CListView& list = *f.window->ResultsList();
        CResultList& rows = f.window->Results();
        // The names are out of order so that sorting has work to do, and two contain "needle" so
        // that F3 has a second match to go to.
        const std::vector<std::string> names{"delta-needle.txt", "alpha.txt", "charlie-needle.txt", "bravo.txt",
                                             "echo.txt"};
        for (const std::string& name : names)
            f.folder.Write("files/" + name, "plain text of " + name + "\n");
        for (int i = 0; i < 12; ++i)
            f.folder.Write("many/file" + std::to_string(i) + ".txt", "text number " + std::to_string(i) + "\n");

        // Parse a folder: Ctrl+Shift+O, the folder chooser answers.
        qsizetype jobs = f.finished->count();
        f.prompt->QueueDirectory(f.folder.Path("files"));
        f.Key(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(f.WaitForJob(jobs));
        QCOMPARE(rows.GetItemCount(), int(names.size()));

        // Find: Ctrl+F, the text, Enter; then F3 for the next match.
        f.Key(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), f.window->SearchBar()->Edit());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("needle"));
        f.Key(Qt::Key_Return);
        const int first = rows.GetFirstSelected();
        QVERIFY(first >= 0);
        QVERIFY(rows.GetItemText(first, 0).find("needle") != std::string::npos);
        // Enter hands the focus to the list. The later Ctrl+C depends on it: in the search field
        // it would copy the field's text.
        QCOMPARE(QApplication::focusWidget(), &list);
        f.Key(Qt::Key_F3);
        const int second = rows.GetFirstSelected();
        QVERIFY(second >= 0 && second != first);
        QVERIFY(rows.GetItemText(second, 0).find("needle") != std::string::npos);
        // Kept as a name, because the row number may change with the sort that follows.
        const std::string found = rows.GetItemText(second, 0);

        // Sort by name: Alt+V, then the letters of "Sort by" and of "Name".
        f.Key(Qt::Key_V, Qt::AltModifier);
        // The menu may open a moment after the key, so this retries until it is the active popup;
        // Choose would return false if called too early.
        QTRY_COMPARE(QApplication::activePopupWidget(), f.Bar().ViewMenu());
        QVERIFY(f.Choose(f.Bar().SortMenu()->menuAction()));
        QTRY_COMPARE(QApplication::activePopupWidget(), f.Bar().SortMenu());
        QVERIFY(f.Choose(f.Bar().SortMenu()->actions().at(0)));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(rows.GetSortColumn(), 0);
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(f.Column(0), sorted);

        // Copy the selected row: Ctrl+C.
        QApplication::clipboard()->clear();
        // The selection must have moved with its row through the sort, not stayed at the old
        // position.
        QCOMPARE(rows.GetItemText(rows.GetFirstSelected(), 0), found);
        f.Key(Qt::Key_C, Qt::ControlModifier);
        QVERIFY2(QApplication::clipboard()->text().contains(QString::fromStdString(found)),
                 qPrintable(QApplication::clipboard()->text()));
        QVERIFY(!QApplication::clipboard()->text().contains(QStringLiteral("alpha")));

        // Save all rows: Ctrl+S, the save dialog answers.
        const std::string saved = f.folder.Path("saved.txt");
        f.prompt->QueueSaveFileName(saved);
        f.Key(Qt::Key_S, Qt::ControlModifier);
        // The text export is UTF-16 with its byte-order mark.
        QFile file(QString::fromStdString(saved));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The decoder takes the byte order from the mark at the start and drops it from the text.
        const QString text = QStringDecoder(QStringDecoder::Utf16)(file.readAll());
        for (const std::string& name : names)
            QVERIFY2(text.contains(QString::fromStdString(name)), qPrintable(text));

        // Options: Ctrl+, opens them, Escape closes them.
        bool optionsShown = false;
        // The options dialog is modal and blocks the key that opens it, so the timer closes it
        // from within. The flag stays false if some other widget, or none, was modal.
        QTimer::singleShot(0, f.window.get(), [&] {
            auto* options = qobject_cast<COptionsDialog*>(QApplication::activeModalWidget());
            optionsShown = options != nullptr;
            if (options)
                QTest::keyClick(options, Qt::Key_Escape);
        });
        f.Key(Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(optionsShown);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(f.window->isVisible());

        // Cancel a job: Escape while a parse of twelve files runs; what was parsed stays.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        jobs = f.finished->count();
        f.window->HoldAtFile(3);
        f.prompt->QueueDirectory(f.folder.Path("many"));
        f.Key(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(QTest::qWaitFor([&] { return f.window->Held(); }, 20000));
        // Escape is sent while the job is still held, and the release comes after it. The other
        // way round, the parse could finish all twelve files before the cancel arrived.
        f.Key(Qt::Key_Escape);
        f.window->Release();
        QVERIFY(f.WaitForJob(jobs));
        // How many files were done is not fixed, just that it is fewer than twelve.
        QVERIFY2(rows.GetItemCount() < 12, qPrintable(QString::number(rows.GetItemCount())));
        // The status bar's summary says the job was cancelled.
        QVERIFY2(f.window->StatusText().startsWith(QStringLiteral("Cancelled")), qPrintable(f.window->StatusText()));
        QVERIFY(f.window->isVisible());

        // Quit: Ctrl+Q.
        f.Key(Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!f.window->isVisible());
    }
};

// Provides main with a QApplication, which the widgets need. The include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainMenuBarTest)
#include "MainMenuBarTest.moc"
