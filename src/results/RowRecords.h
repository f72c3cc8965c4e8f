#pragma once
// The ListItemData of every row, packed small, in the order the rows were inserted: a row's serial
// is its index here, so it is not stored. A packed record holds the kinds the analysis gives
// (the base kind and the resource bit) in a byte, the rule's source file as an index into the
// names this list has seen (a database has a few hundred files), and the strength and line in
// 32 bits each; a record that does not fit that form (no caller makes one today) keeps its full
// ListItemData aside, so every value still comes back exactly as it was given.
//
// Not thread-safe: the list guards it with its own lock.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "results/ListItemData.h"
#include "results/TextArena.h"

struct PackedRow {
    TextLocation texts;
    void* userData = nullptr;
    uint32_t ruleLine = 0;
    uint32_t ruleStrength = 0;
    // 0 for none, else the index + 1 of the name in the list's table.
    uint16_t ruleFile = 0;
    uint8_t kind = 0;
    uint8_t flags = 0;
};

class CRowRecords {
public:
    uint32_t Count() const { return static_cast<uint32_t>(rows_.size()); }
    // Room for `count` records, so that Append cannot fail. Throws std::bad_alloc.
    void Reserve(size_t count);
    // The record of the next row (serial Count()); throws std::bad_alloc, and what was stored
    // before stays as it was.
    PackedRow Pack(TextLocation texts, const ListItemData& data);
    // Adds a record from Pack, in room that Reserve made.
    void Append(const PackedRow& row) noexcept;

    ListItemData Get(uint32_t serial) const;
    uint64_t Kind(uint32_t serial) const;
    TextLocation Texts(uint32_t serial) const { return rows_[serial].texts; }
    bool IsSelected(uint32_t serial) const;
    void SetSelected(uint32_t serial, bool selected);
    void Clear();

private:
    bool PackKind(uint64_t kind, uint8_t& packed) const;
    bool PackFile(const char* file, uint16_t& packed);

    std::vector<PackedRow> rows_;
    std::vector<const char*> files_;
    std::unordered_map<const char*, uint16_t> fileIndex_;
    // The records that did not fit, by serial.
    std::unordered_map<uint32_t, ListItemData> wide_;
};
