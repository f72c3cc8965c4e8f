/*
 * Turns each row's ListItemData into a small fixed-size record and back. Pack tries the small form
 * and otherwise keeps a full copy in wide_, marked by a flag that Get and Kind test before they
 * trust the other fields. Append must follow Pack with no other row added in between, because Pack
 * files a wide copy under the serial that Append is about to create. Selection lives in the
 * record's flags for packed and wide rows alike.
 */
#include "results/RowRecords.h"

#include <algorithm>
#include <limits>

namespace {

// One flags byte is shared: bits 0 and 1 hold the rule origin, bit 2 the selection, bit 3 the wide
// form and bits 4 to 6 the marks.
constexpr uint8_t kOriginBits = 0x03;
constexpr uint8_t kSelectedFlag = 0x04;
constexpr uint8_t kWideFlag = 0x08;
// The marks of archive members, mismatched names and text checks, kept beside the rule origin.
constexpr uint8_t kMemberFlag = 0x10;
constexpr uint8_t kMismatchFlag = 0x20;
constexpr uint8_t kTextCheckFlag = 0x40;
constexpr uint64_t kMarkBits = kRowKindArchiveMember | kRowKindMismatch | kRowKindTextCheck;

uint8_t MarkFlags(uint64_t kind)
{
    return static_cast<uint8_t>(((kind & kRowKindArchiveMember) ? kMemberFlag : 0) |
                                ((kind & kRowKindMismatch) ? kMismatchFlag : 0) |
                                ((kind & kRowKindTextCheck) ? kTextCheckFlag : 0));
}

uint64_t MarkBits(uint8_t flags)
{
    return ((flags & kMemberFlag) ? kRowKindArchiveMember : 0) | ((flags & kMismatchFlag) ? kRowKindMismatch : 0) |
           ((flags & kTextCheckFlag) ? kRowKindTextCheck : 0);
}

constexpr uint8_t kPackedResourceBit = 0x80;
constexpr uint8_t kPackedBaseKinds = 0x7F;

} // namespace

void CRowRecords::Reserve(size_t count)
{
    // Doubling keeps row-by-row calls from reallocating each time: with room for 100, asking for
    // 101 makes room for 200.
    if (count > rows_.capacity())
        rows_.reserve(std::max(count, rows_.capacity() * 2));
}

bool CRowRecords::PackKind(uint64_t kind, uint8_t& packed) const
{
    const uint64_t base = BaseRowKind(kind);
    if ((kind & ~(kRowKindMask | kRowKindPeResource | kMarkBits)) != 0 || base > kPackedBaseKinds)
        return false;
    packed = static_cast<uint8_t>(base | (IsPeResourceRow(kind) ? kPackedResourceBit : 0));
    return true;
}

// Names are told apart by pointer, not by text, and only the pointer is kept, so the strings must
// outlive these records.
bool CRowRecords::PackFile(const char* file, uint16_t& packed)
{
    if (!file) {
        packed = 0;
        return true;
    }
    if (const auto known = fileIndex_.find(file); known != fileIndex_.end()) {
        packed = known->second;
        return true;
    }
    if (files_.size() >= std::numeric_limits<uint16_t>::max())
        return false;
    files_.push_back(file);
    try {
        packed = static_cast<uint16_t>(files_.size());
        fileIndex_.emplace(file, packed);
    } catch (...) {
        files_.pop_back();
        throw;
    }
    return true;
}

PackedRow CRowRecords::Pack(TextLocation texts, const ListItemData& data)
{
    PackedRow row;
    row.texts = texts;
    row.userData = data.userData;
    const MatchRule& rule = data.rule;
    // PackFile comes last, so a row refused for another reason adds no name to the table.
    if (rule.strength <= std::numeric_limits<uint32_t>::max() && rule.origin <= kOriginBits &&
        PackKind(data.kind, row.kind) && PackFile(rule.sourceFile, row.ruleFile)) {
        row.ruleStrength = static_cast<uint32_t>(rule.strength);
        row.ruleLine = rule.line;
        row.flags = static_cast<uint8_t>(rule.origin | MarkFlags(data.kind));
        return row;
    }
    // Indexing overwrites an entry left by an earlier Pack whose row was never appended.
    ListItemData& wide = wide_[Count()];
    wide = data;
    wide.serial = Count();
    row.flags = kWideFlag;
    return row;
}

void CRowRecords::Append(const PackedRow& row) noexcept
{
    rows_.push_back(row);
}

ListItemData CRowRecords::Get(uint32_t serial) const
{
    const PackedRow& row = rows_[serial];
    if (row.flags & kWideFlag)
        return wide_.at(serial);
    ListItemData data;
    data.kind = Kind(serial);
    data.userData = row.userData;
    data.serial = serial;
    data.rule.sourceFile = row.ruleFile ? files_[row.ruleFile - 1] : nullptr;
    data.rule.strength = row.ruleStrength;
    data.rule.line = row.ruleLine;
    data.rule.origin = row.flags & kOriginBits;
    return data;
}

uint64_t CRowRecords::Kind(uint32_t serial) const
{
    const PackedRow& row = rows_[serial];
    if (row.flags & kWideFlag)
        return wide_.at(serial).kind;
    return (row.kind & kPackedBaseKinds) | ((row.kind & kPackedResourceBit) ? kRowKindPeResource : 0) |
           MarkBits(row.flags);
}

bool CRowRecords::IsSelected(uint32_t serial) const
{
    return (rows_[serial].flags & kSelectedFlag) != 0;
}

void CRowRecords::SetSelected(uint32_t serial, bool selected)
{
    uint8_t& flags = rows_[serial].flags;
    flags = static_cast<uint8_t>(selected ? flags | kSelectedFlag : flags & ~kSelectedFlag);
}

void CRowRecords::Clear()
{
    // The swap gives the memory back, where clear() would keep the capacity.
    std::vector<PackedRow>().swap(rows_);
    files_.clear();
    fileIndex_.clear();
    wide_.clear();
}
