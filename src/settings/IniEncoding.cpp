/*
 * Finds out which encoding an INI file's bytes are in and converts them to the program's text and
 * back. No state is kept: the encoding that DetectIniEncoding returns is handed to the other
 * functions by the caller, who also removes the byte-order mark before decoding and puts it back
 * when writing. UTF-8 content is copied unchanged. UTF-16 is converted unit by unit, joining and
 * splitting surrogate pairs and carrying bytes that are not UTF-8 as lone low surrogates.
 */
#include "settings/IniEncoding.h"

#include "support/Text.h"

#include <algorithm>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
// Enough code units to see a few lines; a file is not scanned as a whole to learn its encoding.
constexpr std::size_t kSampleUnits = 512;

// Added to a byte to escape it: 0xE9 is stored as the unit 0xDCE9, and decoding subtracts the base
// again.
constexpr char16_t kEscapeBase = 0xDC00;
constexpr std::string_view kEncodedReplacement = "\xEF\xBF\xBD";

bool IsBigEndian(IniEncoding encoding)
{
    return encoding == IniEncoding::Utf16Be || encoding == IniEncoding::Utf16BeBom;
}

bool IsHighSurrogate(unsigned unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(unsigned unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// A byte of a value that is not UTF-8; only bytes from 0x80 up are ever escaped.
bool IsEscapedByte(unsigned unit)
{
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

void AppendUnit(std::string& bytes, IniEncoding encoding, unsigned unit)
{
    const auto low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes.push_back(IsBigEndian(encoding) ? high : low);
    bytes.push_back(IsBigEndian(encoding) ? low : high);
}

// Above 0xFFFF the code point is split into a surrogate pair: U+1F600 less 0x10000 is 0xF600,
// whose upper bits give 0xD83D and whose low ten bits give 0xDE00.
void AppendCodePoint(std::string& bytes, IniEncoding encoding, char32_t c)
{
    if (c < 0x10000) {
        AppendUnit(bytes, encoding, c);
        return;
    }
    c -= 0x10000;
    AppendUnit(bytes, encoding, 0xD800 + (c >> 10));
    AppendUnit(bytes, encoding, 0xDC00 + (c & 0x3FF));
}

} // namespace

IniEncoding DetectIniEncoding(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8Bom))
        return IniEncoding::Utf8Bom;
    if (bytes.starts_with(kUtf16LeBom))
        return IniEncoding::Utf16LeBom;
    if (bytes.starts_with(kUtf16BeBom))
        return IniEncoding::Utf16BeBom;
    // An ASCII character in UTF-16 has one zero byte, and its place tells the byte order: 'A' is
    // 41 00 in little-endian and 00 41 in big-endian.
    std::size_t units = std::min(bytes.size() / 2, kSampleUnits), little = 0, big = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const bool first = bytes[2 * i] != '\0', second = bytes[2 * i + 1] != '\0';
        little += first && !second;
        big += !first && second;
    }
    // The comparison is strict, so an empty or one-byte file, with no units at all, falls through
    // to UTF-8.
    if (2 * little > units)
        return IniEncoding::Utf16Le;
    if (2 * big > units)
        return IniEncoding::Utf16Be;
    return IniEncoding::Utf8;
}

std::string_view IniByteOrderMark(IniEncoding encoding)
{
    switch (encoding) {
    case IniEncoding::Utf8Bom: return kUtf8Bom;
    case IniEncoding::Utf16LeBom: return kUtf16LeBom;
    case IniEncoding::Utf16BeBom: return kUtf16BeBom;
    default: return {};
    }
}

std::size_t IniCodeUnitSize(IniEncoding encoding)
{
    return encoding == IniEncoding::Utf8 || encoding == IniEncoding::Utf8Bom ? 1 : 2;
}

unsigned IniCodeUnit(IniEncoding encoding, std::string_view bytes, std::size_t offset)
{
    const auto first = static_cast<unsigned char>(bytes[offset]);
    if (IniCodeUnitSize(encoding) == 1)
        return first;
    const auto second = static_cast<unsigned char>(bytes[offset + 1]);
    return IsBigEndian(encoding) ? first << 8 | second : second << 8 | first;
}

std::string DecodeIniText(IniEncoding encoding, std::string_view bytes)
{
    if (IniCodeUnitSize(encoding) == 1)
        return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() / 2);
    // An odd last byte is kept out of the loop, which reads whole units, and becomes a single
    // U+FFFD after it.
    const std::size_t end = bytes.size() - bytes.size() % 2;
    for (std::size_t i = 0; i < end; i += 2) {
        const unsigned unit = IniCodeUnit(encoding, bytes, i);
        // Zero is not a low surrogate, so a high surrogate at the very end is treated as unpaired.
        const unsigned next = i + 2 < end ? IniCodeUnit(encoding, bytes, i + 2) : 0;
        // Pairs must be tested before escaped bytes, because their low halves overlap the escape
        // range: D83D DC80 is the character U+1F480, not a stray unit followed by byte 0x80.
        if (IsHighSurrogate(unit) && IsLowSurrogate(next)) {
            text::AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            i += 2;
        } else if (IsEscapedByte(unit)) {
            text.push_back(static_cast<char>(unit - kEscapeBase));
        } else {
            text::AppendUtf8(text, unit); // U+FFFD for any other lone surrogate
        }
    }
    if (end < bytes.size())
        text::AppendUtf8(text, text::kReplacementCharacter);
    return text;
}

std::string EncodeIniText(IniEncoding encoding, std::string_view text)
{
    if (IniCodeUnitSize(encoding) == 1)
        return std::string(text);
    std::string bytes;
    bytes.reserve(2 * text.size());
    while (!text.empty()) {
        const text::DecodedChar decoded = text::DecodeUtf8(text);
        // The decoder's U+FFFD may stand for malformed input or for a real U+FFFD in the text.
        // Only the latter starts with the bytes EF BF BD; anything else is escaped byte by byte so
        // that it can be restored.
        const bool wellFormed = decoded.codePoint != text::kReplacementCharacter ||
                                text.starts_with(kEncodedReplacement);
        for (std::size_t i = 0; !wellFormed && i < decoded.length; ++i)
            AppendUnit(bytes, encoding, kEscapeBase + static_cast<unsigned char>(text[i]));
        if (wellFormed)
            AppendCodePoint(bytes, encoding, decoded.codePoint);
        text.remove_prefix(decoded.length);
    }
    return bytes;
}
