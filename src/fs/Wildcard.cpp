#include "fs/Wildcard.h"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>

namespace {

// Bytes that are not valid UTF-8 become values above the Unicode range: they stay distinct
// from every real character, and from each other, and no case mapping touches them.
constexpr char32_t kInvalidByteBase = 0x110000;

size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The code point at text[at], or 0xFFFFFFFF when the bytes there are not a well-formed
// sequence (overlong forms, surrogates and values beyond U+10FFFF included).
char32_t DecodeAt(const std::string& text, size_t at, size_t length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1) return lead;
    if (at + length > text.size()) return 0xFFFFFFFF;
    char32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0xFFFFFFFF;
        value = (value << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF) return 0xFFFFFFFF;
    if (value >= 0xD800 && value <= 0xDFFF) return 0xFFFFFFFF;
    return value;
}

// Names are UTF-8 whatever the process locale says, so their case mapping is Unicode's.
// The process locale may be "C", whose mapping stops at ASCII, hence a locale of our own.
char32_t ToUpper(char32_t c)
{
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (c >= kInvalidByteBase) return c;
    const wint_t upper = unicode ? towupper_l(static_cast<wint_t>(c), unicode)
                                 : towupper(static_cast<wint_t>(c));
    return static_cast<char32_t>(upper);
}

std::u32string UpperCodePoints(const std::string& text)
{
    std::u32string units;
    units.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
        const char32_t value = length ? DecodeAt(text, at, length) : 0xFFFFFFFF;
        if (value == 0xFFFFFFFF) {
            units.push_back(kInvalidByteBase + static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        units.push_back(ToUpper(value));
        at += length;
    }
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
            if (p == pattern.size()) return true;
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
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

}  // namespace

std::vector<std::string> SplitFilterList(const std::string& text)
{
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) tokens.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

bool MatchWildcard(const std::string& pattern, const std::string& name)
{
    // The walker asks this for every entry of every directory with the pattern "*".
    if (pattern == "*") return true;
    return MatchUnits(UpperCodePoints(pattern), UpperCodePoints(name));
}
