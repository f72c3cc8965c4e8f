/*
 * Keeps each row's texts and record under its serial and shows the rows through order_, whose
 * entries from front_ on are the serials in display order. Inserting, clearing, sorting and
 * selecting all hold the list lock throughout and take dataMutex_ for short spans inside it; other
 * reads and selection changes take dataMutex_ alone. Events are raised with dataMutex_ released,
 * so a handler can read the list. Those four operations still hold the list lock at that point, so
 * a handler that starts another of them waits out the lock wait and fails.
 */
#include "results/ResultList.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <new>
#include <span>

namespace {

using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;

} // namespace

CResultList::CResultList(CResultListEvents* events) : events_(events)
{ }

void CResultList::AddColumn(std::string title, int width)
{
    {
        WriteLock guard(dataMutex_);
        // A negative width is stored as 0, which hides the column.
        columns_.push_back({std::move(title), std::max(width, 0)});
    }
    if (events_)
        events_->OnColumnsChanged(*this);
}

void CResultList::SetColumnTitle(int index, std::string title)
{
    if (index < 0)
        return;
    {
        WriteLock guard(dataMutex_);
        // However far past the end the index lies, one column is added: with 2 columns, index 7
        // creates column 2.
        if (static_cast<size_t>(index) < columns_.size())
            columns_[index].title = std::move(title);
        else
            columns_.push_back({std::move(title), kDefaultColumnWidth});
    }
    if (events_)
        events_->OnColumnsChanged(*this);
}

bool CResultList::SetColumnWidth(int index, int width)
{
    {
        WriteLock guard(dataMutex_);
        if (index < 0 || static_cast<size_t>(index) >= columns_.size() || width < 0)
            return false;
        columns_[index].width = width;
    }
    if (events_)
        events_->OnColumnsChanged(*this);
    return true;
}

int CResultList::GetColumnCount() const
{
    ReadLock guard(dataMutex_);
    return static_cast<int>(columns_.size());
}

std::string CResultList::GetColumnTitle(int index) const
{
    ReadLock guard(dataMutex_);
    if (index < 0 || static_cast<size_t>(index) >= columns_.size())
        return {};
    return columns_[index].title;
}

int CResultList::GetColumnWidth(int index) const
{
    ReadLock guard(dataMutex_);
    if (index < 0 || static_cast<size_t>(index) >= columns_.size())
        return 0;
    return columns_[index].width;
}

// Call it with dataMutex_ held and finish with the view before letting go; GetItemText copies it
// for that reason. A column outside 0 to 5 reads as empty.
std::string_view CResultList::Cell(uint32_t serial, int column) const
{
    return column >= 0 && column < kRowTextCount ? texts_.Text(records_.Texts(serial), static_cast<size_t>(column))
                                                 : std::string_view();
}

// Growing the storage is the only step of an insertion that can fail, so it is done before the
// insertion is announced: a view never hears of a row that then does not come.
bool CResultList::ReserveOneMore(size_t at)
{
    WriteLock guard(dataMutex_);
    const size_t count = RowCount();
    // Row indexes are int in the whole interface, so the count must stay within that range.
    if (count >= static_cast<size_t>(INT_MAX))
        return false;
    try {
        records_.Reserve(static_cast<size_t>(records_.Count()) + 1);
        const bool intoHeadroom = at == 0 && count > 0 && front_ > 0;
        // Inserting at the top with no free slot rebuilds the order with as many free slots as
        // rows, at least 64. With 100 rows, front_ becomes 100 and the next 100 insertions at the
        // top just step it down.
        if (at == 0 && count > 0 && front_ == 0) {
            const size_t headroom = std::max<size_t>(64, count);
            std::vector<uint32_t> grown;
            grown.reserve(headroom + count);
            grown.resize(headroom);
            grown.insert(grown.end(), order_.begin(), order_.end());
            // The swap comes after everything that can throw, so running out of memory leaves the
            // old order intact.
            order_.swap(grown);
            front_ = headroom;
        } else if (!intoHeadroom && order_.size() == order_.capacity()) {
            // Doubling keeps appending cheap; asking for one more slot each time could copy the
            // whole order on every insertion.
            order_.reserve(std::max<size_t>(64, order_.size() * 2));
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// The row's texts and record are stored before it is announced, where no row refers to them yet.
bool CResultList::PrepareRow(const ListRowTexts& texts, const ListItemData& data, PackedRow& row)
{
    WriteLock guard(dataMutex_);
    try {
        row = records_.Pack(texts_.Store(texts), data);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Needs dataMutex_ held for writing, and ReserveOneMore called before it with the same position
// under the same hold of the list lock.
void CResultList::PutRow(size_t at, const PackedRow& row)
{
    records_.Append(row);
    // The serial is the place of the record just appended.
    const uint32_t serial = records_.Count() - 1;
    if (at == 0 && front_ > 0 && RowCount() > 0)
        order_[--front_] = serial;
    else
        order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(front_ + at), serial);
    // Ranks cover the serials that existed when they were made, so a new row makes them all stale.
    ranks_.clear();
}

int CResultList::InsertItem(ListRowTexts texts, int index, uint64_t kind, void* userData, const MatchRule& rule)
{
    if (index < 0)
        return -1;
    CListLockGuard lock(lock_, GetLockWait());
    if (!lock.Held())
        return -1;
    // AppendItem passes INT_MAX and relies on this clamp. The count cannot change before the row
    // is placed, because the list lock is held.
    const int at = std::min(index, GetItemCount());
    PackedRow row;
    // Both steps must succeed before the first event, since a failure after it would leave a view
    // expecting a row.
    if (!ReserveOneMore(static_cast<size_t>(at)) || !PrepareRow(texts, ListItemData{kind, userData, 0, rule}, row))
        return -1;
    if (events_)
        events_->OnRowsAboutToBeInserted(*this, at, 1);
    {
        WriteLock guard(dataMutex_);
        PutRow(static_cast<size_t>(at), row);
    }
    if (events_)
        events_->OnRowsInserted(*this, at, 1);
    return at;
}

int CResultList::AppendItem(ListRowTexts texts, uint64_t kind, void* userData, const MatchRule& rule)
{
    return InsertItem(std::move(texts), INT_MAX, kind, userData, rule);
}

bool CResultList::Clear()
{
    CListLockGuard lock(lock_, GetLockWait());
    if (!lock.Held())
        return false;
    if (events_)
        events_->OnAboutToClear(*this);
    {
        WriteLock guard(dataMutex_);
        // Dropping the blocks and swapping with empty vectors gives the memory back, as dropping
        // the row heap did.
        texts_.Clear();
        records_.Clear();
        std::vector<uint32_t>().swap(order_);
        std::vector<CachedRanks>().swap(ranks_);
        // This has to be reset together with order_: RowCount subtracts it from the size and would
        // wrap around on an empty order.
        front_ = 0;
        selectedCount_ = 0;
    }
    if (events_)
        events_->OnCleared(*this);
    return true;
}

int CResultList::GetItemCount() const
{
    ReadLock guard(dataMutex_);
    return static_cast<int>(RowCount());
}

std::string CResultList::GetItemText(int row, int column) const
{
    ReadLock guard(dataMutex_);
    if (!ValidRow(row))
        return {};
    return std::string(Cell(SerialAt(static_cast<size_t>(row)), column));
}

bool CResultList::GetItemData(int row, uint64_t* kind, void** userData) const
{
    if (!kind && !userData)
        return false;
    ListItemData data;
    // Kind and userData come from one read, so they belong to the same row even if another thread
    // inserts meanwhile.
    if (!GetItemRecord(row, data))
        return false;
    if (kind)
        *kind = data.kind;
    if (userData)
        *userData = data.userData;
    return true;
}

bool CResultList::GetItemRecord(int row, ListItemData& data) const
{
    ReadLock guard(dataMutex_);
    if (!ValidRow(row))
        return false;
    data = records_.Get(SerialAt(static_cast<size_t>(row)));
    return true;
}

bool CResultList::IsSelected(int row) const
{
    ReadLock guard(dataMutex_);
    return ValidRow(row) && records_.IsSelected(SerialAt(static_cast<size_t>(row)));
}

void CResultList::SetSelected(int row, bool selected)
{
    {
        WriteLock guard(dataMutex_);
        if (!ValidRow(row))
            return;
        const uint32_t serial = SerialAt(static_cast<size_t>(row));
        // Leaving early keeps selectedCount_ exact and raises no event when nothing changes.
        if (records_.IsSelected(serial) == selected)
            return;
        records_.SetSelected(serial, selected);
        selected ? ++selectedCount_ : --selectedCount_;
    }
    NotifySelection(row, row);
}

// Only as far as the last selected row, so that a click in a long list that had one row
// selected does not visit every row.
void CResultList::DeselectAllBut(int keep, int& first, int& last)
{
    size_t remaining = selectedCount_;
    for (size_t i = 0; i < RowCount() && remaining > 0; ++i) {
        const uint32_t serial = SerialAt(i);
        if (!records_.IsSelected(serial))
            continue;
        // The kept row counts as seen too; otherwise the loop would run on to the end of the list.
        --remaining;
        if (static_cast<int>(i) == keep)
            continue;
        records_.SetSelected(serial, false);
        --selectedCount_;
        first = std::min(first, static_cast<int>(i));
        last = std::max(last, static_cast<int>(i));
    }
}

void CResultList::SelectOnly(int row)
{
    // These start values mean that no row has changed; last stays -1 until one does.
    int first = INT_MAX;
    int last = -1;
    {
        WriteLock guard(dataMutex_);
        if (!ValidRow(row))
            return;
        DeselectAllBut(row, first, last);
        const uint32_t serial = SerialAt(static_cast<size_t>(row));
        if (!records_.IsSelected(serial)) {
            records_.SetSelected(serial, true);
            ++selectedCount_;
            first = std::min(first, row);
            last = std::max(last, row);
        }
    }
    // The range spans the changed rows and may include unchanged ones: with rows 2 and 5 selected,
    // choosing row 3 reports 2 to 5.
    if (last >= 0)
        NotifySelection(first, last);
}

void CResultList::ClearSelection()
{
    int first = INT_MAX;
    int last = -1;
    {
        WriteLock guard(dataMutex_);
        // No row has index -1, so none is kept.
        DeselectAllBut(-1, first, last);
    }
    if (last >= 0)
        NotifySelection(first, last);
}

bool CResultList::SelectAll()
{
    CListLockGuard lock(lock_, GetLockWait());
    if (!lock.Held())
        return false;
    int count = 0;
    {
        WriteLock guard(dataMutex_);
        for (size_t i = 0; i < RowCount(); ++i)
            records_.SetSelected(SerialAt(i), true);
        count = static_cast<int>(RowCount());
        selectedCount_ = RowCount();
    }
    if (count > 0)
        NotifySelection(0, count - 1);
    return true;
}

int CResultList::GetFirstSelected() const
{
    ReadLock guard(dataMutex_);
    // Spares a walk over the whole list when nothing is selected.
    if (selectedCount_ == 0)
        return -1;
    for (size_t i = 0; i < RowCount(); ++i) {
        if (records_.IsSelected(SerialAt(i)))
            return static_cast<int>(i);
    }
    return -1;
}

void CResultList::NotifySelection(int first, int last)
{
    if (events_)
        events_->OnSelectionChanged(*this, first, last);
}

void CResultList::SetSortKind(SortKind kind)
{
    WriteLock guard(dataMutex_);
    // Takes effect at the next SortByColumn; the rows are not placed again here.
    sortKind_ = kind;
}

SortKind CResultList::GetSortKind() const
{
    ReadLock guard(dataMutex_);
    return sortKind_;
}

// The ranks are made once per column and kept until the rows change, so that a second click on
// a header only places the rows again. They are read in serial order, the order in which the
// texts lie in memory.
const ColumnRanks& CResultList::RanksOf(int column, SortKind kind)
{
    // The kind is part of the key, since the same column ranks differently as text and as numbers.
    for (const CachedRanks& cached : ranks_) {
        if (cached.column == column && cached.kind == kind)
            return cached.ranks;
    }
    ColumnRanks ranks;
    {
        // A read lock is enough while the keys are built, so the interface can go on reading. The
        // caller must not hold dataMutex_ already, as it is not recursive.
        ReadLock guard(dataMutex_);
        const SerialCell cell = [&](uint32_t serial) { return Cell(serial, column); };
        ranks = kind == SortKind::UnsignedDecimal ? RankDecimalKeys(records_.Count(), cell, kSortKeyCharacters)
                                                  : RankTextKeys(records_.Count(), cell, kSortKeyCharacters);
    }
    ranks_.push_back({column, kind, std::move(ranks)});
    // The reference lasts until ranks_ changes, so the caller has to keep the list lock while
    // using it.
    return ranks_.back().ranks;
}

bool CResultList::SortByColumn(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return false;
    CListLockGuard lock(lock_, GetLockWait());
    if (!lock.Held())
        return false;
    bool ascending = true;
    SortKind kind = SortKind::Text;
    {
        ReadLock guard(dataMutex_);
        // Clicking column 2 three times sorts up, down and up again. After ClearSortIndicator the
        // stored column is -1, so the next click sorts up.
        ascending = column != sortColumn_ || !sortAscending_;
        kind = sortKind_;
    }
    std::vector<int> previousRow;
    std::vector<uint32_t> sorted;
    try {
        const ColumnRanks& ranks = RanksOf(column, kind);
        ReadLock guard(dataMutex_);
        // The free slots before front_ are not rows and must be left out. Each entry of the result
        // is the old index of the row that now stands there.
        previousRow = OrderByRank(std::span(order_).subspan(front_), ranks, ascending);
        sorted.resize(previousRow.size());
        // Serials 7, 4, 9 with previous rows 2, 0, 1 become 9, 7, 4.
        for (size_t row = 0; row < previousRow.size(); ++row)
            sorted[row] = SerialAt(static_cast<size_t>(previousRow[row]));
    } catch (const std::bad_alloc&) {
        // Nothing has been announced or changed yet, so the old order and sort state remain.
        return false;
    }
    if (events_)
        events_->OnAboutToSort(*this);
    {
        WriteLock guard(dataMutex_);
        // The new order has no free slots, so front_ must drop to 0 under the same lock. Selection
        // is stored by serial and moves with its rows.
        order_.swap(sorted);
        front_ = 0;
        sortColumn_ = column;
        sortAscending_ = ascending;
    }
    if (events_) {
        // The view needs the old indexes to move whatever it keeps per row, such as a current
        // item.
        events_->OnSorted(*this, previousRow);
        events_->OnSortStateChanged(*this);
    }
    return true;
}

void CResultList::ClearSortIndicator()
{
    {
        WriteLock guard(dataMutex_);
        if (sortColumn_ == -1)
            return;
        // The rows stay in their present order; only the mark of the sorted column goes.
        sortColumn_ = -1;
    }
    if (events_)
        events_->OnSortStateChanged(*this);
}

int CResultList::GetSortColumn() const
{
    ReadLock guard(dataMutex_);
    return sortColumn_;
}

bool CResultList::IsSortAscending() const
{
    ReadLock guard(dataMutex_);
    return sortAscending_;
}

SortArrow CResultList::GetSortArrow(int column) const
{
    ReadLock guard(dataMutex_);
    // The sign is tested because an unsorted list stores -1, which a column of -1 would otherwise
    // match.
    if (column < 0 || column != sortColumn_)
        return SortArrow::None;
    return sortAscending_ ? SortArrow::Up : SortArrow::Down;
}

RgbColor CResultList::GetItemBackColor(int row, int /*column*/) const
{
    ReadLock guard(dataMutex_);
    // A view may still ask about a row that is gone; it gets an alternating colour, with a
    // negative index treated as row 0.
    if (!ValidRow(row))
        return AlternateRowColor(row < 0 ? 0 : static_cast<size_t>(row), alternateRowColor_);
    return ResultRowBackColor(records_.Kind(SerialAt(static_cast<size_t>(row))), static_cast<size_t>(row),
                              alternateRowColor_);
}

RgbColor CResultList::GetItemTextColor(int /*row*/, int /*column*/) const
{
    // Text stays black for every kind, so the background alone tells kinds apart unless a derived
    // class overrides this.
    return kColorBlack;
}

void CResultList::SetAlternateRowColor(RgbColor color)
{
    WriteLock guard(dataMutex_);
    alternateRowColor_ = color;
}

RgbColor CResultList::GetAlternateRowColor() const
{
    ReadLock guard(dataMutex_);
    return alternateRowColor_;
}
