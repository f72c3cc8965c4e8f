/*
 * Reads a text from start to end, tallies its line ends, NULs, invalid sequences and longest line,
 * and words the findings as one line. CheckTextFile feeds blocks to a CTextCheck, whose Feed picks
 * a decoder by encoding; the decoders turn bytes into plain runs, characters, line breaks or
 * invalid marks. Blocks may split anywhere: an unfinished sequence, half a UTF-16 unit, a high
 * surrogate or a CR awaiting its LF stays in members until the next Feed. Finish must come last,
 * since it settles whatever is still pending.
 */
#include "engine/TextCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The block a file is read in: large enough for the disk's speed, small enough that a
// cancellation is seen at once.
constexpr size_t kFileBlockBytes = 1 << 20;

// Plain must keep the value 0: MakeClasses zero-fills its table and marks just the exceptions, so
// a tab and the control bytes without a class of their own are Plain.
enum ByteClass : unsigned char { Plain, LineFeed, CarriageReturn, Nul, High };

constexpr std::array<unsigned char, 256> MakeClasses()
{
    std::array<unsigned char, 256> classes{};
    for (int b = 0x80; b < 0x100; ++b)
        classes[b] = High;
    classes['\n'] = LineFeed;
    classes['\r'] = CarriageReturn;
    classes[0] = Nul;
    return classes;
}
constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

// Eight bytes at a time, none of which can end a line or be NUL (all are at least 0x0E) and,
// unless highIsPlain, none of which has its top bit set.
inline bool EightPlain(const unsigned char* p, bool highIsPlain)
{
    uint64_t word;
    // Copied rather than read through a cast pointer, because p may sit at any alignment.
    std::memcpy(&word, p, sizeof word);
    constexpr uint64_t ones = 0x0101010101010101ULL, tops = 0x8080808080808080ULL;
    // Taking 0x0E from a byte below it sets the top bit: 0x0A gives 0xFC, while 'A' (0x41) gives
    // 0x33. Masking with ~word drops bytes whose top bit was set before, such as 0xC3. A borrow
    // can disturb the next byte only where the lower byte is flagged already, so the test against
    // zero holds for the word. A tab fails here too; the caller's byte loop then accepts it.
    const uint64_t below = (word - ones * 0x0E) & ~word & tops;
    return below == 0 && (highIsPlain || (word & tops) == 0);
}

} // namespace

std::optional<TextEncoding> TextEncodingOf(const std::string& mimeEncoding)
{
    if (mimeEncoding == "us-ascii")
        return TextEncoding::Ascii;
    if (mimeEncoding == "utf-8")
        return TextEncoding::Utf8;
    if (mimeEncoding == "utf-16le")
        return TextEncoding::Utf16Le;
    if (mimeEncoding == "utf-16be")
        return TextEncoding::Utf16Be;
    // A prefix test, so that every part of ISO 8859 maps to EightBit, where no byte value counts
    // as invalid.
    if (mimeEncoding.rfind("iso-8859-", 0) == 0 || mimeEncoding == "unknown-8bit")
        return TextEncoding::EightBit;
    return std::nullopt;
}

std::optional<TextEncoding> TextEncodingOfCharacterSet(const std::string& characterSet)
{
    if (characterSet == "ASCII")
        return TextEncoding::Ascii;
    if (characterSet == "UTF-8" || characterSet == "UTF-8 (with BOM)")
        return TextEncoding::Utf8;
    if (characterSet == "UTF-16LE")
        return TextEncoding::Utf16Le;
    if (characterSet == "UTF-16BE")
        return TextEncoding::Utf16Be;
    if (characterSet == "ISO-8859" || characterSet == "Non-ISO extended-ASCII")
        return TextEncoding::EightBit;
    return std::nullopt;
}

const char* TextEncodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Ascii: return "ASCII";
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf16Le: return "UTF-16LE";
    case TextEncoding::Utf16Be: return "UTF-16BE";
    case TextEncoding::EightBit: return "8-bit";
    }
    return "";
}

CTextCheck::CTextCheck(TextEncoding encoding)
{
    result_.encoding = encoding;
}

void CTextCheck::Feed(const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (result_.encoding == TextEncoding::Utf8)
        FeedUtf8(p, p + size);
    else if (result_.encoding == TextEncoding::Utf16Le || result_.encoding == TextEncoding::Utf16Be)
        FeedUtf16(p, p + size);
    else
        FeedSingleBytes(p, p + size);
    // Moved on only after the decoder has run: the decoders add their position within the block to
    // offset_ to get offsets in the whole text.
    offset_ += size;
}

void CTextCheck::LineBreak(bool carriageReturn)
{
    if (carriageReturn) {
        if (pendingCr_)
            ++result_.cr;
        EndLine();
        pendingCr_ = true;
        return;
    }
    if (pendingCr_) {
        ++result_.crlf; // the line ended at its CR already
        pendingCr_ = false;
        return;
    }
    ++result_.lf;
    EndLine();
}

void CTextCheck::EndLine()
{
    // Strictly greater, so of several equally long lines the first keeps its number, and a text of
    // empty lines leaves longestLineNumber at 0.
    if (lineLength_ > result_.longestLine) {
        result_.longestLine = lineLength_;
        result_.longestLineNumber = lineNumber_;
    }
    lineLength_ = 0;
    ++lineNumber_;
}

void CTextCheck::Invalid(uint64_t offset)
{
    // The decoders report in ascending order, so the first offset stored is also the lowest.
    if (!result_.firstInvalid)
        result_.firstInvalid = offset;
    ++result_.invalidCount;
}

// Any character but the line ends: it ends a pending CR's line as a lone CR.
void CTextCheck::Character(uint32_t codePoint, uint64_t offset)
{
    if (pendingCr_) {
        ++result_.cr;
        pendingCr_ = false;
    }
    // U+FEFF is a byte-order mark only at the very start, where it adds nothing to the line's
    // length; further on it counts as an ordinary character.
    if (codePoint == 0xFEFF && offset == 0) {
        result_.byteOrderMark = true;
        return;
    }
    if (codePoint == 0) {
        if (!result_.firstNul)
            result_.firstNul = offset;
        ++result_.nulCount;
    }
    ++lineLength_;
}

void CTextCheck::PlainRun(uint64_t characters)
{
    if (pendingCr_) {
        ++result_.cr;
        pendingCr_ = false;
    }
    lineLength_ += characters;
}

// Alternates between long plain runs, added in one go, and the single byte that ended a run. With
// EightBit the high bytes belong to the runs, so the High case below is reached for ASCII alone.
void CTextCheck::FeedSingleBytes(const unsigned char* p, const unsigned char* end)
{
    const unsigned char* const start = p;
    const bool highIsPlain = result_.encoding == TextEncoding::EightBit;
    while (p < end) {
        const unsigned char* run = p;
        while (end - p >= 8 && EightPlain(p, highIsPlain))
            p += 8;
        while (p < end && (kClasses[*p] == Plain || (highIsPlain && kClasses[*p] == High)))
            ++p;
        if (p != run)
            PlainRun(static_cast<uint64_t>(p - run));
        if (p == end)
            break;
        const uint64_t at = offset_ + static_cast<uint64_t>(p - start);
        switch (kClasses[*p]) {
        case LineFeed: LineBreak(false); break;
        case CarriageReturn: LineBreak(true); break;
        case High:
            Invalid(at);
            // U+FFFD stands in for the bad byte, so that it still adds one character to the line
            // and settles a pending CR.
            Character(0xFFFD, at);
            break; // ASCII only
        default: Character(*p, at); break;
        }
        ++p;
    }
}

// Decodes with state that outlives the block: need_ counts the continuation bytes still wanted,
// and low_ and high_ bound the next one. The fast scan runs only between sequences, since inside
// one even an ASCII byte means a break.
void CTextCheck::FeedUtf8(const unsigned char* p, const unsigned char* end)
{
    const unsigned char* const start = p;
    while (p < end) {
        if (need_ == 0) {
            const unsigned char* run = p;
            while (end - p >= 8 && EightPlain(p, false))
                p += 8;
            while (p < end && kClasses[*p] == Plain)
                ++p;
            if (p != run)
                PlainRun(static_cast<uint64_t>(p - run));
            if (p == end)
                break;
        }
        const unsigned char b = *p;
        const uint64_t at = offset_ + static_cast<uint64_t>(p - start);
        if (need_ > 0) {
            if (b >= low_ && b <= high_) {
                // The narrowed range applies to the first continuation byte alone; later ones may
                // be anything from 0x80 to 0xBF.
                low_ = 0x80;
                high_ = 0xBF;
                // Each continuation byte adds six bits. For E2 82 AC the lead leaves 0x2, then
                // 0x82, then 0x20AC, the euro sign.
                codePoint_ = (codePoint_ << 6) | (b & 0x3F);
                if (--need_ == 0)
                    Character(codePoint_, sequenceStart_);
                ++p;
                continue;
            }
            // The sequence breaks off: it is one invalid character, and this byte starts anew.
            Invalid(sequenceStart_);
            Character(0xFFFD, sequenceStart_);
            // p is not advanced, so the breaking byte is judged again as a start: E2 41 gives one
            // invalid sequence and then a plain 'A'.
            need_ = 0;
            low_ = 0x80;
            high_ = 0xBF;
            continue;
        }
        ++p;
        switch (kClasses[b]) {
        case LineFeed: LineBreak(false); continue;
        case CarriageReturn: LineBreak(true); continue;
        case Nul: Character(0, at); continue;
        default: break;
        }
        sequenceStart_ = at;
        // C0 and C1 are left out because they could only start overlong forms. Like a stray
        // continuation byte or anything above F4, they end in the last branch as one invalid byte
        // each.
        if (b >= 0xC2 && b <= 0xDF) {
            need_ = 1;
            codePoint_ = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need_ = 2;
            codePoint_ = b & 0x0F;
            low_ = b == 0xE0 ? 0xA0 : 0x80; // no overlong form
            high_ = b == 0xED ? 0x9F : 0xBF; // no surrogate
        } else if (b >= 0xF0 && b <= 0xF4) {
            need_ = 3;
            codePoint_ = b & 0x07;
            low_ = b == 0xF0 ? 0x90 : 0x80;
            high_ = b == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            Invalid(at);
            Character(0xFFFD, at);
        }
    }
}

void CTextCheck::FeedUtf16(const unsigned char* p, const unsigned char* end)
{
    const bool little = result_.encoding == TextEncoding::Utf16Le;
    uint64_t at = offset_;
    for (; p < end; ++p, ++at) {
        // A block may end between the two bytes of a unit, so the first is held as 0 to 255, with
        // -1 for none. at - 1 is then the unit's offset even when that byte came with the previous
        // block.
        if (heldByte_ < 0) {
            heldByte_ = *p;
            continue;
        }
        const uint32_t first = static_cast<uint32_t>(heldByte_), second = *p;
        heldByte_ = -1;
        Unit(little ? (second << 8 | first) : (first << 8 | second), at - 1);
    }
}

// Joins surrogate pairs and passes other units on. D83D followed by DE00 becomes 0x10000 + (0x3D
// << 10) + 0x200 = U+1F600, reported at the offset of the high half.
void CTextCheck::Unit(uint32_t unit, uint64_t offset)
{
    if (highSurrogate_) {
        const uint32_t high = highSurrogate_;
        highSurrogate_ = 0;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            Character(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), highSurrogateAt_);
            return;
        }
        // The high half had no partner. It is counted at its own offset, and the current unit is
        // still judged below, as it may be a line end or another high half.
        Invalid(highSurrogateAt_);
        Character(0xFFFD, highSurrogateAt_);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        highSurrogate_ = unit;
        highSurrogateAt_ = offset;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        Invalid(offset);
        Character(0xFFFD, offset);
    } else if (unit == '\n' || unit == '\r') {
        LineBreak(unit == '\r');
    } else {
        Character(unit, offset);
    }
}

// Settles the pending states in the order of their offsets, so that firstInvalid stays the lowest.
// The counts are not reset, so one object serves one text.
TextCheckResult CTextCheck::Finish()
{
    if (need_ > 0) {
        Invalid(sequenceStart_);
        Character(0xFFFD, sequenceStart_);
        need_ = 0;
    }
    if (highSurrogate_) {
        Invalid(highSurrogateAt_);
        Character(0xFFFD, highSurrogateAt_);
        highSurrogate_ = 0;
    }
    // An odd number of bytes leaves half a unit, which was the last byte fed.
    if (heldByte_ >= 0) {
        Invalid(offset_ - 1);
        Character(0xFFFD, offset_ - 1);
        heldByte_ = -1;
    }
    if (pendingCr_) {
        ++result_.cr;
        pendingCr_ = false;
    }
    // The last line, when the text does not end with a line ending.
    if (lineLength_ > result_.longestLine) {
        result_.longestLine = lineLength_;
        result_.longestLineNumber = lineNumber_;
    }
    result_.bytes = offset_;
    return result_;
}

TextCheckResult CheckTextFile(int fd, uint64_t size, TextEncoding encoding, const CCancelFlag* cancel)
{
    CTextCheck check(encoding);
    // No file: the result keeps its zero counts, and unread tells it apart from an empty file,
    // which is complete.
    if (fd < 0) {
        TextCheckResult unread = check.Finish();
        unread.complete = false;
        unread.unread = true;
        return unread;
    }
    posix_fadvise(fd, 0, static_cast<off_t>(size), POSIX_FADV_SEQUENTIAL);
    // No larger than the file, so a small text costs little memory. With size 0 the block is
    // empty, but the loop is not entered either.
    std::vector<unsigned char> block(static_cast<size_t>(std::min<uint64_t>(size, kFileBlockBytes)));
    uint64_t offset = 0;
    bool complete = true, cut = false;
    while (offset < size) {
        if (cancel && cancel->IsSet()) {
            complete = false;
            break;
        }
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size - offset, block.size()));
        const ssize_t got = ::pread(fd, block.data(), want, static_cast<off_t>(offset));
        // Interrupted by a signal before anything was read: the same offset is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            complete = false;
            // Zero bytes before size means that the file has become shorter; a negative result is
            // a read error and sets no cutFrom.
            cut = got == 0;
            break;
        }
        check.Feed(block.data(), static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
    }
    TextCheckResult result = check.Finish();
    result.complete = complete;
    if (cut)
        result.cutFrom = size;
    return result;
}

namespace {

std::string Plural(uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string LineEndings(const TextCheckResult& r)
{
    // Counts how many of the three kinds occur. Three CRLF and one LF give "mixed line endings: 3
    // CRLF, 1 LF"; a single kind is named without the prefix.
    const int kinds = (r.lf != 0) + (r.crlf != 0) + (r.cr != 0);
    if (kinds == 0)
        return "no line ending";
    std::string text;
    const auto add = [&](uint64_t count, const char* name) {
        if (count == 0)
            return;
        if (!text.empty())
            text += ", ";
        text += std::to_string(count) + " " + name;
    };
    add(r.crlf, "CRLF");
    add(r.lf, "LF");
    add(r.cr, "CR");
    return kinds > 1 ? "mixed line endings: " + text : text;
}

} // namespace

std::string DescribeTextCheck(const TextCheckResult& r)
{
    if (r.unread)
        return "Whole text not checked: the file that was identified is not at hand to read";
    const std::string encoding = TextEncodingName(r.encoding);
    std::string text = "Whole text (" + Plural(r.bytes, "byte", "bytes") + "): ";
    if (r.firstInvalid)
        text += "not valid " + encoding + " from offset " + std::to_string(*r.firstInvalid) + " (" +
                Plural(r.invalidCount, "invalid sequence", "invalid sequences") + ")";
    else
        text += "valid " + encoding + (r.complete ? " to the end" : " as far as read");
    text += "; " + LineEndings(r);
    if (r.nulCount != 0)
        text += "; " + Plural(r.nulCount, "NUL character", "NUL characters") + ", the first at offset " +
                std::to_string(r.firstNul.value_or(0));
    else
        text += "; no NUL character";
    if (r.byteOrderMark)
        text += "; byte-order mark";
    text += "; longest line " + Plural(r.longestLine, "character", "characters");
    if (r.longestLineNumber != 0)
        text += " (line " + std::to_string(r.longestLineNumber) + ")";
    // Asked before complete, because a cut file is incomplete as well and would otherwise get the
    // vaguer wording.
    if (r.cutFrom)
        text += "; the file was cut to " + Plural(r.bytes, "byte", "bytes") + " while it was checked (it had " +
                std::to_string(*r.cutFrom) + " when identified)";
    else if (!r.complete)
        text += "; reading stopped after " + Plural(r.bytes, "byte", "bytes");
    return text;
}
