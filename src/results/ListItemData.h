#pragma once
// The record behind every row of a results list, and the row kinds that the analysis gives it.

#include <cstdint>

// Row kinds live in the low 28 bits; the bit above them marks a summary row of the resources
// inside a Windows executable, which colours like its kind and is never parsed again.
inline constexpr uint64_t kRowKindDatabaseEntry = 0;
inline constexpr uint64_t kRowKindNoMatch = 1;
inline constexpr uint64_t kRowKindMatch = 2;
inline constexpr uint64_t kRowKindOneOfSeveral = 3;
inline constexpr uint64_t kRowKindMessage = 4;
inline constexpr uint64_t kRowKindPeResource = 0x10000000;
inline constexpr uint64_t kRowKindMask = 0x0FFFFFFF;

constexpr uint64_t BaseRowKind(uint64_t kind)
{
    return kind & kRowKindMask;
}

constexpr bool IsPeResourceRow(uint64_t kind)
{
    return (kind & kRowKindPeResource) != 0;
}

struct ListItemData {
    uint64_t kind = 0;
    // The analysis item the row belongs to, or null; not owned.
    void* userData = nullptr;
    // Rows inserted since the last clear, when this one was inserted.
    uint32_t serial = 0;
};
