#pragma once
// The record behind every row of a results list, and the row kinds that the analysis gives it.

#include <cstdint>

// Row kinds live in the low 28 bits; the bits above them mark what a row describes and never
// change its colour. A summary row of the resources inside a Windows executable, a row of a
// member inside an archive and the row of a whole-file text check come from the analysis of
// their file and are never parsed again themselves; the mismatch bit marks the rows of a file
// whose name stands for another type than its content.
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

// Which rule of the magic database gave a row's description: what "why this answer" shows.
inline constexpr uint32_t kRuleOriginUnknown = 0; // the database printed it, which rule is not known
inline constexpr uint32_t kRuleOriginDatabase = 1; // the rule at line (of sourceFile, when known)
inline constexpr uint32_t kRuleOriginBuiltIn = 2; // a built-in test of the library, no rule

struct MatchRule {
    const char* sourceFile = nullptr; // lives as long as the process; null when not known
    uint64_t strength = 0; // 0 when not known
    uint32_t line = 0;
    uint32_t origin = kRuleOriginUnknown;
};

struct ListItemData {
    uint64_t kind = 0;
    // The analysis item the row belongs to, or null; not owned.
    void* userData = nullptr;
    // Rows inserted since the last clear, when this one was inserted.
    uint32_t serial = 0;
    // Rows of matches only; the others keep the unknown origin.
    MatchRule rule;
};
