// The results list on screen: header sorting with its arrow, column widths, the context menu,
// the selection shared with the store, and the searches.

#include "results/ui/ListView.h"
#include "GuiTestSupport.h"
#include "results/ui/ResultListModel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QtTest>

namespace {

// Keeps what the list reports to its owner, so that a test can count the calls and read their
// arguments.
class CRecordingEvents : public CListViewEvents {
public:
    std::vector<int> commands;
    std::vector<std::pair<int, int>> beforeMenu;
    // The answer given to the list before each context menu; a test sets it to false to refuse the
    // menu.
    bool show = true;
    void OnMenuCommand(CListView&, int id) override { commands.push_back(id); }
    void OnBeforeContextMenu(CListView&, int item, int subItem, bool, bool& shown) override
    {
        beforeMenu.emplace_back(item, subItem);
        shown = show;
    }
};

// A shown list with six columns and one row for each name. The view is given the store and the
// address of the events object, so both are declared before it: they are built first and destroyed
// after it.
struct Fixture {
    CResultList list;
    CRecordingEvents events;
    CListView view{list, &events};

    explicit Fixture(std::initializer_list<const char*> names)
    {
        // Six columns of 100 make 600 pixels, which fits in the 700 of the view, so the header
        // positions computed below lie inside the visible part.
        for (const char* title : {"Name", "Description", "Type", "Extension", "Encoding", "Path"})
            view.AddColumn(title, 100);
        // Inserting at the current count appends, so the rows begin in the order of the names. The
        // six texts match the six columns: "one" gets the description "about one" and the path
        // "/d/one".
        for (const char* name : names)
            view.InsertItem(
                {name, std::string("about ") + name, "text/plain", "", "us-ascii", std::string("/d/") + name},
                list.GetItemCount(), kRowKindMatch);
        view.resize(700, 300);
        view.show();
    }

    // Reads the cells through the view's model, not from the store directly, so a sort that
    // reached only the store's callers would not pass for one the view shows.
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (int row = 0; row < list.GetItemCount(); ++row)
            texts.push_back(view.Model().data(view.Model().index(row, column)).toString().toStdString());
        return texts;
    }

    void ClickHeader(int column)
    {
        QHeaderView* header = view.horizontalHeader();
        // The middle of the section, because a press near its edge would start a resize instead of
        // a click.
        const QPoint point(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                           header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
    }

    // Drags the right edge of a column to the given width, as the user does.
    void DragColumnEdge(int column, int toWidth)
    {
        QHeaderView* header = view.horizontalHeader();
        // The last pixel inside the column. With column 1 at x = 100 and 100 wide this is 199;
        // dragging to a width of 60 moves the pointer by 40, to 159.
        const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
        const int y = header->height() / 2;
        QWidget* port = header->viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(edge, y));
        // Built by hand so that it carries the left button as held; the header takes a move
        // without a button as no drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(edge - (header->sectionSize(column) - toWidth), y),
                         port->mapToGlobal(QPointF(edge - (header->sectionSize(column) - toWidth), y)), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(edge - (header->sectionSize(column) - toWidth), y));
    }

    // The centre of the row's cell in column 1, in viewport coordinates; a context menu opened
    // here therefore reports sub-item 1.
    QPoint RowPoint(int row) const { return view.visualRect(view.Model().index(row, 1)).center(); }
};

// The view's own idea of the selection, for comparison with the store's. Sorted, because the
// selection model promises no order for its rows.
std::vector<int> SelectedViewRows(const CListView& view)
{
    std::vector<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

class ListViewTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test, a failed one too. The hook is static and the tests' lambdas refer to
    // their locals, so one left behind would use destroyed objects in the next test.
    void cleanup() { CPopupMenu::SetTrackHook(nullptr); }

    void aHeaderClickSortsAscendingThenDescending()
    {
        Fixture f{"b", "c", "a9", "B", "a10"};
        QHeaderView* header = f.view.horizontalHeader();
        // No column carries the arrow until the first sort.
        QCOMPARE(header->sortIndicatorSection(), -1);
        f.ClickHeader(0);
        // Text keys compare without case: b and B are equal and keep their order; a10 < a9.
        QCOMPARE(f.Column(0), (std::vector<std::string>{"a10", "a9", "b", "B", "c"}));
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        f.ClickHeader(0);
        // Not the ascending list read backwards: b still precedes B, since rows with equal keys
        // keep their order in the descending sort as well.
        QCOMPARE(f.Column(0), (std::vector<std::string>{"c", "b", "B", "a9", "a10"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // Another column starts ascending again, although the last sort was descending.
        f.ClickHeader(5);
        QCOMPARE(f.Column(5), (std::vector<std::string>{"/d/a10", "/d/a9", "/d/b", "/d/B", "/d/c"}));
        QCOMPARE(header->sortIndicatorSection(), 5);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        f.view.ClearSortIndicator();
        QCOMPARE(header->sortIndicatorSection(), -1);
    }

    // Ascending shows the up arrow, descending the down arrow, as the list header always has.
    void theSortArrowPointsUpWhenAscending()
    {
        Fixture f{"b", "a", "c"};
        QHeaderView* header = f.view.horizontalHeader();
        f.ClickHeader(1);
        // The store's arrow and the one painted in the header are checked separately, as either
        // could be turned the wrong way alone.
        QCOMPARE(f.list.GetSortArrow(1), SortArrow::Up);
        QCOMPARE(SortArrowPainted(*header, 1), PaintedArrow::Up);
        QCOMPARE(SortArrowPainted(*header, 0), PaintedArrow::None);
        f.ClickHeader(1);
        QCOMPARE(f.list.GetSortArrow(1), SortArrow::Down);
        QCOMPARE(SortArrowPainted(*header, 1), PaintedArrow::Down);
    }

    void theOwnerChoosesNumericKeysBeforeTheSort()
    {
        Fixture f{"100", "9", "10"};
        // The slot runs inside the emit, so the kind it sets counts for the same click only if the
        // view emits the signal before it compares the rows.
        QObject::connect(&f.view, &CListView::HeaderSortRequested, [&](int column) {
            f.list.SetSortKind(column == 0 ? SortKind::UnsignedDecimal : SortKind::Text);
        });
        f.ClickHeader(0);
        QCOMPARE(f.Column(0), (std::vector<std::string>{"9", "10", "100"}));
        // Column 1 is compared as text: "about 10" comes before "about 100", and both before
        // "about 9", because 1 sorts before 9.
        f.ClickHeader(1);
        QCOMPARE(f.Column(0), (std::vector<std::string>{"10", "100", "9"}));
    }

    void aColumnIsNeverDraggedNarrowerThanFivePixels()
    {
        Fixture f{"a", "b"};
        f.DragColumnEdge(1, 60);
        QCOMPARE(f.view.horizontalHeader()->sectionSize(1), 60);
        QCOMPARE(f.list.GetColumnWidth(1), 60);
        // A width of 1 is below the limit; the header and the store must both stop at the minimum,
        // or a stored width would differ from the one on screen.
        f.DragColumnEdge(1, 1);
        QCOMPARE(f.view.horizontalHeader()->sectionSize(1), CListView::kMinimumColumnWidth);
        QCOMPARE(f.list.GetColumnWidth(1), CListView::kMinimumColumnWidth);
    }

    void aHiddenColumnCannotBeDraggedOpen()
    {
        Fixture f{"a", "b"};
        // A width of 0 hides the section, and a later width above 0 shows it again at that size.
        QVERIFY(f.view.SetColumnWidth(2, 0));
        QHeaderView* header = f.view.horizontalHeader();
        QVERIFY(header->isSectionHidden(2));
        // Where column 2 would begin: dragging there resizes the column before it, never it.
        const int edge = header->sectionViewportPosition(3);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, 5));
        QTest::mouseMove(header->viewport(), QPoint(edge + 80, 5));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 80, 5));
        QVERIFY(header->isSectionHidden(2));
        QCOMPARE(f.list.GetColumnWidth(2), 0);
        QVERIFY(f.view.SetColumnWidth(2, 90));
        QVERIFY(!header->isSectionHidden(2));
        QCOMPARE(header->sectionSize(2), 90);
    }

    void columnsCanBeReordered()
    {
        Fixture f{"a"};
        QHeaderView* header = f.view.horizontalHeader();
        QVERIFY(header->sectionsMovable());
        // Moves by visual position. The logical index of the column stays 0, which is why it is
        // then looked up by that index and found at visual position 4.
        header->moveSection(0, 4);
        QCOMPARE(header->logicalIndexAt(header->sectionViewportPosition(0) + 1), 0);
        QCOMPARE(header->visualIndex(0), 4);
        // The store keeps its own order: exports and searches are by column index.
        QCOMPARE(f.list.GetColumnTitle(0), std::string("Name"));
    }

    void theContextMenuReachesItsHandlers()
    {
        Fixture f{"one", "two", "three"};
        // The owner's entry and the separator go in front, which pushes the list's own first
        // entry, Copy Selected, to position 2.
        const int properties = f.view.ContextMenu().InsertItem(0, "Properties");
        f.view.ContextMenu().InsertSeparator(1);
        QCOMPARE(f.view.ContextMenu().GetItemIdAt(2), f.view.CopySelectedId());
        QStringList offered;
        int choice = 0;
        // Takes the place of the user: it notes the entries offered and returns the id to choose,
        // where 0 means that the menu was dismissed.
        CPopupMenu::SetTrackHook([&](CPopupMenu& menu) {
            offered.clear();
            for (int position = 0; position < menu.GetItemCount(); ++position)
                offered << (menu.IsSeparatorAt(position) ? QStringLiteral("-")
                                                         : menu.GetItemText(menu.GetItemIdAt(position)));
            return choice;
        });
        const auto rightClick = [&](int row) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, f.RowPoint(row),
                                    f.view.viewport()->mapToGlobal(f.RowPoint(row)));
            QApplication::sendEvent(f.view.viewport(), &event);
        };
        choice = properties;
        rightClick(1);
        QCOMPARE(offered, (QStringList{"Properties", "-", "Copy Selected", "Copy All", "Save Selected", "Save All"}));
        QCOMPARE(f.events.beforeMenu.back(), std::make_pair(1, 1));
        // An entry added by the owner comes back through OnMenuCommand.
        QCOMPARE(f.events.commands, std::vector<int>{properties});

        // A known text, so that a copy made by a dismissed menu would show.
        QApplication::clipboard()->setText(QStringLiteral("untouched"));
        choice = 0; // dismissed
        rightClick(0);
        QCOMPARE(f.events.commands.size(), size_t(1));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));

        choice = f.view.CopyAllId();
        rightClick(0);
        const QString copied = QApplication::clipboard()->text();
        QVERIFY(copied.contains(QStringLiteral("three\tabout three")));
        QVERIFY(copied.contains(QStringLiteral("one\tabout one")));
        // Copy All is carried out by the list itself: the clipboard has the rows, and the owner's
        // count of commands stays at 1.
        QCOMPARE(f.events.commands.size(), size_t(1));

        f.events.show = false;
        // Emptied first, since it still holds the entries of the last menu; it stays empty only if
        // the hook is not called.
        offered.clear();
        rightClick(0);
        QVERIFY(offered.isEmpty());
    }

    void savingAsksForAFileAndOffersToOpenIt()
    {
        CScriptedPrompt prompt;
        CTempFolder folder;
        Fixture f{"one", "two"};
        const std::string path = folder.Path("rows.csv");
        // The file name and the answer are queued before the menu opens, because the save asks for
        // both within the ShowContextMenu call.
        prompt->QueueSaveFileName(path);
        prompt->QueueAnswer(kIdYes);
        std::vector<std::string> opened;
        prompt->SetOpenHandler([&](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        CPopupMenu::SetTrackHook([&](CPopupMenu&) { return f.view.SaveAllId(); });
        f.view.ShowContextMenu(QPoint(0, 0));
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QVERIFY(saved.contains("one"));
        QVERIFY(saved.contains("two"));
        QCOMPARE(opened, std::vector<std::string>{path});
        QCOMPARE(prompt.Texts().back(),
                 std::string("Save Successfully Completed\r\nDo you want to open saved document now ?"));
        // A file that cannot be created is reported, and nothing is offered.
        prompt->QueueSaveFileName(folder.Path("missing/rows.csv"));
        // The hook still chooses Save All. The folder "missing" was not created, so the save
        // fails, and the count of opened files stays at 1.
        f.view.ShowContextMenu(QPoint(0, 0));
        QCOMPARE(prompt->Messages().back().title, std::string("Error"));
        QCOMPARE(opened.size(), size_t(1));
    }

    void theSelectionIsSharedWithTheStore()
    {
        Fixture f{"one", "two", "three", "four"};
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.RowPoint(2));
        QCOMPARE(f.view.GetFirstSelected(), 2);
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ControlModifier, f.RowPoint(0));
        QVERIFY(f.list.IsSelected(0) && f.list.IsSelected(2) && !f.list.IsSelected(1));
        // From here the change starts in the store and must reach the view; the Ctrl+A below goes
        // the other way.
        f.list.SelectOnly(3);
        QCOMPARE(SelectedViewRows(f.view), std::vector<int>{3});
        QTest::keyClick(&f.view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(SelectedViewRows(f.view), (std::vector<int>{0, 1, 2, 3}));
        QVERIFY(f.list.IsSelected(1));
        // After a sort the selection stays with its rows in both.
        f.list.SelectOnly(0); // "one"
        // The order becomes four, one, three, two, so "one" moves from row 0 to row 1. A selection
        // kept by row number would now be on "four".
        QVERIFY(f.view.SortByColumn(0));
        QCOMPARE(f.list.GetItemText(f.list.GetFirstSelected(), 0), std::string("one"));
        QCOMPARE(SelectedViewRows(f.view), std::vector<int>{f.list.GetFirstSelected()});
    }

    void searchesMoveTheSelectionAndTheFocusMark()
    {
        Fixture f{"alpha.txt", "beta.bin", "gamma.txt", "delta.bin"};
        // "TXT" finds alpha.txt, so the search ignores case.
        QVERIFY(f.view.Find(SearchStep::First, "TXT", -1, false));
        QCOMPARE(SelectedViewRows(f.view), std::vector<int>{0});
        QVERIFY(f.view.Find(SearchStep::Next, "txt", -1, false));
        QCOMPARE(SelectedViewRows(f.view), std::vector<int>{2});
        QCOMPARE(f.view.currentIndex().row(), 2);
        // There is no match below row 2 and the search does not wrap round to alpha.txt; a failed
        // search leaves the selection where it was.
        QVERIFY(!f.view.Find(SearchStep::Next, "txt", -1, false));
        QCOMPARE(SelectedViewRows(f.view), std::vector<int>{2});
        // Going up from row 2, the nearest row with an "a" is 1, not the first one in the list.
        QVERIFY(f.view.Find(SearchStep::Previous, "a", -1, false));
        QCOMPARE(SelectedViewRows(f.view), std::vector<int>{1});
        // With the last argument true the text is a regular expression, here tried on column 0;
        // beta.bin in row 1 is the first match.
        QVERIFY(f.view.Find(SearchStep::First, ".*\\.bin", 0, true));
        QCOMPARE(SelectedViewRows(f.view), std::vector<int>{1});
        // An unclosed group is not a valid expression; the search reports it as not found.
        QVERIFY(!f.view.Find(SearchStep::First, "(", -1, true));
    }
};

QTEST_MAIN(ListViewTest)
#include "ListViewTest.moc"
