#include "results/ResultList.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <iterator>
#include <mutex>
#include <new>
#include <numeric>

#include "support/Text.h"

namespace {

using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;

// A key that does not start with a decimal number counts as 0.
uint64_t DecimalKey(std::string_view text)
{
    const size_t start = std::min(text.find_first_not_of(' '), text.size());
    uint64_t value = 0;
    if (std::from_chars(text.data() + start, text.data() + text.size(), value).ec != std::errc())
        return 0;
    return value;
}

template <typename Key>
std::vector<int> StableOrder(const std::vector<Key>& keys, bool ascending)
{
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so that rows with equal keys keep the order the user saw.
    if (ascending)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[b] < keys[a]; });
    return order;
}

} // namespace

CResultList::CResultList(CResultListEvents* events) : events_(events) {}

void CResultList::AddColumn(std::string title, int width)
{
    {
        WriteLock guard(dataMutex_);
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

// Growing the storage is the only step of an insertion that can fail, so it is done before the
// insertion is announced: a view never hears of a row that then does not come.
bool CResultList::ReserveOneMore(size_t at)
{
    WriteLock guard(dataMutex_);
    const size_t count = RowCount();
    if (count >= static_cast<size_t>(INT_MAX))
        return false;
    try {
        if (at == 0 && count > 0 && front_ == 0) {
            const size_t headroom = std::max<size_t>(64, count);
            std::vector<Row> grown;
            grown.reserve(headroom + count);
            grown.resize(headroom);
            std::move(rows_.begin(), rows_.end(), std::back_inserter(grown));
            rows_.swap(grown);
            front_ = headroom;
        } else if (at != 0 && rows_.size() == rows_.capacity()) {
            rows_.reserve(std::max<size_t>(64, rows_.size() * 2));
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

void CResultList::PutRow(size_t at, Row row)
{
    if (at == 0 && front_ > 0 && RowCount() > 0)
        rows_[--front_] = std::move(row);
    else
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(front_ + at), std::move(row));
}

int CResultList::InsertItem(ListRowTexts texts, int index, uint64_t kind, void* userData, const MatchRule& rule)
{
    if (index < 0)
        return -1;
    CListLockGuard lock(lock_, GetLockWait());
    if (!lock.Held())
        return -1;
    const int at = std::min(index, GetItemCount());
    if (!ReserveOneMore(static_cast<size_t>(at)))
        return -1;
    if (events_)
        events_->OnRowsAboutToBeInserted(*this, at, 1);
    {
        WriteLock guard(dataMutex_);
        PutRow(static_cast<size_t>(at), Row{std::move(texts), ListItemData{kind, userData, itemSerial_++, rule}, false});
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
        // Swapping with an empty vector gives the memory back, as dropping the row heap did.
        std::vector<Row>().swap(rows_);
        front_ = 0;
        itemSerial_ = 0;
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
    if (!ValidRow(row) || column < 0 || column >= kRowTextCount)
        return {};
    return RowAt(row).texts[column];
}

bool CResultList::GetItemData(int row, uint64_t* kind, void** userData) const
{
    if (!kind && !userData)
        return false;
    ListItemData data;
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
    data = RowAt(row).data;
    return true;
}

bool CResultList::IsSelected(int row) const
{
    ReadLock guard(dataMutex_);
    return ValidRow(row) && RowAt(row).selected;
}

void CResultList::SetSelected(int row, bool selected)
{
    {
        WriteLock guard(dataMutex_);
        if (!ValidRow(row) || RowAt(row).selected == selected)
            return;
        RowAt(row).selected = selected;
    }
    NotifySelection(row, row);
}

void CResultList::SelectOnly(int row)
{
    int first = INT_MAX;
    int last = -1;
    {
        WriteLock guard(dataMutex_);
        if (!ValidRow(row))
            return;
        for (int i = 0; i < static_cast<int>(RowCount()); ++i) {
            const bool selected = i == row;
            if (RowAt(i).selected != selected) {
                RowAt(i).selected = selected;
                first = std::min(first, i);
                last = i;
            }
        }
    }
    if (last >= 0)
        NotifySelection(first, last);
}

void CResultList::ClearSelection()
{
    int first = INT_MAX;
    int last = -1;
    {
        WriteLock guard(dataMutex_);
        for (int i = 0; i < static_cast<int>(RowCount()); ++i) {
            if (RowAt(i).selected) {
                RowAt(i).selected = false;
                first = std::min(first, i);
                last = i;
            }
        }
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
            RowAt(i).selected = true;
        count = static_cast<int>(RowCount());
    }
    if (count > 0)
        NotifySelection(0, count - 1);
    return true;
}

int CResultList::GetFirstSelected() const
{
    ReadLock guard(dataMutex_);
    for (size_t i = 0; i < RowCount(); ++i) {
        if (RowAt(i).selected)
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
    sortKind_ = kind;
}

SortKind CResultList::GetSortKind() const
{
    ReadLock guard(dataMutex_);
    return sortKind_;
}

// Every key is read once before sorting, so a comparison is two look-ups and one compare even for
// hundreds of thousands of rows. Text keys are the folded keys of the program's case rule, whose
// byte order is the order of the folded characters, in a quarter of the memory of wide text.
std::vector<int> CResultList::SortedOrder(int column, bool ascending, SortKind kind) const
{
    ReadLock guard(dataMutex_);
    const size_t count = RowCount();
    const auto cell = [&](size_t row) {
        return column < kRowTextCount ? std::string_view(RowAt(row).texts[column]) : std::string_view();
    };
    if (kind == SortKind::UnsignedDecimal) {
        std::vector<uint64_t> keys;
        keys.reserve(count);
        for (size_t row = 0; row < count; ++row)
            keys.push_back(DecimalKey(text::CutToCharacters(cell(row), kSortKeyCharacters)));
        return StableOrder(keys, ascending);
    }
    std::vector<std::string> keys;
    keys.reserve(count);
    for (size_t row = 0; row < count; ++row)
        keys.push_back(text::FoldedKey(cell(row), kSortKeyCharacters));
    return StableOrder(keys, ascending);
}

void CResultList::ApplyOrder(const std::vector<int>& order)
{
    std::vector<Row> sorted;
    sorted.reserve(order.size());
    for (int from : order)
        sorted.push_back(std::move(RowAt(from)));
    rows_.swap(sorted);
    front_ = 0;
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
        ascending = column != sortColumn_ || !sortAscending_;
        kind = sortKind_;
    }
    std::vector<int> order;
    try {
        order = SortedOrder(column, ascending, kind);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (events_)
        events_->OnAboutToSort(*this);
    {
        WriteLock guard(dataMutex_);
        ApplyOrder(order);
        sortColumn_ = column;
        sortAscending_ = ascending;
    }
    if (events_) {
        events_->OnSorted(*this, order);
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
    if (column < 0 || column != sortColumn_)
        return SortArrow::None;
    return sortAscending_ ? SortArrow::Up : SortArrow::Down;
}

RgbColor CResultList::GetItemBackColor(int row, int /*column*/) const
{
    ReadLock guard(dataMutex_);
    if (!ValidRow(row))
        return AlternateRowColor(row < 0 ? 0 : static_cast<size_t>(row), alternateRowColor_);
    return ResultRowBackColor(RowAt(row).data.kind, static_cast<size_t>(row), alternateRowColor_);
}

RgbColor CResultList::GetItemTextColor(int /*row*/, int /*column*/) const
{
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
