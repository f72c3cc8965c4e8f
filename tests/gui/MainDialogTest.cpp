// The main window over real files and the real engine: drops and directory parses fill the
// list, the busy state guards the window, cancel stops a parse, and the toggles, context menu,
// header sort and search do what the user asks.

#include "app/ui/MainDialog.h"
#include "GuiTestSupport.h"
#include "common/ArchiveFixtures.h"
#include "common/PeBuilder.h"
#include "database/DatabaseLocation.h"
#include "results/ListSearch.h"
#include "results/ui/ListView.h"
#include "results/ui/PopupMenu.h"
#include "results/ui/ResultListModel.h"
#include "results/ui/SearchBar.h"
#include "settings/AppOptions.h"
#include "support/ui/Icons.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>

namespace {

// The window with its outside services recorded, and a gate that can hold a job's worker at
// the status text of a chosen file, so that a test sees the job for certain while it runs.
class CTestMainDialog : public CMainDialog {
public:
    using CMainDialog::CMainDialog;

    // Each request to an outside service as its kind and path, in the order of the calls.
    std::vector<std::pair<std::string, std::string>> services;

    // Arms the gate for the file with this number, counted from 1; with 0 nothing is held. Call it
    // before the job starts, or files already passed are missed. All the state is reset, so the
    // gate can be used again after a release.
    void HoldAtFile(int fileNumber)
    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        holdAt_ = fileNumber;
        seen_ = 0;
        held_ = false;
        released_ = false;
    }
    // Tells whether a worker has arrived at the gate. It stays true after the release, until the
    // gate is armed again.
    bool Held()
    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        return held_;
    }
    // Harmless when nobody waits. The flag is set under the mutex, so a worker just about to wait
    // can't miss it, and it stays set: a worker that arrives later passes straight through.
    void Release()
    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        released_ = true;
        gate_.notify_all();
    }

    // Called on the window's thread as well as on a worker's. Only a worker may be held: the
    // window's thread runs the test that opens the gate, so holding it would block both for good.
    void OnStatusText(CAnalysisHost& host, const std::string& text) override
    {
        if (QThread::currentThread() != thread() && text.rfind("Parsing ", 0) == 0) {
            std::unique_lock<std::mutex> lock(gateMutex_);
            // With the gate set to 5, the first four "Parsing " texts pass and the fifth waits.
            // The count doesn't move while the gate is unarmed.
            if (holdAt_ > 0 && ++seen_ == holdAt_) {
                held_ = true;
                // Waiting gives up the mutex, which lets the test call Held and Release meanwhile.
                // The predicate guards against spurious wake-ups and against a release that came
                // first.
                gate_.wait(lock, [this] { return released_; });
            }
        }
        // Passed on after the lock's scope has ended, so the base class never runs under the
        // gate's mutex. The held file's own text therefore reaches the window after the release.
        CMainDialog::OnStatusText(host, text);
    }

    // The four overrides start no program; they note the call and report success, so the window
    // has no failure to show.
    bool OpenWithTextEditor(const std::string& path) override { return Record("text editor", path); }
    bool OpenWithHexEditor(const std::string& path) override { return Record("hex editor", path); }
    bool ShowProperties(const std::string& path) override { return Record("properties", path); }
    bool OpenLocation(const std::string& path) override { return Record("location", path); }

private:
    bool Record(const std::string& what, const std::string& path)
    {
        services.emplace_back(what, path);
        return true;
    }

    // Guards the four plain fields below, which the test's thread and the workers both use.
    std::mutex gateMutex_;
    std::condition_variable gate_;
    // Number of the file to hold at, counted from 1; 0 leaves the gate unarmed.
    int holdAt_ = 0;
    int seen_ = 0;
    bool held_ = false;
    bool released_ = false;
};

// A gate outside the window that holds a job's worker at its first file, so that the window can
// be destroyed while the worker waits and the gate be opened meanwhile.
struct CExternalGate {
    // Guards both flags. The gate has to be declared before the window that uses it, so that it is
    // still there while the window's end waits for the worker.
    std::mutex mutex;
    std::condition_variable opened;
    // Set by the worker on arrival, so the test knows that the job is really under way.
    bool held = false;
    // Never set back, so after the opening the job's remaining files pass without waiting.
    bool open = false;
};

class CGatedMainDialog : public CMainDialog {
public:
    CGatedMainDialog(AppOptions& options, CExternalGate& gate) : CMainDialog(options, nullptr), gate_(gate) { }

    void OnStatusText(CAnalysisHost& host, const std::string& text) override
    {
        // Taken as a local reference before the wait. The window may be in destruction when the
        // worker wakes, and by then the member of this derived class must not be read any more;
        // the lambda captures the local for the same reason.
        CExternalGate& gate = gate_;
        if (QThread::currentThread() != thread() && text.rfind("Parsing ", 0) == 0) {
            std::unique_lock<std::mutex> lock(gate.mutex);
            gate.held = true;
            gate.opened.wait(lock, [&gate] { return gate.open; });
        }
        // Possibly while the window is being destroyed: only its own part is left then.
        CMainDialog::OnStatusText(host, text);
    }

private:
    CExternalGate& gate_;
};

// Asks the system's `file` tool, which serves as the reference for the window's results. "-b"
// leaves the file name out and trimming removes the final newline. If the tool can't be run the
// result is empty. The comparison needs the tool and the test's database to word their
// descriptions alike.
std::string FileDescription(const std::string& path)
{
    QProcess file;
    file.start(QStringLiteral("file"), {QStringLiteral("-b"), QString::fromStdString(path)});
    file.waitForFinished();
    return file.readAllStandardOutput().trimmed().toStdString();
}

// Reads the store behind the list, not what is painted. In the results, column 0 is the name, 1
// the description and 5 the full path.
std::string Cell(CMainDialog& window, int row, int column)
{
    return window.Results().GetItemText(row, column);
}

// A column from top to bottom in the store's current order, so it shows the effect of a sort; rows
// hidden by the mismatch filter are included.
std::vector<std::string> ColumnTexts(CMainDialog& window, int column)
{
    std::vector<std::string> texts;
    for (int row = 0; row < window.Results().GetItemCount(); ++row)
        texts.push_back(Cell(window, row, column));
    return texts;
}

// The window is declared last and so destroyed first, while the options, the folder and the prompt
// it works with still exist.
class Fixture {
public:
    CScriptedPrompt prompt;
    CTempFolder folder;
    AppOptions options;
    std::unique_ptr<CTestMainDialog> window;

    // Creates the window without showing it, so a test can still set the executable's directory.
    // An empty `database` selects the test database. Tests that count the files before a held one
    // pass a single engine, as several would make that number uncertain.
    explicit Fixture(size_t engines = 2, std::string database = {})
    {
        options.Database = database.empty() ? TestDatabaseOption() : database;
        window = std::make_unique<CTestMainDialog>(options, nullptr);
        window->SetEngineCount(engines);
    }
    // A test that fails while a worker is held leaves early, without its own release. The window's
    // end waits for its job, so the gate has to be opened here first.
    ~Fixture()
    {
        CPopupMenu::SetTrackHook(nullptr);
        if (window)
            window->Release();
    }

    // Waits until the database has loaded, which changes the status text, or has failed, which
    // leaves "Ready" but shows a box. Returning true therefore means that startup is over, not
    // that a database is loaded.
    bool Show()
    {
        if (!window->CreateModeless(nullptr, IconResource::Program))
            return false;
        // Loading the database is the window's first deed once it is on screen.
        return QTest::qWaitFor(
            [&] { return window->StatusText() != QStringLiteral("Ready") || !prompt->Messages().empty(); });
    }

    // Files of several kinds, named so that Name sorts show the text order of keys.
    std::map<std::string, std::string> WriteSampleFiles(const std::string& sub = "samples")
    {
        // Returns the eight files' names mapped to their full paths; their number is also the
        // number of rows expected when each file gives one row.
        const std::string dir = folder.MakeDirectory(sub);
        std::map<std::string, std::string> files;
        const auto write = [&](const std::string& name, std::string_view bytes) {
            const std::string path = dir + "/" + name;
            // The temporary stream is closed at the end of the statement, so the file is complete
            // before any parse. The length is passed explicitly because the binary samples contain
            // NUL bytes.
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            files[name] = path;
        };
        // Ordered without regard to case, b.txt comes before B2.txt as '.' is less than '2', and
        // a10.sh before a9.c as '1' is less than '9'. A numeric or case-sensitive sort would order
        // them differently.
        write("b.txt", "plain ascii text\n");
        write("B2.txt", "more ASCII words\n");
        write("a10.sh", "#!/bin/sh\necho hello\n");
        write("a9.c", "#include <stdio.h>\nint main(void) { return 0; }\n");
        write("empty", "");
        const std::vector<uint8_t> png = CPeBuilder::PngImage();
        write("picture.png", std::string(png.begin(), png.end()));
        const std::vector<uint8_t> pe = CPeBuilder(CPeBuilder::Kind::Pe32Plus)
                                            .AddIconGroup(1, 1033, 2)
                                            .AddResource(16, 1, 1033, CPeBuilder::VersionBlock())
                                            .Build();
        write("tool.exe", std::string(pe.begin(), pe.end()));
        // A real program from the system, copied so that it lies in the folder with the other
        // samples.
        std::ifstream elf("/bin/true", std::ios::binary);
        write("true", std::string(std::istreambuf_iterator<char>(elf), {}));
        return files;
    }

    // `jobs` is the total since the spy was made, not the number of further jobs: a test that
    // starts three in turn passes 1, 2 and 3. The spy must exist before the first job starts. The
    // running state must have ended too, since the signal alone doesn't show that the window is
    // ready for more.
    bool WaitForJob(QSignalSpy& finished, int jobs = 1)
    {
        return QTest::qWaitFor([&] { return finished.count() >= jobs && !window->IsRunning(); }, 20000);
    }

    // A real mouse click, so a disabled button ignores it just as it would ignore the user.
    void ClickButton(int command) { QTest::mouseClick(window->Toolbar()->Button(command), Qt::LeftButton); }
};

} // namespace

class MainDialogTest : public QObject {
    Q_OBJECT
private slots:
    void droppingAFolderListsEveryFile()
    {
        Fixture f;
        QVERIFY(f.Show());
        QCOMPARE(f.window->StatusText(), QStringLiteral("Database loaded"));
        const auto files = f.WriteSampleFiles();
        // Watches the model while rows arrive and ends the program at the first broken rule, such
        // as a row count that changes without its signals.
        QAbstractItemModelTester tester(&f.window->ResultsList()->Model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy finished(f.window.get(), &CMainDialog::JobFinished);
        Drop(*f.window, {f.folder.Path("samples")});
        QVERIFY(f.WaitForJob(finished));
        // `arg` fills both places with the same number, so eight samples give "8 rows from 8
        // files": one best match for each file.
        QVERIFY2(f.window->StatusText().startsWith(QStringLiteral("%1 rows from %1 files").arg(files.size())),
                 qPrintable(f.window->StatusText()));
        QCOMPARE(f.window->Results().GetItemCount(), int(files.size()));
        QCOMPARE(f.window->ResultsList()->Model().rowCount(), int(files.size()));
        for (int row = 0; row < f.window->Results().GetItemCount(); ++row) {
            const std::string path = Cell(*f.window, row, 5);
            const std::string name = path.substr(path.rfind('/') + 1);
            QVERIFY2(files.count(name), path.c_str());
            QCOMPARE(Cell(*f.window, row, 0), "samples/" + name); // the dropped folder names its rows
            // The window's engine must describe each file just as the system's tool does.
            QCOMPARE(Cell(*f.window, row, 1), FileDescription(path));
            uint64_t kind = 0;
            QVERIFY(f.window->Results().GetItemData(row, &kind, nullptr));
            QCOMPARE(kind, kRowKindMatch);
        }
        QVERIFY(f.prompt->Messages().empty());
    }

    void togglingDisplayAllMatchReparses()
    {
        Fixture f;
        QVERIFY(f.Show());
        const auto files = f.WriteSampleFiles();
        QSignalSpy finished(f.window.get(), &CMainDialog::JobFinished);
        Drop(*f.window, {f.folder.Path("samples")});
        QVERIFY(f.WaitForJob(finished, 1));
        // The baseline: more rows must come with all matches shown, and exactly this number again
        // once the toggle is back.
        const int bestRows = f.window->Results().GetItemCount();
        // With rows in the list the click itself starts a new parse, so no second drop is needed.
        f.ClickButton(CMainDialog::kDisplayAllMatch);
        QVERIFY(f.WaitForJob(finished, 2));
        QVERIFY(f.window->Toolbar()->IsButtonChecked(CMainDialog::kDisplayAllMatch));
        QCOMPARE(f.options.DisplayAllMatch, 1);
        const std::vector<std::string> names = ColumnTexts(*f.window, 0);
        QVERIFY(f.window->Results().GetItemCount() > bestRows);
        // The script is matched by two rules; the program's one rule prints on after a named block.
        QVERIFY(std::find(names.begin(), names.end(), "samples/a10.sh (1/2)") != names.end());
        QVERIFY(std::find(names.begin(), names.end(), "samples/true") != names.end());
        uint64_t kind = 0;
        // The distance from the start is the row number. The name was found just above, so it
        // can't be past the end.
        const int several = int(std::find(names.begin(), names.end(), "samples/a10.sh (1/2)") - names.begin());
        QVERIFY(f.window->Results().GetItemData(several, &kind, nullptr));
        QCOMPARE(kind, kRowKindOneOfSeveral);
        f.ClickButton(CMainDialog::kDisplayAllMatch);
        QVERIFY(f.WaitForJob(finished, 3));
        QCOMPARE(f.window->Results().GetItemCount(), bestRows);
        QCOMPARE(f.options.DisplayAllMatch, 0);
    }

    // The rows of a reparse come back in the order of analysis: an arrow left on the header would
    // claim an order they do not have.
    void aReparseLeavesNoSortArrowOverUnsortedRows()
    {
        Fixture f;
        QVERIFY(f.Show());
        f.WriteSampleFiles();
        QSignalSpy finished(f.window.get(), &CMainDialog::JobFinished);
        Drop(*f.window, {f.folder.Path("samples")});
        QVERIFY(f.WaitForJob(finished, 1));
        // Descending, so that the order of analysis (the folder's, by name) is not it.
        QVERIFY(f.window->ResultsList()->SortByColumn(0));
        // The first sort by a column is ascending and the second turns it round, so the list is
        // now descending.
        QVERIFY(f.window->ResultsList()->SortByColumn(0));
        QVERIFY(!f.window->Results().IsSortAscending());
        QHeaderView& header = *f.window->ResultsList()->horizontalHeader();
        QCOMPARE(header.sortIndicatorSection(), 0);
        f.ClickButton(CMainDialog::kDisplayAllMatch);
        QVERIFY(f.WaitForJob(finished, 2));
        const std::vector<std::string> names = ColumnTexts(*f.window, 0);
        // Two outcomes are accepted: the list still claims a sort by name and its rows truly
        // follow it, or it claims none and shows no arrow.
        const bool ascending = f.window->Results().IsSortAscending();
        const bool sorted = std::is_sorted(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            // Compared without case, as the list does. The strict result lets equal names stand
            // next to each other and still count as sorted.
            const int order = QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
            return ascending ? order < 0 : order > 0;
        });
        if (f.window->Results().GetSortColumn() == 0) {
            QVERIFY(sorted);
        } else {
            QCOMPARE(f.window->Results().GetSortColumn(), -1);
            // Either kind of section number outside the header means "no arrow" to Qt. The painted
            // header is checked as well, because the user sees the pixels and not the number.
            QVERIFY(header.sortIndicatorSection() < 0 || header.sortIndicatorSection() >= header.count());
            QCOMPARE(SortArrowPainted(header, 0), PaintedArrow::None);
        }
    }

    void aToggleWithAnEmptyListWaitsForTheNextParse()
    {
        Fixture f;
        QVERIFY(f.Show());
        const auto files = f.WriteSampleFiles();
        QSignalSpy finished(f.window.get(), &CMainDialog::JobFinished);
        f.ClickButton(CMainDialog::kDisplayAllMatch);
        // There are no files to parse again, so the click must change the button alone.
        QVERIFY(!f.window->IsRunning());
        QCOMPARE(finished.count(), 0);
        Drop(*f.window, {files.at("a10.sh")});
        QVERIFY(f.WaitForJob(finished));
        // The file is dropped by itself, so its name has no "samples/" in front; its two matches
        // are numbered.
        QCOMPARE(ColumnTexts(*f.window, 0), (std::vector<std::string>{"a10.sh (1/2)", "a10.sh (2/2)"}));
        QVERIFY(f.window->Toolbar()->IsButtonChecked(CMainDialog::kDisplayAllMatch));
        // Checked after the parse and not after the click, for the toggles reach the options when
        // a job starts or the window closes.
        QCOMPARE(f.options.DisplayAllMatch, 1);
    }

    void aRunningParseRefusesToCloseAndCancelKeepsItsRows()
    {
        // One engine takes the files one after another, so being held at the fifth means that four
        // are done.
        Fixture f(1);
        QVERIFY(f.Show());
        const std::string dir = f.folder.MakeDirectory("many");
        // Many more files than the gate lets through, so a cancel that didn't work would show in
        // the number of rows.
        for (int i = 0; i < 40; ++i)
            f.folder.Write("many/file" + std::to_string(i) + ".txt", "text number " + std::to_string(i) + "\n");
        QSignalSpy finished(f.window.get(), &CMainDialog::JobFinished);
        // Armed before the click, so the job can't run past its fifth file first.
        f.window->HoldAtFile(5);
        f.prompt->QueueDirectory(dir);
        f.ClickButton(CMainDialog::kParseDirectory);
        QVERIFY(QTest::qWaitFor([&] { return f.window->Held(); }, 20000));

        // The busy state: work buttons off, toggles off but showing what the job uses, marquee,
        // "Parsing...".
        CToolbar& toolbar = *f.window->Toolbar();
        for (int id : {1006, 1007, 1015, 1058, 1011, 1037, 1010, 1012, 1013})
            QVERIFY2(!(toolbar.GetButtonState(id) & kButtonEnabled), qPrintable(QString::number(id)));
        // The whole state is compared, not just the checked bit: a toggle that was still enabled
        // would have one bit more and fail.
        QCOMPARE(toolbar.GetButtonState(1038), f.options.IncludePeResources ? kButtonChecked : 0u);
        QCOMPARE(toolbar.GetButtonState(1039), f.options.LookInsideArchives ? kButtonChecked : 0u);
        QCOMPARE(toolbar.GetButtonState(1009), f.options.DisplayAllMatch ? kButtonChecked : 0u);
        QCOMPARE(toolbar.GetButtonState(1014), f.options.IncludeSubDirectories ? kButtonChecked : 0u);
        QCOMPARE(f.options.IncludeSubDirectories, 1);
        // A maximum of 0, equal to the minimum, is how a QProgressBar shows that it is busy
        // without a known length.
        QCOMPARE(f.window->ProgressBar()->maximum(), 0);
        QVERIFY(f.window->StatusText().startsWith(QStringLiteral("Parsing")));

        // A refused close flashes the window once, so the count before it is kept for comparison.
        const int flashes = f.window->FlashCount();
        f.window->close();
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.window->FlashCount(), flashes + 1);

        // A drop meanwhile only says that a search runs.
        Drop(*f.window, {dir});
        QCOMPARE(f.prompt.Texts().back(), std::string(CMainDialog::kBusyMessage));
        // So does the resource filters dialog, whose switches the job reads as it goes.
        const size_t boxes = f.prompt.Texts().size();
        f.window->OnCommand(CMainDialog::kPeResourceFilters);
        QCOMPARE(f.prompt.Texts().size(), boxes + 1);
        QCOMPARE(f.prompt.Texts().back(), std::string(CMainDialog::kBusyMessage));

        CStatusbar& bar = *f.window->Statusbar();
        // Part 1 of the status bar is where the job is cancelled. The click comes before the
        // release, so the worker finds the cancel already set when it wakes.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.GetPartRect(1).center());
        f.window->Release();
        QVERIFY(f.WaitForJob(finished));
        const int rows = f.window->Results().GetItemCount();
        // The four files before the gate have their rows. The fifth was under way when the cancel
        // came, so its row may or may not be there.
        QVERIFY2(rows >= 4 && rows <= 5, qPrintable(QString::number(rows)));
        // One finished job in all shows that the drop refused above was not kept for later.
        QCOMPARE(finished.count(), 1);
        QVERIFY2(f.window->StatusText().startsWith(QStringLiteral("Cancelled \u00B7 %1 rows").arg(rows)),
                 qPrintable(f.window->StatusText()));
        // Back from the busy display to a normal range.
        QCOMPARE(f.window->ProgressBar()->maximum(), 100);
        QCOMPARE(toolbar.GetButtonState(1014), kButtonEnabled | kButtonChecked); // from the options
        QVERIFY(toolbar.GetButtonState(1006) & kButtonEnabled);
        f.window->close();
        QVERIFY(!f.window->isVisible());
    }

    // The window's end waits for its job while it serves the worker, which needs the window's
    // thread to end (the busy state's end is handed to it): here the gate opens only from an
    // event of that thread, so a wait that served nothing would never end.
    void destroyingTheWindowUnderAJobServesTheJobUntilItEnds()
    {
        CScriptedPrompt prompt;
        CTempFolder folder;
        AppOptions options;
        options.Database = TestDatabaseOption();
        // Declared before the window, so it outlives the worker's wait inside the window's
        // destruction.
        CExternalGate gate;
        auto window = std::make_unique<CGatedMainDialog>(options, gate);
        window->SetEngineCount(1);
        QVERIFY(window->CreateModeless(nullptr, IconResource::Program));
        QVERIFY(QTest::qWaitFor([&] { return window->StatusText() == QString::fromLatin1(kDatabaseLoadedText); }));
        const std::string dir = folder.MakeDirectory("some");
        for (int i = 0; i < 5; ++i)
            folder.Write("some/file" + std::to_string(i) + ".txt", "text " + std::to_string(i) + "\n");
        QVERIFY(window->StartPathListJob({dir}, false));
        // Destruction must begin while the worker is really waiting, or the test would prove
        // nothing about a job under way.
        QVERIFY(QTest::qWaitFor([&] {
            std::lock_guard<std::mutex> lock(gate.mutex);
            return gate.held;
        }));
        // Queued but not yet run: the timer can fire only if the window's destructor processes
        // events while it waits.
        QTimer::singleShot(0, [&gate] {
            std::lock_guard<std::mutex> lock(gate.mutex);
            gate.open = true;
            gate.opened.notify_all();
        });
        window.reset();
        // The worker has ended by now; the lock keeps to the rule that the flag is read under its
        // mutex.
        std::lock_guard<std::mutex> lock(gate.mutex);
        QVERIFY(gate.open);
    }

    void aClickOnCancelWhileIdleDoesNotStopTheNextParse()
    {
        Fixture f;
        QVERIFY(f.Show());
        const auto files = f.WriteSampleFiles();
        CStatusbar& bar = *f.window->Statusbar();
        // Nothing is running, so this cancel has no job to stop. If the request were remembered,
        // the parse below would end early and rows would be missing.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.GetPartRect(1).center());
        QSignalSpy finished(f.window.get(), &CMainDialog::JobFinished);
        f.prompt->QueueDirectory(f.folder.Path("samples"));
        f.ClickButton(CMainDialog::kParseDirectory);
        QVERIFY(f.WaitForJob(finished));
        QCOMPARE(f.window->Results().GetItemCount(), int(files.size()));
        QCOMPARE(Cell(*f.window, 0, 0).find("samples/"), std::string::npos); // parsed, not dropped
    }

    void theContextMenuEntriesReachTheirServices()
    {
        Fixture f;
        QVERIFY(f.Show());
        const auto files = f.WriteSampleFiles();
        QSignalSpy finished(f.window.get(), &CMainDialog::JobFinished);
        Drop(*f.window, {files.at("b.txt"), files.at("true")});
        QVERIFY(f.WaitForJob(finished));
        QCOMPARE(f.window->Results().GetItemCount(), 2);
        CListView& list = *f.window->ResultsList();
        // Captured by reference, so the one hook picks a different entry each time `choice`
        // changes.
        int choice = 0;
        CPopupMenu::SetTrackHook([&](CPopupMenu&) { return choice; });

        // Nothing is selected yet: the command has to say so and must not reach a service.
        choice = f.window->TextEditorId();
        list.ShowContextMenu(QPoint(0, 0));
        QCOMPARE(f.prompt.Texts().back(), std::string("No item selected"));
        QVERIFY(f.window->services.empty());

        f.window->Results().SelectOnly(1);
        for (int id : {f.window->TextEditorId(), f.window->HexEditorId(), f.window->PropertiesId(),
                       f.window->OpenLocationId()}) {
            choice = id;
            list.ShowContextMenu(QPoint(0, 0));
        }
        // Read from the selected row, since the order in which two engines deliver their rows
        // isn't fixed.
        const std::string path = Cell(*f.window, 1, 5);
        using Service = std::pair<std::string, std::string>;
        QCOMPARE(f.window->services,
                 (std::vector<Service>{
                     {"text editor", path}, {"hex editor", path}, {"properties", path}, {"location", path}}));
        // A row of something inside a file has no file to open.
        static int insideAFile = 0;
        const int row = list.InsertItem({"res", "data", "", "", "", path}, f.window->Results().GetItemCount(),
                                        kRowKindMatch, &insideAFile);
        f.window->Results().SelectOnly(row);
        choice = f.window->TextEditorId();
        list.ShowContextMenu(QPoint(0, 0));
        // Still the four calls from before: the inner row has a path in column 5, yet no editor
        // was asked to open it.
        QCOMPARE(f.window->services.size(), size_t(4));
    }

    void aHeaderClickSortsTheResultsAsText()
    {
        Fixture f;
        QVERIFY(f.Show());
        f.WriteSampleFiles();
        QSignalSpy finished(f.window.get(), &CMainDialog::JobFinished);
        Drop(*f.window, {f.folder.Path("samples")});
        QVERIFY(f.WaitForJob(finished));
        QHeaderView* header = f.window->ResultsList()->horizontalHeader();
        // Clicks 10 pixels into the section, at half the header's height. The position is asked
        // for at each click, so it stays right if the columns move or change width.
        const auto click = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
        };
        // The expected order ignores case and compares digits as characters, so "a10" comes before
        // "a9".
        click(0);
        QCOMPARE(
            ColumnTexts(*f.window, 0),
            (std::vector<std::string>{"samples/a10.sh", "samples/a9.c", "samples/b.txt", "samples/B2.txt",
                                      "samples/empty", "samples/picture.png", "samples/tool.exe", "samples/true"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // A second click on the same column reverses the order, which brings the last name to the
        // top.
        click(0);
        QCOMPARE(ColumnTexts(*f.window, 0).front(), std::string("samples/true"));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // A new parse clears the arrow.
        Drop(*f.window, {f.folder.Path("samples")});
        QVERIFY(f.WaitForJob(finished, 2));
        // -1 is Qt's section number for no sort indicator.
        QCOMPARE(header->sortIndicatorSection(), -1);
    }

    void theDatabaseListingSortsStrengthsAsNumbers()
    {
        Fixture f;
        QVERIFY(f.Show());
        // Lets pending layout work finish, so the widths remembered here are the settled ones to
        // be compared at the end.
        QCoreApplication::processEvents();
        const int nameWidth = f.window->Results().GetColumnWidth(0);
        const int pathWidth = f.window->Results().GetColumnWidth(5);
        f.ClickButton(CMainDialog::kListDatabase);
        // The count is read right after the click, as the listing is filled before the click
        // returns.
        const int entries = f.window->Results().GetItemCount();
        QVERIFY(entries > 1000);
        QCOMPARE(f.window->StatusText(), QStringLiteral("%1 items in database").arg(entries));
        QCOMPARE(f.window->Results().GetColumnTitle(0), std::string("Strength"));
        QCOMPARE(f.window->Results().GetColumnTitle(5), std::string("File / Line #"));
        QCOMPARE(f.window->ResultsList()->Model().rowCount(), entries);
        QHeaderView* header = f.window->ResultsList()->horizontalHeader();
        // The first column holds the strengths. The list is checked to be in ascending order after
        // this single click.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(10, header->height() / 2));
        uint64_t previous = 0;
        bool textOrderDiffers = false;
        for (int row = 0; row < entries; ++row) {
            const uint64_t strength = std::stoull(Cell(*f.window, row, 0));
            // Equal strengths may follow one another, so only a smaller one is an error.
            QVERIFY(strength >= previous);
            // Noted when a row's text sorts before the one above it, as "10" does before "9". At
            // least one such pair must occur, or the data couldn't tell a numeric sort from a text
            // sort.
            textOrderDiffers |= row > 0 && Cell(*f.window, row, 0) < Cell(*f.window, row - 1, 0);
            previous = strength;
        }
        QVERIFY(textOrderDiffers); // numbers, not texts: "10" after "9"
        // Parsing afterwards brings the results columns back.
        const auto files = f.WriteSampleFiles();
        QSignalSpy finished(f.window.get(), &CMainDialog::JobFinished);
        Drop(*f.window, {files.at("b.txt")});
        QVERIFY(f.WaitForJob(finished));
        QCOMPARE(f.window->Results().GetColumnTitle(0), std::string("Name"));
        // With the results' widths: the listing's own are not the user's columns.
        QCoreApplication::processEvents();
        QCOMPARE(f.window->Results().GetColumnWidth(0), nameWidth);
        QCOMPARE(f.window->Results().GetColumnWidth(5), pathWidth);
        QVERIFY2(f.window->StatusText().startsWith(QStringLiteral("1 row from 1 file")),
                 qPrintable(f.window->StatusText()));
    }

    void theSearchBarFindsNextAndPrevious()
    {
        Fixture f;
        QVERIFY(f.Show());
        f.WriteSampleFiles();
        QSignalSpy finished(f.window.get(), &CMainDialog::JobFinished);
        Drop(*f.window, {f.folder.Path("samples")});
        QVERIFY(f.WaitForJob(finished));
        // Sorted first, because the steps of "next" and "previous" follow the order of the rows
        // and two engines may deliver them in any order.
        f.window->ResultsList()->SortByColumn(0); // a10.sh, a9.c, b.txt, B2.txt, ...
        QLineEdit* edit = f.window->SearchBar()->Edit();
        // Lower case on purpose: the plain search has to find "ASCII" in the descriptions,
        // whatever the case and the column.
        edit->setText(QStringLiteral("ascii"));
        QTest::keyClick(edit, Qt::Key_Return);
        const auto selected = [&] { return Cell(*f.window, f.window->Results().GetFirstSelected(), 0); };
        QCOMPARE(selected(), std::string("samples/a10.sh")); // "POSIX shell script, ASCII text executable"
        CToolbar& search = *f.window->SearchBar()->Toolbar();
        // From a10.sh the steps go to a9.c and b.txt, then back to a9.c.
        QTest::mouseClick(search.Button(CSearchBar::kSearchNextCommand), Qt::LeftButton);
        QCOMPARE(selected(), std::string("samples/a9.c"));
        QTest::mouseClick(search.Button(CSearchBar::kSearchNextCommand), Qt::LeftButton);
        QCOMPARE(selected(), std::string("samples/b.txt"));
        QTest::mouseClick(search.Button(CSearchBar::kSearchPreviousCommand), Qt::LeftButton);
        QCOMPARE(selected(), std::string("samples/a9.c"));
        QVERIFY(f.prompt->Messages().empty());
        // With the regular-expression button the whole cell must match.
        QTest::mouseClick(search.Button(CSearchBar::kRegularExpressionCommand), Qt::LeftButton);
        // b.txt stands before B2.txt in the list, so finding B2.txt shows that the expression,
        // unlike the plain search, respects case.
        edit->setText(QStringLiteral("samples/B.*"));
        QTest::mouseClick(search.Button(CSearchBar::kSearchCommand), Qt::LeftButton);
        QCOMPARE(selected(), std::string("samples/B2.txt"));
        QTest::mouseClick(search.Button(CSearchBar::kSearchNextCommand), Qt::LeftButton);
        // With no further match a box says so and the selection stays where it was.
        QCOMPARE(f.prompt.Texts().back(), std::string("No more string containing \"samples/B.*\" found"));
        QCOMPARE(selected(), std::string("samples/B2.txt"));
        // An unclosed group is no valid expression. It is reported like a text that isn't found.
        edit->setText(QStringLiteral("("));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.prompt.Texts().back(), std::string("No string containing \"(\" found"));
    }

    void withoutADatabaseTheWindowOpensAndSaysSo()
    {
        Fixture f(1, "/nonexistent/vemorin/database");
        // No default database beside the "executable" either.
        f.window->SetExecutableDirectory(f.folder.MakeDirectory("no-database") + "/");
        QVERIFY(f.Show());
        QCOMPARE(f.window->StatusText(), QStringLiteral("Ready"));
        QVERIFY(!f.prompt->Messages().empty());
        // Cleared so that the last text read below can't be one of the startup notices.
        f.prompt->ClearMessages();
        const std::string file = f.folder.Write("x.txt", "x\n");
        f.prompt->QueueOpenFileNames(std::vector<std::string>{file});
        f.ClickButton(CMainDialog::kParseFiles);
        QCOMPARE(f.prompt.Texts().back(), std::string("Error magic Database not loaded"));
        QVERIFY(!f.window->IsRunning());
        // The refused parse must neither start a job nor add rows.
        QCOMPARE(f.window->Results().GetItemCount(), 0);
        f.ClickButton(CMainDialog::kParseDirectory);
        QCOMPARE(f.prompt.Texts().back(), std::string("Error magic Database not loaded"));
        f.window->close();
        QVERIFY(!f.window->isVisible());
    }

    // A folder of sources without one entry would make every file "data": it is refused, and
    // the window says why.
    void aDatabaseWithoutEntriesIsRefusedWithItsReason()
    {
        // Declared before the fixture, so the folder is still there when the window goes.
        CTempFolder databases;
        Fixture f(1, databases.MakeDirectory("empty-magic"));
        QVERIFY(f.Show());
        QCOMPARE(f.window->StatusText(), QStringLiteral("Ready"));
        QVERIFY(!f.prompt.Texts().empty());
        // Looks for the reason within the text, because the full message may hold the path of the
        // temporary folder.
        QVERIFY2(f.prompt.Texts().back().find("holds no magic entry") != std::string::npos,
                 f.prompt.Texts().back().c_str());
    }

    void closingWritesTheTogglesIntoTheOptions()
    {
        Fixture f;
        QVERIFY(f.Show());
        f.ClickButton(CMainDialog::kPeResources);
        f.ClickButton(CMainDialog::kLookInsideArchives);
        f.ClickButton(CMainDialog::kIncludeSubdirectories);
        // The click has switched the button and not yet the option: the new value is written on
        // closing, as the checks after it show.
        QCOMPARE(f.options.IncludePeResources, 0);
        f.window->close();
        QVERIFY(!f.window->isVisible());
        QCOMPARE(f.options.IncludePeResources, 1);
        QCOMPARE(f.options.LookInsideArchives, 1);
        // This option starts switched on, so the click turns it off; the two others start off and
        // are turned on.
        QCOMPARE(f.options.IncludeSubDirectories, 0);
    }

    // The archive switch sits with the resource ones and reaches the job; the members follow
    // their archive, and the search bar can show only the rows of files whose name lies.
    void archiveMembersFollowTheirArchiveAndMismatchesCanBeShownAlone()
    {
        Fixture f;
        QVERIFY(f.Show());
        CToolbar& toolbar = *f.window->Toolbar();
        QCOMPARE(toolbar.IndexOf(CMainDialog::kLookInsideArchives),
                 toolbar.IndexOf(CMainDialog::kPeResourceFilters) + 1);
        QVERIFY(!toolbar.IsButtonChecked(CMainDialog::kLookInsideArchives));
        const std::string dir = f.folder.MakeDirectory("bundle");
        QVERIFY(WriteSampleMembers(dir));
        // The archive gets a PNG picture under a .jpg name and a script whose name fits. The loose
        // photo.jpg is removed afterwards, so it exists just inside the archive.
        QVERIFY(RunIn(dir, "cp picture.png photo.jpg && zip -q -X pack.zip photo.jpg run.sh && rm photo.jpg") == 0);
        const std::vector<uint8_t> png = CPeBuilder::PngImage();
        // The same kind of mismatch as a plain file, so the filter is tried both inside and
        // outside an archive.
        f.folder.Write("bundle/shot.jpg", std::string(png.begin(), png.end()));
        f.ClickButton(CMainDialog::kLookInsideArchives);
        QSignalSpy finished(f.window.get(), &CMainDialog::JobFinished);
        Drop(*f.window, {f.folder.Path("bundle/pack.zip"), f.folder.Path("bundle/shot.jpg")});
        QVERIFY(f.WaitForJob(finished));
        QCOMPARE(f.options.LookInsideArchives, 1);
        // A member's name is the archive's name, " > " and its own. Members come right after their
        // archive and before the next dropped file.
        QCOMPARE(ColumnTexts(*f.window, 0),
                 (std::vector<std::string>{"pack.zip", "pack.zip > photo.jpg", "pack.zip > run.sh", "shot.jpg"}));

        CListView& list = *f.window->ResultsList();
        CResultListModel& model = list.Model();
        // Row 1, the picture with the wrong extension, carries a warning icon in its name cell;
        // row 2, the script, has none.
        QVERIFY(!model.data(model.index(1, 0), Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(model.data(model.index(2, 0), Qt::DecorationRole).isNull());
        QTest::mouseClick(f.window->SearchBar()->Toolbar()->Button(CSearchBar::kMismatchesOnlyCommand), Qt::LeftButton);
        QVERIFY(list.MismatchesOnly());
        // The filter hides rows in the view and leaves the model's numbering alone, so the results
        // are model rows: {1, 3} means that 0 and 2 are hidden.
        const auto shown = [&] {
            std::vector<int> rows;
            for (int row = 0; row < model.rowCount(); ++row)
                if (!list.isRowHidden(row))
                    rows.push_back(row);
            return rows;
        };
        QCOMPARE(shown(), (std::vector<int>{1, 3}));
        // Rows that arrive while the filter is on are filtered too; the store keeps every row.
        Drop(*f.window, {f.folder.Path("bundle/shot.jpg"), f.folder.Path("bundle/run.sh")});
        QVERIFY(f.WaitForJob(finished, 2));
        QCOMPARE(f.window->Results().GetItemCount(), 2);
        // Of the two new rows only shot.jpg, row 0, has a name that doesn't fit; run.sh is in the
        // store but hidden.
        QCOMPARE(shown(), (std::vector<int>{0}));
        QTest::mouseClick(f.window->SearchBar()->Toolbar()->Button(CSearchBar::kMismatchesOnlyCommand), Qt::LeftButton);
        QCOMPARE(shown(), (std::vector<int>{0, 1}));
    }

    // With only the mismatches shown, what the user cannot see is neither found, selected,
    // copied nor saved as selected; "Save All" says that it saves the hidden rows too.
    void theMismatchFilterLimitsSearchSelectionAndCopiesToTheShownRows()
    {
        Fixture f;
        QVERIFY(f.Show());
        const std::vector<uint8_t> png = CPeBuilder::PngImage();
        const std::string shot = f.folder.Write("shot.jpg", std::string(png.begin(), png.end()));
        const std::string note = f.folder.Write("note.txt", "hidden words\n");
        QSignalSpy finished(f.window.get(), &CMainDialog::JobFinished);
        Drop(*f.window, {note, shot});
        QVERIFY(f.WaitForJob(finished));
        QCOMPARE(ColumnTexts(*f.window, 0), (std::vector<std::string>{"note.txt", "shot.jpg"}));
        CListView& list = *f.window->ResultsList();
        CResultList& results = f.window->Results();
        results.SelectOnly(0); // chosen before the filter hides it
        QTest::mouseClick(f.window->SearchBar()->Toolbar()->Button(CSearchBar::kMismatchesOnlyCommand), Qt::LeftButton);
        QVERIFY(list.MismatchesOnly() && list.isRowHidden(0) && !list.isRowHidden(1));
        // Hiding a row must also deselect it, or the next command would act on something the user
        // can't see.
        QCOMPARE(results.GetFirstSelected(), -1);
        QCOMPARE(list.ContextMenu().GetItemText(list.SaveAllId()),
                 QString::fromLatin1(CListView::kSaveAllHiddenTooText));

        f.window->SearchBar()->Edit()->setText(QStringLiteral("note"));
        f.prompt->ClearMessages();
        // The text occurs in the hidden row alone, so the search must fail with a box and select
        // nothing.
        f.window->Search(SearchStep::First);
        QCOMPARE(results.GetFirstSelected(), -1);
        QCOMPARE(f.prompt.Texts(), std::vector<std::string>{FormatSearchFailure(false, "note")});
        f.window->SearchBar()->Edit()->setText(QStringLiteral("jpg"));
        f.window->Search(SearchStep::First);
        QCOMPARE(results.GetFirstSelected(), 1);

        QVERIFY(list.SelectAll());
        QVERIFY(!results.IsSelected(0) && results.IsSelected(1));
        // Counts the clipboard's non-empty lines, so two copies can be compared without assuming
        // whether a header line is among them.
        const auto clipboardRows = [] {
            return QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
        };
        QVERIFY(list.CopyAsText(true));
        QVERIFY(!QApplication::clipboard()->text().contains(QStringLiteral("note.txt")));
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("shot.jpg")));
        const qsizetype oneRow = clipboardRows();
        // `false` asks for all rows, yet under the filter that means all the shown ones: the
        // hidden note must be absent and the number of lines the same as for the selection.
        QVERIFY(list.CopyAsText(false));
        QVERIFY(!QApplication::clipboard()->text().contains(QStringLiteral("note.txt")));
        QCOMPARE(clipboardRows(), oneRow);

        // A "No" is queued ahead of each save for the question it may put to the user.
        f.prompt->QueueAnswer(kIdNo);
        const std::string selected = f.folder.Path("selected.csv");
        QVERIFY(list.SaveToFile(selected, true));
        std::ifstream saved(selected);
        const std::string csv((std::istreambuf_iterator<char>(saved)), {});
        QVERIFY2(csv.find("shot.jpg") != std::string::npos && csv.find("note.txt") == std::string::npos, csv.c_str());
        f.prompt->QueueAnswer(kIdNo);
        const std::string all = f.folder.Path("all.csv");
        // Unlike copying, saving everything includes the hidden row, which is what the changed
        // menu text announces.
        QVERIFY(list.SaveToFile(all, false));
        std::ifstream savedAll(all);
        const std::string everything((std::istreambuf_iterator<char>(savedAll)), {});
        QVERIFY(everything.find("note.txt") != std::string::npos && everything.find("shot.jpg") != std::string::npos);

        QTest::mouseClick(f.window->SearchBar()->Toolbar()->Button(CSearchBar::kMismatchesOnlyCommand), Qt::LeftButton);
        // Once the filter is off, the menu entry has to lose its remark about hidden rows.
        QCOMPARE(list.ContextMenu().GetItemText(list.SaveAllId()), QString::fromLatin1(CListView::kSaveAllText));
    }

    void everyButtonAndMenuEntryHasAnIcon()
    {
        Fixture f;
        QVERIFY(f.Show());
        for (CToolbar* toolbar : {f.window->Toolbar(), f.window->SearchBar()->Toolbar()}) {
            for (int index = 0; index < toolbar->GetButtonCount(); ++index) {
                const ToolbarButtonData& button = toolbar->ButtonAt(index);
                // Separators carry no picture, so they are passed over here and in the menus
                // below.
                if (!button.separator)
                    QVERIFY2(!button.icon.pixmap(24, 24).isNull(), button.tooltipText.c_str());
            }
        }
        for (CPopupMenu* menu : {&f.window->ResultsList()->ContextMenu(), f.window->HelpMenu()}) {
            for (int position = 0; position < menu->GetItemCount(); ++position) {
                if (!menu->IsSeparatorAt(position))
                    QVERIFY(!menu->FindItem(menu->GetItemIdAt(position))->icon().isNull());
            }
        }
        QVERIFY(!f.window->windowIcon().isNull());
    }
};

// Expands to main() with a QApplication, which the widgets need. The moc output follows because
// the test class is defined in this .cpp.
QTEST_MAIN(MainDialogTest)
#include "MainDialogTest.moc"
