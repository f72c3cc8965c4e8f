#include "fs/Wildcard.h"

#include "support/Text.h"

#include <string_view>

namespace {

// Folded by the program's one case rule; an ill-formed sequence is one character that equals
// only the same bytes.
std::u32string FoldedCharacters(std::string_view text)
{
    std::u32string units;
    units.reserve(text.size());
    for (size_t offset = 0; offset < text.size();)
        units.push_back(text::FoldCase(text::DecodeNext(text, offset)));
    return units;
}

// One backtracking point is enough: a later "*" can absorb whatever an earlier one could.
bool MatchUnits(const std::u32string& pattern, const std::u32string& name)
{
    size_t p = 0;
    size_t n = 0;
    size_t afterStar = std::u32string::npos;
    size_t retry = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            afterStar = ++p;
            if (p == pattern.size())
                return true;
            retry = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (afterStar == std::u32string::npos) {
            return false;
        } else {
            p = afterStar;
            n = ++retry;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

constexpr const char* kBlanks = " \t";

} // namespace

std::vector<std::string> SplitFilterList(const std::string& text)
{
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        // "*.exe; *.dll" is how people write a list; blanks never belong to the pattern.
        const size_t first = text.find_first_not_of(kBlanks, start);
        if (first < end) {
            const size_t last = text.find_last_not_of(kBlanks, end - 1);
            tokens.push_back(text.substr(first, last + 1 - first));
        }
        start = end + 1;
    }
    return tokens;
}

bool MatchWildcard(const std::string& pattern, const std::string& name)
{
    // The walker asks this for every entry of every directory with the pattern "*".
    if (pattern == "*")
        return true;
    return MatchUnits(FoldedCharacters(pattern), FoldedCharacters(name));
}
