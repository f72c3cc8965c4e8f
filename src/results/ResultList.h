#pragma once
// The rows of the results list, kept apart from any widget: six column texts and a ListItemData
// per row, the columns, the selection, the sort state and the list lock. The desktop program's
// list view is a thin model over it; export and search work on it directly.
//
// Threads: a worker may insert while the interface thread reads, so every read and write of the
// rows is guarded inside; readers get copies. Insertion, sorting, clearing and select-all also
// hold the list lock (CListLock) for their whole run, as the export does, so that none of them
// sees the rows change under it.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "results/ColumnRanks.h"
#include "results/ListItemData.h"
#include "results/ListLock.h"
#include "results/ResultListEvents.h"
#include "results/RowColors.h"
#include "results/RowRecords.h"
#include "results/TextArena.h"

// The texts of a row, in column order. A database listing keeps a rule's strength where a file's
// name goes and its source file and line where the path goes.
inline constexpr int kColumnName = 0;
inline constexpr int kColumnDescription = 1;
inline constexpr int kColumnMimeType = 2;
inline constexpr int kColumnExtension = 3;
inline constexpr int kColumnEncoding = 4;
inline constexpr int kColumnPath = 5;
inline constexpr int kColumnStrength = kColumnName;
inline constexpr int kColumnSource = kColumnPath;
inline constexpr int kRowTextCount = 6;

// A column's title over the rows of files, or over a database listing (`listing`).
constexpr const char* ColumnTitle(int column, bool listing = false)
{
    constexpr const char* kTitles[kRowTextCount] = {"Name", "Description", "Type", "Extension", "Encoding", "Path"};
    if (listing && column == kColumnStrength)
        return "Strength";
    if (listing && column == kColumnSource)
        return "File / Line #";
    return column >= 0 && column < kRowTextCount ? kTitles[column] : "";
}
using ListRowTexts = std::array<std::string, kRowTextCount>;

struct ListColumn {
    std::string title;
    // Pixels; a column of width 0 is hidden and left out of exports.
    int width = 0;
};

// How a sort compares keys; the values are those the main window sets.
enum class SortKind : int32_t { Text = 0, UnsignedDecimal = 3 };

enum class SortArrow { None, Up, Down };

class CResultList {
public:
    // A sort key holds at most this many characters of its cell.
    static constexpr size_t kSortKeyCharacters = 259;
    // Width of a column that SetColumnTitle has to create.
    static constexpr int kDefaultColumnWidth = 100;

    explicit CResultList(CResultListEvents* events = nullptr);
    virtual ~CResultList() = default;
    CResultList(const CResultList&) = delete;
    CResultList& operator=(const CResultList&) = delete;

    // Not owned; set it before other threads use the list.
    void SetEvents(CResultListEvents* events) { events_ = events; }

    void AddColumn(std::string title, int width);
    // Renames a column; an index past the last one adds a column of the default width.
    void SetColumnTitle(int index, std::string title);
    bool SetColumnWidth(int index, int width);
    int GetColumnCount() const;
    std::string GetColumnTitle(int index) const;
    int GetColumnWidth(int index) const;

    // Inserts a row at `index` (past the end appends) and returns its index, or -1 when the index
    // is negative, the lock could not be had or memory ran out; a failed insertion leaves no row.
    int InsertItem(ListRowTexts texts, int index, uint64_t kind, void* userData = nullptr, const MatchRule& rule = {});
    int AppendItem(ListRowTexts texts, uint64_t kind, void* userData = nullptr, const MatchRule& rule = {});
    // Deletes every row and restarts the serials; the sort state stays until ClearSortIndicator.
    bool Clear();

    int GetItemCount() const;
    // The cell text; empty for a row or column that does not exist.
    std::string GetItemText(int row, int column) const;
    // False for a row that does not exist or when neither output is wanted.
    bool GetItemData(int row, uint64_t* kind, void** userData) const;
    bool GetItemRecord(int row, ListItemData& data) const;

    bool IsSelected(int row) const;
    void SetSelected(int row, bool selected);
    // Selects `row` alone, as a single-selection list does.
    void SelectOnly(int row);
    void ClearSelection();
    bool SelectAll();
    // The lowest selected index, -1 when none is selected.
    int GetFirstSelected() const;

    void SetSortKind(SortKind kind);
    SortKind GetSortKind() const;
    // A header click: ascending for a new column, the other direction for the same one. False
    // when the column does not exist or the lock could not be had (the sort state is kept then).
    bool SortByColumn(int column);
    void ClearSortIndicator();
    // -1 while the list is unsorted.
    int GetSortColumn() const;
    bool IsSortAscending() const;
    SortArrow GetSortArrow(int column) const;

    // Results rows are coloured by kind; rows without a kind colour alternate.
    virtual RgbColor GetItemBackColor(int row, int column) const;
    virtual RgbColor GetItemTextColor(int row, int column) const;
    void SetAlternateRowColor(RgbColor color);
    RgbColor GetAlternateRowColor() const;

    CListLock& GetLock() const { return lock_; }
    std::chrono::milliseconds GetLockWait() const { return std::chrono::milliseconds(lockWaitMs_.load()); }
    void SetLockWait(std::chrono::milliseconds wait) { lockWaitMs_.store(wait.count()); }

private:
    struct CachedRanks {
        int column = 0;
        SortKind kind = SortKind::Text;
        ColumnRanks ranks;
    };

    size_t RowCount() const { return order_.size() - front_; }
    uint32_t SerialAt(size_t row) const { return order_[front_ + row]; }
    bool ValidRow(int row) const { return row >= 0 && static_cast<size_t>(row) < RowCount(); }
    std::string_view Cell(uint32_t serial, int column) const;
    bool ReserveOneMore(size_t at);
    bool PrepareRow(const ListRowTexts& texts, const ListItemData& data, PackedRow& row);
    void PutRow(size_t at, const PackedRow& row);
    const ColumnRanks& RanksOf(int column, SortKind kind);
    void DeselectAllBut(int keep, int& first, int& last);
    void NotifySelection(int first, int last);

    mutable std::shared_mutex dataMutex_;
    mutable CListLock lock_;
    std::atomic<std::chrono::milliseconds::rep> lockWaitMs_{CListLock::kDefaultWait.count()};
    CResultListEvents* events_;
    // Rows keep their texts and records where they were inserted (a row's serial is its place
    // there); a sort only reorders order_, the serial of each row as shown.
    CTextArena texts_{kRowTextCount};
    CRowRecords records_;
    // The rows are order_[front_] on; the free slots before them make inserting at the top (as
    // the database listing does for every entry) as cheap as appending.
    std::vector<uint32_t> order_;
    size_t front_ = 0;
    size_t selectedCount_ = 0;
    // The ranks of the columns sorted since the rows last changed; touched under the list lock.
    std::vector<CachedRanks> ranks_;
    std::vector<ListColumn> columns_;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    SortKind sortKind_ = SortKind::Text;
    RgbColor alternateRowColor_ = kDefaultAlternateRowColor;
};
