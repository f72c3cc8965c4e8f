/*
 * Decodes UTF-8 one character at a time and builds the cutting, widening and re-encoding on that
 * one decoder. A byte that cannot be decoded becomes a unit of its own, kEscapedByteBase plus the
 * byte, and decoding goes on at the next byte, so no input stops a conversion. AppendUtf8 turns
 * such a unit back into its byte, while the UTF-16 and valid UTF-8 outputs put the replacement
 * character in its place.
 */
#include "results/ListText.h"

#include <algorithm>

namespace ListText {

namespace {

char32_t Escape(unsigned char byte)
{
    return kEscapedByteBase + byte;
}

// Returns 0 for a byte that cannot start a sequence: a continuation byte, 0xC0, 0xC1 or anything
// above 0xF4.
size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Rejects overlong forms, surrogates and values past U+10FFFF through the bounds of the second
// byte, as the Unicode table of well-formed sequences lists them.
bool SecondByteFits(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return second >= 0x80 && second <= 0xBF;
    }
}

size_t AsciiRunEnd(std::string_view text, size_t offset)
{
    while (offset < text.size() && static_cast<unsigned char>(text[offset]) < 0x80)
        ++offset;
    return offset;
}

void AppendUnit(std::string& out, uint32_t unit)
{
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

} // namespace

// The caller must make sure that offset lies inside the text, because the first byte is read
// unchecked. Each call advances by at least one byte, which is what ends the callers' loops.
char32_t DecodeNext(std::string_view text, size_t& offset)
{
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80) {
        ++offset;
        return lead;
    }
    const size_t length = SequenceLength(lead);
    // The length test must come before the second byte is read, since a sequence cut off by the
    // end of the text has none.
    if (length == 0 || offset + length > text.size()
        || !SecondByteFits(lead, static_cast<unsigned char>(text[offset + 1]))) {
        ++offset;
        return Escape(lead);
    }
    // The shift leaves the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2
    // 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
    char32_t c = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[offset + i]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead is given up, so the bytes after it are decoded afresh: E2 82 41 yields
            // two escaped units and then "A".
            ++offset;
            return Escape(lead);
        }
        c = (c << 6) | (next & 0x3F);
    }
    offset += length;
    return c;
}

std::wstring Widen(std::string_view text, size_t maxCharacters)
{
    std::wstring wide;
    wide.reserve(std::min(text.size(), maxCharacters));
    size_t offset = 0;
    while (offset < text.size() && wide.size() < maxCharacters)
        wide.push_back(static_cast<wchar_t>(DecodeNext(text, offset)));
    return wide;
}

std::string_view CutCharacters(std::string_view text, size_t maxCharacters)
{
    size_t offset = 0;
    // An escaped byte counts as one character here.
    for (size_t count = 0; count < maxCharacters && offset < text.size(); ++count)
        DecodeNext(text, offset);
    return text.substr(0, offset);
}

void AppendUtf8(std::string& out, char32_t c)
{
    // This test comes first so that an escaped unit returns to its single byte instead of being
    // encoded as a code point.
    if (IsEscapedByte(c)) {
        out.push_back(static_cast<char>(c - kEscapedByteBase));
    } else if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendUtf16Le(std::string& out, std::string_view text)
{
    size_t offset = 0;
    while (offset < text.size()) {
        const size_t end = AsciiRunEnd(text, offset);
        const size_t start = out.size();
        // The new bytes are zero, so the loop writes just the low half of each unit: "A" becomes
        // 41 00.
        out.resize(start + 2 * (end - offset));
        for (size_t i = start; offset < end; i += 2)
            out[i] = text[offset++];
        if (offset == text.size())
            break;
        char32_t c = DecodeNext(text, offset);
        if (IsEscapedByte(c))
            c = kReplacementCharacter;
        if (c < 0x10000) {
            AppendUnit(out, c);
        } else {
            // Characters past U+FFFF need a surrogate pair: U+1F600 leaves 0xF600, which gives
            // D83D and DE00.
            c -= 0x10000;
            AppendUnit(out, 0xD800 + (c >> 10));
            AppendUnit(out, 0xDC00 + (c & 0x3FF));
        }
    }
}

void AppendValidUtf8(std::string& out, std::string_view text)
{
    size_t offset = 0;
    while (offset < text.size()) {
        const size_t end = AsciiRunEnd(text, offset);
        out.append(text.substr(offset, end - offset));
        offset = end;
        if (offset == text.size())
            break;
        const char32_t c = DecodeNext(text, offset);
        AppendUtf8(out, IsEscapedByte(c) ? kReplacementCharacter : c);
    }
}

} // namespace ListText
