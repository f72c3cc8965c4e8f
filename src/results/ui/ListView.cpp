/*
 * Shows a result store as a table and carries user actions back to it. Rows, widths, sort state
 * and selection belong to the store: clicks and drags are written there, and the model's signals
 * bring changes back through the Apply methods. Two flags, applyingWidths_ and applyingSelection_,
 * break the loop that these two directions would otherwise form. The mismatch filter is the view's
 * own state; it hides rows here and is handed to searches and exports as a row test, because the
 * store itself does not know it.
 */
#include "results/ui/ListView.h"

#include "results/ListExport.h"
#include "results/ListSearch.h"
#include "results/ui/ResultListModel.h"
#include "support/ErrorReport.h"
#include "support/Prompt.h"
#include "support/ui/Icons.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QTimer>

#include <algorithm>

namespace {

// The header marks an ascending section "SortDown" and a descending one "SortUp", and styles
// differ in the arrow they draw for each (Fusion on Linux draws ascending pointing down). The
// list's arrow points up for ascending whatever the style, so it is asked for by its direction.
class CSortArrowStyle : public QProxyStyle {
public:
    // The base style is created afresh from its name, because a proxy given the application's
    // style object would take ownership of it. setStyle does not take ownership of this style
    // either, so the owner becomes its parent and frees it.
    explicit CSortArrowStyle(QObject* owner) : QProxyStyle(QApplication::style()->name()) { setParent(owner); }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (element != PE_IndicatorHeaderArrow || !header || header->sortIndicator == QStyleOptionHeader::None) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool ascending = header->sortIndicator == QStyleOptionHeader::SortDown;
        QProxyStyle::drawPrimitive(ascending ? PE_IndicatorArrowUp : PE_IndicatorArrowDown, option, painter, widget);
    }
};

} // namespace

CListView::CListView(CResultList& list, CListViewEvents* events, QWidget* parent)
    : QTableView(parent), list_(list), events_(events), model_(std::make_unique<CResultListModel>(list))
{
    setModel(model_.get());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setAlternatingRowColors(false); // the store decides the row colours
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSortingEnabled(false); // sorting is the store's, by header click
    // Tab moves on to the next control, as everywhere else in the window; the arrows move
    // between rows and cells.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // A fixed row height keeps a list of a hundred thousand rows cheap to lay out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setStyle(new CSortArrowStyle(header));
    header->setSortIndicatorShown(true);
    // Section -1 means that no column carries the arrow until the store reports a sort.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(kMinimumColumnWidth);

    connect(header, &QHeaderView::sectionClicked, this, &CListView::OnHeaderClicked);
    connect(header, &QHeaderView::sectionResized, this, &CListView::OnSectionResized);
    connect(model_.get(), &CResultListModel::ColumnsChanged, this, &CListView::ApplyColumnWidths);
    connect(model_.get(), &CResultListModel::SortStateChanged, this, &CListView::ApplySortArrow);
    connect(model_.get(), &CResultListModel::StoreSelectionChanged, this, &CListView::ApplyStoreSelection);
    // Only the new rows are judged, so adding to a long list does not test the whole list again.
    connect(model_.get(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { ApplyRowFilter(first, last); });
    // Hiding is a state of the view and not of the store, so after a reset or a new order every
    // row is judged again. An empty model gives the range 0 to -1, which the loop skips.
    connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] { ApplyRowFilter(0, model_->rowCount() - 1); });
    connect(model_.get(), &QAbstractItemModel::layoutChanged, this,
            [this] { ApplyRowFilter(0, model_->rowCount() - 1); });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (events_)
            events_->OnItemClick(*this, index.row(), index.column(), false);
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (events_)
            events_->OnItemDoubleClick(*this, index.row(), index.column(), false);
    });

    copySelectedId_ = contextMenu_.AppendItem(tr("Copy Selected"));
    copyAllId_ = contextMenu_.AppendItem(tr("Copy All"));
    saveSelectedId_ = contextMenu_.AppendItem(tr("Save Selected"));
    saveAllId_ = contextMenu_.AppendItem(QString::fromLatin1(kSaveAllText));
    // Columns that the store had before this view was built were announced to nobody here, so
    // their widths are fetched once by hand.
    ApplyColumnWidths();
}

void CListView::SetMismatchesOnly(bool on)
{
    if (on == mismatchesOnly_)
        return;
    // Set before the calls below, since both ApplyRowFilter and IsRowShown read it.
    mismatchesOnly_ = on;
    ApplyRowFilter(0, model_->rowCount() - 1);
    // What is not shown is not selected: nothing the user cannot see is copied or saved.
    DeselectHiddenRows();
    if (QAction* saveAll = contextMenu_.FindItem(saveAllId_))
        saveAll->setText(QString::fromLatin1(on ? kSaveAllHiddenTooText : kSaveAllText));
}

// With the filter on, judges the rows first to last, both included, and hides a row whose data
// cannot be read. With it off, the range is ignored and every row is shown again, but just once:
// rowsHidden_ remembers whether there is anything to undo, so later insertions cost nothing.
void CListView::ApplyRowFilter(int first, int last)
{
    if (!mismatchesOnly_) {
        if (rowsHidden_) {
            for (int row = 0; row < model_->rowCount(); ++row)
                setRowHidden(row, false);
            rowsHidden_ = false;
        }
        return;
    }
    for (int row = first; row <= last; ++row) {
        uint64_t kind = 0;
        setRowHidden(row, !(list_.GetItemData(row, &kind, nullptr) && IsMismatchRow(kind)));
    }
    rowsHidden_ = true;
}

// The model goes first: the store must not announce changes to a view that is going away.
CListView::~CListView()
{
    setModel(nullptr);
    model_.reset();
}

void CListView::AddColumn(const std::string& title, int width)
{
    list_.AddColumn(title, width);
}

void CListView::SetColumnTitle(int index, const std::string& title)
{
    list_.SetColumnTitle(index, title);
}

bool CListView::SetColumnWidth(int index, int width)
{
    return list_.SetColumnWidth(index, width);
}

int CListView::GetColumnCount() const
{
    return list_.GetColumnCount();
}

int CListView::InsertItem(ListRowTexts texts, int index, uint64_t kind, void* userData)
{
    return list_.InsertItem(std::move(texts), index, kind, userData);
}

bool CListView::Clear()
{
    return list_.Clear();
}

bool CListView::SelectAll()
{
    setFocus(Qt::OtherFocusReason);
    model_->Synchronise();
    // The store selects its rows without regard to the filter; the hidden ones are taken out again
    // afterwards. If the store refuses, that second pass is skipped.
    if (!list_.SelectAll())
        return false;
    DeselectHiddenRows();
    return true;
}

void CListView::DeselectHiddenRows()
{
    if (!mismatchesOnly_)
        return;
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        // Only rows that are both selected and hidden are written, so the store gets no needless
        // changes.
        if (list_.IsSelected(row) && !IsRowShown(row))
            list_.SetSelected(row, false);
    }
}

// Qt's own slot is led to the same path, so that a caller who knows only the base class also gets
// the filter applied.
void CListView::selectAll()
{
    SelectAll();
}

int CListView::GetFirstSelected() const
{
    return list_.GetFirstSelected();
}

bool CListView::GetItemData(int index, uint64_t* kind, void** userData) const
{
    return list_.GetItemData(index, kind, userData);
}

std::string CListView::GetItemText(int row, int column) const
{
    return list_.GetItemText(row, column);
}

void CListView::SetMenuIcons()
{
    contextMenu_.SetItemIcon(copySelectedId_, LoadProgramIcon(IconResource::CopySelected));
    contextMenu_.SetItemIcon(copyAllId_, LoadProgramIcon(IconResource::CopyAll));
    contextMenu_.SetItemIcon(saveSelectedId_, LoadProgramIcon(IconResource::SaveSelected));
    contextMenu_.SetItemIcon(saveAllId_, LoadProgramIcon(IconResource::SaveAll));
}

void CListView::OnHeaderClicked(int column)
{
    if (!headerSortEnabled_) {
        ApplySortArrow(); // the header flips its own arrow on a click; the store's stays
        return;
    }
    SortAsHeaderClick(column);
}

// The signal comes before the sort, so a directly connected owner can still influence it. It is
// also sent while header sorting is off if this method is called directly, because the check sits
// in SortByColumn.
void CListView::SortAsHeaderClick(int column)
{
    emit HeaderSortRequested(column);
    SortByColumn(column);
}

bool CListView::SortByColumn(int column)
{
    if (!headerSortEnabled_)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool sorted = list_.SortByColumn(column);
    QApplication::restoreOverrideCursor();
    // Needed after a failed sort too: the header has already changed its own arrow on the click
    // and must go back to what the store holds.
    ApplySortArrow();
    return sorted;
}

void CListView::ClearSortIndicator()
{
    list_.ClearSortIndicator();
    ApplySortArrow();
}

void CListView::ApplySortArrow()
{
    const int column = list_.GetSortColumn();
    const SortArrow arrow = list_.GetSortArrow(column);
    horizontalHeader()->setSortIndicator(column < 0 ? -1 : column,
                                         arrow == SortArrow::Down ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void CListView::ApplyColumnWidths()
{
    // Hiding, showing and resizing sections make the header emit sectionResized at once; the flag
    // keeps OnSectionResized from treating these as the user's drags and writing them back to the
    // store.
    applyingWidths_ = true;
    QHeaderView* header = horizontalHeader();
    // Stops at the lower of the two counts, so neither the store nor the header is asked for a
    // column it does not have.
    for (int column = 0; column < list_.GetColumnCount() && column < header->count(); ++column) {
        const int width = list_.GetColumnWidth(column);
        // A zero-width column is hidden: the user can neither see nor drag it open.
        if (width == 0) {
            header->hideSection(column);
            continue;
        }
        if (header->isSectionHidden(column))
            header->showSection(column);
        if (header->sectionSize(column) != width)
            header->resizeSection(column, width);
    }
    applyingWidths_ = false;
}

void CListView::OnSectionResized(int column, int, int newWidth)
{
    if (applyingWidths_ || horizontalHeader()->isSectionHidden(column))
        return;
    if (newWidth < kMinimumColumnWidth) {
        // The header is still inside its own resize here, so the correction waits for the event
        // loop. A width of 3 is not stored: the later resize to 5 comes back through this method
        // and 5 is stored. With the view as context, the call is dropped if the view is gone by
        // then.
        QTimer::singleShot(0, this, [this, column] { horizontalHeader()->resizeSection(column, kMinimumColumnWidth); });
        return;
    }
    if (list_.GetColumnWidth(column) != newWidth)
        list_.SetColumnWidth(column, newWidth);
}

void CListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected);
    if (applyingSelection_)
        return;
    // While this is set ApplyStoreSelection returns at once, so what the store announces during
    // the loop does not alter the view's selection in the middle of its own change.
    applyingSelection_ = true;
    const auto apply = [this](const QItemSelection& ranges, bool on) {
        for (const QItemSelectionRange& range : ranges) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                // A range drawn over hidden rows does not take them.
                if (on && !IsRowShown(row))
                    continue;
                // Read before the write, so the owner hears of real changes only; a row covered by
                // several ranges is reported once.
                const bool changed = list_.IsSelected(row) != on;
                list_.SetSelected(row, on);
                if (changed && itemChangedEventsEnabled_ && events_) {
                    if (on)
                        events_->OnItemSelected(*this, row, 0);
                    else
                        events_->OnItemUnselected(*this, row, 0);
                }
            }
        }
    };
    // Deselection goes first, so a row found in both sets ends up selected.
    apply(deselected, false);
    apply(selected, true);
    applyingSelection_ = false;
}

// Copies the store's selection of the rows first to last into the view, joining neighbours into
// ranges so that a large selection stays cheap. For rows 2 to 6 with 3, 4 and 6 selected it builds
// the ranges 3-4 and 6-6. The flag makes selectionChanged stop after the base call, so the owner
// gets no item events for these changes.
void CListView::ApplyStoreSelection(int first, int last)
{
    if (applyingSelection_ || !selectionModel())
        return;
    // The announced range may reach past the rows the model holds, and indexes beyond them would
    // be invalid.
    last = std::min(last, model_->rowCount() - 1);
    if (first > last || first < 0)
        return;
    applyingSelection_ = true;
    const int lastColumn = std::max(0, model_->columnCount() - 1);
    QItemSelection selection;
    int runStart = -1;
    // Runs one step past the end: that extra row counts as unselected and closes a run that
    // reaches last.
    for (int row = first; row <= last + 1; ++row) {
        const bool selectedRow = row <= last && list_.IsSelected(row);
        if (selectedRow && runStart < 0)
            runStart = row;
        if (!selectedRow && runStart >= 0) {
            selection.select(model_->index(runStart, 0), model_->index(row - 1, lastColumn));
            runStart = -1;
        }
    }
    QItemSelectionModel* model = selectionModel();
    // The whole range is cleared before the runs are selected, which also removes rows the store
    // has dropped; rows outside the range keep their state.
    model->select(QItemSelection(model_->index(first, 0), model_->index(last, lastColumn)),
                  QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    model->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    applyingSelection_ = false;
}

void CListView::RevealSelection()
{
    const int row = list_.GetFirstSelected();
    if (row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex index = model_->index(row, 0);
    // NoUpdate moves the focus mark alone; a plain change of the current cell would select by the
    // view's own rules and overwrite the store's selection.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

bool CListView::Find(SearchStep step, std::string_view text, int column, bool useRegularExpression)
{
    model_->Synchronise();
    const bool found = Search().Find(step, text, column, useRegularExpression);
    if (found)
        RevealSelection();
    return found;
}

CListSearch CListView::Search()
{
    CListSearch search(list_);
    // The test captures this view, so the returned search must not outlive it.
    if (mismatchesOnly_)
        search.SetRowFilter([this](int row) { return IsRowShown(row); });
    return search;
}

// Asks the store rather than the view's hidden flag, so the answer holds even for rows that
// ApplyRowFilter has not reached yet. With the filter on, a row without readable data counts as
// hidden.
bool CListView::IsRowShown(int row) const
{
    uint64_t kind = 0;
    return !mismatchesOnly_ || (list_.GetItemData(row, &kind, nullptr) && IsMismatchRow(kind));
}

bool CListView::CopyAsText(bool selectedOnly)
{
    std::string text;
    CListExport exporter(list_);
    if (mismatchesOnly_)
        exporter.SetRowFilter([this](int row) { return IsRowShown(row); });
    // The clipboard is touched only after a successful export, so a failed copy leaves its old
    // content in place.
    if (!exporter.CopyAsText(selectedOnly, text))
        return false;
    QApplication::clipboard()->setText(QString::fromStdString(text));
    return true;
}

bool CListView::SaveAs(bool selectedOnly)
{
    SaveFileRequest request;
    request.filters = {{"xml", "*.xml"}, {"txt", "*.txt"}, {"html", "*.html"}, {"csv", "*.csv"}, {"rtf", "*.rtf"}};
    request.defaultExtension = "xml";
    request.confirmOverwrite = true;
    std::string path;
    if (!CPrompt::Current().AskSaveFileName(window(), request, path))
        return true;
    return SaveToFile(path, selectedOnly);
}

bool CListView::SaveToFile(const std::string& path, bool selectedOnly)
{
    if (path.empty())
        return false;
    CListExport exporter(list_);
    // "Save All" keeps its word and saves every row, also those the filter hides.
    if (mismatchesOnly_ && selectedOnly)
        exporter.SetRowFilter([this](int row) { return IsRowShown(row); });
    const SaveResult result = exporter.SaveToFile(path, selectedOnly);
    if (!result.saved) {
        ShowErrorBox(window(), ErrorCodeText("", static_cast<uint32_t>(result.error)));
        return false;
    }
    const int answer = CPrompt::Current().MessageBox(
        window(), "Save Successfully Completed\r\nDo you want to open saved document now ?", "Information",
        MessageInformationYesNo);
    if (answer == kIdYes)
        CPrompt::Current().OpenDocument(window(), path, "Error opening associated viewer");
    // The file is saved by now, so neither the answer nor the outcome of opening it changes the
    // result.
    return true;
}

int CListView::ShowContextMenu(const QPoint& globalPosition)
{
    const int chosen = contextMenu_.Track(globalPosition, this);
    ChooseMenuCommand(chosen);
    return chosen;
}

void CListView::ChooseMenuCommand(int chosen)
{
    if (chosen == 0)
        return;
    if (chosen == copySelectedId_)
        CopyAsText(true);
    else if (chosen == copyAllId_)
        CopyAsText(false);
    else if (chosen == saveSelectedId_)
        SaveAs(true);
    else if (chosen == saveAllId_)
        SaveAs(false);
    else if (events_)
        events_->OnMenuCommand(*this, chosen);
}

// A cell at left 40, top 20, 80 wide and 21 high has its bottom at 40 and gives the point (56,
// 41). If there is no current cell or it is scrolled out of sight, a rectangle of no height stands
// in: its bottom is -1, so in a viewport 400 wide the point is (16, 0).
QPoint CListView::KeyboardMenuPosition() const
{
    QRect cell = visualRect(currentIndex());
    if (!currentIndex().isValid() || !cell.isValid() || !viewport()->rect().intersects(cell))
        cell = QRect(0, 0, viewport()->width() / 4, 0);
    const QPoint below(cell.left() + std::min(cell.width(), 16), cell.bottom() + 1);
    return viewport()->mapToGlobal(below);
}

void CListView::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted even when the menu is disabled, so the event does not travel on to the parent
    // widget.
    event->accept();
    if (!contextMenuEnabled_)
        return;
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The pointer may be anywhere, even outside the window: the menu belongs to the row.
        ShowContextMenu(KeyboardMenuPosition());
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    bool show = true;
    // The owner can keep the menu closed through show. A click on empty space is reported as row
    // -1 and column -1.
    if (events_)
        events_->OnBeforeContextMenu(*this, index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1,
                                     false, show);
    if (show)
        ShowContextMenu(event->globalPos());
}

void CListView::keyPressEvent(QKeyEvent* event)
{
    // Tests for Control among the modifiers, so Control+Shift+C copies too, whereas the F10 test
    // below wants Shift and nothing else.
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (control && (event->key() == Qt::Key_C || event->key() == Qt::Key_Insert)) {
        CopyAsText(true);
        event->accept();
        return;
    }
    if (control && event->key() == Qt::Key_A) {
        SelectAll();
        event->accept();
        return;
    }
    // The platform turns the Menu key into a context-menu event; Shift+F10 is the other key
    // that desktops give the context menu.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        if (contextMenuEnabled_)
            ShowContextMenu(KeyboardMenuPosition());
        return;
    }
    QTableView::keyPressEvent(event);
}
