#pragma once
// One compiled regular expression of a results search: ECMAScript grammar, case-sensitive, and
// matched against a whole cell. Built for one search; a pattern that does not compile keeps the
// compiler's message and matches nothing, and nothing is thrown to the caller.

#include <memory>
#include <regex>
#include <string>
#include <string_view>

class CSearchPattern {
public:
    // The compiler's message is kept to this many characters.
    static constexpr size_t kErrorCharacters = 255;
    // The standard library's compiler recurses once per open group; far deeper nesting than any
    // real pattern needs would exhaust the stack instead of failing.
    static constexpr size_t kMaxGroupDepth = 256;
    // The backtracking matcher, needed only for back-references, recurses about once per
    // character and pattern element; it is run only while text length times pattern length
    // stays within this budget.
    static constexpr size_t kBacktrackingBudget = 10000;

    explicit CSearchPattern(std::string_view pattern);

    bool IsCompiled() const { return compiled_ != nullptr; }
    const std::string& GetErrorText() const { return errorText_; }

    // True when the match could be run, with `matched` telling whether the whole text matched;
    // false without a compiled expression or when the matcher gave up on this text.
    bool MatchWhole(std::string_view text, bool& matched) const;

private:
    bool Compile(const std::wstring& pattern, std::regex::flag_type flags);

    // Wide, so that "." and character classes take one character, not one byte of UTF-8.
    std::unique_ptr<std::wregex> compiled_;
    bool backtracking_ = false;
    size_t patternCharacters_ = 0;
    std::string errorText_;
};
