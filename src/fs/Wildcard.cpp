#include "fs/Wildcard.h"

#include "support/Text.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <string_view>

namespace {

// An ill-formed sequence is one character, as everywhere in the program, but it must equal
// only the same bytes: the decoder's U+FFFD would make every broken name alike. Its bytes
// (three at most) are kept in a value above the Unicode range that no case mapping touches.
constexpr char32_t kIllFormedMark = 0x80000000;

char32_t IllFormedUnit(std::string_view bytes)
{
    char32_t packed = 0;
    for (const char byte : bytes.substr(0, 3)) packed = (packed << 8) | static_cast<unsigned char>(byte);
    return kIllFormedMark | static_cast<char32_t>(bytes.size() << 24) | packed;
}

bool IsLiteralReplacement(std::string_view bytes)
{
    return bytes == "\xEF\xBF\xBD";
}

// Names are UTF-8 whatever the process locale says, so their case mapping is Unicode's.
// The process locale may be "C", whose mapping stops at ASCII, hence a locale of our own.
char32_t ToUpper(char32_t c)
{
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    const wint_t upper = unicode ? towupper_l(static_cast<wint_t>(c), unicode)
                                 : towupper(static_cast<wint_t>(c));
    return static_cast<char32_t>(upper);
}

std::u32string UpperCodePoints(std::string_view text)
{
    std::u32string units;
    units.reserve(text.size());
    while (!text.empty()) {
        const text::DecodedChar decoded = text::DecodeUtf8(text);
        const std::string_view bytes = text.substr(0, decoded.length);
        const bool illFormed = decoded.codePoint == text::kReplacementCharacter &&
                               !IsLiteralReplacement(bytes);
        units.push_back(illFormed ? IllFormedUnit(bytes) : ToUpper(decoded.codePoint));
        text.remove_prefix(decoded.length);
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
