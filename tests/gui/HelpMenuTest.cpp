// The help menu of the main window: the help page (rendered, for its picture and to show that it
// covers every control), the about box, the hand-overs to the desktop, and the two commands
// that wait on something outside (a document's handler, the update server) while the window
// stays responsive. The largest pause of the window's event loop meanwhile is printed.

#include "GuiTestSupport.h"
#include "app/about/AboutText.h"
#include "app/about/HelpCommands.h"
#include "app/about/LoopbackHttpServer.h"
#include "app/about/UpdateCheck.h"
#include "app/about/ui/AboutDialog.h"
#include "app/about/ui/LinkControl.h"
#include "app/about/ui/UpdateCheckCommand.h"
#include "app/ui/MainDialog.h"
#include "common/ScopedEnvironment.h"
#include "platform/UserLocale.h"
#include "results/ui/PopupMenu.h"
#include "results/ui/Toolbar.h"
#include "settings/AppOptions.h"
#include "support/BuildSettings.h"
#include "support/ui/Icons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QtTest>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace {

// Drives the main window's help commands as a user would and compares what reaches the desktop,
// the prompts and the status line. Window ties a scripted prompt, options and a main window
// together; Show has to succeed before Choose can pick an entry, which it does by answering the
// drop-down menu through the popup's track hook. Modal boxes block their caller, so their checks
// are queued on a zero-delay timer first and run inside the box's own event loop. CSearchPath puts
// a shell script in the place of the desktop's opener, and CLoopWatch shows by its ticks that the
// event loop kept turning.
bool Save(QWidget& widget, const char* name)
{
    // A null picture ends the expression before a path is built; otherwise the result is that of
    // the write, so a missing folder also comes back as false.
    const QPixmap picture = widget.grab();
    return !picture.isNull() &&
           picture.save(ScreenshotFolder() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// Counts the runs of a 10 ms timer and the longest pause between two of them.
class CLoopWatch {
public:
    // The clock starts before the timer because the handler reads it at its first run. With runs
    // at 10, 21 and 90 ms the pauses are 10, 11 and 69, so Largest() gives 69.
    CLoopWatch()
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // One reading serves both the pause and the new start, so no time is lost between two
            // pauses. The first pause is counted from the start of the clock, as last_ begins at
            // 0.
            const qint64 now = clock_.elapsed();
            largest_ = std::max(largest_, now - last_);
            last_ = now;
            ++ticks_;
        });
        timer_.start(10);
    }
    // Covers finished pauses only: a block that is still going on counts from the next timer run,
    // once the event loop is back.
    qint64 Largest() const { return largest_; }
    int Ticks() const { return ticks_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 largest_ = 0;
    int ticks_ = 0;
};

// PATH with a folder first.
std::string SearchPathWithFirst(const std::string& folder)
{
    const char* old = std::getenv("PATH");
    return folder + ":" + (old ? old : "/usr/bin:/bin");
}

// The order of the members matters: the window is built from options and so comes after it, and
// being destroyed in reverse order it is gone before the options and the prompt.
struct Window {
    CScriptedPrompt prompt;
    AppOptions options;
    CMainDialog window{options, nullptr};
    std::vector<std::string> opened;

    // This body runs when the window member already exists, so the database is named after the
    // window's construction but before Show starts it up.
    Window() { options.Database = TestDatabaseOption(); }
    // A failed check returns from the test at once; clearing the hook here covers that way out
    // too, so the next test does not inherit it.
    ~Window() { CPopupMenu::SetTrackHook(nullptr); }
    // True once startup has finished, false if the window cannot be created or 20 seconds pass.
    // The wait counts only signals that come after it begins, so it relies on startup finishing
    // from the event loop and not within CreateModeless.
    bool Show()
    {
        window.SetEngineCount(1);
        QSignalSpy started(&window, &CMainDialog::StartupFinished);
        return window.CreateModeless(nullptr, IconResource::Program) && started.wait(20000);
    }
    // Keeps each target in the order of the calls and answers true, which stands for a successful
    // opening, so no real program is started and no error is shown. The handler refers to this
    // object.
    void RecordOpened()
    {
        prompt->SetOpenHandler([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
    }
    // Returns when the command does, which for a modal box means after the box has closed. The
    // hook takes the place of the menu's own wait for the user and must be set before the
    // drop-down is shown.
    void Choose(CMainDialog::HelpCommand command)
    {
        const int id = window.HelpMenuId(command);
        CPopupMenu::SetTrackHook([id](CPopupMenu&) { return id; });
        window.Toolbar()->ShowDropDown(CMainDialog::kHelp);
        CPopupMenu::SetTrackHook(nullptr);
    }
};

} // namespace

class HelpMenuTest : public QObject {
    Q_OBJECT
private slots:
    // The page shipped beside the program, as a browser would show it; it names every control
    // of the window and of its dialogs.
    void theHelpPageCoversEveryControl()
    {
        QFile file(QString::fromStdString(HelpFilePath()));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QString html = QString::fromUtf8(file.readAll());
        QTextBrowser page;
        page.setHtml(html);
        page.resize(900, 1300);
        QCOMPARE(page.documentTitle(), QStringLiteral("Vemorin Help"));
        const QString text = page.toPlainText();
        for (const char* control :
             {"Parse File(s)", "Parse Directory Content", "Include Subdirectories", "Directory Files Filters",
              "Parse Windows exe/dll resources", "Windows EXE/DLL Resources Filters", "Display All Match",
              "Select Magic Database", "Reload Current Magic Database", "List Current Magic Database Content",
              "Check Magic Database", "Compile Magic Database", "Options", "String Search", "Properties",
              "Open Location", "Open With Text Editor", "Open With Hexadecimal Editor", "Copy Selected", "Copy All",
              "Save Selected", "Save All", "Text Editor", "Hexadecimal Editor", "Enable file manager integration",
              "Apply", "Cancel", "Enable Directories Exclusion Filters", "Unidentified", "Version", "Manifest", "Icon",
              "Cursor", "Animated Icon", "Animated Cursor", "Menu", "Dialog", "Strings Table", "Font",
              "Accelerators Table", "Messages Table", "Html", "Ribbon", "Registry", "MUI", "Ole Type Library", "Help",
              "About", "Check for update", "Bug report", "Make Donation", "vemorin shell", "vemorin.ini",
              // Archive members, the mismatch filter, the text check, the rule pane and the editors.
              "Look inside archives", "archive.zip > folder/member", "symbolic link to TARGET",
              "x.3pm.gz.gz > x.3pm.gz > x.3pm", "nothing to list", "Show Mismatches Only", "NAME Text Check",
              "CheckWholeText=1", "its strength", "x-terminal-emulator"})
            QVERIFY2(text.contains(QLatin1String(control)), control);
        // Every link of the page leads to a section of it.
        int links = 0;
        for (int at = 0; (at = html.indexOf(QStringLiteral("href=\"#"), at)) >= 0; ++links) {
            at += 7;
            const QString target = html.mid(at, html.indexOf(QLatin1Char('"'), at) - at);
            QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(target)), qPrintable(target));
        }
        QVERIFY(links > 10);
        page.show();
        QVERIFY(Save(page, "help-page"));
    }

    // Escape leaves the box open; the title bar's button ends it with 0. The links are reached
    // with the keyboard and Enter opens them like a click, not the default button.
    void theAboutBoxShowsItsTextsAndLinks()
    {
        CScriptedPrompt prompt;
        std::vector<std::string> opened;
        prompt->SetOpenHandler([&](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        CAboutDialog about;
        QTimer::singleShot(0, &about, [&] {
            // Whatever fails below, the box ends.
            const auto close = qScopeGuard([&] { about.close(); });
            QCOMPARE(about.windowTitle(), QStringLiteral("About"));
            auto* title = qobject_cast<QLabel*>(about.Control(CAboutDialog::kTitle));
            QCOMPARE(title->text(), QString::fromStdString(AboutTitle()));
            QCOMPARE(title->text(), QStringLiteral(VEMORIN_PRODUCT_NAME " v%1.%2.%3")
                                        .arg(VEMORIN_VERSION_MAJOR)
                                        .arg(VEMORIN_VERSION_MINOR)
                                        .arg(VEMORIN_VERSION_PATCH));
            QVERIFY(title->font().bold());
            // The licence of LICENSE and packaging/copyright, not "Freeware".
            QCOMPARE(qobject_cast<QLabel*>(about.Control(CAboutDialog::kLicence))->text(),
                     QStringLiteral("Free software under the GNU GPL, version 3 or later"));
            QCOMPARE(qobject_cast<QLabel*>(about.Control(CAboutDialog::kDonateText))->text(),
                     QStringLiteral("Make a donation "));
            auto* paypal = qobject_cast<QPushButton*>(about.Control(CAboutDialog::kDonateButton));
            QCOMPARE(paypal->text(), QStringLiteral(" Paypal"));
            QVERIFY(!paypal->isDefault() && !paypal->autoDefault() && !paypal->icon().isNull());
            // The default button is the harmless one: Enter never starts a payment.
            auto* closeButton = qobject_cast<QPushButton*>(about.Control(kCommandOk));
            QVERIFY(closeButton);
            QCOMPARE(closeButton->text(), QStringLiteral(" Close"));
            QVERIFY(closeButton->isDefault());
            CLinkControl* link = about.LinkControl();
            QVERIFY(link->text().contains(QStringLiteral("<a href=\"IdHomePage\">project&nbsp;homepage</a>")));
            QVERIFY(link->text().contains(QStringLiteral("<a href=\"IdMailto\">" VEMORIN_MAKER_MAIL "</a>")));
            QVERIFY(link->text().contains(QStringLiteral("lib_magic&nbsp;Authors&nbsp;:")));
            QVERIFY(Save(about, "dialog-about"));

            QTest::keyClick(&about, Qt::Key_Escape);
            QVERIFY(about.isVisible());
            about.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&about));
            QCOMPARE(QApplication::focusWidget(), closeButton);
            // Tab from the button reaches the first link, the next Tab the second one.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), link);
            QTest::keyClick(link, Qt::Key_Return);
            QTest::keyClick(link, Qt::Key_Tab);
            QTest::keyClick(link, Qt::Key_Return);
            QCOMPARE(opened, (std::vector<std::string>{VEMORIN_HOMEPAGE, "mailto:" VEMORIN_MAKER_MAIL}));
            paypal->click();
            QCOMPARE(opened.size(), 3u);
            QVERIFY(opened[2].rfind("https://" VEMORIN_PAYMENT_HOST "/cgi-bin/webscr?cmd=_xclick", 0) == 0);
        });
        QCOMPARE(about.ShowModal(nullptr, IconResource::About), 0);
        QVERIFY(prompt.Texts().empty());
    }

    // Enter in the box, wherever the focus is among its buttons, closes it and opens nothing.
    void enterInTheAboutBoxClosesItWithoutPaying()
    {
        CScriptedPrompt prompt;
        std::vector<std::string> opened;
        prompt->SetOpenHandler([&](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        CAboutDialog about;
        bool pressed = false;
        QTimer::singleShot(0, &about, [&] {
            const auto close = qScopeGuard([&] {
                if (about.isVisible())
                    about.close();
            });
            about.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&about));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            pressed = true;
        });
        about.ShowModal(nullptr, IconResource::About);
        QVERIFY(pressed);
        QVERIFY(opened.empty());
        QVERIFY(prompt.Texts().empty());
    }

    // Each entry hands its address to the desktop; About is a modal box over the window.
    void theHelpMenuHandsItsEntriesToTheDesktop()
    {
        Window w;
        QVERIFY(w.Show());
        w.RecordOpened();
        // The three entries return at once, as the recording handler answers for the desktop;
        // their order is the order of the expected list.
        w.Choose(CMainDialog::HelpCommand::Help);
        w.Choose(CMainDialog::HelpCommand::BugReport);
        w.Choose(CMainDialog::HelpCommand::MakeDonation);
        QCOMPARE(w.opened, (std::vector<std::string>{HelpFilePath(), BugReportAddress(OwnShortProductVersion()),
                                                     DonationAddress(platform::CurrencySymbol())}));
        // A failed check inside the lambda does not leave the test function. The flag stays false
        // if the lambda never runs, finds no about box or finds one with another parent.
        bool seen = false;
        QTimer::singleShot(0, &w.window, [&] {
            auto* about = qobject_cast<CAboutDialog*>(QApplication::activeModalWidget());
            QVERIFY(about);
            seen = about->parentWidget() == &w.window;
            about->close();
        });
        // Blocks until the lambda queued above closes the box, so that lambda has to be queued
        // first.
        w.Choose(CMainDialog::HelpCommand::About);
        QVERIFY(seen);
        QVERIFY(w.prompt.Texts().empty());
    }

    // The handler runs for 5 seconds (as xdg-open does when it waits for the program it started):
    // the command comes back at once and the window goes on; a handler that fails says so later.
    void aHandlerThatRunsLongLeavesTheWindowFree()
    {
        CTempFolder folder;
        const std::string bin = folder.MakeDirectory("bin");
        const std::string ended = folder.Root() + "/ended";
        const std::string opener = folder.Write("bin/xdg-open",
                                                "#!/bin/sh\nprintf '%s' \"$1\" > '" + folder.Root() +
                                                    "/started'\nsleep ${VEMORIN_TEST_OPEN_SLEEP:-5}\n: > '" + ended +
                                                    "'\nexit ${VEMORIN_TEST_OPEN_STATUS:-0}\n");
        chmod(opener.c_str(), 0755);
        CScopedEnvironment path("PATH", SearchPathWithFirst(bin));
        Window w;
        QVERIFY(w.Show());
        CLoopWatch watch;
        w.Choose(CMainDialog::HelpCommand::Help);
        QVERIFY2(!QFile::exists(QString::fromStdString(ended)), "the command waited for the handler");
        const int ticksBefore = watch.Ticks();
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(ended)); }, 30000));
        QVERIFY(watch.Ticks() > ticksBefore);
        qInfo("largest pause of the event loop while the handler ran: %lld ms (%d timer runs)", watch.Largest(),
              watch.Ticks() - ticksBefore);
        QTest::qWait(50);
        QVERIFY(w.prompt.Texts().empty());

        QFile::remove(QString::fromStdString(ended));
        setenv("VEMORIN_TEST_OPEN_STATUS", "4", 1);
        setenv("VEMORIN_TEST_OPEN_SLEEP", "0", 1);
        w.Choose(CMainDialog::HelpCommand::BugReport);
        QVERIFY(QTest::qWaitFor([&] { return !w.prompt.Texts().empty(); }, 30000));
        unsetenv("VEMORIN_TEST_OPEN_STATUS");
        unsetenv("VEMORIN_TEST_OPEN_SLEEP");
        QCOMPARE(w.prompt.Texts(), std::vector<std::string>{"Error launching default mail client"});
    }

    // A server that never answers: the window stays usable and refuses to close while the
    // check runs, its menu entry is disabled meanwhile (a second one could only do nothing),
    // and the timeout ends it with the library's account.
    void theUpdateCheckLeavesTheWindowResponsive()
    {
        CLoopbackHttpServer silent("", true);
        Window w;
        QVERIFY(w.Show());
        UpdateSource source;
        source.host = silent.Host();
        source.totalTimeoutMs = 1500;
        w.window.SetUpdateSource(source);
        CLoopWatch watch;
        w.Choose(CMainDialog::HelpCommand::CheckForUpdate);
        QVERIFY(w.window.UpdateCheck().IsRunning());
        const int entry = w.window.HelpMenuId(CMainDialog::HelpCommand::CheckForUpdate);
        QVERIFY(!w.window.HelpMenu()->IsItemEnabled(entry));
        QCOMPARE(w.window.StatusText(), QStringLiteral("Checking for update..."));
        QVERIFY(w.window.Busy() > 0);
        w.window.close();
        QVERIFY(w.window.isVisible());
        const int ticksBefore = watch.Ticks();
        QVERIFY(QTest::qWaitFor([&] { return !w.prompt.Texts().empty(); }, 30000));
        QVERIFY(watch.Ticks() > ticksBefore);
        qInfo("largest pause of the event loop during the update check: %lld ms", watch.Largest());
        QCOMPARE(w.prompt.Texts(), std::vector<std::string>{"Timeout was reached"});
        QCOMPARE(w.window.StatusText(), QStringLiteral("Ready"));
        QCOMPARE(w.window.Busy(), 0);
        QVERIFY(!silent.Requests().empty());
        QVERIFY(w.window.HelpMenu()->IsItemEnabled(entry));

        // A newer release: the question, and No leaves it there.
        CLoopbackHttpServer server(CLoopbackHttpServer::Response(200, "<PROGRAM_VERSION>99.0.0</PROGRAM_VERSION>"));
        source.host = server.Host();
        w.window.SetUpdateSource(source);
        QSignalSpy finished(&w.window.UpdateCheck(), &CUpdateCheckCommand::Finished);
        w.Choose(CMainDialog::HelpCommand::CheckForUpdate);
        QVERIFY(finished.wait(30000));
        QCOMPARE(w.prompt.Texts().back(),
                 std::string("A new version (99.0.0) is available\r\n\r\nDo you want to download new version now ?"));
        QCOMPARE(w.prompt->Messages().back().title, std::string("Update"));
    }

    // An answer of 1 GiB and an endless one, both headed by a version that would be offered:
    // the window's loop goes on while the check runs, and the check ends at the cap with its
    // message, never reading the answer on the interface thread.
    void aLargeAnswerEndsTheCheckAtTheCap_data()
    {
        QTest::addColumn<quint64>("bodyBytes");
        QTest::newRow("1 GiB") << (quint64(1) << 30);
        QTest::newRow("endless") << quint64(CLoopbackHttpServer::kEndless);
    }
    void aLargeAnswerEndsTheCheckAtTheCap()
    {
        QFETCH(quint64, bodyBytes);
        CLoopbackHttpServer server(
            CLoopbackHttpServer::StreamedBody("<PROGRAM_VERSION>99.0.0</PROGRAM_VERSION>", bodyBytes));
        Window w;
        QVERIFY(w.Show());
        UpdateSource source;
        source.host = server.Host();
        w.window.SetUpdateSource(source);
        CLoopWatch watch;
        QSignalSpy finished(&w.window.UpdateCheck(), &CUpdateCheckCommand::Finished);
        w.Choose(CMainDialog::HelpCommand::CheckForUpdate);
        // The command came back at once: the download and the reading of the answer run elsewhere.
        QVERIFY(w.window.UpdateCheck().IsRunning());
        QVERIFY(finished.wait(60000));
        qInfo("largest pause of the event loop during the check: %lld ms, %llu body bytes sent", watch.Largest(),
              static_cast<unsigned long long>(server.BodyBytesSent()));
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QCOMPARE(w.prompt.Texts(), std::vector<std::string>{"The update information file is larger than 1 MiB"});
        QCOMPARE(w.window.Busy(), 0);
        QVERIFY(server.BodyBytesSent() < (quint64(256) << 20));
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The include after it is
// needed because a Q_OBJECT class defined in a source file gets its meta-object code from there.
QTEST_MAIN(HelpMenuTest)
#include "HelpMenuTest.moc"
