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

// Which rule of the magic database gave a row's description: what "why this answer" shows.
inline constexpr uint32_t kRuleOriginUnknown = 0;  // the database printed it, which rule is not known
inline constexpr uint32_t kRuleOriginDatabase = 1; // the rule at line (of sourceFile, when known)
inline constexpr uint32_t kRuleOriginBuiltIn = 2;  // a built-in test of the library, no rule

struct MatchRule {
    const char* sourceFile = nullptr; // lives as long as the process; null when not known
    uint64_t strength = 0;            // 0 when not known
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
