#include "support/Text.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

namespace text {
namespace {

bool InRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// The range of the second byte depends on the lead byte: it excludes overlong forms, surrogates
// and code points above U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char byte)
{
    switch (lead) {
    case 0xE0: return InRange(byte, 0xA0, 0xBF);
    case 0xED: return InRange(byte, 0x80, 0x9F);
    case 0xF0: return InRange(byte, 0x90, 0xBF);
    case 0xF4: return InRange(byte, 0x80, 0x8F);
    default: return InRange(byte, 0x80, 0xBF);
    }
}

// Returns 0 for a byte that cannot start a multi-byte sequence: a continuation byte, 0xC0 and
// 0xC1, which could only begin overlong forms, and 0xF5 upwards, which would pass U+10FFFF. ASCII
// never gets here from Decode.
std::size_t SequenceLength(unsigned char lead)
{
    if (InRange(lead, 0xC2, 0xDF))
        return 2;
    if (InRange(lead, 0xE0, 0xEF))
        return 3;
    if (InRange(lead, 0xF0, 0xF4))
        return 4;
    return 0;
}

char32_t LeadBits(unsigned char lead, std::size_t length)
{
    // Indexed by sequence length; lengths 0 and 1 are returned by Decode before this point, so
    // their masks only fill the places. For 0xE2 with length 3 the payload is 0x02.
    static constexpr unsigned char kMasks[] = {0, 0, 0x1F, 0x0F, 0x07};
    return lead & kMasks[length];
}

struct Decoded {
    char32_t codePoint; // U+FFFD when ill-formed
    std::size_t length;
    bool wellFormed;
};

// For non-empty text the length is at least 1, which the loops built on this need in order to end;
// only empty text gives 0.
Decoded Decode(std::string_view text)
{
    if (text.empty())
        return {kReplacementCharacter, 0, false};
    auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t length = SequenceLength(lead);
    if (length == 0)
        return {kReplacementCharacter, 1, false};
    char32_t codePoint = LeadBits(lead, length);
    for (std::size_t i = 1; i < length; ++i) {
        // Text that ends inside a sequence yields the bytes present as one ill-formed run.
        if (i >= text.size())
            return {kReplacementCharacter, i, false};
        auto byte = static_cast<unsigned char>(text[i]);
        bool fits = i == 1 ? SecondByteFits(lead, byte) : InRange(byte, 0x80, 0xBF);
        // The offending byte is not consumed, since it may start a character: E2 41 gives an
        // ill-formed run of one byte, and then 'A' decodes normally.
        if (!fits)
            return {kReplacementCharacter, i, false};
        // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 and
        // then to 0x20AC.
        codePoint = (codePoint << 6) | (byte & 0x3Fu);
    }
    return {codePoint, length, true};
}

// Packs an ill-formed run into one value, with the byte count in the top byte and the bytes below
// it, first byte highest: E2 82 becomes 0x0200E282. Decode never reports such a run longer than
// three bytes, so it fits in 24 bits, and the count puts the value above every Unicode code point.
char32_t IllFormedUnit(std::string_view bytes)
{
    char32_t unit = static_cast<char32_t>(bytes.size()) << 24;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        unit |= static_cast<char32_t>(static_cast<unsigned char>(bytes[i])) << (8 * (bytes.size() - 1 - i));
    return unit;
}

void AppendIllFormedBytes(std::string& out, char32_t unit)
{
    const std::size_t length = unit >> 24;
    // Counts down from the highest stored byte, which restores the original order of the run.
    for (std::size_t i = length; i-- > 0;)
        out.push_back(static_cast<char>((unit >> (8 * i)) & 0xFF));
}

// Only for a process without the C.UTF-8 locale: Latin-1 and Latin Extended-A letters still
// fold then.
char32_t FoldLatin(char32_t c)
{
    // U+00D7 is the multiplication sign, which sits among the capitals but has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if (c == 0x130)
        return U'i';
    if (c == 0x178)
        return 0xFF;
    // Latin Extended-A alternates capital and small letters, but the parity flips between ranges:
    // U+0100 folds to U+0101, while U+0139 folds to U+013A. U+0138 and U+0149 lie between the
    // ranges and stay as they are.
    bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1))
        return c + 1;
    return c;
}

// C.UTF-8 carries the Unicode case tables and is part of every glibc installation; a locale
// object of its own leaves the process locale alone.
locale_t UnicodeLocale()
{
    // Created once and kept for the life of the process. If creation fails the handle is null, and
    // FoldCase then uses the process locale.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return unicode;
}

void AppendFoldedKeyUnit(std::string& out, char32_t c)
{
    if (!IsIllFormedUnit(c)) {
        AppendUtf8(out, c);
        return;
    }
    // The lead bytes 0xF9 to 0xFB never occur in UTF-8, so a broken run cannot collide with a real
    // character and sorts after all of them. The 24 payload bits follow in four bytes: a stray FF
    // becomes F9 80 80 83 BF.
    out.push_back(static_cast<char>(0xF8 | (c >> 24)));
    for (int shift = 18; shift >= 0; shift -= 6)
        out.push_back(static_cast<char>(0x80 | ((c >> shift) & 0x3F)));
}

} // namespace

DecodedChar DecodeUtf8(std::string_view text)
{
    const Decoded decoded = Decode(text);
    return {decoded.codePoint, decoded.length};
}

bool IsValidUtf8(std::string_view text)
{
    while (!text.empty()) {
        const DecodedChar c = DecodeUtf8(text);
        if (c.codePoint == kReplacementCharacter && text.substr(0, c.length) != "\xEF\xBF\xBD")
            return false;
        text.remove_prefix(c.length ? c.length : 1);
    }
    return true;
}

// Reads one character and moves offset past it. The offset must not exceed the text size, because
// substr throws beyond it; at the very end it does not move, so callers test for the end
// themselves.
char32_t DecodeNext(std::string_view text, std::size_t& offset)
{
    const Decoded decoded = Decode(text.substr(offset));
    const std::string_view bytes = text.substr(offset, decoded.length);
    offset += decoded.length;
    return decoded.wellFormed ? decoded.codePoint : IllFormedUnit(bytes);
}

void AppendUtf8(std::string& out, char32_t c)
{
    // Writes the packed bytes back unchanged, so text read with DecodeNext and written here comes
    // out identical even where it is broken.
    if (IsIllFormedUnit(c)) {
        AppendIllFormedBytes(out, c);
        return;
    }
    // Surrogates and values above U+10FFFF have no UTF-8 form; Utf16ToUtf8 relies on this to turn
    // a lone surrogate into U+FFFD.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = kReplacementCharacter;
    auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for any input, since no character needs more UTF-16 units than it has UTF-8 bytes.
    out.reserve(text.size());
    while (!text.empty()) {
        DecodedChar decoded = DecodeUtf8(text);
        text.remove_prefix(decoded.length);
        char32_t c = decoded.codePoint;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // Splits the 20 bits left after the subtraction into a surrogate pair: U+1F600 leaves
            // 0xF600, giving D83D and DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        // A high surrogate is joined only with a low one right after it. Otherwise it goes on
        // alone, and the following unit is read on its own.
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string Utf16LeBytesToUtf8(std::string_view bytes)
{
    // An odd last byte is dropped, as half a unit has no meaning.
    std::u16string units(bytes.size() / 2, u'\0');
    // Units are put together byte by byte, so the result does not depend on the machine's byte
    // order, and the casts stop bytes from 0x80 up being sign-extended.
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return Utf16ToUtf8(units);
}

// Cells are mostly ASCII, which skips the decoder.
void AppendUtf16Le(std::string& out, std::string_view text)
{
    // Writes the low byte first; units passed in never exceed 0xFFFF.
    auto put = [&out](char32_t unit) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    };
    for (std::size_t offset = 0; offset < text.size();) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        if (byte < 0x80) {
            put(byte);
            ++offset;
            continue;
        }
        const Decoded decoded = Decode(text.substr(offset));
        offset += decoded.length;
        char32_t c = decoded.codePoint;
        if (c < 0x10000) {
            put(c);
        } else {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        }
    }
}

void AppendValidUtf8(std::string& out, std::string_view text)
{
    for (std::size_t offset = 0; offset < text.size();) {
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            out.push_back(text[offset++]);
            continue;
        }
        const Decoded decoded = Decode(text.substr(offset));
        // Well-formed characters are copied as they stand, while each ill-formed run becomes one
        // U+FFFD: E2 82 41 gives a single replacement followed by 'A'.
        if (decoded.wellFormed)
            out.append(text.substr(offset, decoded.length));
        else
            AppendUtf8(out, kReplacementCharacter);
        offset += decoded.length;
    }
}

std::wstring Utf8ToWide(std::string_view text, std::size_t maxCharacters)
{
    std::wstring wide;
    wide.reserve(text.size() < maxCharacters ? text.size() : maxCharacters);
    // Broken runs are stored as packed units, not as U+FFFD, which needs a wchar_t of 32 bits as
    // on Linux. The limit counts code points.
    for (std::size_t offset = 0; offset < text.size() && wide.size() < maxCharacters;)
        wide.push_back(static_cast<wchar_t>(DecodeNext(text, offset)));
    return wide;
}

std::size_t CountCharacters(std::string_view text)
{
    std::size_t count = 0;
    for (; !text.empty(); ++count)
        text.remove_prefix(DecodeUtf8(text).length);
    return count;
}

// Returns a view into text, so the storage behind it must outlive the result. An ill-formed run
// counts as one character; cutting "a€b" to 2 characters keeps 4 bytes.
std::string_view CutToCharacters(std::string_view text, std::size_t count)
{
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count && bytes < text.size(); ++i)
        bytes += DecodeUtf8(text.substr(bytes)).length;
    return text.substr(0, bytes);
}

std::string_view CutToBytes(std::string_view text, std::size_t maxBytes)
{
    std::size_t bytes = 0;
    while (bytes < text.size()) {
        std::size_t length = DecodeUtf8(text.substr(bytes)).length;
        // A character that would cross the limit is left out whole: "a€" cut to 3 bytes gives "a".
        if (bytes + length > maxBytes)
            break;
        bytes += length;
    }
    return text.substr(0, bytes);
}

char32_t FoldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
    // Unicode's default folding keeps the Turkic dotted capital I and dotless small i apart
    // from i, where lower(upper()) would merge them with it.
    if (IsIllFormedUnit(c) || c > 0x10FFFF || c == 0x130 || c == 0x131)
        return c;
    const auto wide = static_cast<wint_t>(c);
    // Going through upper case first joins small letters that share a capital, so final sigma
    // U+03C2 and ordinary sigma U+03C3 both become U+03C3.
    if (const locale_t unicode = UnicodeLocale())
        return static_cast<char32_t>(towlower_l(towupper_l(wide, unicode), unicode));
    const auto folded = static_cast<char32_t>(towlower(towupper(wide)));
    // A process locale that leaves the character unchanged may simply not know it, so the built-in
    // Latin rules get a try.
    return folded != c ? folded : FoldLatin(c);
}

// Orders by folded code point, not by the rules of a language. The two offsets move separately
// because characters equal after folding may differ in byte length. A text that is a prefix of the
// other sorts first, so "ab" against "ABC" gives -1.
int CompareNoCase(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t fa = FoldCase(DecodeNext(a, i));
        const char32_t fb = FoldCase(DecodeNext(b, j));
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (i == a.size() && j == b.size())
        return 0;
    return i == a.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return CompareNoCase(a, b) == 0;
}

// Without a character limit, comparing two keys byte by byte gives the same order as
// CompareNoCase, because UTF-8 preserves code point order and broken runs come last in both. A key
// can thus be stored once and compared cheaply.
std::string FoldedKey(std::string_view text, std::size_t maxCharacters)
{
    std::string key;
    key.reserve(text.size());
    AppendFoldedKey(key, text, maxCharacters);
    return key;
}

void AppendFoldedKey(std::string& out, std::string_view text, std::size_t maxCharacters)
{
    std::size_t offset = 0;
    std::size_t count = 0;
    while (offset < text.size() && count < maxCharacters) {
        // Most cells are ASCII: a run of it is lowered at once, spared the decoder.
        const std::size_t most = std::min(text.size() - offset, maxCharacters - count);
        // The run is bounded by the bytes and the characters left, which can share one bound
        // because an ASCII character is one byte.
        std::size_t run = 0;
        while (run < most && static_cast<unsigned char>(text[offset + run]) < 0x80)
            ++run;
        if (run > 0) {
            const std::size_t at = out.size();
            out.resize(at + run);
            for (std::size_t i = 0; i < run; ++i) {
                const auto byte = static_cast<unsigned char>(text[offset + i]);
                out[at + i] = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 0x20 : byte);
            }
            offset += run;
            count += run;
            continue;
        }
        // With no ASCII run here and both limits still open, the next byte is non-ASCII, so this
        // consumes at least one byte and the loop advances.
        AppendFoldedKeyUnit(out, FoldCase(DecodeNext(text, offset)));
        ++count;
    }
}

} // namespace text
