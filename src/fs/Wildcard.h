#pragma once
// The exclusion filters of a directory parse: a ";"-separated list of wildcard patterns such
// as "*.exe;*.dll;*.sys", matched against entry names without regard to letter case.

#include <string>
#include <vector>

// The tokens between ";" characters without the blanks (spaces, tabs) around them; empty
// tokens (";;", a leading or trailing ";", blanks only) are dropped.
std::vector<std::string> SplitFilterList(const std::string& text);

// True when the whole of name matches pattern: "*" stands for any run of characters (none
// included), "?" for exactly one. There are no character classes and no escape. Both are
// UTF-8; a "?" matches one code point, and a byte that is not valid UTF-8 counts as one
// character that equals only itself.
bool MatchWildcard(const std::string& pattern, const std::string& name);
