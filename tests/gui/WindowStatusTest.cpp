// What the main window tells about its work: the status bar while a job runs (files, rows,
// folder, a bar that fills when the number of paths is known) and the job's summary after it,
// the hint of an empty list, the title naming what is shown, and names with control characters
// shown escaped while the copies keep their bytes.

#include "GuiTestSupport.h"
#include "HeldMainDialog.h"
#include "app/ui/JobStatusPresenter.h"
#include "app/ui/MainDialog.h"
#include "common/PeBuilder.h"
#include "results/ui/ListPlaceholder.h"
#include "results/ui/ListView.h"
#include "results/ui/ResultListModel.h"
#include "settings/AppOptions.h"
#include "support/ui/Icons.h"

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <condition_variable>
#include <mutex>

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

struct Fixture {
    CScriptedPrompt prompt;
    CTempFolder folder;
    AppOptions options;
    std::unique_ptr<CHeldMainDialog> window;
    std::unique_ptr<QSignalSpy> finished;

    Fixture()
    {
        options.Database = TestDatabaseOption();
        window = std::make_unique<CHeldMainDialog>(options, nullptr);
        // One engine: files are announced, and held, in their order.
        window->SetEngineCount(1);
        finished = std::make_unique<QSignalSpy>(window.get(), &CMainDialog::JobFinished);
    }
    ~Fixture()
    {
        if (window)
            window->Release();
    }
    bool Show()
    {
        return window->CreateModeless(nullptr, IconResource::Program) &&
               QTest::qWaitFor([&] { return window->StatusText() == QStringLiteral("Database loaded"); });
    }
    bool WaitForJobs(int jobs)
    {
        return QTest::qWaitFor([&] { return finished->count() >= jobs && !window->IsRunning(); }, 20000);
    }
    QString Status() const { return window->StatusText(); }
    bool CancelShown() const { return !window->Statusbar()->GetPartIcon(1).isNull(); }
    bool ProgressShown() const { return window->ProgressBar()->isVisible(); }
    CListPlaceholder* Hint() const { return window->ResultsList()->findChild<CListPlaceholder*>(); }
};

// A summary as the status bar writes it, its time left open.
QRegularExpression Summary(const QString& counts)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(counts + kDot) +
                              QStringLiteral("\\d+\\.\\d s$"));
}

std::string FileBrief(const std::string& path)
{
    QProcess file;
    file.start(QStringLiteral("file"), {QStringLiteral("-b"), QString::fromStdString(path)});
    file.waitForFinished();
    return file.readAllStandardOutput().trimmed().toStdString();
}

} // namespace

class WindowStatusTest : public QObject {
    Q_OBJECT
private slots:
    // Idle, the bar says "Ready" and offers nothing to cancel; while a folder is parsed it
    // counts files and rows and names the folder, with a marquee (the folder's size is not
    // known); after, it sums the job up and the progress box and cancel button are gone.
    void aFolderShowsItsProgressAndThenItsSummary()
    {
        Fixture f;
        const std::string dir = f.folder.MakeDirectory("forty");
        for (int i = 0; i < 40; ++i)
            f.folder.Write("forty/file" + std::to_string(i) + ".txt", "text number " + std::to_string(i) + "\n");
        QVERIFY(f.window->CreateModeless(nullptr, IconResource::Program));
        QCOMPARE(f.Status(), QStringLiteral("Ready"));
        QVERIFY(QTest::qWaitFor([&] { return f.Status() == QStringLiteral("Database loaded"); }));
        QVERIFY(!f.CancelShown());
        QVERIFY(!f.ProgressShown());

        f.window->HoldAtFile(5);
        Drop(*f.window, {dir});
        QVERIFY(QTest::qWaitFor([&] { return f.window->Held(); }, 20000));
        // Held at the fifth file: five handed to the engine, four of them done.
        const QString expected = kDot + QStringLiteral("5 files") + kDot + QStringLiteral("4 rows") + kDot +
                                 QString::fromStdString(dir) + kDot;
        QVERIFY2(QTest::qWaitFor([&] { return f.Status().contains(expected); }, 10000), qPrintable(f.Status()));
        QVERIFY2(f.Status().startsWith(QStringLiteral("Parsing file")), qPrintable(f.Status()));
        QVERIFY(f.CancelShown());
        QVERIFY(f.ProgressShown());
        QCOMPARE(f.window->ProgressBar()->maximum(), 0);

        f.window->Release();
        QVERIFY(f.WaitForJobs(1));
        QVERIFY2(Summary(QStringLiteral("40 rows from 40 files") + kDot + QStringLiteral("0 messages") + kDot +
                         QStringLiteral("0 mismatches"))
                     .match(f.Status())
                     .hasMatch(),
                 qPrintable(f.Status()));
        QVERIFY(!f.CancelShown());
        QVERIFY(!f.ProgressShown());
        QCOMPARE(f.window->Statusbar()->GetPartText(0), f.Status());
    }

    // A list of paths has a known length: the bar fills with the paths done.
    void aListOfPathsFillsTheBar()
    {
        Fixture f;
        std::vector<std::string> paths;
        for (int i = 0; i < 6; ++i)
            paths.push_back(f.folder.Write("p" + std::to_string(i) + ".txt", "words\n"));
        QVERIFY(f.Show());
        f.window->HoldAtFile(3);
        Drop(*f.window, paths);
        QVERIFY(QTest::qWaitFor([&] { return f.window->Held(); }, 20000));
        QProgressBar& bar = *f.window->ProgressBar();
        QVERIFY(QTest::qWaitFor([&] { return bar.maximum() == 6 && bar.value() == 2; }, 10000));
        QVERIFY2(f.Status().contains(kDot + QStringLiteral("2 of 6 paths") + kDot), qPrintable(f.Status()));
        f.window->Release();
        QVERIFY(f.WaitForJobs(1));
        QVERIFY2(f.Status().startsWith(QStringLiteral("6 rows from 6 files")), qPrintable(f.Status()));
    }

    // A path that cannot be read is a message; a picture named as text is a mismatch.
    void theSummaryCountsMessagesAndMismatches()
    {
        Fixture f;
        const std::vector<uint8_t> png = CPeBuilder::PngImage();
        const std::string picture = f.folder.Write("picture.txt", png);
        const std::string other = f.folder.Write("other.txt", png);
        QVERIFY2(FileBrief(picture).rfind("PNG image data", 0) == 0, FileBrief(picture).c_str());
        const std::string text = f.folder.Write("words.txt", "plain words\n");
        const std::string missing = f.folder.Path("missing.txt");
        QVERIFY(f.Show());
        Drop(*f.window, {picture, other, text, missing});
        QVERIFY(f.WaitForJobs(1));
        QVERIFY2(Summary(QStringLiteral("4 rows from 4 files") + kDot + QStringLiteral("1 message") + kDot +
                         QStringLiteral("2 mismatches"))
                     .match(f.Status())
                     .hasMatch(),
                 qPrintable(f.Status()));
        QCOMPARE(f.window->JobStatus()->LastSummary()->mismatches, 2u);
    }

    void theEmptyListShowsAHintUntilItHasRows()
    {
        Fixture f;
        const std::string empty = f.folder.MakeDirectory("empty");
        const std::string file = f.folder.Write("one.txt", "words\n");
        QVERIFY(f.Show());
        CListPlaceholder* hint = f.Hint();
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        QVERIFY(hint->text().contains(QStringLiteral("Drop files or folders here")));
        QCOMPARE(hint->geometry(), f.window->ResultsList()->viewport()->rect());

        Drop(*f.window, {file});
        QVERIFY(f.WaitForJobs(1));
        QCOMPARE(f.window->Results().GetItemCount(), 1);
        QVERIFY(!hint->isVisible());

        // A job that finds nothing leaves the list empty again.
        Drop(*f.window, {empty});
        QVERIFY(f.WaitForJobs(2));
        QCOMPARE(f.window->Results().GetItemCount(), 0);
        QVERIFY(hint->isVisible());
    }

    void theTitleNamesWhatIsShown()
    {
        Fixture f;
        const std::string dir = f.folder.MakeDirectory("Downloads");
        f.folder.Write("Downloads/a.txt", "words\n");
        const std::string odd = f.folder.MakeDirectory("two\nlines");
        f.folder.Write("two\nlines/b.txt", "words\n");
        QVERIFY(f.Show());
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Vemorin"));
        Drop(*f.window, {dir + "/"});
        QVERIFY(f.WaitForJobs(1));
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Vemorin \u2014 ") + QString::fromStdString(dir));
        Drop(*f.window, {odd, dir});
        QVERIFY(f.WaitForJobs(2));
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Vemorin \u2014 ") +
                                              QString::fromStdString(f.folder.Path("two\\x0Alines")) +
                                              QStringLiteral(" (+1)"));
    }

    // The list shows a line break in a name as the command line prints it; the store, and so
    // the copy, keep the name's bytes.
    void aControlCharacterInANameShowsEscapedAndIsCopiedAsItIs()
    {
        Fixture f;
        const std::string name = std::string("line\nbreak\x1B[31m.txt");
        const std::string path = f.folder.Write(name, "words\n");
        QVERIFY(f.Show());
        Drop(*f.window, {path});
        QVERIFY(f.WaitForJobs(1));
        QCOMPARE(f.window->Results().GetItemCount(), 1);
        QCOMPARE(f.window->Results().GetItemText(0, 0), name);

        // The command line's form of the same name.
        QProcess cli;
        cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vemorin-cli"),
                  {QString::fromStdString(path)});
        QVERIFY(cli.waitForFinished(20000));
        const QString cliOutput = QString::fromUtf8(cli.readAllStandardOutput());
        const QString escaped = QStringLiteral("line\\x0Abreak\\x1B[31m.txt");
        QVERIFY2(cliOutput.contains(escaped), qPrintable(cliOutput));

        CResultListModel& model = f.window->ResultsList()->Model();
        QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), escaped);
        QVERIFY(model.data(model.index(0, 5), Qt::DisplayRole).toString().endsWith(QStringLiteral("/") + escaped));

        QVERIFY(f.window->ResultsList()->CopyAsText(false));
        const std::string copied = QApplication::clipboard()->text().toStdString();
        QVERIFY2(copied.find(name) != std::string::npos, copied.c_str());
        QVERIFY(copied.find("\\x0A") == std::string::npos);
    }
};

QTEST_MAIN(WindowStatusTest)
#include "WindowStatusTest.moc"
