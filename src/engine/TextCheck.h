#pragma once
// The whole-file check of a text: libmagic judges a text by its first bytes only, this reads
// it to the end, in blocks, so that memory stays the same for a file of any size. It finds the
// first byte that is not valid in the text's encoding, counts NUL characters and each kind of
// line ending (so that a mix of CRLF and LF shows), notes a byte-order mark and measures the
// longest line.

#include "support/CancelFlag.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

enum class TextEncoding { Ascii, Utf8, Utf16Le, Utf16Be, EightBit };

// The encoding of libmagic's MIME encoding ("us-ascii", "utf-8", "utf-16le", "iso-8859-1",
// "unknown-8bit"...); none for "binary" and for encodings this check does not read.
std::optional<TextEncoding> TextEncodingOf(const std::string& mimeEncoding);
// The encoding of the character set that libmagic's text test names in its description (the
// library's second encoding: "ASCII", "UTF-8", "UTF-16LE", "ISO-8859", "Non-ISO
// extended-ASCII"...); none for "unknown" (not a text) and for sets this check does not read.
// A text with NUL bytes is still described as a text, while its MIME encoding is "binary".
std::optional<TextEncoding> TextEncodingOfCharacterSet(const std::string& characterSet);
const char* TextEncodingName(TextEncoding encoding);

struct TextCheckResult {
    TextEncoding encoding = TextEncoding::Ascii;
    uint64_t bytes = 0;
    // Byte offset where the first sequence that is not valid in the encoding starts.
    std::optional<uint64_t> firstInvalid;
    uint64_t invalidCount = 0;
    uint64_t nulCount = 0;
    std::optional<uint64_t> firstNul;
    uint64_t lf = 0; // LF alone
    uint64_t crlf = 0;
    uint64_t cr = 0; // CR alone
    bool byteOrderMark = false;
    // In characters, without the line ending; lines counted from 1.
    uint64_t longestLine = 0;
    uint64_t longestLineNumber = 0;
    // False when reading stopped before the end (a read error, a cancellation, a file cut
    // short meanwhile, or no file to read).
    bool complete = true;
    // The length the file had when it was identified, when it ended before that length.
    std::optional<uint64_t> cutFrom;
    // There was no file to read.
    bool unread = false;

    bool Clean() const { return complete && !firstInvalid && nulCount == 0; }
};

class CTextCheck {
public:
    explicit CTextCheck(TextEncoding encoding);

    void Feed(const void* data, size_t size);
    // Ends the check: a sequence that the end cuts short counts as invalid.
    TextCheckResult Finish();

private:
    void FeedSingleBytes(const unsigned char* p, const unsigned char* end);
    void FeedUtf8(const unsigned char* p, const unsigned char* end);
    void FeedUtf16(const unsigned char* p, const unsigned char* end);
    void Unit(uint32_t unit, uint64_t offset);
    void Character(uint32_t codePoint, uint64_t offset);
    // Characters that are neither line ends nor NUL.
    void PlainRun(uint64_t characters);
    void LineBreak(bool carriageReturn);
    void EndLine();
    void Invalid(uint64_t offset);

    TextCheckResult result_;
    uint64_t offset_ = 0;
    uint64_t lineLength_ = 0;
    uint64_t lineNumber_ = 1;
    bool pendingCr_ = false;
    // A UTF-8 sequence in progress: the bytes still wanted, the range of the next one, and
    // where it started.
    int need_ = 0;
    unsigned char low_ = 0x80, high_ = 0xBF;
    uint32_t codePoint_ = 0;
    uint64_t sequenceStart_ = 0;
    // UTF-16: a byte waiting for its partner, and a high surrogate waiting for its low half.
    int heldByte_ = -1;
    uint32_t highSurrogate_ = 0;
    uint64_t highSurrogateAt_ = 0;
};

// Checks the first size bytes of the file open on fd, its length when it was identified, read
// by position so that the descriptor's offset does not matter: the check and the identification
// then speak of the same bytes, and a file that grows meanwhile (a log being written) is not
// followed without end. A file that ends before size was cut meanwhile: result.cutFrom tells.
// result.complete is false when that happened, when fd is not open (result.unread), a read
// failed, or the cancel flag (which may be null) was set meanwhile.
TextCheckResult CheckTextFile(int fd, uint64_t size, TextEncoding encoding, const CCancelFlag* cancel);

// One line for the results list: what the check found, in the order of the fields.
std::string DescribeTextCheck(const TextCheckResult& result);
