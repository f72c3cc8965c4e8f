// The main window's commands over the services they reach: the database it locates at its
// first show, the editors and the file manager of the results list's context menu (stand-in
// programs that record their arguments), and the folder filters dialog.

#include "GuiTestSupport.h"
#include "app/ui/DirectoryFiltersDialog.h"
#include "app/ui/MainDialog.h"
#include "common/ScopedEnvironment.h"
#include "fs/PathUtils.h"
#include "results/ui/ListView.h"
#include "results/ui/PopupMenu.h"
#include "results/ui/ResultListModel.h"
#include "settings/AppOptions.h"
#include "support/ui/Icons.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// Reads the file byte for byte, NULs included. A file that can't be opened gives an empty string,
// since the iterator of a failed stream equals the end iterator at once.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program that writes its arguments, each followed by a NUL, to <its path>.args, in one step.
std::string WriteRecorder(const CTempFolder& folder, const std::string& name, int exitStatus = 0)
{
    // In the shell, `printf` repeats its format for each argument, so the arguments "a" and "b"
    // leave the bytes a, NUL, b, NUL. Called with no argument it still prints one NUL, which reads
    // back as a single empty argument. The rename comes last before the exit, so whoever sees <its
    // path>.args finds it complete, and a failing exit status leaves the recording in place all
    // the same.
    const std::string path = folder.Write(
        name, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.part\"\nmv \"$0.part\" \"$0.args\"\nexit " +
                  std::to_string(exitStatus) + "\n");
    // The script is started as a program through its own path, so it needs the execute bits.
    chmod(path.c_str(), 0755);
    return path;
}

// Splits the recording at its NULs. It must run after the program has made its .args file: a
// missing one reads as empty text and gives an empty list.
std::vector<std::string> RecordedArguments(const std::string& program)
{
    std::vector<std::string> arguments;
    const std::string text = ReadFile(program + ".args");
    // For "a", NUL, "b", NUL the finds stop at 1 and 3, pushing "a" and "b"; the next search
    // starts at 4, the text's end, finds nothing and ends the loop. An empty argument is two NULs
    // in a row and is kept as an empty string.
    for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(text.substr(start, end - start));
    return arguments;
}

// A shown main window with the things it depends on. Members are destroyed in reverse order, so
// the spy goes before the window it watches, and the window before the options and the prompt.
// Tests also change `options` while the window is open and expect the next command to follow them.
struct Window {
    CScriptedPrompt prompt;
    AppOptions options;
    std::unique_ptr<CMainDialog> window;
    std::unique_ptr<QSignalSpy> finished;

    // The hook is installed for the whole process, so it is taken out here or the next test's
    // menus would still be answered by this one.
    ~Window() { CPopupMenu::SetTrackHook(nullptr); }

    // The window itself is built in Show, which leaves a test room to change the options before
    // the window sees them.
    Window() { options.Database = TestDatabaseOption(); }

    // Builds the window and returns true once its startup has finished; false if it can't be
    // created or 20 seconds pass. The executable's directory has to be set before CreateModeless,
    // because the database is located at the first show.
    bool Show(const std::string& executableDirectory = {})
    {
        window = std::make_unique<CMainDialog>(options, nullptr);
        finished = std::make_unique<QSignalSpy>(window.get(), &CMainDialog::JobFinished);
        window->SetEngineCount(1);
        if (!executableDirectory.empty())
            window->SetExecutableDirectory(executableDirectory);
        // The spy must exist before the window is created. wait() counts just the signals that
        // come after it is called, so this relies on StartupFinished being sent from the event
        // loop and not from within CreateModeless.
        QSignalSpy started(window.get(), &CMainDialog::StartupFinished);
        return window->CreateModeless(nullptr, IconResource::Program) && started.wait(20000);
    }
    // Drops the paths and waits for the job they start. Needs Show first, which creates the spy.
    bool Parse(const std::vector<std::string>& paths)
    {
        // The count is taken before the drop, so that a job finished earlier can't satisfy the
        // wait. The end of the running state is awaited as well as the signal, as the next step
        // may start another job.
        const int jobs = int(finished->count());
        Drop(*window, paths);
        return QTest::qWaitFor([&] { return finished->count() > jobs && !window->IsRunning(); }, 20000);
    }
    // Chooses the context menu's entry `id` on the list's first row.
    void ChooseOnFirstRow(int id)
    {
        window->Results().SelectOnly(0);
        // The hook answers for the user, so no menu waits for a click. It stays installed after
        // this method returns, which is why `id` is captured by value.
        CPopupMenu::SetTrackHook([id](CPopupMenu&) { return id; });
        window->ResultsList()->ShowContextMenu(QPoint(0, 0));
    }
};

// The compiled database beside the test program. It is named by an absolute path, and
// GetModuleDirectory is taken to end in a slash.
std::string StagedDatabase()
{
    return GetModuleDirectory() + "magic.mgc";
}

} // namespace

class MainDialogCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void theDatabaseIsLocatedAtTheFirstShow_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("beside"); // what the executable's folder holds
        QTest::addColumn<QString>("loaded"); // relative to that folder, or absolute
        QTest::addColumn<QStringList>("notices"); // "%1" stands for that folder
        // Both files exist here, so this row shows that the configured one wins over the default
        // magic.mgc.
        QTest::newRow("the configured compiled file")
            << "sub/db.mgc" << QStringList{"sub/db.mgc", "magic.mgc"} << "sub/db.mgc" << QStringList{};
        QTest::newRow("an absolute path elsewhere") << QString::fromStdString(StagedDatabase()) << QStringList{}
                                                    << QString::fromStdString(StagedDatabase()) << QStringList{};
        // "magic" is looked up under exactly that name: the magic.mgc beside it does not count as
        // found, but is then loaded as the default, after one notice.
        QTest::newRow("missing: the compiled default")
            << "magic" << QStringList{"magic.mgc"} << "magic.mgc"
            << QStringList{"Magic database %1magic not found.\r\nDefault database will be loaded"};
        // Neither the configured file nor the default exists, so both searches give a notice and
        // the expected path is empty.
        QTest::newRow("nothing at all")
            << "gone.mgc" << QStringList{} << ""
            << QStringList{"Magic database %1gone.mgc not found.\r\nDefault database will be loaded",
                           "Magic database not found"};
    }
    void theDatabaseIsLocatedAtTheFirstShow()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, beside);
        QFETCH(QString, loaded);
        QFETCH(QStringList, notices);
        CTempFolder folder;
        const std::string directory = folder.Root() + "/";
        for (const QString& name : beside) {
            // For "sub/db.mgc" this makes "sub"; for "magic.mgc" the parent is the folder itself,
            // which exists already, and that is no error.
            std::filesystem::create_directories(std::filesystem::path(directory + name.toStdString()).parent_path());
            // A link loads like the real database but has its own path, so the later check of
            // DatabasePath can tell which of the files was picked.
            std::filesystem::create_symlink(StagedDatabase(), directory + name.toStdString());
        }
        Window w;
        w.options.Database = option.toStdString();
        QVERIFY(w.Show(directory));
        std::vector<std::string> expected;
        for (const QString& notice : notices)
            expected.push_back(
                QString(notice).replace(QStringLiteral("%1"), QString::fromStdString(directory)).toStdString());
        QCOMPARE(w.prompt.Texts(), expected);
        // Empty means that no database is loaded and a leading slash marks an absolute path; both
        // are taken as they are. "sub/db.mgc" becomes the folder's path followed by it.
        const std::string path = loaded.isEmpty() || loaded.startsWith('/') ? loaded.toStdString()
                                                                            : directory + loaded.toStdString();
        QCOMPARE(w.window->DatabasePath(), path);
        QCOMPARE(w.window->StatusText(), path.empty() ? QStringLiteral("Ready") : QStringLiteral("Database loaded"));
        QCOMPARE(w.options.Database, option.toStdString()); // the option itself stays as it was
    }

    // Without any database, the search for one says so, once, however many paths the command
    // line gives; a drop afterwards gets the one box that no database is loaded.
    void withoutADatabaseTheStartupPathsGetOneError_data()
    {
        QTest::addColumn<int>("paths");
        QTest::newRow("one path") << 1;
        QTest::newRow("two paths") << 2;
        QTest::newRow("three paths") << 3;
    }
    // The window is built by hand here, since its startup request has to be given to the
    // constructor and the helper passes none.
    void withoutADatabaseTheStartupPathsGetOneError()
    {
        QFETCH(int, paths);
        CTempFolder folder;
        // An empty folder plays the executable's directory, so no default magic.mgc can be found
        // there.
        const std::string directory = folder.MakeDirectory("bin") + "/";
        StartupRequest request;
        for (int i = 0; i < paths; ++i)
            request.paths.push_back(folder.Write("file" + std::to_string(i) + ".txt", "text\n"));
        // A single path is sent as a File request with `path` set, several as a PathList; `paths`
        // is filled in both cases.
        if (paths == 1) {
            request.kind = StartupRequest::File;
            request.path = request.paths.front();
        } else {
            request.kind = StartupRequest::PathList;
        }
        CScriptedPrompt prompt;
        AppOptions options;
        options.Database = "gone.mgc";
        CMainDialog window(options, &request);
        window.SetEngineCount(1);
        window.SetExecutableDirectory(directory);
        QSignalSpy started(&window, &CMainDialog::StartupFinished);
        QVERIFY(window.CreateModeless(nullptr, IconResource::Program));
        QVERIFY(started.wait(20000));
        // Startup may have finished while work for the paths goes on. Waiting for idle and then
        // running the pending events once more lets a surplus box appear before the boxes are
        // compared.
        QVERIFY(QTest::qWaitFor([&] { return !window.IsRunning(); }, 20000));
        QCoreApplication::processEvents();
        QCOMPARE(prompt.Texts(), (std::vector<std::string>{"Magic database " + directory +
                                                               "gone.mgc not found.\r\nDefault database will be loaded",
                                                           "Magic database not found"}));
        QCOMPARE(window.Results().GetItemCount(), 0);
        // Without this the next comparison would also see the two startup notices.
        prompt->ClearMessages();
        Drop(window, request.paths);
        QVERIFY(QTest::qWaitFor([&] { return !window.IsRunning(); }, 20000));
        QCOMPARE(prompt.Texts(), std::vector<std::string>{"Error magic Database not loaded"});
        window.Close(0);
    }

    // The editor gets the path as its one argument, whatever the name holds; a setting may use
    // environment variables.
    void theEditorsGetTheFileAsTheirOneArgument()
    {
        CTempFolder folder;
        const std::string text = WriteRecorder(folder, "text-editor");
        const std::string hex = WriteRecorder(folder, "hex-editor");
        // Quotes, spaces, a variable, a semicolon and a command substitution: if the path went
        // through a shell or were split at spaces, the recorded argument would differ from the
        // path.
        const std::string file = folder.Write("it's a \"file\" $HOME;$(true).txt", "some text\n");
        // The hex editor's setting names its folder through this variable, while the text editor's
        // is a plain path, so both forms are tried in one run.
        CScopedEnvironment editors("VEMORIN_TEST_EDITORS", folder.Root());
        Window w;
        w.options.TextEditor = text;
        w.options.HexEditor = "${VEMORIN_TEST_EDITORS}/hex-editor";
        QVERIFY(w.Show());
        QVERIFY(w.Parse({file}));
        // Column 5 holds the file's full path, which is what the commands below are expected to
        // pass on.
        QCOMPARE(w.window->Results().GetItemText(0, 5), file);
        w.ChooseOnFirstRow(w.window->TextEditorId());
        w.ChooseOnFirstRow(w.window->HexEditorId());
        // The editors run on their own after the command has returned, so their recordings are
        // awaited. Each appears by a rename, so existing means complete.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return QFile::exists(QString::fromStdString(text + ".args")) &&
                       QFile::exists(QString::fromStdString(hex + ".args"));
            },
            20000));
        QCOMPARE(RecordedArguments(text), std::vector<std::string>{file});
        QCOMPARE(RecordedArguments(hex), std::vector<std::string>{file});
        QVERIFY(w.prompt.Texts().empty());

        // The option changes while the window is open and the next command must see it. A program
        // that doesn't exist is reported at once, so this box needs no waiting.
        w.options.TextEditor = folder.Path("no-such-editor");
        w.ChooseOnFirstRow(w.window->TextEditorId());
        QCOMPARE(w.prompt.Texts(), std::vector<std::string>{"Application " + folder.Path("no-such-editor") +
                                                            " not found\r\nDo you want to choose "
                                                            "another text editor in the Options ?"});
    }

    // An editor that quits at once with a failure (a terminal program without a terminal) is
    // reported in a box over the window, once it has ended.
    void anEditorThatEndsWithAFailureIsReported()
    {
        CTempFolder folder;
        const std::string editor = WriteRecorder(folder, "quits", 1);
        const std::string file = folder.Write("notes.txt", "some text\n");
        Window w;
        w.options.TextEditor = editor;
        QVERIFY(w.Show());
        QVERIFY(w.Parse({file}));
        w.ChooseOnFirstRow(w.window->TextEditorId());
        // The command returns before the editor has ended, so the box comes later, from the event
        // loop.
        QVERIFY(QTest::qWaitFor([&] { return !w.prompt.Texts().empty(); }, 20000));
        QCOMPARE(w.prompt.Texts(), std::vector<std::string>{"Application " + editor + " ended with exit status 1"});
        // No wait is needed here: the script finishes its recording before it exits, and the box
        // has already reported the exit.
        QCOMPARE(RecordedArguments(editor), std::vector<std::string>{file});
    }

    // Without a file manager on the session bus, both show the containing folder through the
    // default handler; when that fails too, each says so.
    void propertiesAndLocationFallBackToTheContainingFolder()
    {
        CTempFolder folder;
        const std::string bin = folder.MakeDirectory("bin");
        const std::string file = folder.Write("item.txt", "x\n");
        // The test's own folder comes first, so its xdg-open is found before a real one. The rest
        // of PATH is kept because the recorder script still needs `mv`; the fallback covers a run
        // with PATH unset.
        CScopedEnvironment path("PATH", bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
        // No socket is ever made at this path, so connecting to the session bus fails and the
        // commands must take their fallback.
        CScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.Path("no-bus"));
        Window w;
        QVERIFY(w.Show());
        QVERIFY(w.Parse({file}));
        const std::string opener = bin + "/xdg-open";
        for (int id : {w.window->OpenLocationId(), w.window->PropertiesId()}) {
            // The previous pass left its recording behind. Unless it is removed, the wait below
            // would succeed at once and the second command would pass without having started
            // anything.
            QFile::remove(QString::fromStdString(opener + ".args"));
            std::filesystem::remove(opener);
            WriteRecorder(folder, "bin/xdg-open");
            w.ChooseOnFirstRow(id);
            // The command returns at once; the file manager and the opener answer later.
            QVERIFY(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(opener + ".args")); }, 20000));
            // The argument is the folder with its trailing slash, not the file inside it.
            QCOMPARE(RecordedArguments(opener), std::vector<std::string>{folder.Root() + "/"});
        }
        // Gives a mistaken failure box time to arrive, since the opener's end is noticed only
        // after its recording exists.
        QTest::qWait(100);
        QVERIFY(w.prompt.Texts().empty());
        std::filesystem::remove(opener);
        // The same opener now records and then exits with 4, which makes the default handler fail.
        WriteRecorder(folder, "bin/xdg-open", 4);
        w.ChooseOnFirstRow(w.window->OpenLocationId());
        // The first box is awaited before the second command starts; otherwise the two reports
        // could arrive in either order and the comparison below would depend on timing.
        QVERIFY(QTest::qWaitFor([&] { return w.prompt.Texts().size() == 1; }, 20000));
        w.ChooseOnFirstRow(w.window->PropertiesId());
        QVERIFY(QTest::qWaitFor([&] { return w.prompt.Texts().size() == 2; }, 20000));
        QCOMPARE(w.prompt.Texts(),
                 (std::vector<std::string>{"Error opening file location", "Can't display properties"}));
    }

    void theFiltersDialogShowsAndStoresTheOptions_data()
    {
        QTest::addColumn<bool>("apply");
        QTest::newRow("Apply") << true;
        QTest::newRow("Cancel") << false;
    }
    void theFiltersDialogShowsAndStoresTheOptions()
    {
        QFETCH(bool, apply);
        AppOptions options;
        // Off and with a short list, so that the values set in the dialog differ from these and a
        // mistaken store on Cancel would show.
        options.EnableFolderExclusionFilters = 0;
        options.FolderExclusionFilters = "*.exe;*.dll";
        // 3008 bytes, but 3007 characters because the accented letter takes two bytes in UTF-8.
        // The list must come back whole, neither cut short nor changed in encoding.
        const std::string longList = std::string(3000, 'x') + ";*.t\xC3\xA9st";
        CDirectoryFiltersDialog dialog(options);
        // Queued before ShowModal, which doesn't return until the dialog closes: the timer fires
        // inside the dialog's own event loop, and the click at its end is what lets ShowModal
        // return.
        QTimer::singleShot(0, &dialog, [&] {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Directories Parsing Filters"));
            QCOMPARE(dialog.EnableCheckBox()->text(),
                     QStringLiteral("Enable Directories Exclusion Filters      (example \"*.exe;*.dll;*.sys\")"));
            QVERIFY(!dialog.EnableCheckBox()->isChecked());
            QCOMPARE(dialog.FiltersEdit()->text(), QStringLiteral("*.exe;*.dll"));
            QVERIFY(Save(dialog, "dialog-directory-filters"));
            dialog.EnableCheckBox()->setChecked(true);
            dialog.FiltersEdit()->setText(QString::fromStdString(longList));
            auto* button = qobject_cast<QPushButton*>(dialog.Control(apply ? kCommandOk : kCommandCancel));
            QVERIFY(button && !button->icon().isNull());
            QCOMPARE(button->text(), apply ? QStringLiteral(" Apply") : QStringLiteral(" Cancel"));
            button->click();
        });
        QCOMPARE(dialog.ShowModal(nullptr, IconResource::DirectoryFilters), apply ? kCommandOk : kCommandCancel);
        // The edits were made in both cases; they reach the options with Apply, while Cancel
        // leaves both values as they were.
        QCOMPARE(options.EnableFolderExclusionFilters, apply ? 1 : 0);
        QCOMPARE(options.FolderExclusionFilters, apply ? longList : std::string("*.exe;*.dll"));
    }

    // The toolbar's "Directory Files Filters" opens it over the window, which stays open while
    // the dialog is; what it stores is what the next directory parse leaves out.
    void theToolbarButtonOpensTheFiltersForTheNextParse()
    {
        CTempFolder folder;
        const std::string dir = folder.MakeDirectory("tree");
        folder.Write("tree/keep.c", "int main(void) { return 0; }\n");
        folder.Write("tree/skip.txt", "text\n");
        // The upper-case name must be left out too, although the filter is written "*.txt": the
        // filter ignores case.
        folder.Write("tree/SKIP2.TXT", "text\n");
        Window w;
        w.options.IncludeSubDirectories = 1;
        QVERIFY(w.Show());
        bool seen = false;
        // Queued before the click, which blocks in the modal dialog until this code has closed it.
        QTimer::singleShot(0, w.window.get(), [&] {
            auto* dialog = qobject_cast<CDirectoryFiltersDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // A failed check inside the lambda leaves just the lambda, so the flag lets the test
            // itself verify afterwards that the dialog was reached.
            seen = true;
            QCOMPARE(dialog->parentWidget(), w.window.get());
            w.window->close();
            QVERIFY(w.window->isVisible()); // a modal window is open over it
            dialog->EnableCheckBox()->setChecked(true);
            dialog->FiltersEdit()->setText(QStringLiteral("*.txt"));
            // Return in the edit field triggers the dialog's default button; the options checked
            // below show that it is Apply.
            QTest::keyClick(dialog->FiltersEdit(), Qt::Key_Return);
        });
        QTest::mouseClick(w.window->Toolbar()->Button(CMainDialog::kDirectoryFilters), Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(w.options.EnableFolderExclusionFilters, 1);
        QCOMPARE(w.options.FolderExclusionFilters, std::string("*.txt"));
        QCOMPARE(w.window->Busy(), 0);
        // The folder chooser's answer must be queued before the button is clicked, as the click
        // asks for it straight away.
        w.prompt->QueueDirectory(dir);
        const int jobs = int(w.finished->count());
        QTest::mouseClick(w.window->Toolbar()->Button(CMainDialog::kParseDirectory), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w.finished->count() > jobs && !w.window->IsRunning(); }, 20000));
        QCOMPARE(w.window->Results().GetItemCount(), 1);
        QCOMPARE(w.window->Results().GetItemText(0, 5), dir + "/keep.c");
    }

    // The list is cleared once a folder is chosen: cancelling the chooser keeps every row, and
    // choosing one shows only the folder's files.
    void theDirectoryChooserClearsTheListOnlyOnceAFolderIsChosen()
    {
        CTempFolder folder;
        const std::string dir = folder.MakeDirectory("tree");
        folder.Write("tree/inside.c", "int main(void) { return 0; }\n");
        Window w;
        QVERIFY(w.Show());
        QVERIFY(w.Parse({folder.Write("before.txt", "text\n"), folder.Write("second.txt", "text\n")}));
        QCOMPARE(w.window->Results().GetItemCount(), 2);
        // An empty optional stands for a chooser that the user cancelled.
        w.prompt->QueueDirectory(std::nullopt);
        QTest::mouseClick(w.window->Toolbar()->Button(CMainDialog::kParseDirectory), Qt::LeftButton);
        QVERIFY(!w.window->IsRunning());
        QCOMPARE(w.window->Results().GetItemCount(), 2);
        // The store and the view's model are checked separately, since rows could vanish from one
        // and stay in the other.
        QCOMPARE(w.window->ResultsList()->Model().rowCount(), 2);
        w.prompt->QueueDirectory(dir);
        const int jobs = int(w.finished->count());
        QTest::mouseClick(w.window->Toolbar()->Button(CMainDialog::kParseDirectory), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w.finished->count() > jobs && !w.window->IsRunning(); }, 20000));
        QCOMPARE(w.window->Results().GetItemCount(), 1);
        QCOMPARE(w.window->Results().GetItemText(0, 5), dir + "/inside.c");
    }

    // Every control is enabled at the first show and again after a job, so that none is left
    // disabled by the busy state.
    void everyCommandIsEnabledBeforeAndAfterAJob_data()
    {
        // One command per row, each run with a window of its own, so a failure names the button it
        // concerns.
        QTest::addColumn<int>("command");
        QTest::newRow("Parse File(s)") << int(CMainDialog::kParseFiles);
        QTest::newRow("Directory Files Filters") << int(CMainDialog::kDirectoryFilters);
        QTest::newRow("Windows EXE/DLL Resources Filters") << int(CMainDialog::kPeResourceFilters);
        QTest::newRow("Select Magic Database") << int(CMainDialog::kSelectDatabase);
        QTest::newRow("Reload Current Magic Database") << int(CMainDialog::kReloadDatabase);
        QTest::newRow("List Current Magic Database Content") << int(CMainDialog::kListDatabase);
        QTest::newRow("Check Magic Database") << int(CMainDialog::kCheckDatabase);
        QTest::newRow("Compile Magic Database") << int(CMainDialog::kCompileDatabase);
        QTest::newRow("Options") << int(CMainDialog::kOptions);
        QTest::newRow("Help") << int(CMainDialog::kHelp);
    }
    void everyCommandIsEnabledBeforeAndAfterAJob()
    {
        QFETCH(int, command);
        CTempFolder folder;
        Window w;
        QVERIFY(w.Show());
        CToolbar& toolbar = *w.window->Toolbar();
        QVERIFY(toolbar.Button(command)->isEnabled());
        QVERIFY(w.Parse({folder.Write("one.txt", "text\n")}));
        QVERIFY(toolbar.Button(command)->isEnabled());
    }

    void everyHelpMenuEntryIsEnabled()
    {
        Window w;
        QVERIFY(w.Show());
        using Help = CMainDialog::HelpCommand;
        for (Help entry : {Help::Help, Help::About, Help::CheckForUpdate, Help::BugReport, Help::MakeDonation}) {
            // A zero id counts as an entry that isn't in the menu and fails before its enabled
            // state is asked.
            const int id = w.window->HelpMenuId(entry);
            QVERIFY(id != 0);
            QVERIFY(w.window->HelpMenu()->IsItemEnabled(id));
        }
    }

    void theHelpBoxPicture()
    {
        auto box = CQtPrompt::CreateMessageBox(nullptr, "vemorin FilePath : opens specified file in Vemorin64",
                                               "Vemorin64 Command Line Help", MessageInformation);
        // Shown without a modal loop, so the test goes on to take the picture and nobody has to
        // answer the box.
        box->show();
        QVERIFY(Save(*box, "box-command-line-help"));
        box->hide();
    }

private:
    // Renders the widget into <screenshot folder>/<name>.png. False if the widget gives an empty
    // picture or the file can't be written, for instance because the folder doesn't exist.
    static bool Save(QWidget& widget, const char* name)
    {
        const QPixmap picture = widget.grab();
        return !picture.isNull() &&
               picture.save(ScreenshotFolder() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
};

// Supplies main() with a QApplication. The class with Q_OBJECT is defined in this .cpp, so the moc
// output has to be included after it.
QTEST_MAIN(MainDialogCommandsTest)
#include "MainDialogCommandsTest.moc"
