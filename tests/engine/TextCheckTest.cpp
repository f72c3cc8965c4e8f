// The whole-text check: validity in the text's encoding to the end or the offset of the first
// invalid byte, NUL characters, each kind of line ending, the byte-order mark and the longest
// line; the same result however the text is cut into blocks, and exact on a 1 GiB file.

#include "engine/TextCheck.h"

#include "common/TempFolder.h"
#include "support/Descriptor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct TextCase {
    const char* name;
    TextEncoding encoding;
    std::string bytes;
    std::optional<uint64_t> firstInvalid;
    uint64_t lf, crlf, cr, nul;
    bool bom;
    uint64_t longestLine, longestLineNumber;
};

// GoogleTest uses this to print a failing case by its name instead of its raw members.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

using std::nullopt;
// Texts with a NUL byte need std::string with an explicit length, since a plain literal would end
// at the first NUL. Invalid bytes count towards the line length too: a sequence that starts well
// but is cut short is one character (E2 82 before "x" gives 2 in all), while bytes that can form
// no sequence count singly (C0 AF after "ab" gives 4). In utf16le_high_without_low the literal is
// split so that the "a" is not read as another digit of \xD8.
const TextCase kCases[] = {
    {"ascii_lf", TextEncoding::Ascii, "one\ntwo words\nthree\n", nullopt, 3, 0, 0, 0, false, 9, 2},
    {"ascii_mixed_endings", TextEncoding::Ascii, "a\r\nbb\ncc\r\nd\re", nullopt, 1, 2, 1, 0, false, 2, 2},
    {"ascii_cr_at_end", TextEncoding::Ascii, "abc\r", nullopt, 0, 0, 1, 0, false, 3, 1},
    {"ascii_high_byte", TextEncoding::Ascii, "abc\ndef\x80gh", 7, 1, 0, 0, 0, false, 6, 2},
    {"ascii_nul", TextEncoding::Ascii, std::string("ab\0c\0\n", 6), nullopt, 1, 0, 0, 2, false, 5, 1},
    {"no_line_ending", TextEncoding::Ascii, "just words", nullopt, 0, 0, 0, 0, false, 10, 1},
    {"utf8_valid", TextEncoding::Utf8, "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80\nx\n", nullopt, 2, 0, 0, 0,
     false, 8, 1},
    {"utf8_bom", TextEncoding::Utf8, "\xEF\xBB\xBFhi\n", nullopt, 1, 0, 0, 0, true, 2, 1},
    {"utf8_stray_continuation", TextEncoding::Utf8, "ok\n\x80z", 3, 1, 0, 0, 0, false, 2, 1},
    {"utf8_overlong", TextEncoding::Utf8, "ab\xC0\xAF", 2, 0, 0, 0, 0, false, 4, 1},
    {"utf8_overlong_three_bytes", TextEncoding::Utf8, "\xE0\x80\xAF", 0, 0, 0, 0, 0, false, 3, 1},
    {"utf8_surrogate", TextEncoding::Utf8, "a\xED\xA0\x80", 1, 0, 0, 0, 0, false, 4, 1},
    {"utf8_above_unicode", TextEncoding::Utf8, "\xF4\x90\x80\x80", 0, 0, 0, 0, 0, false, 4, 1},
    {"utf8_cut_sequence_then_text", TextEncoding::Utf8, "\xE2\x82x\n", 0, 1, 0, 0, 0, false, 2, 1},
    {"utf8_cut_at_end", TextEncoding::Utf8, "abc\xF0\x9F\x98", 3, 0, 0, 0, 0, false, 4, 1},
    {"utf8_byte_ff", TextEncoding::Utf8, "\n\n\xFF", 2, 2, 0, 0, 0, false, 1, 3},
    {"utf16le_bom_crlf", TextEncoding::Utf16Le, std::string("\xFF\xFEh\0i\0\r\0\n\0", 10), nullopt, 0, 1, 0, 0, true, 2,
     1},
    {"utf16be_pair", TextEncoding::Utf16Be, std::string("\xD8\x3D\xDE\x00\0\n", 6), nullopt, 1, 0, 0, 0, false, 1, 1},
    {"utf16le_lone_low_surrogate", TextEncoding::Utf16Le, std::string("a\0\x00\xDC", 4), 2, 0, 0, 0, 0, false, 2, 1},
    {"utf16le_high_without_low", TextEncoding::Utf16Le,
     std::string("\x00\xD8"
                 "a\0",
                 4),
     0, 0, 0, 0, 0, false, 2, 1},
    {"utf16le_odd_byte", TextEncoding::Utf16Le, std::string("a\0b", 3), 2, 0, 0, 0, 0, false, 2, 1},
    {"utf16le_nul", TextEncoding::Utf16Le, std::string("a\0\0\0", 4), nullopt, 0, 0, 0, 1, false, 2, 1},
    {"eight_bit", TextEncoding::EightBit, "caf\xE9\r\n\xA9", nullopt, 0, 1, 0, 0, false, 4, 1},
};

class TextCheckCases : public ::testing::TestWithParam<TextCase> { };

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Texts, TextCheckCases, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A failed open puts -1 into the descriptor; CheckTextFile reports that as unread, so the callers'
// expectations fail rather than pass unnoticed.
CDescriptor OpenForReading(const std::string& path)
{
    return CDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

void ExpectResult(const TextCheckResult& r, const TextCase& c)
{
    // Holds for the invalid texts as well: the check must go on to the end after the first invalid
    // byte.
    EXPECT_EQ(r.bytes, c.bytes.size());
    EXPECT_EQ(r.firstInvalid, c.firstInvalid);
    EXPECT_EQ(r.lf, c.lf);
    EXPECT_EQ(r.crlf, c.crlf);
    EXPECT_EQ(r.cr, c.cr);
    EXPECT_EQ(r.nulCount, c.nul);
    EXPECT_EQ(r.byteOrderMark, c.bom);
    EXPECT_EQ(r.longestLine, c.longestLine);
    EXPECT_EQ(r.longestLineNumber, c.longestLineNumber);
}

TEST_P(TextCheckCases, FindsWhatTheTextHolds)
{
    CTextCheck check(GetParam().encoding);
    check.Feed(GetParam().bytes.data(), GetParam().bytes.size());
    ExpectResult(check.Finish(), GetParam());
}

// Files are read in blocks: a character or a CRLF cut between two blocks counts once.
TEST_P(TextCheckCases, GivesTheSameResultWhereverTheBlocksEnd)
{
    const std::string& bytes = GetParam().bytes;
    // Both pieces are non-empty here. For the 10 bytes of utf16le_bom_crlf, cut 1 splits the
    // byte-order mark, cut 7 the two bytes of the CR, and cut 8 parts the CR from its LF.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        CTextCheck check(GetParam().encoding);
        check.Feed(bytes.data(), cut);
        // An empty block must not pass for the end of the text: a CR or a half-read character
        // before it still waits for the bytes that follow.
        check.Feed(bytes.data() + cut, 0);
        check.Feed(bytes.data() + cut, bytes.size() - cut);
        ExpectResult(check.Finish(), GetParam());
    }
}

TEST(TextCheckEncoding, NamesTheEncodingsLibmagicGives)
{
    EXPECT_EQ(TextEncodingOf("us-ascii"), TextEncoding::Ascii);
    EXPECT_EQ(TextEncodingOf("utf-8"), TextEncoding::Utf8);
    EXPECT_EQ(TextEncodingOf("utf-16le"), TextEncoding::Utf16Le);
    EXPECT_EQ(TextEncodingOf("utf-16be"), TextEncoding::Utf16Be);
    EXPECT_EQ(TextEncodingOf("iso-8859-1"), TextEncoding::EightBit);
    EXPECT_EQ(TextEncodingOf("unknown-8bit"), TextEncoding::EightBit);
    // No encoding is given for "binary" or an empty name, so a caller has to handle the empty
    // optional.
    EXPECT_EQ(TextEncodingOf("binary"), std::nullopt);
    EXPECT_EQ(TextEncodingOf(""), std::nullopt);
}

TEST(TextCheckDescription, SaysWhatWasFoundInOneLine)
{
    CTextCheck check(TextEncoding::Utf8);
    // The third line holds the invalid byte, "z" and the NUL, which makes 3 characters and beats
    // "bb"; the FF is at offset 6 and the NUL at 8.
    const std::string text("a\r\nbb\n\xFFz\0\n", 10);
    check.Feed(text.data(), text.size());
    EXPECT_EQ(DescribeTextCheck(check.Finish()),
              "Whole text (10 bytes): not valid UTF-8 from offset 6 (1 invalid sequence); mixed line endings: "
              "1 CRLF, 2 LF; 1 NUL character, the first at offset 8; longest line 3 characters (line 3)");
}

// 1 GiB of UTF-8 lines, CRLF and LF mixed, with one invalid byte near the end: the check
// finds it at its exact offset and counts every line ending, in a block-sized memory.
TEST(TextCheckFile, FindsTheFirstInvalidByteOfAGibibyteAtItsOffset)
{
    CTempFolder folder;
    const std::string path = folder.Path("big.log");
    std::string block;
    uint64_t lf = 0, crlf = 0;
    // The longest line is 34 bytes, so stopping 40 short of 1 MiB means that the resize below only
    // ever pads and never cuts a line or a character.
    while (block.size() < (1 << 20) - 40) {
        const bool dos = (lf + crlf) % 7 == 3;
        block += dos ? "2026-01-01 message \xC3\xA9t\xC3\xA9 written\r\n" : "2026-01-01 message written\n";
        (dos ? crlf : lf) += 1;
    }
    // The padding has no line ending and runs into the first line of the next block, so every
    // block adds exactly lf and crlf to the totals.
    block.resize(1 << 20, 'x');
    constexpr uint64_t kBlocks = 1024;
    // 1022 * 1048576 + 12345 = 1071657017. Byte 12345 of a block is the "e" of a "written", so
    // overwriting it costs no line ending and breaks no other character.
    const uint64_t invalidAt = (kBlocks - 2) * block.size() + 12345;
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        for (uint64_t i = 0; i < kBlocks; ++i) {
            std::string copy = block;
            if (i == kBlocks - 2)
                copy[12345] = '\xFF';
            ASSERT_EQ(std::fwrite(copy.data(), 1, copy.size(), out), copy.size());
        }
        // Closing flushes what is still buffered, so it must succeed before the file is opened for
        // the check.
        ASSERT_EQ(std::fclose(out), 0);
    }
    const CDescriptor file = OpenForReading(path);
    const TextCheckResult result = CheckTextFile(file.Get(), kBlocks * block.size(), TextEncoding::Utf8, nullptr);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.bytes, kBlocks * block.size());
    EXPECT_EQ(result.firstInvalid, invalidAt);
    EXPECT_EQ(result.invalidCount, 1u);
    EXPECT_EQ(result.lf, kBlocks * lf);
    EXPECT_EQ(result.crlf, kBlocks * crlf);
    EXPECT_EQ(result.cr, 0u);
}

TEST(TextCheckFile, StopsAtOnceWhenCancelled)
{
    CTempFolder folder;
    const CDescriptor file = OpenForReading(folder.Write("a.txt", std::string(4 << 20, 'a')));
    CCancelFlag cancel;
    cancel.Set();
    const TextCheckResult result = CheckTextFile(file.Get(), 4 << 20, TextEncoding::Ascii, &cancel);
    EXPECT_FALSE(result.complete);
    // Cancelled and cut files both come back incomplete; only a cut one has cutFrom set.
    EXPECT_FALSE(result.cutFrom);
    EXPECT_EQ(result.bytes, 0u);
}

TEST(TextCheckFile, SaysWhenThereIsNoFileToRead)
{
    const TextCheckResult result = CheckTextFile(-1, 100, TextEncoding::Ascii, nullptr);
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.unread);
    EXPECT_EQ(DescribeTextCheck(result), "Whole text not checked: the file that was identified is not at hand to read");
}

// The file is read by position from its start, whatever its descriptor's offset, to the length
// it was identified with: a file shorter by now was cut meanwhile, one that is longer grew, and
// what it gained is not the text that was identified.
struct LengthCase {
    const char* name;
    std::string onDisk;
    uint64_t identified;
    uint64_t bytes;
    // The identified length when the file ended before it, otherwise empty.
    std::optional<uint64_t> cutFrom;
    const char* description;
};

void PrintTo(const LengthCase& c, std::ostream* out)
{
    *out << c.name;
}

// The first three cases share the same 9 bytes and differ in the identified length: 8 stops before
// the FF, so the text is valid; 12 runs past the end, so it was cut. With nothing read, the
// longest line is 0 and no line number is given.
const LengthCase kLengths[] = {
    {"as_identified", "one\ntwo\n\xFF", 9, 9, nullopt,
     "Whole text (9 bytes): not valid ASCII from offset 8 (1 invalid sequence); 2 LF; no NUL character; longest "
     "line 3 characters (line 1)"},
    {"grown_since", "one\ntwo\n\xFF", 8, 8, nullopt,
     "Whole text (8 bytes): valid ASCII to the end; 2 LF; no NUL character; longest line 3 characters (line 1)"},
    {"cut_since", "one\ntwo\n\xFF", 12, 9, 12,
     "Whole text (9 bytes): not valid ASCII from offset 8 (1 invalid sequence); 2 LF; no NUL character; longest "
     "line 3 characters (line 1); the file was cut to 9 bytes while it was checked (it had 12 when identified)"},
    {"emptied_since", "", 4, 0, 4,
     "Whole text (0 bytes): valid ASCII as far as read; no line ending; no NUL character; longest line 0 "
     "characters; the file was cut to 0 bytes while it was checked (it had 4 when identified)"},
};

class TextCheckLengths : public ::testing::TestWithParam<LengthCase> { };

INSTANTIATE_TEST_SUITE_P(Files, TextCheckLengths, ::testing::ValuesIn(kLengths),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(TextCheckLengths, ReadsTheLengthThatWasIdentified)
{
    CTempFolder folder;
    const CDescriptor file = OpenForReading(folder.Write("a.txt", GetParam().onDisk));
    ASSERT_TRUE(file.Valid());
    // Leaves the descriptor's offset at the end: a check that read on from there would get no
    // bytes and report the file as cut to 0.
    ASSERT_GE(::lseek(file.Get(), 0, SEEK_END), 0);
    const TextCheckResult result = CheckTextFile(file.Get(), GetParam().identified, TextEncoding::Ascii, nullptr);
    EXPECT_EQ(result.bytes, GetParam().bytes);
    EXPECT_EQ(result.cutFrom, GetParam().cutFrom);
    // Complete speaks only of the length read: as_identified has an invalid byte and is complete
    // all the same.
    EXPECT_EQ(result.complete, !GetParam().cutFrom);
    EXPECT_EQ(DescribeTextCheck(result), GetParam().description);
}

} // namespace
