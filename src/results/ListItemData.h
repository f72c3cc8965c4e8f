#pragma once
// The record behind every row of a results list, and the row kinds that the analysis gives it.

#include <cstdint>

// Row kinds live in the low 28 bits; the bits above them mark what a row describes and never
// change its colour. A summary row of the resources inside a Windows executable, a row of a
// member inside an archive and the row of a whole-file text check come from the analysis of
// their file and are never parsed again themselves; the mismatch bit marks the rows of a file
// whose name has an extension that its content does not usually have.
inline constexpr uint64_t kRowKindDatabaseEntry = 0;
inline constexpr uint64_t kRowKindNoMatch = 1;
inline constexpr uint64_t kRowKindMatch = 2;
inline constexpr uint64_t kRowKindOneOfSeveral = 3;
inline constexpr uint64_t kRowKindMessage = 4;
inline constexpr uint64_t kRowKindPeResource = 0x10000000;
inline constexpr uint64_t kRowKindArchiveMember = 0x20000000;
inline constexpr uint64_t kRowKindMismatch = 0x40000000;
inline constexpr uint64_t kRowKindTextCheck = 0x80000000;
inline constexpr uint64_t kRowKindMask = 0x0FFFFFFF;

constexpr uint64_t BaseRowKind(uint64_t kind)
{
    return kind & kRowKindMask;
}

constexpr bool IsPeResourceRow(uint64_t kind)
{
    return (kind & kRowKindPeResource) != 0;
}

constexpr bool IsMismatchRow(uint64_t kind)
{
    return (kind & kRowKindMismatch) != 0;
}

// A row that the analysis of its file adds after the file's own rows.
constexpr bool IsDerivedRow(uint64_t kind)
{
    return (kind & (kRowKindPeResource | kRowKindArchiveMember | kRowKindTextCheck)) != 0;
}

struct ListItemData {
    uint64_t kind = 0;
    // The analysis item the row belongs to, or null; not owned.
    void* userData = nullptr;
    // Rows inserted since the last clear, when this one was inserted.
    uint32_t serial = 0;
};
