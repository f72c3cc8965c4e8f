// The item model over the results store: rows that workers append reach the view through the
// event queue, changes on the interface thread are announced exactly, and every announcement
// passes Qt's model checker.

#include "results/ui/ResultListModel.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

namespace {

// Fills the six columns in the order in which AddColumns titles them. Row("a") gives the name "a"
// and the path "/p/a"; the type, extension and encoding are the same for every row, so a test
// tells rows apart by name.
ListRowTexts Row(const std::string& name, const std::string& path = "/p")
{
    return {name, "description of " + name, "text/plain", "txt", "us-ascii", path + "/" + name};
}

// The order must stay that of Row: the tests sort and read column 0 as the name, and
// columnTitlesFollowTheStore relies on 6 being the first index past these columns.
void AddColumns(CResultList& list)
{
    for (const char* title : {"Name", "Description", "Type", "Extension", "Encoding", "Path"})
        list.AddColumn(title, 100);
}

// A missing background would come out as the default brush, which is black. No row of the colour
// table expects black, so such a gap fails the comparison.
QColor Background(const CResultListModel& model, int row)
{
    return model.data(model.index(row, 1), Qt::BackgroundRole).value<QBrush>().color();
}

} // namespace

class ResultListModelTest : public QObject {
    Q_OBJECT
private slots:
    void rowsAppendedByAWorkerArriveInOrder()
    {
        CResultList list;
        AddColumns(list);
        CResultListModel model(list);
        // In Fatal mode the first inconsistent announcement ends the test program, so the checks
        // of the tester need no QVERIFY of their own.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        constexpr int kRows = 3000;
        std::thread worker([&] {
            for (int i = 0; i < kRows; ++i)
                list.AppendItem(Row("file" + std::to_string(i)), kRowKindMatch);
        });
        // The worker never waits for this thread; the rows come in batches as the queue runs.
        worker.join();
        // All 3000 rows are in the store by now, but this thread has run no events since. A count
        // other than 0 would mean that the worker changed the model directly.
        QCOMPARE(model.rowCount(), 0);
        QTRY_COMPARE(model.rowCount(), kRows);
        // The rows 0, 1, 1500 and 2999 are compared with their own numbers, so a batch that is
        // lost, doubled or out of order shifts at least the last name.
        for (int row : {0, 1, kRows / 2, kRows - 1})
            QCOMPARE(model.data(model.index(row, 0)).toString(), QStringLiteral("file%1").arg(row));
    }

    void anInsertionAtTheTopOnThisThreadIsAnnouncedExactly()
    {
        CResultList list;
        AddColumns(list);
        CResultListModel model(list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        list.AppendItem(Row("b"), kRowKindMatch);
        // The spy starts after the first append, so that it counts the insertion of "a" alone.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QCOMPARE(list.InsertItem(Row("a"), 0, kRowKindDatabaseEntry), 0);
        QCOMPARE(inserted.count(), 1);
        // The arguments of rowsInserted are parent, first and last; index 1 is therefore the first
        // new row.
        QCOMPARE(inserted[0][1].toInt(), 0);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("a"));
    }

    void pendingWorkerRowsAreShownBeforeAnInsertionHere()
    {
        CResultList list;
        AddColumns(list);
        CResultListModel model(list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        std::thread([&] { list.AppendItem(Row("from worker"), kRowKindMatch); }).join();
        QCOMPARE(model.rowCount(), 0);
        // No event loop runs between the two counts. The append itself must first announce the
        // waiting row and then its own, which takes the count from 0 straight to 2 and puts "from
        // here" at row 1.
        list.AppendItem(Row("from here"), kRowKindMatch);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("from here"));
    }

    void aSortMovesPersistentIndexesWithTheirRows()
    {
        CResultList list;
        AddColumns(list);
        CResultListModel model(list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (const char* name : {"c", "a", "b"})
            list.AppendItem(Row(name), kRowKindMatch);
        // The rows stand as c, a, b, so "b" starts at row 2. Ascending order moves it to row 1,
        // and descending order c, b, a leaves it there; that is why the second sort is also
        // checked by the name in row 0.
        const QPersistentModelIndex b = model.index(2, 0);
        QVERIFY(list.SortByColumn(0));
        QCOMPARE(b.row(), 1);
        QCOMPARE(b.data().toString(), QStringLiteral("b"));
        QVERIFY(list.SortByColumn(0)); // descending
        QCOMPARE(b.row(), 1);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("c"));
    }

    void aClearOnAWorkerResetsTheModel()
    {
        CResultList list;
        AddColumns(list);
        CResultListModel model(list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (int i = 0; i < 10; ++i)
            list.AppendItem(Row(std::to_string(i)), kRowKindMatch);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // The clear and the three appends are over before this thread handles any event, while the
        // model still shows ten rows. Without a reset it could end at 13 rows; it must reach
        // exactly 3, with "z" last.
        std::thread([&] {
            list.Clear();
            for (const char* name : {"x", "y", "z"})
                list.AppendItem(Row(name), kRowKindMatch);
        }).join();
        QTRY_COMPARE(model.rowCount(), 3);
        QVERIFY(reset.count() >= 1);
        QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("z"));
    }

    void aBulkUpdateIsOneReset()
    {
        CResultList list;
        AddColumns(list);
        CResultListModel model(list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        {
            // The inner block sets the life of the bulk update: the model stays at 0 rows while it
            // exists, and its end brings the one reset.
            CResultListModel::CBulkUpdate bulk(model);
            // Each row goes in at the top, so the order is reversed and the last one, "499", ends
            // at row 0.
            for (int i = 0; i < 500; ++i)
                list.InsertItem(Row(std::to_string(i)), 0, kRowKindDatabaseEntry);
            QCOMPARE(model.rowCount(), 0);
        }
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 500);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("499"));
    }

    void rowsAreColouredByKind_data()
    {
        // QFETCH needs exactly the types named here, hence the quint64 casts around the kinds in
        // each line.
        QTest::addColumn<quint64>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<QColor>("colour");
        const QColor white(255, 255, 255), grey(247, 247, 247);
        // The two matches stand on an even and an odd row and expect the same green, so the
        // stripes must not affect them. Only the kinds without a colour of their own alternate
        // between white and grey.
        QTest::newRow("match") << quint64(kRowKindMatch) << 0 << QColor(196, 240, 211);
        QTest::newRow("matched resource") << quint64(kRowKindMatch | kRowKindPeResource) << 1 << QColor(196, 240, 211);
        QTest::newRow("one of several") << quint64(kRowKindOneOfSeveral) << 2 << QColor(114, 209, 244);
        QTest::newRow("message") << quint64(kRowKindMessage | kRowKindPeResource) << 3 << QColor(255, 181, 181);
        QTest::newRow("no match, even row") << quint64(kRowKindNoMatch) << 4 << white;
        QTest::newRow("no match, odd row") << quint64(kRowKindNoMatch) << 5 << grey;
        QTest::newRow("database entry, odd row") << quint64(kRowKindDatabaseEntry) << 7 << grey;
        QTest::newRow("database entry, even row") << quint64(kRowKindDatabaseEntry) << 8 << white;
    }

    void rowsAreColouredByKind()
    {
        QFETCH(quint64, kind);
        QFETCH(int, row);
        QFETCH(QColor, colour);
        CResultList list;
        AddColumns(list);
        CResultListModel model(list);
        // Fillers push the tested row to the wanted index: with row 7, the indexes 0 to 6 are
        // fillers and the tested row gets the odd index 7.
        for (int i = 0; i < row; ++i)
            list.AppendItem(Row("filler"), kRowKindMatch);
        list.AppendItem(Row("tested"), kind);
        QCOMPARE(Background(model, row), colour);
        QCOMPARE(model.data(model.index(row, 0), Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 0));
    }

    void columnTitlesFollowTheStore()
    {
        CResultList list;
        AddColumns(list);
        CResultListModel model(list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
        list.SetColumnTitle(0, "Strength");
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Strength"));
        QVERIFY(changed.count() >= 1);
        // Index 6 lies one past the six columns, so naming it adds a seventh. As this happens on a
        // worker, the column count is waited for, whereas the title set on this thread is read at
        // once.
        std::thread([&] { list.SetColumnTitle(6, "Extra"); }).join();
        QTRY_COMPARE(model.columnCount(), 7);
        QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Extra"));
    }
};

QTEST_MAIN(ResultListModelTest)
#include "ResultListModelTest.moc"
