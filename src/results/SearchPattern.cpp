#include "results/SearchPattern.h"

#include <algorithm>
#include <exception>

#include "support/Text.h"

namespace {

size_t GroupDepth(const std::wstring& pattern)
{
    size_t depth = 0;
    size_t deepest = 0;
    bool inClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        if (c == L'\\')
            ++i;
        else if (inClass)
            inClass = c != L']';
        else if (c == L'[')
            inClass = true;
        else if (c == L'(')
            deepest = std::max(deepest, ++depth);
        else if (c == L')' && depth > 0)
            --depth;
    }
    return deepest;
}

#ifdef __GLIBCXX__
// libstdc++'s default matcher backtracks with one stack frame per character and overflows the
// stack on cells of a few ten thousand characters; its polynomial matcher walks the text in a
// loop, at about half the speed. It refuses back-references, which then take the backtracking
// one on short texts only.
constexpr auto kLoopingMatcher = std::regex_constants::__polynomial;
#else
constexpr auto kLoopingMatcher = std::regex_constants::syntax_option_type{};
#endif

} // namespace

CSearchPattern::CSearchPattern(std::string_view pattern)
{
    const std::wstring wide = text::Utf8ToWide(pattern);
    patternCharacters_ = wide.size();
    if (GroupDepth(wide) > kMaxGroupDepth) {
        errorText_ = "The expression has too many nested groups.";
        return;
    }
    if (!Compile(wide, std::regex::ECMAScript | kLoopingMatcher))
        backtracking_ = Compile(wide, std::regex::ECMAScript);
}

bool CSearchPattern::Compile(const std::wstring& pattern, std::regex::flag_type flags)
{
    try {
        compiled_ = std::make_unique<std::wregex>(pattern, flags);
        errorText_.clear();
        return true;
    } catch (const std::exception& error) {
        compiled_.reset();
        errorText_ = std::string(text::CutToCharacters(error.what(), kErrorCharacters));
        return false;
    }
}

bool CSearchPattern::MatchWhole(std::string_view text, bool& matched) const
{
    matched = false;
    if (!compiled_)
        return false;
    const std::wstring wide = text::Utf8ToWide(text);
    if (backtracking_ && wide.size() * (patternCharacters_ + 1) > kBacktrackingBudget)
        return false;
    try {
        matched = std::regex_match(wide, *compiled_);
    } catch (const std::exception&) {
        // Too complex for this text; the search goes on with the next cell.
        matched = false;
        return false;
    }
    return true;
}
