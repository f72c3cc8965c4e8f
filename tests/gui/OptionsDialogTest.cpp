// The two option dialogs: what they show, what Apply / OK and Cancel do to the options and to
// the user's file-manager folders, drops on the editor boxes, the program chooser, and the
// resource switches as the next parse obeys them. The pictures of both dialogs are saved in
// build/bin/screenshots.

#include "app/ui/OptionsDialog.h"
#include "GuiTestSupport.h"
#include "app/ui/MainDialog.h"
#include "app/ui/PeResourceOptionsDialog.h"
#include "common/PeBuilder.h"
#include "common/ScopedEnvironment.h"
#include "results/ui/ListView.h"
#include "results/ui/PopupMenu.h"
#include "results/ui/Toolbar.h"
#include "settings/AppOptions.h"
#include "support/ui/ExecutableFileFilter.h"
#include "support/ui/Icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Renders the widget as it stands at the moment of the call and writes it as a PNG to the
// screenshot folder. An empty picture or a failed write both give false, so callers wrap the call
// in QVERIFY.
bool Save(QWidget& widget, const char* name)
{
    const QPixmap picture = widget.grab();
    return !picture.isNull() &&
           picture.save(ScreenshotFolder() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// The user's folders in a temporary tree for the life of the object.
class CUserFolders {
public:
    // Only composes the path; nothing here creates the directory. Files() copes with either folder
    // being absent.
    std::string Data() const { return folder_.Root() + "/data"; }
    std::string Config() const { return folder_.Root() + "/config"; }
    // Every file below the two folders.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> files;
        for (const std::string& root : {Data(), Config()}) {
            std::error_code error;
            // The error_code overloads keep a missing root from throwing: error is set, the loop
            // is skipped and that root adds no files. The Cancel test relies on this to get an
            // empty list.
            for (auto it = fs::recursive_directory_iterator(root, error);
                 !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
                // Directories are not listed, so an empty one left behind would not show up in the
                // result.
                if (it->is_regular_file())
                    files.push_back(it->path().string());
            }
        }
        // Directory iteration has no defined order; sorting lets the tests compare against a fixed
        // list.
        std::sort(files.begin(), files.end());
        return files;
    }

private:
    // Must stay the first member: the initializers below call folder_, directly or through Data()
    // and Config(), and members are built in declaration order. On destruction the environment
    // objects go first and the folder last.
    CTempFolder folder_;
    CScopedEnvironment home_{"HOME", folder_.MakeDirectory("home")};
    CScopedEnvironment data_{"XDG_DATA_HOME", Data()};
    CScopedEnvironment config_{"XDG_CONFIG_HOME", Config()};
};

// Drops the paths on the dialog at a point of its own, as a file manager does.
void DropAt(QWidget& dialog, const QPoint& at, const std::vector<std::string>& paths)
{
    QByteArray uris;
    for (const std::string& path : paths)
        uris += QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded() + "\r\n";
    // The events below keep only a pointer to this object. That is enough because sendEvent
    // delivers synchronously, before the function returns.
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uris);
    // The enter event has to come first: Qt passes a drop on to a widget that has accepted the
    // drag entering it.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &drop);
}

// Converts the centre from the control's own coordinates to the dialog's, which DropAt expects.
// The dialog must be an ancestor of the control, though group boxes may lie in between.
QPoint CentreIn(QWidget& dialog, QWidget* control)
{
    return control->mapTo(&dialog, control->rect().center());
}

// Starting point of the dialog tests. Integration is off so that switching it on is a real change,
// and "${HOME}" is there to show that the box displays the variable unexpanded.
AppOptions EditorOptions()
{
    AppOptions options;
    options.TextEditor = "/usr/bin/mousepad";
    options.HexEditor = "${HOME}/bin/ghex";
    options.EnableShellIntegration = 0;
    return options;
}

// Adds one for each cell in the first six columns that contains the text, case-sensitively. A row
// with the text in two columns therefore counts twice.
int PeRows(CMainDialog& window, const std::string& text)
{
    int rows = 0;
    for (int row = 0; row < window.Results().GetItemCount(); ++row) {
        for (int column = 0; column < 6; ++column)
            rows += window.Results().GetItemText(row, column).find(text) != std::string::npos ? 1 : 0;
    }
    return rows;
}

} // namespace

// The dialog tests share one pattern: a zero-delay timer is queued first, then ShowModal blocks in
// its own event loop, where the timer's lambda checks and operates the dialog. Each lambda has to
// end by closing the dialog, since ShowModal returns only then; the stored options are compared
// afterwards.
class OptionsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void theOptionsDialogShowsAndStoresTheOptions_data()
    {
        // QtTest runs the test of the same name once per row; the column name must match the
        // QFETCH variable there.
        QTest::addColumn<bool>("apply");
        QTest::newRow("Apply") << true;
        QTest::newRow("Cancel") << false;
    }
    // Apply with the switch set stores the editors as typed and installs the integration for
    // the user; Cancel leaves the options and the user's folders as they were.
    void theOptionsDialogShowsAndStoresTheOptions()
    {
        QFETCH(bool, apply);
        CScriptedPrompt prompt;
        // Created before the dialog so that whatever Apply installs goes to the temporary tree
        // instead of the real user's folders.
        CUserFolders user;
        AppOptions options = EditorOptions();
        const AppOptions before = options;
        COptionsDialog dialog(options);
        QTimer::singleShot(0, &dialog, [&] {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));
            QCOMPARE(dialog.TextEditorEdit()->text(), QStringLiteral("/usr/bin/mousepad"));
            QCOMPARE(dialog.HexEditorEdit()->text(), QStringLiteral("${HOME}/bin/ghex"));
            QVERIFY(!dialog.ShellIntegrationCheck()->isChecked());
            // Group titles are gathered first, then label texts, each in the order findChildren
            // returns them. The expected list depends on that order, so rearranging how the dialog
            // creates its controls can change it.
            QStringList texts;
            for (const QGroupBox* group : dialog.findChildren<QGroupBox*>())
                texts << group->title();
            for (const QLabel* label : dialog.findChildren<QLabel*>())
                texts << label->text();
            QCOMPARE(texts, (QStringList{"\"Open With\" Associated Softwares", "Shell Integration",
                                         "Text Editor (Relative or Absolute Path)",
                                         "Hexadecimal Editor (Relative or Absolute Path)"}));
            for (int id : {int(COptionsDialog::kBrowseTextEditor), int(COptionsDialog::kBrowseHexEditor)})
                QCOMPARE(qobject_cast<QPushButton*>(dialog.Control(id))->text(), QStringLiteral("..."));
            QVERIFY(dialog.TextEditorEdit()->completer());
            // Taken before the edits below, so the picture shows the dialog with its initial
            // values.
            QVERIFY(Save(dialog, "dialog-options"));
            dialog.ShellIntegrationCheck()->setChecked(true);
            // The space checks that a path is stored as typed, without quoting. The 700 characters
            // of the next line exceed the 511 at which a dropped path is cut, showing that text
            // set directly has no such limit.
            dialog.TextEditorEdit()->setText(QStringLiteral("/opt/editors/text editor"));
            dialog.HexEditorEdit()->setText(QString::fromStdString(std::string(700, 'h')));
            // The Apply button carries the id kCommandOk, which is also what ShowModal returns for
            // it below.
            auto* button = qobject_cast<QPushButton*>(dialog.Control(apply ? kCommandOk : kCommandCancel));
            QVERIFY(button && !button->icon().isNull());
            QCOMPARE(button->text(), apply ? QStringLiteral(" Apply") : QStringLiteral(" Cancel"));
            QCOMPARE(button->isDefault(), apply);
            button->click();
        });
        QCOMPARE(dialog.ShowModal(nullptr, IconResource::Options), apply ? kCommandOk : kCommandCancel);
        // By now the switch and both boxes have been changed in the dialog, so equality shows that
        // edits stay in the controls until Apply.
        if (!apply) {
            QCOMPARE(options, before);
            QVERIFY(user.Files().empty());
            return;
        }
        QCOMPARE(options.EnableShellIntegration, 1);
        QCOMPARE(options.TextEditor, std::string("/opt/editors/text editor"));
        QCOMPARE(options.HexEditor, std::string(700, 'h')); // whole, however long
        // The script name is derived from the running executable's path by the program's own
        // function; the Caja and Nautilus entries both use it.
        const std::string verb = ShellVerbName(CurrentShellIntegrationSetup().executablePath);
        // The whole list is compared, so an extra file fails as well as a missing one. The order
        // is that of Files(): "config" before "data", and "Thunar" before "caja" because capitals
        // sort first bytewise.
        QCOMPARE(user.Files(),
                 (std::vector<std::string>{user.Config() + "/Thunar/uca.xml", user.Config() + "/caja/scripts/" + verb,
                                           user.Data() + "/icons/hicolor/scalable/apps/vemorin.svg",
                                           user.Data() + "/kio/servicemenus/gui_OptionsDialogTest.desktop",
                                           user.Data() + "/nautilus/scripts/" + verb,
                                           user.Data() + "/nemo/actions/gui_OptionsDialogTest.nemo_action"}));
    }

    // A file dropped on an editor box fills that box only; a drop anywhere else changes nothing.
    void aDropFillsOnlyTheBoxUnderIt()
    {
        CScriptedPrompt prompt;
        AppOptions options = EditorOptions();
        COptionsDialog dialog(options);
        QTimer::singleShot(0, &dialog, [&] {
            // The space and the two-byte UTF-8 letter both have to survive the percent-encoding of
            // the URI list and the decoding in the dialog.
            const std::string program = "/opt/hex tools/okt\xC3\xA9ta";
            // Two paths are dropped at once; the box is expected to take the first and ignore the
            // second.
            DropAt(dialog, CentreIn(dialog, dialog.HexEditorEdit()), {program, "/usr/bin/other"});
            QCOMPARE(QFile::encodeName(dialog.HexEditorEdit()->text()).toStdString(), program);
            QCOMPARE(dialog.TextEditorEdit()->text(), QStringLiteral("/usr/bin/mousepad"));
            // The check box and the dialog's corner lie outside both editor boxes. The comparisons
            // after the two drops confirm that neither box changed.
            DropAt(dialog, CentreIn(dialog, dialog.ShellIntegrationCheck()), {"/usr/bin/elsewhere"});
            DropAt(dialog, QPoint(2, 2), {"/usr/bin/elsewhere"});
            QCOMPARE(QFile::encodeName(dialog.HexEditorEdit()->text()).toStdString(), program);
            QCOMPARE(dialog.TextEditorEdit()->text(), QStringLiteral("/usr/bin/mousepad"));
            // A path longer than a box takes is cut to 511 characters.
            DropAt(dialog, CentreIn(dialog, dialog.TextEditorEdit()), {"/" + std::string(600, 'x')});
            // The dropped path has 601 characters, the slash and 600 letters, so the last 90 are
            // lost.
            QCOMPARE(dialog.TextEditorEdit()->text().size(), 511);
            qobject_cast<QPushButton*>(dialog.Control(kCommandCancel))->click();
        });
        dialog.ShowModal(nullptr, IconResource::Options);
        // The box was filled by the drop, but Cancel closed the dialog, so the option keeps its
        // starting value.
        QCOMPARE(options.HexEditor, std::string("${HOME}/bin/ghex"));
    }

    // "..." offers the chooser starting at the box's program; a choice fills the box, a cancel
    // leaves it. The chooser counts as a modal window over the dialog.
    void theChooserFillsTheBoxOfItsButton()
    {
        CScriptedPrompt prompt;
        AppOptions options = EditorOptions();
        COptionsDialog dialog(options);
        // Answers are used up in the order queued: the first serves the click on the hex editor's
        // button, the second, an empty optional, stands for a cancelled chooser in the direct
        // BrowseForEditor call.
        prompt->QueueOpenFileNames(std::vector<std::string>{"/usr/local/bin/hexer"});
        prompt->QueueOpenFileNames(std::nullopt);
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(dialog.Control(COptionsDialog::kBrowseHexEditor), Qt::LeftButton);
            QCOMPARE(dialog.HexEditorEdit()->text(), QStringLiteral("/usr/local/bin/hexer"));
            QCOMPARE(dialog.TextEditorEdit()->text(), QStringLiteral("/usr/bin/mousepad"));
            QVERIFY(!dialog.BrowseForEditor(dialog.TextEditorEdit()));
            QCOMPARE(dialog.TextEditorEdit()->text(), QStringLiteral("/usr/bin/mousepad"));
            // Return in a line edit triggers the default button, which is Apply, hence the
            // kCommandOk expected from ShowModal.
            QTest::keyClick(dialog.TextEditorEdit(), Qt::Key_Return);
        });
        QCOMPARE(dialog.ShowModal(nullptr, IconResource::Options), kCommandOk);
        QCOMPARE(options.HexEditor, std::string("/usr/local/bin/hexer"));
    }

    // The chooser's "Executable" lists folders and the files one may run; "All" everything.
    void theExecutableFilterListsWhatMayRun()
    {
        CTempFolder folder;
        const std::string program = folder.Write("tool", "#!/bin/sh\n");
        // The execute permission is what counts, not the name: "tool" has no extension and is
        // listed, while "notes.exe" is expected to be left out.
        chmod(program.c_str(), 0755);
        const std::string text = folder.Write("notes.exe", "not a program\n");
        const std::string sub = folder.MakeDirectory("sub");
        for (bool executablesOnly : {true, false}) {
            QVERIFY(CExecutableFileFilter::IsListed(QFileInfo(QString::fromStdString(program)), executablesOnly));
            QVERIFY(CExecutableFileFilter::IsListed(QFileInfo(QString::fromStdString(sub)), executablesOnly));
            // The text file is the one entry whose result depends on the mode: hidden when only
            // executables are wanted, listed otherwise.
            QCOMPARE(CExecutableFileFilter::IsListed(QFileInfo(QString::fromStdString(text)), executablesOnly),
                     !executablesOnly);
        }
    }

    void theResourcesDialogStoresEverySwitch_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    // Clearing "Ole Type Library" clears its option only; the others stay as shown.
    void theResourcesDialogStoresEverySwitch()
    {
        QFETCH(bool, ok);
        CScriptedPrompt prompt;
        AppOptions options;
        // Version and Menu are set explicitly to opposite values, so the check boxes must follow
        // the options. The checks on 1041 and 1057 below rest on the defaults of AppOptions
        // instead.
        options.ReportPeResourceVersion = 1;
        options.ReportPeResourceMenu = 0;
        const AppOptions before = options;
        CPeResourceOptionsDialog dialog(options);
        QTimer::singleShot(0, &dialog, [&] {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("PE Resources Report Options"));
            QCOMPARE(
                dialog.findChild<QLabel*>()->text(),
                QStringLiteral("This options allows to disable the report of the standard resouces\nOther resources "
                               "like images, audio, video, executable \nand other identified resources are always "
                               "reported"));
            QCOMPARE(dialog.findChildren<QCheckBox*>().size(), 18);
            QCOMPARE(dialog.CheckBox(1057)->text(), QStringLiteral("Ole Type Library"));
            QCOMPARE(dialog.CheckBox(1042)->text(), QStringLiteral("Unidentified"));
            QVERIFY(dialog.CheckBox(1040)->isChecked()); // Version, from the options
            QVERIFY(!dialog.CheckBox(1041)->isChecked());
            QVERIFY(!dialog.CheckBox(1047)->isChecked()); // Menu
            QVERIFY(dialog.CheckBox(1057)->isChecked());
            QVERIFY(Save(dialog, "dialog-pe-resources-report"));
            dialog.CheckBox(1057)->setChecked(false);
            auto* button = qobject_cast<QPushButton*>(dialog.Control(ok ? kCommandOk : kCommandCancel));
            QCOMPARE(button->text(), ok ? QStringLiteral(" OK") : QStringLiteral(" Cancel"));
            QVERIFY(!button->icon().isNull());
            button->click();
        });
        QCOMPARE(dialog.ShowModal(nullptr, IconResource::PeResourceFilters), ok ? kCommandOk : kCommandCancel);
        // Comparing against a full copy with one field altered also catches a switch that is
        // written to the wrong option.
        AppOptions expected = before;
        if (ok)
            expected.ReportPeResourceTypeLib = 0;
        QCOMPARE(options, expected);
    }

    // Through the window: the toolbar opens the dialog, and the next parse of an executable no
    // longer reports its type library.
    void theNextParseLeavesOutAClearedResourceKind()
    {
        CScriptedPrompt prompt;
        CTempFolder folder;
        // The type library is the kind to be switched off; the icon group is the control that must
        // still be reported afterwards.
        const std::vector<uint8_t> image = CPeBuilder(CPeBuilder::Kind::Pe32Plus)
                                               .AddResource(u"TYPELIB", 1, 1033, CPeBuilder::Text("MSFT typelib data"))
                                               .AddIconGroup(1, 1033, 1)
                                               .Build();
        const std::string exe = folder.Write("server.dll", std::string(image.begin(), image.end()));
        AppOptions options;
        options.Database = TestDatabaseOption();
        CMainDialog window(options, nullptr);
        window.SetEngineCount(1);
        // The spy has to be connected before the window is created, or the signal could be missed.
        QSignalSpy started(&window, &CMainDialog::StartupFinished);
        QVERIFY(window.CreateModeless(nullptr, IconResource::Program) && started.wait(20000));
        QSignalSpy finished(&window, &CMainDialog::JobFinished);
        window.Toolbar()->ClickButton(CMainDialog::kPeResources);
        // Remembers the number of finished jobs before the drop and waits for a higher one. If the
        // first parse leaves the count at 1, the second waits for at least 2 and cannot be
        // satisfied by the earlier signal. Gives false after 20 seconds.
        const auto parse = [&] {
            const int jobs = int(finished.count());
            Drop(window, {exe});
            return QTest::qWaitFor([&] { return finished.count() > jobs && !window.IsRunning(); }, 20000);
        };
        QVERIFY(parse());
        QCOMPARE(PeRows(window, "TYPELIB"), 1);
        // The number is kept rather than fixed in the test, since only its staying the same after
        // the second parse matters.
        const int iconRows = PeRows(window, "Icon");
        QVERIFY(iconRows > 0);

        // A failed check inside the lambda leaves only the lambda. This flag lets the test itself
        // verify that the dialog was really found.
        bool seen = false;
        QTimer::singleShot(0, &window, [&] {
            // The window creates this dialog itself, so the test has no pointer to it and looks it
            // up as the active modal widget.
            auto* dialog = qobject_cast<CPeResourceOptionsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = true;
            QCOMPARE(dialog->parentWidget(), &window);
            dialog->CheckBox(1057)->setChecked(false);
            qobject_cast<QPushButton*>(dialog->Control(kCommandOk))->click();
        });
        // The click does not return until the modal dialog closes, which is why the timer that
        // answers it is queued beforehand.
        QTest::mouseClick(window.Toolbar()->Button(CMainDialog::kPeResourceFilters), Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(options.ReportPeResourceTypeLib, 0);
        QVERIFY(parse());
        QCOMPARE(PeRows(window, "TYPELIB"), 0);
        QCOMPARE(PeRows(window, "Icon"), iconRows);
    }

    // The toolbar's "Options" opens the dialog over the window, and a missing editor offers it.
    void aMissingEditorOffersTheOptions()
    {
        CScriptedPrompt prompt;
        CUserFolders user;
        CTempFolder folder;
        const std::string file = folder.Write("notes.txt", "some text\n");
        AppOptions options;
        options.Database = TestDatabaseOption();
        // Nothing creates this file in the fresh folder, so the editor is certain to be missing.
        options.TextEditor = folder.Root() + "/no-such-editor";
        CMainDialog window(options, nullptr);
        window.SetEngineCount(1);
        QSignalSpy started(&window, &CMainDialog::StartupFinished);
        QVERIFY(window.CreateModeless(nullptr, IconResource::Program) && started.wait(20000));
        QSignalSpy finished(&window, &CMainDialog::JobFinished);
        Drop(window, {file});
        QVERIFY(QTest::qWaitFor([&] { return finished.count() > 0 && !window.IsRunning(); }, 20000));

        int shown = 0;
        // Arms a single answer, so it must be called anew before each action that opens the
        // dialog. The counter shows how many dialogs were actually met.
        const auto answerTheDialog = [&] {
            QTimer::singleShot(0, &window, [&] {
                auto* dialog = qobject_cast<COptionsDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                ++shown;
                QCOMPARE(dialog->parentWidget(), &window);
                dialog->TextEditorEdit()->setText(QStringLiteral("/usr/bin/true"));
                qobject_cast<QPushButton*>(dialog->Control(kCommandOk))->click();
            });
        };
        answerTheDialog();
        QTest::mouseClick(window.Toolbar()->Button(CMainDialog::kOptions), Qt::LeftButton);
        QCOMPARE(shown, 1);
        QCOMPARE(options.TextEditor, std::string("/usr/bin/true"));

        // The first dialog has just stored an existing program, so the missing path is put back to
        // provoke the question.
        options.TextEditor = folder.Root() + "/no-such-editor";
        prompt->QueueAnswer(kIdYes);
        answerTheDialog();
        window.Results().SelectOnly(0);
        // The hook takes the place of the user's choice by returning the text editor command's id.
        // It is static and its lambda refers to the local window, so it is cleared right after the
        // menu call.
        CPopupMenu::SetTrackHook([&](CPopupMenu&) { return window.TextEditorId(); });
        window.ResultsList()->ShowContextMenu(QPoint(0, 0));
        CPopupMenu::SetTrackHook(nullptr);
        // The second dialog comes from the queued Yes to the question whose text is checked next.
        QCOMPARE(shown, 2);
        QCOMPARE(prompt.Texts().back(), "Application " + folder.Root() +
                                            "/no-such-editor not found\r\nDo you want to choose another text editor in "
                                            "the Options ?");
        QCOMPARE(options.TextEditor, std::string("/usr/bin/true"));
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots. The moc
// include that follows is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(OptionsDialogTest)
#include "OptionsDialogTest.moc"
