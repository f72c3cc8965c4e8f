#include "results/ColumnRanks.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "support/Text.h"

namespace {

// The folded key of every row, by serial, one after another.
struct FoldedKeys {
    std::string bytes;
    std::vector<size_t> ends;

    std::string_view Key(uint32_t serial) const
    {
        const size_t begin = serial == 0 ? 0 : ends[serial - 1];
        return {bytes.data() + begin, ends[serial] - begin};
    }
};

FoldedKeys FoldKeys(uint32_t count, const SerialCell& cell, size_t maxCharacters)
{
    FoldedKeys keys;
    keys.ends.reserve(count);
    for (uint32_t serial = 0; serial < count; ++serial) {
        text::AppendFoldedKey(keys.bytes, cell(serial), maxCharacters);
        keys.ends.push_back(keys.bytes.size());
    }
    return keys;
}

// Each distinct key once (the serial of its first row) and each row's distinct key.
struct DistinctKeys {
    std::vector<uint32_t> firstSerial;
    std::vector<uint32_t> keyOf;
};

// Open addressing: a slot holds the upper half of the key's hash and its index + 1, so that most
// probes that do not match are told apart without reading the key.
DistinctKeys FindDistinct(const FoldedKeys& keys, uint32_t count)
{
    size_t slotCount = 16;
    while (slotCount < 2 * static_cast<size_t>(count))
        slotCount *= 2;
    const size_t mask = slotCount - 1;
    std::vector<uint64_t> slots(slotCount, 0);
    DistinctKeys distinct;
    distinct.keyOf.resize(count);
    for (uint32_t serial = 0; serial < count; ++serial) {
        const std::string_view key = keys.Key(serial);
        const uint64_t hash = std::hash<std::string_view>()(key);
        const uint64_t tag = hash >> 32;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const uint64_t held = slots[slot];
            if (held == 0) {
                distinct.firstSerial.push_back(serial);
                distinct.keyOf[serial] = static_cast<uint32_t>(distinct.firstSerial.size() - 1);
                slots[slot] = (tag << 32) | distinct.firstSerial.size();
                break;
            }
            const auto index = static_cast<uint32_t>(held) - 1;
            if ((held >> 32) == tag && keys.Key(distinct.firstSerial[index]) == key) {
                distinct.keyOf[serial] = index;
                break;
            }
        }
    }
    return distinct;
}

// Sixteen bytes of a key from some depth on, big-endian so that comparing the numbers compares
// the bytes, and how many bytes of the key remain there (kMore for more than sixteen). Two keys
// with equal windows and fewer remaining bytes than kMore are equal up to their lengths, so
// the shorter one is a beginning of the other.
struct Window {
    uint64_t high = 0;
    uint64_t low = 0;
    uint32_t key = 0;
    uint32_t remaining = 0;
};

constexpr uint32_t kMore = 17;

bool WindowLess(const Window& a, const Window& b)
{
    if (a.high != b.high)
        return a.high < b.high;
    if (a.low != b.low)
        return a.low < b.low;
    return a.remaining < b.remaining;
}

bool WindowEqual(const Window& a, const Window& b)
{
    return a.high == b.high && a.low == b.low && a.remaining == b.remaining;
}

uint64_t LoadBigEndian(std::string_view key, size_t at)
{
    if (at + 8 <= key.size()) {
        uint64_t value = 0;
        std::memcpy(&value, key.data() + at, 8);
        if constexpr (std::endian::native == std::endian::little)
            value = __builtin_bswap64(value);
        return value;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
        value = (value << 8) | (at + i < key.size() ? static_cast<unsigned char>(key[at + i]) : 0u);
    return value;
}

void FillWindows(std::span<Window> windows, size_t depth, const FoldedKeys& keys, const DistinctKeys& distinct)
{
    for (Window& window : windows) {
        const std::string_view key = keys.Key(distinct.firstSerial[window.key]);
        window.high = LoadBigEndian(key, depth);
        window.low = LoadBigEndian(key, depth + 8);
        const size_t remaining = key.size() > depth ? key.size() - depth : 0;
        window.remaining = static_cast<uint32_t>(std::min<size_t>(remaining, kMore));
    }
}

// Sorts distinct keys by their windows at `depth`, then every run of equal windows by the next
// sixteen bytes. A run whose windows are all equal (a shared beginning) is not sorted at all.
void SortWindows(std::span<Window> windows, size_t depth, const FoldedKeys& keys, const DistinctKeys& distinct)
{
    FillWindows(windows, depth, keys, distinct);
    const auto differs = [&](const Window& window) { return !WindowEqual(window, windows.front()); };
    if (std::any_of(windows.begin(), windows.end(), differs))
        std::sort(windows.begin(), windows.end(), WindowLess);
    for (size_t first = 0; first < windows.size();) {
        size_t last = first + 1;
        while (last < windows.size() && WindowEqual(windows[last], windows[first]))
            ++last;
        // Distinct keys with equal windows go on past them.
        if (last - first > 1 && windows[first].remaining == kMore)
            SortWindows(windows.subspan(first, last - first), depth + 16, keys, distinct);
        first = last;
    }
}

ColumnRanks RanksOfDistinct(const DistinctKeys& distinct, const std::vector<uint32_t>& rankOfKey)
{
    ColumnRanks ranks;
    ranks.distinct = static_cast<uint32_t>(rankOfKey.size());
    ranks.rankOf.resize(distinct.keyOf.size());
    for (size_t serial = 0; serial < distinct.keyOf.size(); ++serial)
        ranks.rankOf[serial] = rankOfKey[distinct.keyOf[serial]];
    return ranks;
}

// A key that does not start with a decimal number counts as 0.
uint64_t DecimalKey(std::string_view text)
{
    const size_t start = std::min(text.find_first_not_of(' '), text.size());
    uint64_t value = 0;
    if (std::from_chars(text.data() + start, text.data() + text.size(), value).ec != std::errc())
        return 0;
    return value;
}

} // namespace

ColumnRanks RankTextKeys(uint32_t count, const SerialCell& cell, size_t maxCharacters)
{
    const FoldedKeys keys = FoldKeys(count, cell, maxCharacters);
    const DistinctKeys distinct = FindDistinct(keys, count);
    std::vector<Window> windows(distinct.firstSerial.size());
    for (size_t key = 0; key < windows.size(); ++key)
        windows[key].key = static_cast<uint32_t>(key);
    SortWindows(windows, 0, keys, distinct);
    std::vector<uint32_t> rankOfKey(windows.size());
    for (size_t rank = 0; rank < windows.size(); ++rank)
        rankOfKey[windows[rank].key] = static_cast<uint32_t>(rank);
    return RanksOfDistinct(distinct, rankOfKey);
}

ColumnRanks RankDecimalKeys(uint32_t count, const SerialCell& cell, size_t maxCharacters)
{
    std::vector<std::pair<uint64_t, uint32_t>> keys(count);
    for (uint32_t serial = 0; serial < count; ++serial)
        keys[serial] = {DecimalKey(text::CutToCharacters(cell(serial), maxCharacters)), serial};
    std::sort(keys.begin(), keys.end());
    ColumnRanks ranks;
    ranks.rankOf.resize(count);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0 && keys[i].first != keys[i - 1].first)
            ++ranks.distinct;
        ranks.rankOf[keys[i].second] = ranks.distinct;
    }
    if (count > 0)
        ++ranks.distinct;
    return ranks;
}

std::vector<int> OrderByRank(std::span<const uint32_t> serialAtRow, const ColumnRanks& ranks, bool ascending)
{
    const auto rankAt = [&](size_t row) {
        const uint32_t rank = ranks.rankOf[serialAtRow[row]];
        return ascending ? rank : ranks.distinct - 1 - rank;
    };
    // Counting sort: rows of one rank land in the order they had.
    std::vector<size_t> next(static_cast<size_t>(ranks.distinct) + 1, 0);
    for (size_t row = 0; row < serialAtRow.size(); ++row)
        ++next[rankAt(row) + 1];
    for (size_t rank = 1; rank < next.size(); ++rank)
        next[rank] += next[rank - 1];
    std::vector<int> previousRow(serialAtRow.size());
    for (size_t row = 0; row < serialAtRow.size(); ++row)
        previousRow[next[rankAt(row)]++] = static_cast<int>(row);
    return previousRow;
}
