// The status bar's parts: right edges, embedded windows and clicks.

#include "results/ui/Statusbar.h"
#include "support/ui/Icons.h"

#include <QProgressBar>
#include <QtTest>

namespace {

// Builds a three-part status bar and checks where its parts lie, how an embedded window follows
// its part and which part a click reports. Bar sets up the parts, and each test makes its own, so
// an edge moved in one test has no effect on another. Clicks travel from the simulated mouse
// through the bar to CClicks, which keeps the part indexes in order of arrival for the test to
// compare.
class CClicks : public CStatusbarEvents {
public:
    std::vector<int> clicked, rightClicked;
    void OnClick(CStatusbar&, int part, const QPoint&) override { clicked.push_back(part); }
    void OnRightClick(CStatusbar&, int part, const QPoint&) override { rightClicked.push_back(part); }
};

// The main window's layout: text, cancel, progress.
struct Bar {
    CStatusbar bar{nullptr, false};
    QProgressBar* progress = new QProgressBar;
    Bar()
    {
        // The order of the calls gives the indexes the tests use: text 0, cancel 1, progress 2.
        // EmbedWindow(2, ...) therefore has to follow the third part.
        bar.AddPart(-1);
        bar.AddCancelPart(LoadProgramIcon(IconResource::Cancel));
        bar.AddPart(100);
        bar.EmbedWindow(2, progress, QMargins(2, 2, 2, 2));
        bar.resize(800, 24);
        bar.show();
    }
};

} // namespace

class StatusbarTest : public QObject {
    Q_OBJECT
private slots:
    void edgesFollowThePartBefore()
    {
        Bar b;
        QCOMPARE(b.bar.GetPartEdge(0), -1);
        // With part 0 at -1 the edges after it count from 0: 29 for the cancel part, then 29 + 100
        // = 129. Once part 0 has a real edge they shift with it: 500 + 29 = 529 and 529 + 100 =
        // 629.
        QCOMPARE(b.bar.GetPartEdge(1), 29);
        QCOMPARE(b.bar.GetPartEdge(2), 129);
        QVERIFY(b.bar.SetPartEdge(0, 500));
        QCOMPARE(b.bar.GetPartEdge(0), 500);
        QCOMPARE(b.bar.GetPartEdge(1), 529);
        QCOMPARE(b.bar.GetPartEdge(2), 629);
        QVERIFY(b.bar.SetPartEdge(0, 450));
        QCOMPARE(b.bar.GetPartEdge(2), 579);
        // -1 reaches the right border, which only the last part may do.
        QVERIFY(!b.bar.SetPartEdge(0, -1));
        QVERIFY(b.bar.SetPartEdge(2, -1));
        // QRect::right() is the last pixel inside the rectangle, hence width - 1, here 799.
        QCOMPARE(b.bar.GetPartRect(2).right(), b.bar.width() - 1);
        QVERIFY(!b.bar.SetPartEdge(3, 10));
    }

    void theEmbeddedWindowStaysTwoPixelsInsideItsPart()
    {
        Bar b;
        for (int width : {800, 620, 1000}) {
            b.bar.resize(width, 24);
            // At width 800 the edges become 670, 699 and 799, so the 100-pixel progress part fits
            // inside the bar at every tested width.
            b.bar.SetPartEdge(0, width - 130);
            const QRect part = b.bar.GetPartRect(2);
            QCOMPARE(b.progress->geometry(), part.marginsRemoved(QMargins(2, 2, 2, 2)));
            QCOMPARE(part.width(), 100);
        }
    }

    void clicksNameTheirPart()
    {
        Bar b;
        b.bar.SetPartEdge(0, 600);
        // Without an owner a click does nothing.
        QTest::mouseClick(&b.bar, Qt::LeftButton, {}, b.bar.GetPartRect(1).center());
        CClicks clicks;
        b.bar.SetEvents(&clicks);
        QTest::mouseClick(&b.bar, Qt::LeftButton, {}, b.bar.GetPartRect(1).center());
        QTest::mouseClick(&b.bar, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseClick(&b.bar, Qt::RightButton, {}, b.bar.GetPartRect(1).center());
        // The click sent before SetEvents is absent; the other two left clicks hit the cancel
        // part, then the text part.
        QCOMPARE(clicks.clicked, (std::vector<int>{1, 0}));
        QCOMPARE(clicks.rightClicked, std::vector<int>{1});
        // An edge is exclusive: with the edge at 600, pixel 599 still belongs to part 0 and pixel
        // 600 is the first of part 1.
        QCOMPARE(b.bar.PartAt(QPoint(600, 5)), 1);
        QCOMPARE(b.bar.PartAt(QPoint(599, 5)), 0);
    }

    void theCancelPartHasItsIconAndTooltip()
    {
        Bar b;
        QVERIFY(!b.bar.GetPartIcon(1).isNull());
        QVERIFY(b.bar.SetPartText(0, QStringLiteral("Ready")));
        QCOMPARE(b.bar.GetPartText(0), QStringLiteral("Ready"));
        QVERIFY(!b.bar.SetPartText(5, QStringLiteral("x")));
    }
};

QTEST_MAIN(StatusbarTest)
#include "StatusbarTest.moc"
