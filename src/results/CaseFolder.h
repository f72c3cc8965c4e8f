#pragma once
// Lowers text for case-insensitive sorting and searching, with towlower under the character-type
// locale in force (the user's, which the program sets at start). Made once per sort or search:
// it keeps the lowered ASCII letters of that locale, which most cells consist of.

#include <string>
#include <string_view>

class CCaseFolder {
public:
    CCaseFolder();

    // UTF-8 in, UTF-8 out, at most `maxCharacters` characters; bytes that are not UTF-8 are
    // kept as they are.
    std::string Fold(std::string_view text, size_t maxCharacters = std::string_view::npos) const;

private:
    char32_t ascii_[128];
};
