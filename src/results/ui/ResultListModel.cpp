#include "results/ui/ResultListModel.h"

#include "support/TerminalText.h"
#include "support/ui/Icons.h"

#include <QBrush>
#include <QColor>
#include <QThread>
#include <QTimer>

QColor ToQColor(RgbColor color)
{
    return QColor(color.red, color.green, color.blue);
}

CResultListModel::CResultListModel(CResultList& list, QObject* parent) : QAbstractTableModel(parent), list_(list)
{
    // The counts are taken before the store starts reporting, so rows already there need no
    // announcement.
    shownRows_ = list_.GetItemCount();
    shownColumns_ = list_.GetColumnCount();
    list_.SetEvents(this);
}

// No worker may still be changing the list: its owner waits for its jobs before this.
CResultListModel::~CResultListModel()
{
    list_.SetEvents(nullptr);
}

bool CResultListModel::Immediate() const
{
    // The thread is tested first, so a worker never gets as far as reading bulkDepth_ here.
    return QThread::currentThread() == thread() && bulkDepth_ == 0;
}

void CResultListModel::PostSynchronise()
{
    // exchange returns the old value, so only the first of many changes queues a call; the rest
    // are covered by it until Synchronise clears the flag.
    if (!synchronisePosted_.exchange(true))
        QMetaObject::invokeMethod(this, &CResultListModel::ScheduleSynchronise, Qt::QueuedConnection);
}

// Every synchronisation that adds rows repaints the whole visible list, which takes tens of
// milliseconds in a large window; a parse that adds thousands of rows a second would keep the
// interface thread painting without a pause. So foreign changes reach the view at most once
// per interval, each time with all the rows that came meanwhile.
void CResultListModel::ScheduleSynchronise()
{
    // Before the first synchronisation the timer is invalid, which counts as a full interval gone,
    // so the first change shows without delay. Later, if 30 ms have passed, the wait is the
    // interval less 30 ms.
    const qint64 since = synchronised_.isValid() ? synchronised_.elapsed() : kForeignSynchroniseIntervalMs;
    if (since >= kForeignSynchroniseIntervalMs)
        Synchronise();
    else
        QTimer::singleShot(int(kForeignSynchroniseIntervalMs - since), this, &CResultListModel::Synchronise);
}

int CResultListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no rows. The count is the announced one: a view
    // must not meet rows it has not been told of.
    return parent.isValid() ? 0 : shownRows_;
}

int CResultListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownColumns_;
}

QVariant CResultListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shownRows_ || index.column() >= shownColumns_)
        return {};
    switch (role) {
    case Qt::DisplayRole: return ShownText(index.row(), index.column());
    case Qt::ToolTipRole: {
        QString tip = ShownText(index.row(), index.column());
        if (index.column() == 0 && IsMismatch(index.row()))
            tip += tr("\nThe name's extension is not one that this content usually has");
        return tip;
    }
    case Qt::DecorationRole:
        // The mismatch mark sits on the Name, where the lying extension is.
        if (index.column() == 0 && IsMismatch(index.row()))
            return MismatchIcon();
        return {};
    case Qt::BackgroundRole: return QBrush(ToQColor(list_.GetItemBackColor(index.row(), index.column())));
    case Qt::ForegroundRole: return QBrush(ToQColor(list_.GetItemTextColor(index.row(), index.column())));
    default: return {};
    }
}

// A line break or a control character in a name would cut the cell or hide what follows it;
// the cell shows the escaped form that the command line prints. The store keeps the bytes, so
// copies, exports and searches see the name itself.
QString CResultListModel::ShownText(int row, int column) const
{
    return QString::fromStdString(TerminalSafe(list_.GetItemText(row, column)));
}

bool CResultListModel::IsMismatch(int row) const
{
    uint64_t kind = 0;
    // GetItemData's success is tested first, so a row the store cannot supply counts as no
    // mismatch.
    return list_.GetItemData(row, &kind, nullptr) && IsMismatchRow(kind);
}

const QIcon& CResultListModel::MismatchIcon()
{
    static const QIcon icon = LoadProgramIcon(IconResource::Mismatch);
    return icon;
}

QVariant CResultListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= shownColumns_)
        return {};
    return QString::fromStdString(list_.GetColumnTitle(section));
}

void CResultListModel::Synchronise()
{
    // Cleared before the store is read: a change that arrives during the run then posts a new
    // synchronisation instead of being lost.
    synchronisePosted_ = false;
    synchronised_.start();
    if (columnsPending_.exchange(false) || shownColumns_ != list_.GetColumnCount())
        SynchroniseColumns();
    SynchroniseRows();
    if (sortStatePending_.exchange(false))
        emit SortStateChanged();
    // Comes after the rows, so the view already has those the selection refers to. The ranges of
    // the separate changes were not kept, hence the whole list is reported.
    if (selectionPending_.exchange(false) && shownRows_ > 0)
        emit StoreSelectionChanged(0, shownRows_ - 1);
}

// Brings the announced rows up to the store's count. With 100 shown and 130 stored, rows 100 to
// 129 are inserted; this is right only while the first 100 have kept their places, and
// resetPending_ is set when they may not have.
void CResultListModel::SynchroniseRows()
{
    if (resetPending_.exchange(false)) {
        beginResetModel();
        shownRows_ = list_.GetItemCount();
        endResetModel();
        return;
    }
    const int count = list_.GetItemCount();
    if (count > shownRows_) {
        // Rows appended meanwhile beyond count come with a synchronisation of their own.
        beginInsertRows({}, shownRows_, count - 1);
        shownRows_ = count;
        endInsertRows();
    } else if (count < shownRows_) {
        // A smaller count does not tell which rows went, so the view starts afresh.
        beginResetModel();
        shownRows_ = list_.GetItemCount();
        endResetModel();
    }
}

// Columns are taken to come and go at the right-hand end. The headers are refreshed even when the
// count is the same, since a title may have changed.
void CResultListModel::SynchroniseColumns()
{
    const int count = list_.GetColumnCount();
    if (count > shownColumns_) {
        beginInsertColumns({}, shownColumns_, count - 1);
        shownColumns_ = count;
        endInsertColumns();
    } else if (count < shownColumns_) {
        beginRemoveColumns({}, count, shownColumns_ - 1);
        shownColumns_ = count;
        endRemoveColumns();
    }
    if (shownColumns_ > 0)
        emit headerDataChanged(Qt::Horizontal, 0, shownColumns_ - 1);
    emit ColumnsChanged();
}

void CResultListModel::OnRowsAboutToBeInserted(CResultList& list, int first, int count)
{
    if (!Immediate()) {
        // Only an append keeps the rows shown so far where they are.
        foreignInsertReorders_ = first != list.GetItemCount();
        return;
    }
    // A reset is still owed to the view; one reset around this insertion settles both.
    if (resetPending_) {
        beginResetModel();
        resetAnnounced_ = true;
        return;
    }
    // The view must know all earlier rows before first makes sense to it. With 10 shown and 12
    // stored, an insertion at 12 first announces rows 10 and 11.
    SynchroniseRows();
    beginInsertRows({}, first, first + count - 1);
    insertAnnounced_ = true;
}

void CResultListModel::OnRowsInserted(CResultList& list, int, int count)
{
    if (!Immediate()) {
        if (foreignInsertReorders_)
            resetPending_ = true;
        PostSynchronise();
        return;
    }
    // Closes whichever announcement was opened before the insertion; Qt requires each begin call
    // to be matched by its own end call, with the count changed in between.
    if (resetAnnounced_) {
        resetAnnounced_ = false;
        resetPending_ = false;
        shownRows_ = list.GetItemCount();
        endResetModel();
    } else if (insertAnnounced_) {
        insertAnnounced_ = false;
        shownRows_ += count;
        endInsertRows();
    }
}

void CResultListModel::OnAboutToClear(CResultList&)
{
    if (!Immediate())
        return;
    beginResetModel();
    resetAnnounced_ = true;
}

void CResultListModel::OnCleared(CResultList& list)
{
    if (!Immediate()) {
        resetPending_ = true;
        PostSynchronise();
        return;
    }
    // The reset also covers anything that was pending, so the flag is dropped with it.
    resetAnnounced_ = false;
    resetPending_ = false;
    shownRows_ = list.GetItemCount();
    endResetModel();
}

void CResultListModel::OnAboutToSort(CResultList&)
{
    if (!Immediate())
        return;
    // The sort reorders the store's rows, those not yet shown included: show them first.
    SynchroniseRows();
    // Sent while the rows are still in their old order, so that views can save their persistent
    // indexes before OnSorted remaps them.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
}

// previousRow gives the old row for each new one, and the indexes need the opposite. {2, 0, 1}
// inverts to {1, 2, 0}: an index at old row 2 moves to row 0, and so a view's selection and
// current cell follow their rows.
void CResultListModel::OnSorted(CResultList&, const std::vector<int>& previousRow)
{
    if (!Immediate()) {
        resetPending_ = true;
        PostSynchronise();
        return;
    }
    std::vector<int> newRow(previousRow.size(), -1);
    for (size_t row = 0; row < previousRow.size(); ++row) {
        // Entries out of range are skipped; an index whose old row gets no new one becomes
        // invalid.
        if (previousRow[row] >= 0 && static_cast<size_t>(previousRow[row]) < newRow.size())
            newRow[static_cast<size_t>(previousRow[row])] = static_cast<int>(row);
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const int row = static_cast<size_t>(index.row()) < newRow.size() ? newRow[static_cast<size_t>(index.row())]
                                                                         : -1;
        after.push_back(row >= 0 ? createIndex(row, index.column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CResultListModel::OnSortStateChanged(CResultList&)
{
    if (Immediate()) {
        emit SortStateChanged();
        return;
    }
    // The flag is set before posting, since the interface thread may run the synchronisation at
    // once.
    sortStatePending_ = true;
    PostSynchronise();
}

void CResultListModel::OnSelectionChanged(CResultList&, int first, int last)
{
    if (Immediate()) {
        emit StoreSelectionChanged(first, last);
        return;
    }
    // The range is dropped here; Synchronise reports all rows instead.
    selectionPending_ = true;
    PostSynchronise();
}

void CResultListModel::OnColumnsChanged(CResultList&)
{
    if (Immediate()) {
        SynchroniseColumns();
        return;
    }
    columnsPending_ = true;
    PostSynchronise();
}

// While one of these lives, changes made on the model's thread are deferred as foreign ones are.
// They nest: with two alive, the end of the inner one leaves the depth at 1 and does nothing, and
// the outer one synchronises at once, without waiting for the interval.
CResultListModel::CBulkUpdate::CBulkUpdate(CResultListModel& model) : model_(model)
{
    ++model_.bulkDepth_;
}

CResultListModel::CBulkUpdate::~CBulkUpdate()
{
    if (--model_.bulkDepth_ == 0)
        model_.Synchronise();
}
