#pragma once
// The program's one UTF-8 converter and its one case-folding rule. Text is std::string holding
// UTF-8; these functions never throw and treat malformed input as data: every maximal ill-formed
// subsequence (at most three bytes, as the Unicode standard delimits them) counts as one
// character, so a cut or a count never splits a valid character and never fails.
//
// Where a character is compared, folded or copied, an ill-formed sequence is carried as an
// ill-formed unit: a value above the Unicode range that holds the sequence's bytes. Two
// different byte strings therefore never decode alike, and AppendUtf8 writes the bytes back
// unchanged; a file name that is not UTF-8 survives every step. Where text leaves the program
// for a reader that takes it as Unicode (UTF-16, valid UTF-8), the sequence becomes U+FFFD.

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
// Whether text is well-formed UTF-8 throughout (an encoded U+FFFD counts as well-formed).
bool IsValidUtf8(std::string_view text);

// Ill-formed units: the sequence's length in bits 24 and 25, its bytes below, first byte
// highest. They lie above every code point, fit a 32-bit wchar_t, and order by length, then
// by bytes.
inline constexpr char32_t kFirstIllFormedUnit = 0x01000000;
inline constexpr char32_t kLastIllFormedUnit = 0x03FFFFFF;
constexpr bool IsIllFormedUnit(char32_t c)
{
    return c >= kFirstIllFormedUnit && c <= kLastIllFormedUnit;
}

// The character at `offset` (a code point, or an ill-formed unit), moving `offset` past it.
// `offset` must lie inside the text.
char32_t DecodeNext(std::string_view text, std::size_t& offset);

// Appends a code point as UTF-8, and an ill-formed unit as the bytes it stands for; a
// surrogate or any other value that no character has becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t c);

std::u16string Utf8ToUtf16(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Little-endian UTF-16 code units as bytes (an odd last byte is ignored); an unpaired
// surrogate becomes U+FFFD.
std::string Utf16LeBytesToUtf8(std::string_view bytes);
// Appends the text as UTF-16 little-endian bytes; ill-formed sequences become U+FFFD.
void AppendUtf16Le(std::string& out, std::string_view text);
// Appends the text with every ill-formed sequence replaced by U+FFFD.
void AppendValidUtf8(std::string& out, std::string_view text);
// The characters as wide characters (32-bit on this platform), ill-formed ones as their
// units, at most `maxCharacters` of them.
std::wstring Utf8ToWide(std::string_view text, std::size_t maxCharacters = std::string_view::npos);

std::size_t CountCharacters(std::string_view text);
// The longest prefix of at most `count` characters.
std::string_view CutToCharacters(std::string_view text, std::size_t count);
// The longest prefix of at most `maxBytes` bytes that does not end inside a character.
std::string_view CutToBytes(std::string_view text, std::size_t maxBytes);

// The case-folding rule of the whole program: search, wildcards, sorting and key names all
// compare characters by their folded form. ASCII letters fold the same way in every locale (so
// that "*.INI" matches "x.ini" under a Turkish locale too); other letters fold by Unicode's
// simple case mapping, whatever locale the process runs in: file names are UTF-8 here even in
// the "C" locale, where the runtime's own mapping stops at ASCII. A letter folds to the lower
// case of its upper case, so that the three Greek sigmas, or "K" and the Kelvin sign, are one.
// Ill-formed units fold to themselves.
char32_t FoldCase(char32_t c);

// Compares ignoring case, character by character in code-point order of the folded
// characters; ill-formed units come after every character. -1, 0 or 1.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

// The folded form of at most `maxCharacters` characters of the text, as a byte string for
// sorting and searching: its byte order is CompareNoCase's order, and the key of one text
// occurs inside the key of another exactly where the folded characters do. Characters are
// written as UTF-8, ill-formed units as five-byte sequences led by 0xF8 to 0xFB, which no
// character's UTF-8 holds.
std::string FoldedKey(std::string_view text, std::size_t maxCharacters = std::string_view::npos);
// Appends FoldedKey's bytes to `out`, sparing a string for each key where many are made.
void AppendFoldedKey(std::string& out, std::string_view text, std::size_t maxCharacters = std::string_view::npos);

// The value of an ASCII hexadecimal digit of either case, -1 for any other byte.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace text
