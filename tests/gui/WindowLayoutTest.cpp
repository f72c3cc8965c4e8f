// The main window's layout: the first window's size from the screen, the last column filling the
// list's width, and the frame, column widths, split and collapsed rule pane kept across two
// windows through the state file, with a damaged or off-screen value giving the default.

#include "app/ui/WindowLayout.h"
#include "GuiTestSupport.h"
#include "app/WindowState.h"
#include "app/ui/MainDialog.h"
#include "app/ui/MainMenuBar.h"
#include "common/ScopedEnvironment.h"
#include "results/ui/ListView.h"
#include "settings/AppOptions.h"
#include "support/ui/Icons.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QtTest>

#include <fstream>
#include <memory>

// Drives real main windows through Fixture, which points XDG_STATE_HOME into a temporary folder.
// Show builds a window and waits for its startup to end; Close destroys it, so the next Show on
// the same fixture can get the earlier layout only from what was stored. The tests compare the
// live splitter and header with the layout object and the menu action, which must agree.
// DefaultGeometry is also checked alone, with made-up screens.
Q_DECLARE_METATYPE(std::string)

namespace {

class Fixture {
public:
    // The order of the members matters: state needs folder's path when it is built, and window,
    // declared last, is destroyed first, while the variable and the folder still exist.
    CTempFolder folder;
    CScopedEnvironment state{"XDG_STATE_HOME", folder.Path("state")};
    CScriptedPrompt prompt;
    AppOptions options;
    std::unique_ptr<CMainDialog> window;

    Fixture() { options.Database = TestDatabaseOption(); }

    std::string StatePath() const { return folder.Path("state/vemorin/window.ini"); }
    // Must be called before Show, since a window takes up its layout while it starts. Binary mode
    // keeps the \r\n of the values as given, and the temporary stream is closed, so flushed, by
    // the end of its statement.
    void WriteState(const std::string& text) const
    {
        std::filesystem::create_directories(folder.Path("state/vemorin"));
        std::ofstream(StatePath(), std::ios::binary) << text;
    }

    bool Show()
    {
        window = std::make_unique<CMainDialog>(options, nullptr);
        window->SetEngineCount(1);
        // The spy is connected before CreateModeless, so the end of startup cannot slip by
        // unheard.
        QSignalSpy started(window.get(), &CMainDialog::StartupFinished);
        if (!window->CreateModeless(nullptr, IconResource::Program) || !started.wait(20000))
            return false;
        QCoreApplication::processEvents();
        return true;
    }
    bool Close()
    {
        // The result is taken before the reset, because isVisible needs the window alive. Either a
        // non-zero return or a hidden window counts as closed.
        const bool closed = window->Close(0) != 0 || !window->isVisible();
        window.reset();
        return closed;
    }
    // Relies on the list being a direct child of the splitter, with a window open.
    QSplitter& Splitter() { return *qobject_cast<QSplitter*>(window->ResultsList()->parentWidget()); }
    QHeaderView& Header() { return *window->ResultsList()->horizontalHeader(); }
    int ShownColumnsWidth()
    {
        int width = 0;
        for (int column = 0; column < Header().count(); ++column)
            width += Header().isSectionHidden(column) ? 0 : Header().sectionSize(column);
        return width;
    }
    QRect Available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Drags the splitter handle between the list and the pane down by this much.
    void DragHandle(int by)
    {
        // Handle 0 of a QSplitter is always hidden; handle 1 is the one between the first two
        // widgets.
        QSplitterHandle* handle = Splitter().handle(1);
        const QPoint from(handle->width() / 2, handle->height() / 2);
        const QPoint to = from + QPoint(0, by);
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          {});
        QCoreApplication::sendEvent(handle, &press);
        // A move has no button of its own, but the left one must be among those held:
        // QSplitterHandle ignores moves without it.
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(handle, &release);
    }
};

} // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this before the test of the same name and runs that test once for each row.
    void aFirstWindowTakesAShareOfTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        // Seventy percent of each side, centred: 1920 gives 1344, and (1920 - 1344) / 2 = 288 is
        // left on either side.
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1040) << QRect(288, 156, 1344, 728);
        // Seventy percent would be 2688 by 1484; the caps make it 1800 by 1100.
        QTest::newRow("large screen, capped") << QRect(0, 0, 3840, 2120) << QRect(1020, 510, 1800, 1100);
        // Seventy percent of 800 is 560, raised to the minimum width of 640; the height of 420 is
        // exactly the share.
        QTest::newRow("small screen, the minimum") << QRect(0, 0, 800, 600) << QRect(80, 90, 640, 420);
        // The minimum is larger than this screen, so the screen's own size limits it.
        QTest::newRow("tiny screen, all of it") << QRect(0, 0, 600, 380) << QRect(0, 0, 600, 380);
        // The centring must add the screen's origin: 1920 + (1280 - 896) / 2 = 2112.
        QTest::newRow("second screen") << QRect(1920, 0, 1280, 1000) << QRect(2112, 150, 896, 700);
    }
    void aFirstWindowTakesAShareOfTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        QCOMPARE(CWindowLayout::DefaultGeometry(available), expected);
    }

    void aFirstStartOpensAtTheScreensShareCentred()
    {
        Fixture f;
        QVERIFY(f.Show());
        const QRect frame = f.window->geometry();
        QCOMPARE(frame, CWindowLayout::DefaultGeometry(f.Available()));
        QVERIFY(f.Available().contains(frame));
        // With the width capped at 1800, this holds for screens up to 3600 wide.
        QVERIFY(frame.width() >= f.Available().width() / 2);
        QCOMPARE(frame.center(), f.Available().center());
        QVERIFY(f.window->Layout()->RulePaneShown());
        QVERIFY(f.window->MenuBar()->RulePaneAction()->isChecked());
    }

    void theLastColumnFillsTheWidthAndColumnsStillResize()
    {
        Fixture f;
        QVERIFY(f.Show());
        f.window->resize(1900, 700);
        QCoreApplication::processEvents();
        QHeaderView& header = f.Header();
        QCOMPARE(f.ShownColumnsWidth(), header.viewport()->width());
        QVERIFY(header.sectionSize(5) > 280);
        // The user still sizes a column; the last one gives up the width.
        const int before = header.sectionSize(5);
        header.resizeSection(1, 450);
        // The last column gives the width up once the store has heard of the new one.
        QTRY_COMPARE(f.ShownColumnsWidth(), header.viewport()->width());
        QCOMPARE(header.sectionSize(1), 450);
        // Column 1 starts at 300, so growing it to 450 takes 150 from the last column.
        QCOMPARE(header.sectionSize(5), before - 150);
        QCOMPARE(f.window->Results().GetColumnWidth(1), 450);
    }

    void theLayoutIsKeptAcrossTwoWindows()
    {
        Fixture f;
        QVERIFY(f.Show());
        // Lies inside the screen and differs from the default, so finding it again proves it was
        // restored.
        const QRect frame(f.Available().x() + 30, f.Available().y() + 40, 700, 460);
        f.window->setGeometry(frame);
        QCoreApplication::processEvents();
        f.Header().resizeSection(1, 333);
        f.Header().resizeSection(2, 77);
        // The sizes leave out the handle, so their sum is what setSizes can share out.
        const int total = f.Splitter().sizes().value(0) + f.Splitter().sizes().value(1);
        f.Splitter().setSizes({total - 170, 170});
        // Read back rather than taken as 170, since the splitter may adjust what it is asked for.
        const int pane = f.Splitter().sizes().value(1);
        QVERIFY(pane > 0);
        f.window->Layout()->SetRulePaneShown(false);
        QCOMPARE(f.Splitter().sizes().value(1), 0);
        QVERIFY(!f.window->MenuBar()->RulePaneAction()->isChecked());
        // Closed while the listing shows its own widths: the results' are kept.
        f.window->ListDatabaseContent();
        // The listing has its own width of 80 for column 0; the next window must show 220 there,
        // not this.
        QCOMPARE(f.window->Results().GetColumnWidth(0), 80);
        QVERIFY(f.Close());

        QVERIFY(f.Show());
        QCOMPARE(f.window->geometry(), frame);
        QCOMPARE(f.window->Results().GetColumnWidth(0), 220);
        QCOMPARE(f.window->Results().GetColumnWidth(1), 333);
        QCOMPARE(f.window->Results().GetColumnWidth(2), 77);
        QCOMPARE(f.Splitter().sizes().value(1), 0);
        QVERIFY(!f.window->Layout()->RulePaneShown());
        QVERIFY(!f.window->MenuBar()->RulePaneAction()->isChecked());
        // Shown again from the View menu at the height it had.
        f.window->MenuBar()->RulePaneAction()->trigger();
        // The height must be stored apart from the collapsed state, or the second window would
        // know only a size of 0.
        QCOMPARE(f.Splitter().sizes().value(1), pane);
        QVERIFY(f.window->Layout()->RulePaneShown());
        QVERIFY(f.Close());

        QVERIFY(f.Show());
        QCOMPARE(f.Splitter().sizes().value(1), pane);
        QVERIFY(f.window->MenuBar()->RulePaneAction()->isChecked());
    }

    void theSplitterHandleCollapsesThePane()
    {
        Fixture f;
        QVERIFY(f.Show());
        const int pane = f.Splitter().sizes().value(1);
        QVERIFY(pane > 0);
        // Going 50 beyond the pane's height pushes the handle past the end, which collapses the
        // pane instead of stopping at its minimum height.
        f.DragHandle(pane + 50);
        QCOMPARE(f.Splitter().sizes().value(1), 0);
        QVERIFY(!f.window->Layout()->RulePaneShown());
        QVERIFY(!f.window->MenuBar()->RulePaneAction()->isChecked());
        QVERIFY(f.Close());
        QVERIFY(f.Show());
        QCOMPARE(f.Splitter().sizes().value(1), 0);
        f.window->MenuBar()->RulePaneAction()->trigger();
        // The height from before the drag comes back, so collapsing by hand must not overwrite it
        // with 0.
        QCOMPARE(f.Splitter().sizes().value(1), pane);
    }

    void aDamagedOrOffScreenValueGivesTheDefault_data()
    {
        // std::string can be a column's type because it is declared as a metatype at the top.
        QTest::addColumn<std::string>("values");
        QTest::newRow("not numbers") << std::string("Geometry=abc\r\nColumnWidths=1,x,3\r\nSplitter=a,b\r\n"
                                                    "RulePane=maybe\r\nMaximised=yes\r\n");
        // Geometry needs four numbers and Splitter two; a list with fewer is refused.
        QTest::newRow("short lists") << std::string("Geometry=10,10,700\r\nColumnWidths=,\r\nSplitter=300\r\n");
        // The leading 300 is valid, yet column 0 is expected at 220: one bad width refuses the
        // whole list.
        QTest::newRow("out of bounds") << std::string("Geometry=0,0,-700,450\r\nColumnWidths=300,-1\r\n"
                                                      "Splitter=300,9999999\r\nRulePane=2\r\n");
        // Well formed, so only the comparison with the screens can refuse it.
        QTest::newRow("off every screen") << std::string("Geometry=90000,90000,700,450\r\n");
        // A number followed by text and a list ending in a comma are refused, not read as far as
        // they make sense.
        QTest::newRow("trailing text") << std::string("Geometry=10,10,700,450x\r\nColumnWidths=300,200,\r\n");
    }
    // The same defaults are expected for every row, including keys that the row leaves out.
    void aDamagedOrOffScreenValueGivesTheDefault()
    {
        QFETCH(std::string, values);
        Fixture f;
        f.WriteState("[Window]\r\n" + values);
        QVERIFY(f.Show());
        QCOMPARE(f.window->geometry(), CWindowLayout::DefaultGeometry(f.Available()));
        QVERIFY(!f.window->isMaximized());
        QCOMPARE(f.window->Results().GetColumnWidth(0), 220);
        QCOMPARE(f.window->Results().GetColumnWidth(1), 300);
        QVERIFY(f.Splitter().sizes().value(1) > 0);
        QVERIFY(f.window->Layout()->RulePaneShown());
    }
};

QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
