#include "support/Text.h"

#include <cwctype>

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

std::size_t SequenceLength(unsigned char lead)
{
    if (InRange(lead, 0xC2, 0xDF)) return 2;
    if (InRange(lead, 0xE0, 0xEF)) return 3;
    if (InRange(lead, 0xF0, 0xF4)) return 4;
    return 0;
}

char32_t LeadBits(unsigned char lead, std::size_t length)
{
    static constexpr unsigned char kMasks[] = {0, 0, 0x1F, 0x0F, 0x07};
    return lead & kMasks[length];
}

char32_t FoldLatin(char32_t c)
{
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0x130) return U'i';
    if (c == 0x178) return 0xFF;
    bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1)) return c + 1;
    return c;
}

char32_t FoldCase(char32_t c)
{
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
    auto folded = static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
    return folded != c ? folded : FoldLatin(c);
}

}  // namespace

DecodedChar DecodeUtf8(std::string_view text)
{
    if (text.empty()) return {kReplacementCharacter, 0};
    auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = SequenceLength(lead);
    if (length == 0) return {kReplacementCharacter, 1};
    char32_t codePoint = LeadBits(lead, length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size()) return {kReplacementCharacter, i};
        auto byte = static_cast<unsigned char>(text[i]);
        bool fits = i == 1 ? SecondByteFits(lead, byte) : InRange(byte, 0x80, 0xBF);
        if (!fits) return {kReplacementCharacter, i};
        codePoint = (codePoint << 6) | (byte & 0x3Fu);
    }
    return {codePoint, length};
}

void AppendUtf8(std::string& out, char32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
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
    out.reserve(text.size());
    while (!text.empty()) {
        DecodedChar decoded = DecodeUtf8(text);
        text.remove_prefix(decoded.length);
        char32_t c = decoded.codePoint;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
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
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::size_t CountCharacters(std::string_view text)
{
    std::size_t count = 0;
    for (; !text.empty(); ++count) text.remove_prefix(DecodeUtf8(text).length);
    return count;
}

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
        if (bytes + length > maxBytes) break;
        bytes += length;
    }
    return text.substr(0, bytes);
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    while (!a.empty() && !b.empty()) {
        DecodedChar ca = DecodeUtf8(a);
        DecodedChar cb = DecodeUtf8(b);
        char32_t fa = FoldCase(ca.codePoint);
        char32_t fb = FoldCase(cb.codePoint);
        if (fa != fb) return fa < fb ? -1 : 1;
        // Distinct ill-formed bytes all decode to U+FFFD; they must not match each other.
        if (fa == kReplacementCharacter) {
            int raw = a.substr(0, ca.length).compare(b.substr(0, cb.length));
            if (raw != 0) return raw < 0 ? -1 : 1;
        }
        a.remove_prefix(ca.length);
        b.remove_prefix(cb.length);
    }
    if (a.empty() && b.empty()) return 0;
    return a.empty() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return CompareNoCase(a, b) == 0;
}

}  // namespace text
