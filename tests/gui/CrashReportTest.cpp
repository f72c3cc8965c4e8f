// A processor fault in the analysis, caught where it happened, as the desktop program reports
// it: the window's own Qt prompt asks the crash question, the save dialog names the report
// file, the bug-report mail goes to the default handler (a stand-in xdg-open that records what
// it was given), and the program goes on.

#include "GuiTestSupport.h"
#include "app/ui/MainDialog.h"
#include "common/ScopedEnvironment.h"
#include "engine/MagicEngine.h"
#include "platform/ModuleLoader.h"
#include "settings/AppOptions.h"
#include "support/ExceptionHardware.h"
#include "support/FaultHelpers.h"
#include "support/ui/Icons.h"

#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
void LeakExpected(const void* block)
{
    __lsan_ignore_object(block);
}
#else
void LeakExpected(const void*)
{ }
#endif

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Faults on the engine's thread while it announces one chosen file.
class CFaultingWindow : public CMainDialog {
public:
    using CMainDialog::CMainDialog;
    void OnStatusText(CAnalysisHost& host, const std::string& text) override
    {
        if (QThread::currentThread() != thread() && text == "Parsing boom.txt...") {
            LeakExpected(text.data()); // the fault skips the destructor of the caller's text
            faults::ReadAt(nullptr);
        }
        CMainDialog::OnStatusText(host, text);
    }
};

class CQuietListener : public CMagicEngineListener {
public:
    void OnError(CMagicEngine&, const std::string&) override { }
    void OnWarning(CMagicEngine&, const std::string&) override { }
    void OnMatch(CMagicEngine&, MatchResult&) override { }
    void OnNoMatch(CMagicEngine&, MatchResult&) override { }
    void OnItemMessage(CMagicEngine&, const AnalysisItem&, const std::string&) override { }
    void OnDatabaseEntry(CMagicEngine&, DatabaseEntry&) override { }
};

// A mail client stand-in first on the search path, for the life of the object.
class CMailClient {
public:
    explicit CMailClient(const CTempFolder& folder)
        : bin_(folder.MakeDirectory("bin")),
          path_("PATH", bin_ + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"))
    {
        const std::string opener = folder.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n");
        chmod(opener.c_str(), 0755);
    }
    std::string Opened() const { return ReadFile(bin_ + "/xdg-open.args"); }

private:
    std::string bin_;
    CScopedEnvironment path_;
};

} // namespace

class CrashReportTest : public QObject {
    Q_OBJECT
private slots:
    void aFaultInAJobIsReportedAndTheWindowGoesOn()
    {
        CTempFolder folder;
        CMailClient mail(folder);
        const std::string dir = folder.MakeDirectory("files");
        for (const char* name : {"a.txt", "boom.txt", "c.txt"})
            folder.Write(std::string("files/") + name, "plain words\n");
        const std::string report = folder.Path("report.dmp");
        QVERIFY(!CQtPrompt::Installed());
        {
            AppOptions options;
            options.Database = TestDatabaseOption();
            CFaultingWindow window(options, nullptr);
            window.SetEngineCount(2);
            QSignalSpy started(&window, &CMainDialog::StartupFinished);
            QSignalSpy finished(&window, &CMainDialog::JobFinished);
            QVERIFY(window.CreateModeless(nullptr, IconResource::Program));
            QVERIFY(started.wait(20000));
            // Nobody installed a desktop prompt: the window did, for core code too.
            CQtPrompt* prompt = CQtPrompt::Installed();
            QVERIFY(prompt);
            prompt->SetUnattended(true);
            prompt->QueueAnswer(kIdYes);
            prompt->QueueSaveFileName(report);

            QVERIFY(window.StartPathListJob({dir}, false));
            QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1 && !window.IsRunning(); }, 20000));

            // The answer covers the run; the tests after this one are runs of their own.
            QCOMPARE(crashPromptEnabled.load(), 0);
            crashPromptEnabled = 1;
            const std::vector<CQtPrompt::Message> messages = prompt->Messages();
            QCOMPARE(messages.size(), size_t(1));
            QCOMPARE(messages[0].title, std::string("Exception"));
            QCOMPARE(messages[0].text, std::string(kCrashQuestionText));
            const std::string written = ReadFile(report);
            QVERIFY2(written.rfind("Vemorin crash report\n", 0) == 0, written.substr(0, 200).c_str());
            QVERIFY(written.find("EXCEPTION_ACCESS_VIOLATION reading location 0x0000000000000000 at address 0x") !=
                    std::string::npos);
            const std::string opened = mail.Opened();
            QVERIFY2(opened.rfind("mailto:", 0) == 0, opened.c_str());
            QVERIFY(opened.find("&subject=gui_CrashReportTest v") != std::string::npos);
            QVERIFY(opened.find(" Bug Report&body=An exception occurred at address ") != std::string::npos);
            QCOMPARE(std::count(opened.begin(), opened.end(), '\n'), 1L); // one argument, one mail

            // Only the file in hand was lost, and its row names the fault; the window is idle
            // and closes.
            CResultList& rows = window.Results();
            QCOMPARE(rows.GetItemCount(), 3);
            std::set<std::string> analysed;
            for (int row = 0; row < 3; ++row) {
                uint64_t kind = 0;
                QVERIFY(rows.GetItemData(row, &kind, nullptr));
                if (kind != kRowKindMessage) {
                    analysed.insert(rows.GetItemText(row, 5));
                    continue;
                }
                QCOMPARE(rows.GetItemText(row, 5), dir + "/boom.txt");
                QVERIFY(rows.GetItemText(row, 1).rfind("Analysis failed: EXCEPTION_ACCESS_VIOLATION", 0) == 0);
            }
            QCOMPARE(analysed, (std::set<std::string>{dir + "/a.txt", dir + "/c.txt"}));
            // The job's summary counts the fault's row among the messages.
            QVERIFY2(window.StatusText().startsWith(QString::fromUtf8("3 rows from 3 files \u00B7 1 message \u00B7")),
                     qPrintable(window.StatusText()));
            window.close();
            QVERIFY(!window.isVisible());
        }
        QVERIFY(!CQtPrompt::Installed());
    }

    // The fault-injecting library faults on names that start with its trigger: the window asks
    // the crash question once, and each faulting file gets a message row naming the fault.
    void aFaultInsideTheLibraryGivesTheFileAMessageRow()
    {
        CScriptedPrompt prompt;
        prompt->QueueAnswer(kIdNo);
        AppOptions options;
        options.Database = TestDatabaseOption();
        CMainDialog window(options, nullptr);
        window.SetEngineCount(1);
        window.Host().SetLibraryFolder(platform::ExecutableDirectory() + "faulty");
        QSignalSpy started(&window, &CMainDialog::StartupFinished);
        QSignalSpy finished(&window, &CMainDialog::JobFinished);
        QVERIFY(window.CreateModeless(nullptr, IconResource::Program));
        QVERIFY(started.wait(20000));
        QVERIFY(window.StartPathListJob({"LM64-FAULT one", "LM64-FAULT two"}, false));
        QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1 && !window.IsRunning(); }, 20000));

        crashPromptEnabled = 1; // for the tests after this one
        QCOMPARE(prompt->Messages().size(), size_t(1));
        QCOMPARE(prompt->Messages()[0].text, std::string(kCrashQuestionText));
        CResultList& rows = window.Results();
        QCOMPARE(rows.GetItemCount(), 2);
        for (int row = 0; row < 2; ++row) {
            const std::string name = row == 0 ? "LM64-FAULT one" : "LM64-FAULT two";
            QCOMPARE(rows.GetItemText(row, 0), name);
            QCOMPARE(rows.GetItemText(row, 5), name);
            const std::string description = rows.GetItemText(row, 1);
            QVERIFY2(description.rfind("Fault in the magic library: EXCEPTION_ACCESS_VIOLATION", 0) == 0,
                     description.c_str());
            uint64_t kind = 0;
            QVERIFY(rows.GetItemData(row, &kind, nullptr));
            QCOMPARE(kind, kRowKindMessage);
        }
        window.close();
        QVERIFY(!window.isVisible());
    }

    // A No suppresses the question for the rest of the run.
    void aFaultInsideTheLibraryAnsweredNoIsNotAskedAgain()
    {
        CScriptedPrompt prompt;
        prompt->QueueAnswer(kIdNo);
        CQuietListener listener;
        CMagicEngine faulty;
        faulty.SetListener(&listener);
        QVERIFY(faulty.LoadLibrary(platform::ExecutableDirectory() + "faulty"));
        QVERIFY(faulty.Open(platform::ExecutableDirectory() + "magic.mgc"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::atomic<bool> done{false};
            bool identified = true;
            std::thread worker([&] {
                identified = faulty.Identify(AnalysisItem::ForPath("LM64-FAULT and more"), 0);
                done = true;
            });
            QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 20000));
            worker.join();
            QVERIFY(!identified);
        }
        QCOMPARE(prompt->Messages().size(), size_t(1));
        QCOMPARE(prompt->Messages()[0].title, std::string("Exception"));
        QCOMPARE(crashPromptEnabled.load(), 0);
        crashPromptEnabled = 1;
        // The engine is still usable.
        QVERIFY(faulty.Identify(AnalysisItem::ForPath("/bin/true"), 0));
    }

    // An engine's question is shown by the interface thread; a fault there while it is open
    // cannot wait for the answer, which only that thread can give: it goes on at once,
    // covered by the open question, and the answer still comes.
    void aFaultOnTheInterfaceThreadWhileTheQuestionIsOpenDoesNotWait()
    {
        CScriptedPrompt prompt;
        prompt->QueueAnswer(kIdNo);
        bool reported = false, askedAgain = false;
        prompt->SetMessageObserver([&](const CQtPrompt::Message& message) {
            if (message.title != kCrashQuestionTitle || reported)
                return;
            QCOMPARE(QThread::currentThread(), thread());
            try {
                CallGuarded([] { faults::ReadAt(nullptr); });
            } catch (const CExceptionHardware& fault) {
                fault.Report();
                reported = true;
            }
            askedAgain = prompt->Messages().size() > 0;
        });
        CQuietListener listener;
        CMagicEngine faulty;
        faulty.SetListener(&listener);
        QVERIFY(faulty.LoadLibrary(platform::ExecutableDirectory() + "faulty"));
        QVERIFY(faulty.Open(platform::ExecutableDirectory() + "magic.mgc"));
        std::atomic<bool> done{false};
        std::thread worker([&] {
            faulty.Identify(AnalysisItem::ForPath("LM64-FAULT and more"), 0);
            done = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 20000));
        worker.join();
        QVERIFY(reported);
        QVERIFY(!askedAgain);
        QCOMPARE(prompt->Messages().size(), size_t(1));
        QCOMPARE(crashPromptEnabled.load(), 0);
        crashPromptEnabled = 1;
    }
};

QTEST_MAIN(CrashReportTest)
#include "CrashReportTest.moc"
