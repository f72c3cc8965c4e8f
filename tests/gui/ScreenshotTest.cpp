// Pictures of the program for people to look at: the main window after real parses (best match,
// every match, resources of real Windows executables, archive members and mismatch marks, the
// database listing, the busy state, a narrow window with its chevron, the summary of a parse,
// the hint of an empty list), its menus, every message-box kind and every icon, saved as PNG
// files in build/bin/screenshots. Each picture is also checked for what it must show.

#include "GuiTestSupport.h"
#include "app/ui/JobStatusPresenter.h"
#include "app/ui/MainDialog.h"
#include "app/ui/MainMenuBar.h"
#include "common/ArchiveFixtures.h"
#include "common/PeBuilder.h"
#include "common/ScopedEnvironment.h"
#include "results/ui/ListPlaceholder.h"
#include "results/ui/ListView.h"
#include "results/ui/PopupMenu.h"
#include "results/ui/Rebar.h"
#include "results/ui/SearchBar.h"
#include "settings/AppOptions.h"
#include "support/ui/Icons.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <filesystem>
#include <fstream>

namespace {

// The widget paints itself and its children into the pixmap, so other windows on the screen do not
// show in the picture. The result is false when the widget yields no picture or the file cannot be
// written, which is why callers wrap it in QVERIFY. A second picture of the same name replaces the
// first.
bool Save(QWidget& widget, const QString& name)
{
    const QPixmap picture = widget.grab();
    return !picture.isNull() && picture.save(ScreenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The real Windows executables that Python's packaging tools carry, when this machine has them.
std::vector<std::string> RealWindowsExecutables()
{
    std::vector<std::string> found;
    std::error_code error;
    const std::filesystem::path root("/root/.pyenv/versions");
    // With an error code instead of an exception, a machine without this folder gets an empty list
    // and the caller goes on with its built image alone.
    if (!std::filesystem::is_directory(root, error))
        return found;
    // The size test stands in the loop condition, so the walk ends at the sixth find instead of
    // going through the whole tree. The step is increment(error) because ++ would throw on a
    // folder that cannot be read.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         it != std::filesystem::recursive_directory_iterator() && found.size() < 6; it.increment(error)) {
        if (error)
            break;
        // The extension is compared exactly: "t64.exe" is taken, "T64.EXE" is not.
        if (it->is_regular_file(error) && it->path().extension() == ".exe")
            found.push_back(it->path().string());
    }
    return found;
}

AppOptions WithTestDatabase()
{
    AppOptions options;
    options.Database = TestDatabaseOption();
    return options;
}

// The order of the members matters. They are built from top to bottom, so the options exist before
// the window that takes them and the window before the spy that watches it. They are destroyed in
// reverse, so the spy goes first, and the prompt and the options outlive the window.
struct Window {
    CScriptedPrompt prompt;
    AppOptions options = WithTestDatabase();
    CMainDialog window{options, nullptr};
    // Counts every finished job since the window was made and is not reset between steps.
    QSignalSpy finished{&window, &CMainDialog::JobFinished};

    // To be called once before anything is dropped or clicked. It returns true only when the
    // status bar reports the loaded database; a window that cannot be created, or a database that
    // is not loaded within the default five seconds of qWaitFor, gives false.
    bool Show()
    {
        window.SetEngineCount(2);
        if (!window.CreateModeless(nullptr, IconResource::Program))
            return false;
        window.resize(1180, 560);
        return QTest::qWaitFor([&] { return window.StatusText() == QStringLiteral("Database loaded"); });
    }
    // The argument is the total of jobs since the window was made, not the number still to come:
    // after one parse, a test waits for the second with Wait(2), as Wait(1) would already be true.
    // The job must also have stopped running, since a picture taken earlier could still show the
    // busy state.
    bool Wait(int jobs)
    {
        return QTest::qWaitFor([&] { return finished.count() >= jobs && !window.IsRunning(); }, 30000);
    }
};

} // namespace

// Each slot builds its data in local variables, so it can be run alone. A failed QVERIFY returns
// from the slot at once, so the pictures that would follow in it are not saved.
class ScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void mainWindowAfterParsingARealFolder()
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/share/doc/file")))
            QSKIP("/usr/share/doc/file is not on this machine");
        Window w;
        QVERIFY(w.Show());
        Drop(w.window, {"/usr/share/doc/file"});
        QVERIFY(w.Wait(1));
        QVERIFY(w.window.Results().GetItemCount() >= 3);
        QVERIFY(Save(w.window, QStringLiteral("main-best-match")));
        // The status bar sums the parse up; nothing is left to cancel.
        QVERIFY(
            w.window.StatusText().startsWith(QStringLiteral("%1 rows from").arg(w.window.Results().GetItemCount())));
        QVERIFY(!w.window.ProgressBar()->isVisible());
        QVERIFY(Save(w.window, QStringLiteral("main-status-summary")));
        // No second drop is needed: the click on this toggle parses the current files again, which
        // the wait for a total of two jobs relies on.
        w.window.Toolbar()->ClickButton(CMainDialog::kDisplayAllMatch);
        QVERIFY(w.Wait(2));
        QVERIFY(Save(w.window, QStringLiteral("main-every-match")));
        w.window.Results().SelectOnly(1);
        QVERIFY(Save(w.window, QStringLiteral("main-selected-row")));
    }

    // The window at the size of a large screen: the columns, the last one stretched, use its width.
    void mainWindowMaximised()
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/share/doc/file")))
            QSKIP("/usr/share/doc/file is not on this machine");
        Window w;
        QVERIFY(w.Show());
        w.window.resize(1900, 1000);
        Drop(w.window, {"/usr/share/doc/file"});
        QVERIFY(w.Wait(1));
        QVERIFY(w.window.Results().GetItemCount() >= 3);
        QHeaderView* header = w.window.ResultsList()->horizontalHeader();
        // Equal lengths mean that the columns leave neither a gap at the right nor a part to
        // scroll to. The check is repeated for a while because the header may get its final width
        // only after pending events.
        QTRY_COMPARE(header->length(), header->viewport()->width());
        // Sections count from 0, so this is the sixth column; it must have been stretched beyond
        // 280 pixels.
        QVERIFY(header->sectionSize(5) > 280);
        QVERIFY(Save(w.window, QStringLiteral("main-maximised")));
    }

    void mainWindowWithResourcesOfWindowsExecutables()
    {
        CTempFolder folder;
        std::vector<std::string> executables = RealWindowsExecutables();
        // Beside the real ones (when there are any), an image built as the engine's tests build
        // them, with resources of several kinds.
        const std::vector<uint8_t> image = CPeBuilder(CPeBuilder::Kind::Pe32Plus)
                                               .AddIconGroup(1, 1033, 4)
                                               .AddResource(16, 1, 1033, CPeBuilder::VersionBlock())
                                               .AddResource(24, 1, 1033, CPeBuilder::Manifest())
                                               .AddResource(u"PNG", 7, 1033, CPeBuilder::PngImage())
                                               .AddResource(10, 3, 1033, CPeBuilder::Text("plain notes\n"))
                                               .Build();
        // Added last, so that there is an executable with resources even when the machine has
        // none, and so that it wins if another file has the same name.
        executables.push_back(folder.Write("built.exe", std::string(image.begin(), image.end())));
        const std::string dir = folder.MakeDirectory("windows");
        // All files land in one flat folder, and several Python versions carry executables of the
        // same name. The later one replaces the earlier; without overwrite_existing, copy_file
        // would throw at the second.
        for (const std::string& exe : executables)
            std::filesystem::copy_file(exe, dir + "/" + std::filesystem::path(exe).filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
        Window w;
        QVERIFY(w.Show());
        // Clicked before the drop, so that the one parse waited for already takes the resources
        // in.
        w.window.Toolbar()->ClickButton(CMainDialog::kPeResources);
        Drop(w.window, {dir});
        QVERIFY(w.Wait(1));
        bool resourceRow = false;
        for (int row = 0; row < w.window.Results().GetItemCount(); ++row) {
            uint64_t kind = 0;
            // The kind is looked at only when the row's data could be read. One resource row
            // anywhere in the list is enough.
            resourceRow |= w.window.Results().GetItemData(row, &kind, nullptr) && IsPeResourceRow(kind);
        }
        QVERIFY(resourceRow);
        QVERIFY(Save(w.window, QStringLiteral("main-pe-resources")));
    }

    // Archives entered (a tar.gz holding a zip, a Debian package of this machine when there is
    // one), files whose name lies marked, and the same list with only those shown.
    void mainWindowWithArchiveMembersAndMismatches()
    {
        CTempFolder folder;
        const std::string dir = folder.MakeDirectory("downloads");
        QVERIFY(WriteSampleMembers(dir));
        // Leaves four files: bundle.tar.gz with three members, one of them inner.zip; holiday.jpg,
        // a copy of picture.png; notes.txt.gz, a copy of run.sh; notes.pdf, plain words; and
        // renamed.zip with copies of holiday.jpg and notes.pdf beside them. The steps are joined
        // by &&, so a tool that fails or is not installed fails the comparison with 0.
        QCOMPARE(RunIn(dir, "tar czf bundle.tar.gz picture.png run.sh inner.zip && cp picture.png holiday.jpg && "
                            "cp run.sh notes.txt.gz && printf 'plain words\n' > notes.pdf && "
                            "zip -q -X renamed.zip holiday.jpg notes.pdf && rm picture.png run.sh inner.zip"),
                 0);
        Window w;
        QVERIFY(w.Show());
        w.window.Toolbar()->ClickButton(CMainDialog::kLookInsideArchives);
        Drop(w.window, {dir});
        QVERIFY(w.Wait(1));
        // The two counts are independent: a row inside an archive whose name lies adds to both.
        int members = 0, marked = 0;
        for (int row = 0; row < w.window.Results().GetItemCount(); ++row) {
            uint64_t kind = 0;
            w.window.Results().GetItemData(row, &kind, nullptr);
            members += (kind & kRowKindArchiveMember) != 0;
            marked += IsMismatchRow(kind);
        }
        // Three members of bundle.tar.gz and two of renamed.zip make five, so six is reached only
        // if inner.zip, an archive inside an archive, was entered too.
        QVERIFY(members >= 6);
        // The three are holiday.jpg, notes.txt.gz and notes.pdf in the folder itself; the copies
        // in renamed.zip may add to them.
        QVERIFY(marked >= 3);
        w.window.ResultsList()->setColumnWidth(0, 330);
        QVERIFY(Save(w.window, QStringLiteral("main-archive-members")));
        // This filters the rows already in the list, so no further job is waited for.
        w.window.SearchBar()->Toolbar()->ClickButton(CSearchBar::kMismatchesOnlyCommand);
        QVERIFY(w.window.ResultsList()->MismatchesOnly());
        QVERIFY(Save(w.window, QStringLiteral("main-mismatches-only")));
    }

    void mainWindowStates()
    {
        Window w;
        QVERIFY(w.Show());
        QVERIFY(Save(w.window, QStringLiteral("main-empty")));
        // The hint is looked for while nothing has been dropped or listed; the database listing
        // below fills the list.
        const auto* hint = w.window.ResultsList()->findChild<CListPlaceholder*>();
        QVERIFY(hint && hint->isVisible());
        QVERIFY(Save(w.window, QStringLiteral("main-empty-hint")));
        w.window.Toolbar()->ClickButton(CMainDialog::kListDatabase);
        // Checked without waiting: the listing must be complete when the click returns.
        QVERIFY(w.window.StatusText().endsWith(QStringLiteral(" items in database")));
        QVERIFY(Save(w.window, QStringLiteral("main-database-listing")));
        // Narrow: the main toolbar's band shows its chevron.
        w.window.resize(560, 360);
        // The resize is worked off through events, so the chevron may appear a moment later.
        QVERIFY(QTest::qWaitFor([&] { return w.window.Rebar()->Band(0)->IsChevronShown(); }));
        QVERIFY(Save(w.window, QStringLiteral("main-narrow-with-chevron")));
        bool saved = false;
        // The hook takes the place of the menu's own tracking, so nobody has to choose an entry.
        // popup() returns at once, which leaves time for the picture before the menu is hidden.
        // The result goes into a variable because QVERIFY cannot return from a function that gives
        // back an int.
        CPopupMenu::SetTrackHook([&](CPopupMenu& menu) {
            menu.Menu()->adjustSize();
            menu.Menu()->popup(QPoint(100, 100));
            saved = Save(*menu.Menu(), QStringLiteral("menu-chevron"));
            menu.Menu()->hide();
            return 0;
        });
        w.window.Rebar()->ShowChevronMenu(0);
        // The hook refers to local variables of this test, so it must be gone before the test
        // returns; for the same reason the check of saved comes only afterwards. That check also
        // fails if the hook was never called.
        CPopupMenu::SetTrackHook(nullptr);
        QVERIFY(saved);
    }

    void mainWindowWhileBusy()
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/share/doc/file")))
            QSKIP("/usr/share/doc/file is not on this machine");
        Window w;
        QVERIFY(w.Show());
        Drop(w.window, {"/usr/share/doc/file"});
        QVERIFY(w.Wait(1));
        // The busy state as a job shows it, without the job's timing.
        w.window.SetBusy(true);
        w.window.SetStatusText("Parsing changelog.Debian.gz...");
        QVERIFY(Save(w.window, QStringLiteral("main-busy")));
        // What the status bar's timer makes of it: the job's counts and folder.
        w.window.JobStatus()->Refresh();
        QVERIFY(w.window.StatusText().startsWith(QStringLiteral("Parsing changelog.Debian.gz...")));
        QVERIFY(w.window.StatusText().contains(QStringLiteral("/usr/share/doc/file")));
        QVERIFY(Save(w.window, QStringLiteral("main-status-progress")));
        // Leaving the busy state must bring back the summary of the finished parse, not keep the
        // progress text.
        w.window.SetBusy(false);
        QVERIFY(
            w.window.StatusText().startsWith(QStringLiteral("%1 rows from").arg(w.window.Results().GetItemCount())));
    }

    // The toggles of the running job stay visible, pressed or not, while they are disabled; the
    // list sorted by name shows the up arrow.
    void mainWindowSortedWhileBusy()
    {
        CTempFolder folder;
        for (const char* name : {"beta.txt", "alpha.sh", "gamma.c"})
            folder.Write(name, std::string("#!/bin/sh\n# ") + name + "\n");
        Window w;
        QVERIFY(w.Show());
        Drop(w.window, {folder.Root()});
        QVERIFY(w.Wait(1));
        // Sorted before the window is set busy; the arrow is checked at the end, while it still
        // is.
        QVERIFY(w.window.ResultsList()->SortByColumn(0));
        CToolbar& toolbar = *w.window.Toolbar();
        toolbar.SetButtonChecked(CMainDialog::kIncludeSubdirectories, true);
        toolbar.SetButtonChecked(CMainDialog::kPeResources, true);
        toolbar.SetButtonChecked(CMainDialog::kDisplayAllMatch, false);
        w.window.SetBusy(true);
        QVERIFY(Save(w.window, QStringLiteral("main-busy-sorted")));
        QVERIFY(Save(toolbar, QStringLiteral("toolbar-busy")));
        // Compared for equality, so being busy may neither clear the pressed state nor add another
        // flag to it.
        QCOMPARE(toolbar.GetButtonState(CMainDialog::kIncludeSubdirectories), kButtonChecked);
        QCOMPARE(toolbar.GetButtonState(CMainDialog::kPeResources), kButtonChecked);
        QCOMPARE(toolbar.GetButtonState(CMainDialog::kDisplayAllMatch), 0u);
        // A pressed disabled button does not look like a released one.
        QToolButton* pe = toolbar.Button(CMainDialog::kPeResources);
        // The same button is painted twice while disabled, so the pressed state is the only thing
        // that differs between the two images. It is then pressed again.
        const QImage pressed = pe->grab().toImage();
        pe->setChecked(false);
        const QImage released = pe->grab().toImage();
        pe->setChecked(true);
        QVERIFY(pressed != released);
        QCOMPARE(SortArrowPainted(*w.window.ResultsList()->horizontalHeader(), 0), PaintedArrow::Up);
        w.window.SetBusy(false);
    }

    void menus()
    {
        Window w;
        QVERIFY(w.Show());
        // Both entries are pointers to the same menu type, hence the address of the context menu,
        // which is returned as a reference.
        for (auto [menu, name] : {std::pair{&w.window.ResultsList()->ContextMenu(), "menu-context"},
                                  std::pair{w.window.HelpMenu(), "menu-help"}}) {
            QMenu* qmenu = menu->Menu();
            qmenu->adjustSize();
            qmenu->popup(QPoint(100, 100));
            QVERIFY(Save(*qmenu, QString::fromLatin1(name)));
            qmenu->hide();
        }
    }

    // The window with its File menu open, as Alt+F opens it; the menu is a window of its own,
    // painted over the main window where it stands on the screen.
    void mainMenuBar()
    {
        CTempFolder folder;
        // A state of its own, in which the bar shows whatever the user chose.
        const CScopedEnvironment stateHome("XDG_STATE_HOME", folder.Path("state"));
        // Made after the environment variable is set, so that the window starts with the empty
        // state folder, and destroyed before the variable is restored.
        Window w;
        QVERIFY(w.Show());
        // The files lie in a subfolder of their own, so that the drop does not take in the state
        // folder beside them.
        for (const char* name : {"notes.txt", "page.html", "data.json", "script.sh"})
            folder.Write(std::string("files/") + name, std::string("plain text of ") + name + "\n");
        Drop(w.window, {folder.Path("files")});
        QVERIFY(w.Wait(1));
        w.window.move(0, 0);
        w.window.activateWindow();
        // Qt matches shortcuts only in the active window; without this wait Alt+F could go
        // unanswered.
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        CMainMenuBar& bar = *w.window.MenuBar();
        QVERIFY(bar.isVisible());
        // Taken before the menu opens, as the image to compare with at the end.
        const QImage closed = w.window.grab().toImage();
        QTest::keyClick(&w.window, Qt::Key_F, Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), bar.FileMenu());
        QMenu& menu = *bar.FileMenu();
        const QPoint at = menu.mapToGlobal(QPoint(0, 0)) - w.window.mapToGlobal(QPoint(0, 0));
        // The picture must hold both the window and a menu that may reach beyond it. With a window
        // of 1180 x 560 and a menu ending 40 pixels below it, the area is 600 high; a menu that
        // lies inside leaves it at the window's size.
        const QRect area = w.window.rect().united(QRect(at, menu.size()));
        QImage picture(area.size(), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        {
            // The painter lives in a block of its own, so that it has finished with the image
            // before the image is saved. Both parts are shifted by the area's corner, which is
            // negative when the menu begins left of or above the window.
            QPainter painter(&picture);
            painter.drawPixmap(-area.topLeft(), w.window.grab());
            painter.drawPixmap(at - area.topLeft(), menu.grab());
        }
        QVERIFY(picture.save(ScreenshotFolder() + QStringLiteral("/main-menu-bar.png")));
        QTest::keyClick(&menu, Qt::Key_Escape);
        // The menu hangs below its title in the bar and covers part of the window.
        QVERIFY(at.y() >= bar.geometry().bottom() - 1 && at.y() <= bar.geometry().bottom() + 4);
        const QRect covered = QRect(at, menu.size()).intersected(w.window.rect());
        QVERIFY(!covered.isEmpty());
        // The picture counts from the corner of the area, the earlier image from the corner of the
        // window, so only the first rectangle is shifted. Equal pixels would mean that the menu
        // was not painted.
        QVERIFY(picture.copy(covered.translated(-area.topLeft())) != closed.copy(covered));
    }

    void messageBoxes()
    {
        // Indexed by the message kind, so the names must stay in the order of the values 0 to 7,
        // and a new kind needs both a name here and a higher bound in the loop.
        static const char* const kNames[] = {"error",           "error-yes-no",          "warning",
                                             "warning-yes-no",  "information",           "information-yes-no",
                                             "question-yes-no", "question-yes-no-cancel"};
        for (uint32_t kind = 0; kind < 8; ++kind) {
            auto box = CQtPrompt::CreateMessageBox(nullptr,
                                                   kind == MessageQuestionYesNo
                                                       ? "Do you want to reparse current files ?"
                                                       : "A search is already running.\r\nPlease wait end or cancel "
                                                         "current search before doing a new search",
                                                   nullptr, kind);
            // show() does not wait for an answer as exec() would, so the loop goes on by itself.
            box->show();
            QVERIFY(Save(*box, QStringLiteral("box-") + QLatin1String(kNames[kind])));
            box->hide();
        }
    }

    void icons()
    {
        const std::vector<IconResource>& all = AllIconResources();
        constexpr int kCell = 44;
        const int columns = 9;
        // Rounds up, so that a last row that is not full still gets its place: 18 icons give 26 /
        // 9 = 2 rows, 20 icons give 28 / 9 = 3.
        const int rows = int((all.size() + columns - 1) / columns);
        QLabel sheet;
        // Every row is two cells high: the normal icon with its number in the upper cell, the
        // disabled form in the lower.
        QPixmap picture(columns * kCell, rows * kCell * 2);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        for (size_t i = 0; i < all.size(); ++i) {
            const QIcon icon = WithGreyDisabledForm(LoadBuiltInIcon(all[i]), {QSize(24, 24)});
            // Icon 10, for example, stands in column 1 of row 1, at x = 44 + 10 = 54 and y = 88 +
            // 6 = 94; its disabled form is 44 lower, at 138.
            const int x = int(i % columns) * kCell + 10, y = int(i / columns) * kCell * 2 + 6;
            icon.paint(&painter, QRect(x, y, 24, 24));
            icon.paint(&painter, QRect(x, y + 44, 24, 24), Qt::AlignCenter, QIcon::Disabled);
            painter.drawText(QRect(x - 10, y + 26, kCell, 14), Qt::AlignCenter, QString::number(int(all[i])));
        }
        // The painter must let go of the pixmap before it is saved.
        painter.end();
        QVERIFY(picture.save(ScreenshotFolder() + QStringLiteral("/icons.png")));
    }
};

QTEST_MAIN(ScreenshotTest)
#include "ScreenshotTest.moc"
