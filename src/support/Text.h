#pragma once
// UTF-8 text helpers. Text is std::string holding UTF-8; these functions never throw and treat
// malformed input as data: every maximal ill-formed subsequence counts as one character and
// decodes to U+FFFD, so a cut or a count never splits a valid character and never fails.

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One decoded character: its code point (U+FFFD for ill-formed input) and its length in bytes
// (at least 1 for a non-empty input).
struct DecodedChar {
    char32_t codePoint;
    std::size_t length;
};

DecodedChar DecodeUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t codePoint);

std::u16string Utf8ToUtf16(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

std::size_t CountCharacters(std::string_view text);
// The longest prefix of at most `count` characters.
std::string_view CutToCharacters(std::string_view text, std::size_t count);
// The longest prefix of at most `maxBytes` bytes that does not end inside a character.
std::string_view CutToBytes(std::string_view text, std::size_t maxBytes);

// Compares ignoring case: ASCII letters fold the same way in every locale (so that English key
// names match under a Turkish locale too); other letters fold by the current LC_CTYPE locale, and
// Latin-1 and Latin Extended-A letters fold even where the locale knows no case (the "C" locale).
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace text
