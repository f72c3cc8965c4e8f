#pragma once
// The item model over a CResultList: the view reads the store's rows, colours and column titles
// through it, and never holds copies of them.
//
// Threads: the store may change on any thread (the analysis appends rows from its workers), but
// a Qt model must announce its changes on its own thread. A change made on the model's thread
// is announced exactly and at once; a change made elsewhere only marks what changed and posts a
// synchronisation, so that rows appended by a worker reach the view in batches through the
// event queue (at most one every 100 ms) and the worker never touches a widget nor waits for
// the interface thread. Until
// then the model shows a prefix of the store's rows: workers only append, and the changes that
// reorder or drop rows on another thread (a reparse clears the list) are announced as a reset.

#include "results/ResultList.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QIcon>

#include <atomic>

class CResultListModel : public QAbstractTableModel, public CResultListEvents {
    Q_OBJECT
public:
    // Becomes the store's events; the store must outlive the model.
    explicit CResultListModel(CResultList& list, QObject* parent = nullptr);
    ~CResultListModel() override;

    CResultList& List() const { return list_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Brings the model up to the store at once (the queued synchronisation does the same).
    void Synchronise();

    // While one exists, changes made on the model's thread are collected like a worker's and
    // announced as one reset at its end: a listing of many thousand rows, inserted one by one
    // at the top, is then one announcement instead of one per row.
    class CBulkUpdate {
    public:
        explicit CBulkUpdate(CResultListModel& model);
        ~CBulkUpdate();
        CBulkUpdate(const CBulkUpdate&) = delete;
        CBulkUpdate& operator=(const CBulkUpdate&) = delete;

    private:
        CResultListModel& model_;
    };

signals:
    void ColumnsChanged();
    void SortStateChanged();
    // Rows first to last may have changed their selection in the store.
    void StoreSelectionChanged(int first, int last);

private:
    bool IsMismatch(int row) const;
    QString ShownText(int row, int column) const;
    static const QIcon& MismatchIcon();
    bool Immediate() const;
    void PostSynchronise();
    void ScheduleSynchronise();
    void SynchroniseRows();
    void SynchroniseColumns();

    void OnRowsAboutToBeInserted(CResultList& list, int first, int count) override;
    void OnRowsInserted(CResultList& list, int first, int count) override;
    void OnAboutToClear(CResultList& list) override;
    void OnCleared(CResultList& list) override;
    void OnAboutToSort(CResultList& list) override;
    void OnSorted(CResultList& list, const std::vector<int>& previousRow) override;
    void OnSortStateChanged(CResultList& list) override;
    void OnSelectionChanged(CResultList& list, int first, int last) override;
    void OnColumnsChanged(CResultList& list) override;

    static constexpr qint64 kForeignSynchroniseIntervalMs = 100;

    CResultList& list_;
    // When the view last heard of the store's changes; model's thread only.
    QElapsedTimer synchronised_;
    // Rows and columns the view has been told of; read and written on the model's thread only.
    int shownRows_ = 0;
    int shownColumns_ = 0;
    int bulkDepth_ = 0;
    // What changed elsewhere, for the next synchronisation.
    std::atomic<bool> resetPending_{false};
    std::atomic<bool> columnsPending_{false};
    std::atomic<bool> sortStatePending_{false};
    std::atomic<bool> selectionPending_{false};
    std::atomic<bool> synchronisePosted_{false};
    // Set between the two halves of an insertion on the model's thread.
    bool insertAnnounced_ = false;
    bool resetAnnounced_ = false;
    // Set by a worker's insertion that was not an append; read under the list lock.
    bool foreignInsertReorders_ = false;
};

// The Qt form of a store colour.
QColor ToQColor(RgbColor color);
