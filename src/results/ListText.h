#pragma once
// Text conversions that the results list needs for sorting, searching and exporting. Row texts are
// UTF-8, but a Name or Path cell carries a file name's bytes unchanged, which need not be valid
// UTF-8: every function here accepts any byte string.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ListText {

// An invalid byte b decodes to the lone surrogate 0xDC00 + b, so that two different byte strings
// never decode to the same text and a cut or comparison never merges them.
inline constexpr char32_t kEscapedByteBase = 0xDC00;
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes one code point at `offset` and advances it; invalid bytes are escaped one by one.
char32_t DecodeNext(std::string_view text, size_t& offset);

// True when the code point stands for a byte that was not valid UTF-8.
constexpr bool IsEscapedByte(char32_t c)
{
    return c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF;
}

// The text as wide characters (32-bit on this platform), at most `maxCharacters` of them.
std::wstring Widen(std::string_view text, size_t maxCharacters = std::string_view::npos);


// The first `maxCharacters` code points of the text, never splitting one.
std::string_view CutCharacters(std::string_view text, size_t maxCharacters);

// Appends one code point as UTF-8; escaped bytes are written back as the original byte.
void AppendUtf8(std::string& out, char32_t c);

// Appends the text as UTF-16 little-endian bytes; bytes that were not UTF-8 become U+FFFD.
void AppendUtf16Le(std::string& out, std::string_view text);

// Appends the text with every byte that was not UTF-8 replaced by U+FFFD.
void AppendValidUtf8(std::string& out, std::string_view text);

} // namespace ListText
