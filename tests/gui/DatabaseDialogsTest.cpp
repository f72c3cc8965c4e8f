// The database dialogs and the window's Select, Check and Compile commands, on real database
// folders: what the dialogs show on entry, the choice that follows the box edited last, drops
// and browse boxes, the refusals that keep a dialog open, and a custom rule that every engine
// uses after Select and that the compiled file keeps.

#include "GuiTestSupport.h"
#include "app/ui/MainDialog.h"
#include "app/ui/RuleDetailsPane.h"
#include "database/ui/CompileDatabaseDialog.h"
#include "database/ui/SelectDatabaseDialog.h"
#include "engine/MagicEngine.h"
#include "fs/PathUtils.h"
#include "settings/AppOptions.h"
#include "support/ui/Icons.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// One line of magic source, its fields parted by tabs: offset 0, type string, the text to find
// there, and the description to give. A file that begins with VEMOCUSTOM is therefore described as
// "Vemorin custom rule".
const char kCustomRule[] = "0\tstring\tVEMOCUSTOM\tVemorin custom rule\n";

bool Save(QWidget& widget, const QString& name)
{
    // An empty picture or a failed write gives false, so callers can put the call straight into
    // QVERIFY.
    const QPixmap picture = widget.grab();
    return !picture.isNull() && picture.save(ScreenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Ends a dialog that a failed check left open, so that the test fails instead of waiting.
struct CCloser {
    // A reference, so the closer must be a local that ends before the dialog does.
    CDialogBase& dialog;
    ~CCloser()
    {
        // QVERIFY and QCOMPARE return from the enclosing lambda when they fail, and this
        // destructor then still runs. A dialog that OK has already closed is no longer visible, so
        // its result is not overwritten with Cancel.
        if (dialog.isVisible())
            dialog.Close(kCommandCancel);
    }
};

QPoint CentreOf(const QWidget* child)
{
    // The geometry is in the parent's coordinates, so the point suits a drop on the dialog only
    // for a direct child of it.
    return child->geometry().center();
}

// A modal dialog of type T once it is up, handed to act; false when none came.
template <class T>
bool WhenShown(std::function<void(T&)> act)
{
    // The cast gives null both when no modal widget is up and when it is of another type; act is
    // not called in either case.
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dialog)
        return false;
    // Made before act runs, so that an early return inside act still closes the dialog.
    CCloser closer{*dialog};
    act(*dialog);
    return true;
}

// The staged source folder copied, with a rule of the tests' own.
std::string CustomDatabase(const CTempFolder& folder)
{
    const std::string copy = folder.Root() + "/magic";
    fs::copy(GetModuleDirectory() + "magic", copy, fs::copy_options::recursive);
    // The temporary stream is closed at the end of this statement, so the rule is on disk before
    // the path is handed out.
    std::ofstream(copy + "/zz-vemorin") << kCustomRule;
    return copy;
}

// A main window with what it needs around it. Members are destroyed in reverse order, so the
// signal spy goes first, then the window, and the options and the scripted prompt outlive both.
// Keep that order: the window works on the options object itself, and a test reads the database
// chosen in the dialog back from it.
struct Window {
    CScriptedPrompt prompt;
    AppOptions options;
    std::unique_ptr<CMainDialog> window;
    std::unique_ptr<QSignalSpy> finished;

    explicit Window(std::string database = TestDatabaseOption()) { options.Database = std::move(database); }
    // The engine count and the executable's folder are set before CreateModeless, because startup
    // begins there. An empty executableDirectory leaves the window's own default in place.
    bool Show(size_t engines = 1, const std::string& executableDirectory = {})
    {
        window = std::make_unique<CMainDialog>(options, nullptr);
        finished = std::make_unique<QSignalSpy>(window.get(), &CMainDialog::JobFinished);
        window->SetEngineCount(engines);
        if (!executableDirectory.empty())
            window->SetExecutableDirectory(executableDirectory);
        // Connected before the window is created, so that the signal cannot be missed.
        QSignalSpy started(window.get(), &CMainDialog::StartupFinished);
        // wait() counts just the emissions that come after it is called, so startup has to end
        // from the event loop and not inside CreateModeless. False after 20 seconds without the
        // signal.
        return window->CreateModeless(nullptr, IconResource::Program) && started.wait(20000);
    }
    bool Parse(const std::vector<std::string>& paths)
    {
        // The spy counts over the window's whole life, so the wait compares with the count before
        // the drop: with one job already done, it waits for the second.
        const int jobs = int(finished->count());
        Drop(*window, paths);
        // The signal alone is not enough; the window must also have left its running state before
        // the next command or drop.
        return QTest::qWaitFor([&] { return finished->count() > jobs && !window->IsRunning(); }, 30000);
    }
    std::vector<std::string> Descriptions() const
    {
        // Column 1 holds the description; the texts come in the order of the rows.
        std::vector<std::string> texts;
        for (int row = 0; row < window->Results().GetItemCount(); ++row)
            texts.push_back(window->Results().GetItemText(row, 1));
        return texts;
    }
    // Runs command, doing act with its dialog once it is shown.
    template <class T>
    bool Through(int command, std::function<void(T&)> act)
    {
        bool shown = false;
        // OnCommand does not return until the modal dialog has closed, so act must be queued
        // beforehand. The zero timer fires in the dialog's own event loop, when the dialog is up,
        // and shown is set by the time OnCommand returns.
        QTimer::singleShot(0, window.get(), [&] { shown = WhenShown<T>(act); });
        window->OnCommand(command);
        return shown;
    }
};

// An executable's folder with a source folder and a compiled file, and the current
// directory beside it (the tests' own folder holds a "magic" of its own).
class CStagedFolder {
public:
    // The current directory is saved first, since saved_ is declared before the temporary folder,
    // and the body then moves into the empty cwd folder. A relative "magic" can thus be found only
    // through the executable's folder. The .mgc files are plain text, which is enough for tests
    // that look at paths and never load a database.
    CStagedFolder() : saved_(fs::current_path())
    {
        fs::current_path(folder_.MakeDirectory("cwd"));
        // The trailing slash matters: tests build paths by appending a relative name, as in Exe()
        // + "sub/db.mgc".
        exe_ = folder_.MakeDirectory("bin") + "/";
        folder_.MakeDirectory("bin/magic");
        folder_.Write("bin/magic/rules", kCustomRule);
        folder_.MakeDirectory("bin/sub");
        folder_.Write("bin/sub/db.mgc", "compiled");
        folder_.Write("bin/magic.mgc", "compiled");
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time that is removed.
    ~CStagedFolder() { fs::current_path(saved_); }
    const std::string& Exe() const { return exe_; }
    const CTempFolder& Folder() const { return folder_; }

private:
    fs::path saved_;
    CTempFolder folder_;
    std::string exe_;
};

} // namespace

class DatabaseDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // The box that does not hold the database in use shows its default name: for "sub/db.mgc" the
    // file box shows that path and the folder box still says "magic". With nothing in use both
    // boxes show defaults and the file choice is checked.
    void theSelectDialogOpensOnTheDatabaseInUse_data()
    {
        QTest::addColumn<QString>("inUse"); // relative to the executable's folder
        QTest::addColumn<bool>("folderChosen");
        QTest::addColumn<QString>("folderText");
        QTest::addColumn<QString>("fileText");
        QTest::newRow("DefaultFolder") << "magic" << true << "magic"
                                       << "magic.mgc";
        QTest::newRow("CompiledFileInside") << "sub/db.mgc" << false << "magic"
                                            << "sub/db.mgc";
        QTest::newRow("Nothing") << "" << false << "magic"
                                 << "magic.mgc";
    }
    void theSelectDialogOpensOnTheDatabaseInUse()
    {
        QFETCH(QString, inUse);
        QFETCH(bool, folderChosen);
        QFETCH(QString, folderText);
        QFETCH(QString, fileText);
        CScriptedPrompt prompt;
        CStagedFolder staged;
        // An empty name must stay empty; joined to the folder it would name the executable's
        // folder as the database in use.
        const std::string path = inUse.isEmpty() ? std::string() : staged.Exe() + inUse.toStdString();
        CSelectDatabaseDialog dialog(CSelectDatabaseDialog::Select, path);
        dialog.SetExecutableDirectory(staged.Exe());
        QTimer::singleShot(0, &dialog, [&] {
            CCloser closer{dialog};
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Database"));
            QCOMPARE(dialog.OkButton()->text(), QStringLiteral(" Select"));
            QVERIFY(!dialog.OkButton()->icon().isNull());
            QCOMPARE(dialog.FolderChoice()->text(), QStringLiteral("Use uncompiled folder database"));
            QCOMPARE(dialog.FileChoice()->text(), QStringLiteral("Use compiled file database"));
            QCOMPARE(dialog.FolderChoice()->isChecked(), folderChosen);
            QCOMPARE(dialog.FileChoice()->isChecked(), !folderChosen);
            QCOMPARE(dialog.FolderEdit()->text(), folderText);
            QCOMPARE(dialog.FileEdit()->text(), fileText);
            // One picture is enough, and a second row would write over the same file.
            if (folderChosen)
                QVERIFY(Save(dialog, QStringLiteral("dialog-select-database")));
            dialog.OkButton()->click();
        });
        QCOMPARE(dialog.ShowModal(nullptr, IconResource::SelectDatabase), kCommandOk);
        QCOMPARE(dialog.Text(), folderChosen ? folderText.toStdString() : fileText.toStdString());
        // Text() is the path as shown in the box, relative here; ResolvedPath() puts the
        // executable's folder in front of it.
        QCOMPARE(dialog.ResolvedPath(), staged.Exe() + dialog.Text());
        QVERIFY(prompt.Texts().empty() || inUse.isEmpty());
    }

    // The choice follows the box edited last; a missing database keeps the dialog open.
    void editingChoosesAndMissingPathsAreRefused()
    {
        CScriptedPrompt prompt;
        CStagedFolder staged;
        CSelectDatabaseDialog dialog(CSelectDatabaseDialog::Select, staged.Exe() + "magic");
        dialog.SetExecutableDirectory(staged.Exe());
        QTimer::singleShot(0, &dialog, [&] {
            CCloser closer{dialog};
            // A real key press, to show that typing into a box moves the choice to it.
            QTest::keyClick(dialog.FileEdit(), Qt::Key_X);
            QVERIFY(dialog.FileChoice()->isChecked());
            dialog.FileEdit()->setText(QStringLiteral("missing.mgc"));
            // OK checks the chosen box alone: the folder "magic" exists, yet the missing file
            // keeps the dialog open.
            dialog.OkButton()->click();
            QVERIFY(dialog.IsOpen() && dialog.isVisible());
            // The typed 2 changes the folder name into one that does not exist, so the next OK is
            // refused as well.
            QTest::keyClick(dialog.FolderEdit(), Qt::Key_2);
            QVERIFY(dialog.FolderChoice()->isChecked());
            dialog.OkButton()->click();
            QVERIFY(dialog.isVisible());
            dialog.FolderEdit()->setText(QStringLiteral("magic"));
            dialog.OkButton()->click();
        });
        QCOMPARE(dialog.ShowModal(nullptr, IconResource::SelectDatabase), kCommandOk);
        // The order shows which box was checked at each refusal: first the file, then the folder.
        QCOMPARE(prompt.Texts(),
                 (std::vector<std::string>{"Magic file doesn't exists", "Magic directory doesn't exists"}));
        QCOMPARE(dialog.ResolvedPath(), staged.Exe() + "magic");
    }

    // One path dropped on a box goes into that box, shown relative when it is inside the
    // executable's folder; several are refused; the browse boxes fill the boxes the same way.
    void dropsAndBrowseBoxesFillTheBoxes()
    {
        CScriptedPrompt prompt;
        CStagedFolder staged;
        CSelectDatabaseDialog dialog(CSelectDatabaseDialog::Check, std::string());
        dialog.SetExecutableDirectory(staged.Exe());
        // Written beside bin and not in it, so the boxes must show its full path.
        const std::string outside = staged.Folder().Write("elsewhere.mgc", "compiled");
        QTimer::singleShot(0, &dialog, [&] {
            CCloser closer{dialog};
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Check Database"));
            QCOMPARE(dialog.OkButton()->text(), QStringLiteral(" Check"));
            QVERIFY(Save(dialog, QStringLiteral("dialog-check-database")));
            Drop(dialog, {staged.Exe() + "sub/db.mgc"}, CentreOf(dialog.FileEdit()));
            QCOMPARE(dialog.FileEdit()->text(), QStringLiteral("sub/db.mgc"));
            // A file is accepted in the folder box, because a drop fills in the text without
            // checking what the path is.
            Drop(dialog, {outside}, CentreOf(dialog.FolderEdit()));
            QCOMPARE(dialog.FolderEdit()->text(), QString::fromStdString(outside));
            QVERIFY(dialog.FolderChoice()->isChecked());
            // A drop of two paths changes nothing: the box keeps "sub/db.mgc" from the first drop,
            // and the user gets a message.
            Drop(dialog, {outside, staged.Exe() + "magic"}, CentreOf(dialog.FileEdit()));
            QCOMPARE(dialog.FileEdit()->text(), QStringLiteral("sub/db.mgc"));
            // The answer is queued before the click, because the browse box asks for a folder
            // within that click.
            prompt->QueueDirectory(staged.Exe() + "sub");
            qobject_cast<QAbstractButton*>(dialog.Control(CDatabasePathDialog::kFolderBrowse))->click();
            QCOMPARE(dialog.FolderEdit()->text(), QStringLiteral("sub"));
            prompt->QueueOpenFileName(outside);
            qobject_cast<QAbstractButton*>(dialog.Control(CDatabasePathDialog::kFileBrowse))->click();
            QCOMPARE(dialog.FileEdit()->text(), QString::fromStdString(outside));
            QVERIFY(dialog.FileChoice()->isChecked());
            // Cancel ends the dialog without the check that OK makes, which the paths now in the
            // boxes need not pass.
            dialog.Close(kCommandCancel);
        });
        QCOMPARE(dialog.ShowModal(nullptr, IconResource::CheckDatabase), kCommandCancel);
        QCOMPARE(prompt.Texts(), std::vector<std::string>{"Only single file drop allowed"});
    }

    // The output's browse box asks for a file to write: a name that does not exist yet is
    // taken, and the compilation writes it.
    void theCompileOutputBrowseNamesANewFile()
    {
        CScriptedPrompt prompt;
        CStagedFolder staged;
        const std::string output = staged.Folder().Path("new-db.mgc");
        QVERIFY(!fs::exists(output));
        CCompileDatabaseDialog dialog;
        dialog.SetExecutableDirectory(staged.Exe());
        QTimer::singleShot(0, &dialog, [&] {
            CCloser closer{dialog};
            dialog.FolderEdit()->setText(QStringLiteral("magic"));
            prompt->QueueSaveFileName(output);
            qobject_cast<QAbstractButton*>(dialog.Control(CDatabasePathDialog::kFileBrowse))->click();
            QCOMPARE(dialog.FileEdit()->text(), QString::fromStdString(output));
            dialog.OkButton()->click();
        });
        QCOMPARE(dialog.ShowModal(nullptr, IconResource::CompileDatabase), kCommandOk);
        QCOMPARE(dialog.Text(), output);
        QVERIFY(prompt.Texts().empty()); // no question: nothing is replaced
    }

    // An existing output is replaced only when the user says Yes.
    void compilingOntoAnExistingOutputAsks()
    {
        CScriptedPrompt prompt;
        CStagedFolder staged;
        const std::string output = staged.Exe() + "sub/db.mgc";
        CCompileDatabaseDialog dialog;
        dialog.SetExecutableDirectory(staged.Exe());
        QTimer::singleShot(0, &dialog, [&] {
            CCloser closer{dialog};
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Compile Database"));
            QCOMPARE(dialog.OkButton()->text(), QStringLiteral(" Compile"));
            QCOMPARE(dialog.FolderEdit()->text(), QStringLiteral("magic"));
            QCOMPARE(dialog.FileEdit()->text(), QStringLiteral("magic.mgc"));
            QVERIFY(Save(dialog, QStringLiteral("dialog-compile-database")));
            // The missing source folder is refused before any question about the output, which is
            // why that message comes first in the list below.
            dialog.FolderEdit()->setText(QStringLiteral("no-such-folder"));
            dialog.OkButton()->click();
            dialog.FolderEdit()->setText(QStringLiteral("magic"));
            dialog.FileEdit()->setText(QStringLiteral("sub/db.mgc"));
            // No keeps the dialog open with its boxes as they were, so the same OK asks the same
            // question again and can be answered with Yes.
            prompt->QueueAnswer(kIdNo);
            dialog.OkButton()->click();
            QVERIFY(dialog.isVisible());
            prompt->QueueAnswer(kIdYes);
            dialog.OkButton()->click();
        });
        QCOMPARE(dialog.ShowModal(nullptr, IconResource::CompileDatabase), kCommandOk);
        const std::string question = "File " + output + " already exists, do you want to replace it ?";
        QCOMPARE(prompt.Texts(), (std::vector<std::string>{"Magic directory doesn't exists", question, question}));
        // In this dialog ResolvedPath() is the source folder and Text() is the output file,
        // already with the executable's folder in front.
        QCOMPARE(dialog.ResolvedPath(), staged.Exe() + "magic");
        QCOMPARE(dialog.Text(), output);
    }

    // After Select every engine identifies with the new database; the file compiled from it
    // gives the same answers.
    void aCustomRuleIsUsedByEveryEngineAndKeptByCompiling()
    {
        if (!IsDirectory(GetModuleDirectory() + "magic"))
            QSKIP("the magic sources were not fetched at set-up");
        CTempFolder folder;
        const std::string custom = CustomDatabase(folder);
        std::vector<std::string> samples;
        folder.MakeDirectory("samples");
        // Each file starts with VEMOCUSTOM at offset 0, where the custom rule looks. With 24 files
        // several engines have a chance to take part, and an engine still on the old database
        // would give another description.
        for (int i = 0; i < 24; ++i)
            samples.push_back(folder.Write("samples/s" + std::to_string(i), "VEMOCUSTOM sample " + std::to_string(i)));
        Window w;
        QVERIFY(w.Show(4));
        // With a single engine the test would say nothing about the others, so more than one is
        // required, though not exactly four.
        QVERIFY(w.window->Host().EngineCount() > 1);
        QVERIFY(w.Through<CSelectDatabaseDialog>(CMainDialog::kSelectDatabase, [&](CSelectDatabaseDialog& d) {
            // Setting the text from code moves the choice too, so no radio button has to be
            // clicked before OK.
            d.FolderEdit()->setText(QString::fromStdString(custom));
            d.OkButton()->click();
        }));
        QCOMPARE(w.window->DatabasePath(), custom);
        // The choice reaches the options as well as the window.
        QCOMPARE(w.options.Database, custom);
        QVERIFY(w.Parse({folder.Root() + "/samples"}));
        const std::vector<std::string> rows = w.Descriptions();
        // Checked before the loop, which would pass on an empty list; the first row is shown on
        // failure because it may hold an error text.
        QVERIFY2(rows.size() == samples.size(), rows.empty() ? "no rows" : rows[0].c_str());
        for (const std::string& row : rows)
            QCOMPARE(row, std::string("Vemorin custom rule"));

        const std::string output = folder.Root() + "/custom.mgc";
        QVERIFY(w.Through<CCompileDatabaseDialog>(CMainDialog::kCompileDatabase, [&](CCompileDatabaseDialog& d) {
            d.FolderEdit()->setText(QString::fromStdString(custom));
            d.FileEdit()->setText(QString::fromStdString(output));
            d.OkButton()->click();
        }));
        QCOMPARE(w.prompt.Texts().back(), std::string("Database successfully built"));
        // Compiling writes a file but does not select it.
        QCOMPARE(w.window->DatabasePath(), custom);
        // Every engine holds the database in use again after the compilation.
        QVERIFY(w.Parse({folder.Root() + "/samples"}));
        // Equal lists also show that a new job replaces the rows of the last one: 24 rows again,
        // not 48.
        QCOMPARE(w.Descriptions(), rows);
        // The compiled file answers as the folder does, for the custom rule and real files.
        std::vector<std::string> paths = {samples[0], GetModuleDirectory() + "lib_magic64.so", "/bin/sh"};
        // The comma runs the parse first and reads the rows afterwards, which lets the result be
        // const.
        const std::vector<std::string> fromFolder = (w.Parse(paths), w.Descriptions());
        QVERIFY(w.Through<CSelectDatabaseDialog>(CMainDialog::kSelectDatabase, [&](CSelectDatabaseDialog& d) {
            d.FileEdit()->setText(QString::fromStdString(output));
            d.OkButton()->click();
        }));
        QCOMPARE(w.window->DatabasePath(), output);
        QVERIFY(w.Parse(paths));
        QCOMPARE(w.Descriptions(), fromFolder);
        // Without this the two databases could agree on an answer that does not come from the
        // custom rule.
        QCOMPARE(fromFolder.front(), std::string("Vemorin custom rule"));
    }

    // The database the dialog shows is the one Select loads and the one the options keep, also
    // when the current directory holds a folder of the same name.
    void selectingTheShownDatabaseLoadsAndKeepsThatOne()
    {
        CStagedFolder staged;
        staged.Folder().MakeDirectory("cwd/magic");
        staged.Folder().Write("cwd/magic/rules", "0\tstring\tVEMOCUSTOM\tthe current folder's rule\n");
        Window w("magic");
        QVERIFY(w.Show(1, staged.Exe()));
        QCOMPARE(w.window->DatabasePath(), staged.Exe() + "magic");
        QVERIFY(w.Through<CSelectDatabaseDialog>(CMainDialog::kSelectDatabase, [&](CSelectDatabaseDialog& d) {
            QVERIFY(d.FolderChoice()->isChecked());
            QCOMPARE(d.FolderEdit()->text(), QStringLiteral("magic"));
            d.OkButton()->click();
        }));
        QCOMPARE(w.window->DatabasePath(), staged.Exe() + "magic");
        // The next start reads the option against the executable's folder.
        std::string next;
        QVERIFY(ResolvePath(staged.Exe(), w.options.Database, next));
        QCOMPARE(next, staged.Exe() + "magic");
        const std::string sample = staged.Folder().Write("sample", "VEMOCUSTOM sample\n");
        QVERIFY(w.Parse({sample}));
        QCOMPARE(w.Descriptions(), std::vector<std::string>{"Vemorin custom rule"});

        // A folder that only the current directory has is kept by its full path.
        staged.Folder().MakeDirectory("cwd/mine");
        staged.Folder().Write("cwd/mine/rules", "0\tstring\tVEMOCUSTOM\tthe current folder's rule\n");
        QVERIFY(w.Through<CSelectDatabaseDialog>(CMainDialog::kSelectDatabase, [&](CSelectDatabaseDialog& d) {
            d.FolderEdit()->setText(QStringLiteral("mine"));
            d.OkButton()->click();
        }));
        QCOMPARE(w.window->DatabasePath(), staged.Folder().Path("cwd/mine"));
        QCOMPARE(w.options.Database, staged.Folder().Path("cwd/mine"));
    }

    // A broken database fails its check with the library's reason and leaves the one in use.
    void checkingABrokenDatabaseLeavesTheOneInUse()
    {
        CTempFolder folder;
        folder.MakeDirectory("broken");
        folder.Write("broken/rules", "0\tnosuchtype\tX\tbroken\n");
        // The start of a PNG file, signature and header of a 1 by 1 image. The length 29 must be
        // given: the data holds zero bytes, and a plain C string would end after the 8 bytes of
        // the signature.
        const std::string png = folder.Write(
            "image.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 29));
        Window w;
        QVERIFY(w.Show(2));
        const std::string inUse = w.window->DatabasePath();
        QVERIFY(w.Through<CSelectDatabaseDialog>(CMainDialog::kCheckDatabase, [&](CSelectDatabaseDialog& d) {
            // Parsing is disabled while the dialog is up, so no job can start in the middle of a
            // check; the button must be back afterwards, whether or not the check succeeds.
            QVERIFY(!(w.window->Toolbar()->GetButtonState(CMainDialog::kParseFiles) & kButtonEnabled));
            d.FolderEdit()->setText(QString::fromStdString(folder.Root() + "/broken"));
            d.OkButton()->click();
        }));
        const std::string reported = w.prompt.Texts().back();
        QVERIFY2(reported.find("rules, 1: Warning: type `nosuchtype") != std::string::npos, reported.c_str());
        QCOMPARE(w.window->DatabasePath(), inUse);
        QVERIFY((w.window->Toolbar()->GetButtonState(CMainDialog::kParseFiles) & kButtonEnabled));
        // An unchanged path does not prove that the engines still hold the old database, so a real
        // file is identified with it.
        QVERIFY(w.Parse({png}));
        QVERIFY(w.Descriptions().at(0).rfind("PNG image data", 0) == 0);

        QVERIFY(w.Through<CSelectDatabaseDialog>(CMainDialog::kCheckDatabase, [&](CSelectDatabaseDialog& d) {
            d.FileEdit()->setText(QString::fromStdString(GetModuleDirectory() + "magic.mgc"));
            d.OkButton()->click();
        }));
        QCOMPARE(w.prompt.Texts().back(), std::string("Database checked with success"));

        // Compiling it fails with the library's reason too, and writes nothing.
        const std::string output = folder.Root() + "/broken-out.mgc";
        QVERIFY(w.Through<CCompileDatabaseDialog>(CMainDialog::kCompileDatabase, [&](CCompileDatabaseDialog& d) {
            d.FolderEdit()->setText(QString::fromStdString(folder.Root() + "/broken"));
            d.FileEdit()->setText(QString::fromStdString(output));
            d.OkButton()->click();
        }));
        const std::string failed = w.prompt.Texts().back();
        QVERIFY2(failed.rfind("Error building datadbase: ", 0) == 0 && failed.find("`nosuchtype") != std::string::npos,
                 failed.c_str());
        // A failed build must not leave a partial file that could later be selected.
        QVERIFY(!fs::exists(output));
        QCOMPARE(w.window->DatabasePath(), inUse);
    }

    // One row for each command that opens a database dialog; they must behave alike while a job
    // runs.
    void theDatabaseCommandsAreRefusedWhileAJobRuns_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("Select") << int(CMainDialog::kSelectDatabase);
        QTest::newRow("Check") << int(CMainDialog::kCheckDatabase);
        QTest::newRow("Compile") << int(CMainDialog::kCompileDatabase);
    }
    void theDatabaseCommandsAreRefusedWhileAJobRuns()
    {
        QFETCH(int, command);
        Window w;
        QVERIFY(w.Show());
        // The job counts as running from its start, before its thread has done anything.
        Drop(*w.window, {"/usr"});
        QVERIFY(w.window->IsRunning());
        bool dialog = false;
        // The timer fires in the first event loop to run: that of a dialog, if the command wrongly
        // opened one, otherwise the wait below. The flag can therefore be judged only after that
        // wait.
        QTimer::singleShot(0, w.window.get(), [&] { dialog = QApplication::activeModalWidget() != nullptr; });
        w.window->OnCommand(command);
        // The job clears the flag when it starts: it is set until the job has ended.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Set again at each poll, since a flag set once could be cleared by the job as it
                // starts, and the whole of /usr would then be analysed.
                w.window->Host().CancelFlag().Set();
                return !w.window->IsRunning();
            },
            30000));
        QVERIFY(!dialog);
        QCOMPARE(w.prompt.Texts().back(), std::string(CMainDialog::kBusyMessage));
    }

    // "Why this answer" for the selected row: the rule with its source line and strength, the
    // other candidates, or the built-in test.
    void theDetailsPaneExplainsTheSelectedRow()
    {
        if (!IsDirectory(GetModuleDirectory() + "magic"))
            QSKIP("the magic sources were not fetched at set-up");
        CTempFolder folder;
        const std::string script = folder.Write("script.sh", "#!/bin/sh\necho hello\n");
        const std::string json = folder.Write("data.json", "{\"name\": [1, 2, {\"deep\": null}]}\n");
        // An empty gzip stream: libmagic's every-match answer puts its original size on a line
        // of its own, which is still the one rule's match.
        const std::string gzip = folder.Write("tiny.gz",
                                              std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\x03\0\0\0\0\0\0\0\0\0", 20));
        Window w("magic");
        QVERIFY(w.Show(2));
        w.window->resize(1180, 640);
        QVERIFY(w.Parse({fs::canonical("/bin/sh").string(), script, json, gzip}));
        QCOMPARE(w.window->Results().GetItemCount(), 4);
        auto details = [&](int row, const QString& expected) {
            w.window->Results().SelectOnly(row);
            const bool shown = QTest::qWaitFor(
                [&] { return w.window->RuleDetails()->toPlainText().contains(expected); });
            if (!shown)
                qWarning("%s", qPrintable(w.window->RuleDetails()->toPlainText()));
            return shown;
        };
        QVERIFY(details(0, QStringLiteral("Rule: elf, line ")));
        const QString elf = w.window->RuleDetails()->toPlainText();
        QVERIFY2(elf.contains(QStringLiteral("\\177ELF")), qPrintable(elf)); // the rule's own line
        QVERIFY2(elf.contains(QStringLiteral(", strength ")), qPrintable(elf));
        QVERIFY(details(1, QStringLiteral("Rule: commands, line ")));
        const QString shell = w.window->RuleDetails()->toPlainText();
        QVERIFY2(shell.contains(QStringLiteral("Candidates")) && shell.contains(QStringLiteral("varied.script")),
                 qPrintable(shell));
        QVERIFY(Save(*w.window, QStringLiteral("main-why-this-answer")));
        QVERIFY(details(2, QStringLiteral("built-in test of the magic library")));
        QVERIFY(details(3, QStringLiteral("Rule: compress, line ")));
        const QString gz = w.window->RuleDetails()->toPlainText();
        QVERIFY2(gz.contains(QStringLiteral("original size modulo 2^32 0")) &&
                     !gz.contains(QStringLiteral("Candidates")),
                 qPrintable(gz));
        QVERIFY(Save(*w.window, QStringLiteral("main-why-this-answer-gzip")));
    }

    // Without any database the listing says so, not that the library is missing.
    void listingWithoutADatabaseSaysItIsNotLoaded()
    {
        CTempFolder empty;
        Window w("magic");
        // An executable's folder with nothing in it leaves "magic" unresolved. Startup must still
        // finish, with an empty database path.
        QVERIFY(w.Show(1, empty.Root() + "/"));
        QVERIFY(w.window->DatabasePath().empty());
        w.window->OnCommand(CMainDialog::kListDatabase);
        QCOMPARE(w.prompt.Texts().back(), std::string("Error magic Database not loaded"));
    }
};

// Generates a main that creates the application object and runs the private slots in order. The
// class uses Q_OBJECT inside a .cpp, so the moc output has to be included below, after the class
// is defined.
QTEST_MAIN(DatabaseDialogsTest)
#include "DatabaseDialogsTest.moc"
