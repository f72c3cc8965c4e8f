#include "TextTest.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace lm64 {
namespace {

using Unichar = uint32_t; // holds every character libmagic's decoders produce

// libmagic's classes of a byte: never in text, plain ASCII text, ISO-8859 text, other 8-bit text.
enum : uint8_t { kNever, kAscii, kIso, kExtended };

// Its table, built from its rules: printing ASCII, BEL to CR, ESC and NEL (0x85) are ASCII text;
// 0xA0 and up ISO-8859; the rest of 0x80 to 0x9F other 8-bit text.
constexpr std::array<uint8_t, 256> MakeTextChars()
{
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (c >= 0xA0)
            classes[c] = kIso;
        else if (c == 0x85 || (c >= 0x20 && c < 0x7F) || (c >= 0x07 && c <= 0x0D) || c == 0x1B)
            classes[c] = kAscii;
        else if (c >= 0x80)
            classes[c] = kExtended;
        else
            classes[c] = kNever;
    }
    return classes;
}
constexpr std::array<uint8_t, 256> kTextChars = MakeTextChars();

// libmagic's EBCDIC to 8-bit ASCII mapping (the one of POSIX dd's rationale).
constexpr uint8_t kEbcdicToAscii[256] = {
    0,   1,   2,   3,   156,  9,   134, 127, 151, 141, 142, 11,  12,  13,  14,  15,   16,  17,  18,  19,  157, 133,
    8,   135, 24,  25,  146,  143, 28,  29,  30,  31,  128, 129, 130, 131, 132, 10,   23,  27,  136, 137, 138, 139,
    140, 5,   6,   7,   144,  145, 22,  147, 148, 149, 150, 4,   152, 153, 154, 155,  20,  21,  158, 26,  ' ', 160,
    161, 162, 163, 164, 165,  166, 167, 168, 213, '.', '<', '(', '+', '|', '&', 169,  170, 171, 172, 173, 174, 175,
    176, 177, '!', '$', '*',  ')', ';', '~', '-', '/', 178, 179, 180, 181, 182, 183,  184, 185, 203, ',', '%', '_',
    '>', '?', 186, 187, 188,  189, 190, 191, 192, 193, 194, '`', ':', '#', '@', '\'', '=', '"', 195, 'a', 'b', 'c',
    'd', 'e', 'f', 'g', 'h',  'i', 196, 197, 198, 199, 200, 201, 202, 'j', 'k', 'l',  'm', 'n', 'o', 'p', 'q', 'r',
    '^', 204, 205, 206, 207,  208, 209, 229, 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',  210, 211, 212, '[', 214, 215,
    216, 217, 218, 219, 220,  221, 222, 223, 224, 225, 226, 227, 228, ']', 230, 231,  '{', 'A', 'B', 'C', 'D', 'E',
    'F', 'G', 'H', 'I', 232,  233, 234, 235, 236, 237, '}', 'J', 'K', 'L', 'M', 'N',  'O', 'P', 'Q', 'R', 238, 239,
    240, 241, 242, 243, '\\', 159, 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 244, 245,  246, 247, 248, 249, '0', '1',
    '2', '3', '4', '5', '6',  '7', '8', '9', 250, 251, 252, 253, 254, 255};

// The lines libmagic calls long are longer than this.
constexpr size_t kMaxLineLength = 300;

struct Encoding {
    bool text = false; // false: libmagic's "binary"
    const char* code = "unknown";
    const char* codeMime = "binary";
};

class CDecoder {
public:
    CDecoder(const unsigned char* bytes, size_t size, Unichar* out) : bytes_(bytes), size_(size), out_(out) { }

    size_t Length() const { return length_; }
    Encoding Classify();

private:
    // Every byte (mapped through map when given) in one of the classes up to `highest`.
    bool LooksLike(uint8_t highest, const uint8_t* map = nullptr);
    int LooksUtf8(const unsigned char* bytes, size_t size);
    int LooksUtf8WithBom();
    bool LooksUtf7();
    int LooksUcs16();
    int LooksUcs32();

    const unsigned char* bytes_;
    size_t size_;
    Unichar* out_;
    size_t length_ = 0;
};

bool CDecoder::LooksLike(uint8_t highest, const uint8_t* map)
{
    length_ = 0;
    for (size_t i = 0; i < size_; ++i) {
        const uint8_t c = map ? map[bytes_[i]] : bytes_[i];
        const uint8_t t = kTextChars[c];
        if (t == kNever || t > highest)
            return false;
        out_[length_++] = c;
    }
    return true;
}

// libmagic's UTF-8 check: -1 not UTF-8, 0 odd control characters, 1 7-bit text, 2 UTF-8 text.
// A sequence cut off by the end of the bytes ends the check with what was seen before it.
int CDecoder::LooksUtf8(const unsigned char* bytes, size_t size)
{
    enum : uint8_t { kAs = 0xF0, kXx = 0xF1 };
    auto first = [](unsigned char c) -> uint8_t {
        if (c < 0x80)
            return kAs;
        if (c < 0xC2)
            return kXx;
        if (c < 0xE0)
            return 0x02;
        if (c == 0xE0)
            return 0x13;
        if (c == 0xED)
            return 0x23;
        if (c < 0xF0)
            return 0x03;
        if (c == 0xF0)
            return 0x34;
        if (c < 0xF4)
            return 0x04;
        if (c == 0xF4)
            return 0x44;
        return kXx;
    };
    static constexpr uint8_t kAccept[16][2] = {{0x80, 0xBF}, {0xA0, 0xBF}, {0x80, 0x9F}, {0x90, 0xBF}, {0x80, 0x8F}};
    length_ = 0;
    bool gotOne = false, control = false;
    for (size_t i = 0; i < size; ++i) {
        if ((bytes[i] & 0x80) == 0) {
            if (kTextChars[bytes[i]] != kAscii)
                control = true;
            out_[length_++] = bytes[i];
            continue;
        }
        if ((bytes[i] & 0x40) == 0)
            return -1;
        const uint8_t x = first(bytes[i]);
        const uint8_t* accept = kAccept[x >> 4];
        if (x == kXx)
            return -1;
        Unichar c;
        int following;
        if ((bytes[i] & 0x20) == 0) {
            c = bytes[i] & 0x1F;
            following = 1;
        } else if ((bytes[i] & 0x10) == 0) {
            c = bytes[i] & 0x0F;
            following = 2;
        } else if ((bytes[i] & 0x08) == 0) {
            c = bytes[i] & 0x07;
            following = 3;
        } else if ((bytes[i] & 0x04) == 0) {
            c = bytes[i] & 0x03;
            following = 4;
        } else if ((bytes[i] & 0x02) == 0) {
            c = bytes[i] & 0x01;
            following = 5;
        } else {
            return -1;
        }
        for (int n = 0; n < following; ++n) {
            if (++i >= size)
                return control ? 0 : (gotOne ? 2 : 1);
            if (n == 0 && (bytes[i] < accept[0] || bytes[i] > accept[1]))
                return -1;
            if ((bytes[i] & 0x80) == 0 || (bytes[i] & 0x40))
                return -1;
            c = (c << 6) + (bytes[i] & 0x3F);
        }
        out_[length_++] = c;
        gotOne = true;
    }
    return control ? 0 : (gotOne ? 2 : 1);
}

int CDecoder::LooksUtf8WithBom()
{
    if (size_ > 3 && bytes_[0] == 0xEF && bytes_[1] == 0xBB && bytes_[2] == 0xBF)
        return LooksUtf8(bytes_ + 3, size_ - 3);
    return -1;
}

// Only the signature is looked at, and no character is decoded.
bool CDecoder::LooksUtf7()
{
    if (size_ > 4 && bytes_[0] == '+' && bytes_[1] == '/' && bytes_[2] == 'v' &&
        (bytes_[3] == '8' || bytes_[3] == '9' || bytes_[3] == '+' || bytes_[3] == '/')) {
        length_ = 0;
        return true;
    }
    return false;
}

// 0 not UTF-16, 1 little-endian, 2 big-endian; a byte-order mark is required.
int CDecoder::LooksUcs16()
{
    if (size_ < 2)
        return 0;
    int bigEndian;
    if (bytes_[0] == 0xFF && bytes_[1] == 0xFE)
        bigEndian = 0;
    else if (bytes_[0] == 0xFE && bytes_[1] == 0xFF)
        bigEndian = 1;
    else
        return 0;
    length_ = 0;
    Unichar high = 0;
    for (size_t i = 2; i + 1 < size_; i += 2) {
        Unichar uc = bigEndian ? (bytes_[i + 1] | (Unichar{bytes_[i]} << 8))
                               : (bytes_[i] | (Unichar{bytes_[i + 1]} << 8));
        uc &= 0xFFFF;
        if (uc == 0xFFFE || uc == 0xFFFF || (uc >= 0xFDD0 && uc <= 0xFDEF))
            return 0;
        if (high) {
            if (!(uc >= 0xDC00 && uc <= 0xDFFF))
                return 0;
            uc = 0x10000 + 0x400 * (high - 1) + (uc - 0xDC00);
            high = 0;
        }
        if (uc < 128 && kTextChars[uc] != kAscii)
            return 0;
        out_[length_++] = uc;
        if (uc >= 0xD800 && uc <= 0xDBFF)
            high = uc - 0xD800 + 1;
        if (uc >= 0xDC00 && uc <= 0xDFFF)
            return 0;
    }
    return 1 + bigEndian;
}

int CDecoder::LooksUcs32()
{
    if (size_ < 4)
        return 0;
    int bigEndian;
    if (bytes_[0] == 0xFF && bytes_[1] == 0xFE && bytes_[2] == 0 && bytes_[3] == 0)
        bigEndian = 0;
    else if (bytes_[0] == 0 && bytes_[1] == 0 && bytes_[2] == 0xFE && bytes_[3] == 0xFF)
        bigEndian = 1;
    else
        return 0;
    length_ = 0;
    for (size_t i = 4; i + 3 < size_; i += 4) {
        const unsigned char* b = bytes_ + i;
        const Unichar uc = bigEndian
                               ? (Unichar{b[3]} | (Unichar{b[2]} << 8) | (Unichar{b[1]} << 16) | (Unichar{b[0]} << 24))
                               : (Unichar{b[0]} | (Unichar{b[1]} << 8) | (Unichar{b[2]} << 16) | (Unichar{b[3]} << 24));
        out_[length_++] = uc;
        if (uc == 0xFFFE)
            return 0;
        if (uc < 128 && kTextChars[uc] != kAscii)
            return 0;
    }
    return 1 + bigEndian;
}

// The order of libmagic's file_encoding(): the first code that fits names the text.
Encoding CDecoder::Classify()
{
    length_ = 0;
    if (LooksLike(kAscii)) {
        if (LooksUtf7())
            return {true, "Unicode text, UTF-7", "utf-7"};
        return {true, "ASCII", "us-ascii"};
    }
    if (LooksUtf8WithBom() > 0)
        return {true, "Unicode text, UTF-8 (with BOM)", "utf-8"};
    if (LooksUtf8(bytes_, size_) > 1)
        return {true, "Unicode text, UTF-8", "utf-8"};
    if (const int ucs32 = LooksUcs32())
        return ucs32 == 1 ? Encoding{true, "Unicode text, UTF-32, little-endian", "utf-32le"}
                          : Encoding{true, "Unicode text, UTF-32, big-endian", "utf-32be"};
    if (const int ucs16 = LooksUcs16())
        return ucs16 == 1 ? Encoding{true, "Unicode text, UTF-16, little-endian", "utf-16le"}
                          : Encoding{true, "Unicode text, UTF-16, big-endian", "utf-16be"};
    if (LooksLike(kIso))
        return {true, "ISO-8859", "iso-8859-1"};
    if (LooksLike(kExtended))
        return {true, "Non-ISO extended-ASCII", "unknown-8bit"};
    if (LooksLike(kAscii, kEbcdicToAscii))
        return {true, "EBCDIC", "ebcdic"};
    if (LooksLike(kIso, kEbcdicToAscii))
        return {true, "International EBCDIC", "ebcdic"};
    return {};
}

size_t TrimNuls(const unsigned char* bytes, size_t size)
{
    while (size > 1 && bytes[size - 1] == '\0')
        --size;
    return size;
}

// What libmagic's text test prints after the character code.
std::string Describe(const Encoding& encoding, const Unichar* chars, size_t length, bool mayBeCut)
{
    size_t crlf = 0, lf = 0, cr = 0, nel = 0, longest = 0;
    size_t lastLineEnd = static_cast<size_t>(-1); // wraps as libmagic's does before the first line end
    bool seenCr = false, escapes = false, backspace = false;
    for (size_t i = 0; i < length; ++i) {
        const Unichar c = chars[i];
        if (c == '\n') {
            ++(seenCr ? crlf : lf);
            lastLineEnd = i;
        } else if (seenCr) {
            ++cr;
        }
        seenCr = c == '\r';
        if (seenCr)
            lastLineEnd = i;
        if (c == 0x85) {
            ++nel;
            lastLineEnd = i;
        }
        if (i > lastLineEnd + kMaxLineLength)
            longest = std::max(longest, i - lastLineEnd);
        escapes = escapes || c == 0x1B;
        backspace = backspace || c == '\b';
    }
    // A final CR may have lost its LF where the bytes were cut at libmagic's limit.
    if (seenCr && !mayBeCut)
        ++cr;
    std::string text = std::string(encoding.code) + " text";
    if (longest)
        text += ", with very long lines (" + std::to_string(longest) + ")";
    const bool none = crlf == 0 && cr == 0 && nel == 0 && lf == 0;
    if (none || crlf || cr || nel) {
        text += ", with";
        if (none)
            text += " no";
        if (crlf)
            text += (cr || lf || nel) ? " CRLF," : " CRLF";
        if (cr)
            text += (lf || nel) ? " CR," : " CR";
        if (lf)
            text += nel ? " LF," : " LF";
        if (nel)
            text += " NEL";
        text += " line terminators";
    }
    if (escapes)
        text += ", with escape sequences";
    if (backspace)
        text += ", with overstriking";
    return text;
}

} // namespace

// libmagic's MIME-encoding pass prints the code of the bytes as they are; its text pass drops
// trailing NUL bytes first (keeping an even count where there was one, for UTF-16), so that
// text padded with NULs is described as text while its MIME encoding stays "binary".
TextClass TextTestOf(const unsigned char* data, size_t size, const TextTestLimits& limits,
                     std::vector<uint32_t>& scratch)
{
    if (size < 2)
        return ClassifyText(size == 0 ? "empty" : "very short file (no magic)", "binary");
    const size_t whole = std::min(size, limits.encodingMax);
    if (scratch.size() < whole + 1)
        scratch.resize(whole + 1);
    CDecoder all(data, whole, scratch.data());
    const Encoding asIs = all.Classify();
    size_t kept = TrimNuls(data, size);
    if ((kept & 1) && !(size & 1))
        ++kept;
    const size_t trimmed = std::min(kept, limits.encodingMax);
    CDecoder text(data, trimmed, scratch.data());
    const Encoding encoding = trimmed == whole ? asIs : text.Classify();
    const size_t length = trimmed == whole ? all.Length() : text.Length();
    const size_t nbytes = TrimNuls(data, kept);
    if (!encoding.text || nbytes <= 1)
        return ClassifyText("data", asIs.codeMime);
    return ClassifyText(Describe(encoding, scratch.data(), length, nbytes >= limits.bytesMax), asIs.codeMime);
}

} // namespace lm64
