#pragma once
// The names of magic source files that rows keep for their rule. A database has a few hundred
// files and the same names come back with every reload, so each name is kept once for the
// process's life and rows hold a pointer to it.

#include "engine/EngineTypes.h"
#include "results/ListItemData.h"

// The kept copy of name, or null for null.
const char* InternSourceName(const char* name);

static_assert(static_cast<uint32_t>(RuleOrigin::Unknown) == kRuleOriginUnknown &&
              static_cast<uint32_t>(RuleOrigin::Database) == kRuleOriginDatabase &&
              static_cast<uint32_t>(RuleOrigin::BuiltIn) == kRuleOriginBuiltIn);
