#pragma once
// The text conversions of the results list's sorting, searching and exporting, under the names
// the export uses. Row texts are UTF-8, but a Name or Path cell carries a file name's bytes
// unchanged, which need not be valid UTF-8: every function accepts any byte string. They are
// the program's one converter (support/Text.h), whose rules hold here too.

#include <cstddef>
#include <string>
#include <string_view>

#include "support/Text.h"

namespace ListText {

inline constexpr char32_t kReplacementCharacter = text::kReplacementCharacter;

// Decodes one character at `offset` and advances it; an ill-formed sequence comes back as one
// unit that stands for its bytes.
inline char32_t DecodeNext(std::string_view text, size_t& offset)
{
    return text::DecodeNext(text, offset);
}

// True when the character stands for bytes that were not UTF-8.
constexpr bool IsEscapedByte(char32_t c)
{
    return text::IsIllFormedUnit(c);
}

// The first `maxCharacters` characters of the text, never splitting one.
inline std::string_view CutCharacters(std::string_view text, size_t maxCharacters)
{
    return text::CutToCharacters(text, maxCharacters);
}

// Appends one character as UTF-8; one that stands for ill-formed bytes is written back as them.
inline void AppendUtf8(std::string& out, char32_t c)
{
    text::AppendUtf8(out, c);
}

// Appends the text as UTF-16 little-endian bytes; bytes that were not UTF-8 become U+FFFD.
inline void AppendUtf16Le(std::string& out, std::string_view text)
{
    text::AppendUtf16Le(out, text);
}

// Appends the text with every sequence that was not UTF-8 replaced by U+FFFD.
inline void AppendValidUtf8(std::string& out, std::string_view text)
{
    text::AppendValidUtf8(out, text);
}

} // namespace ListText
