#pragma once
// How a sort puts rows in order: every row's key in the sorted column is made once and turned
// into its rank among the column's distinct keys (equal keys, equal rank), and the rows are then
// placed by rank in one pass that keeps rows of equal rank in the order they had. A comparison
// therefore never folds or reads a text, and the ranks serve again for the next click on the
// same column as long as the rows stay the same.
//
// Text keys are the program's folded keys (text::FoldedKey), whose byte order is the order of
// the folded characters; equal keys are found by hashing, so that a column of a few distinct
// descriptions costs one pass, and the distinct keys are sorted 16 bytes at a time from their
// start, so that long shared beginnings (paths under one folder) cost no comparison of their own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

struct ColumnRanks {
    // By serial: the rank of the row's key, from 0.
    std::vector<uint32_t> rankOf;
    uint32_t distinct = 0;
};

// The cell of the sorted column of the row with that serial.
using SerialCell = std::function<std::string_view(uint32_t serial)>;

// Keys folded from at most `maxCharacters` characters of each cell. Throws std::bad_alloc.
ColumnRanks RankTextKeys(uint32_t count, const SerialCell& cell, size_t maxCharacters);
// Keys read as unsigned decimal numbers from at most `maxCharacters` characters of each cell;
// a cell that does not start with one counts as 0. Throws std::bad_alloc.
ColumnRanks RankDecimalKeys(uint32_t count, const SerialCell& cell, size_t maxCharacters);

// The rows in their sorted order: element i is the row that row i was before, for rows whose
// serials are `serialAtRow`. Throws std::bad_alloc.
std::vector<int> OrderByRank(std::span<const uint32_t> serialAtRow, const ColumnRanks& ranks, bool ascending);
