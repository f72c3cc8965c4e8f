/*
 * Checks the UTF-8 and UTF-16 conversions, the cutting and counting by characters, and the
 * comparison that ignores case, mostly on bytes written as hex escapes. Tables of cases feed the
 * parameterised tests, which call the text functions directly and share no state. One rule ties
 * the groups together: an ill-formed stretch counts as one character, becomes U+FFFD in UTF-16 or
 * valid UTF-8, yet survives DecodeNext followed by AppendUtf8 byte for byte.
 */
#include "support/Text.h"
#include "support/CaseFoldingCases.h"

#include "common/CaseName.h"

#include <gtest/gtest.h>

using namespace text;

namespace {

// Both sides are string objects with a length of their own, so a case can hold a zero character in
// the middle.
struct ConversionCase {
    std::string utf8;
    std::u16string utf16;
};

// Googletest finds this through the argument's namespace and calls it when it prints a parameter.
void PrintTo(const ConversionCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(c.utf8);
}

} // namespace

class Utf8ToUtf16Test : public ::testing::TestWithParam<ConversionCase> { };

TEST_P(Utf8ToUtf16Test, MapsEachIllFormedSubsequenceToOneReplacement)
{
    EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

// "\xE2\x82" is a correct start that lacks its last byte, so both bytes give one U+FFFD, while
// 0xC0 can start nothing and stands alone. The literal "\xFF" "a" is in two pieces because a hex
// escape would take the letter a as a further digit.
INSTANTIATE_TEST_SUITE_P(Inputs, Utf8ToUtf16Test,
                         ::testing::Values(ConversionCase{"a\xC3\xA4\xE2\x82\xAC", u"a\u00E4\u20AC"},
                                           ConversionCase{"\xF0\x9F\x98\x80", u"\U0001F600"},
                                           ConversionCase{"\xFF"
                                                          "a",
                                                          u"\uFFFDa"},
                                           // Truncated three-byte sequence at the end.
                                           ConversionCase{"x\xE2\x82", u"x\uFFFD"},
                                           // Overlong "/" and an encoded surrogate are refused byte by byte.
                                           ConversionCase{"\xC0\xAF", u"\uFFFD\uFFFD"},
                                           ConversionCase{"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                                           ConversionCase{std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
                         [](const auto& p) { return CaseName(p.param.utf8); });

TEST(Utf16ToUtf8Test, PairsSurrogatesAndReplacesLoneOnes)
{
    EXPECT_EQ(Utf16ToUtf8(u"a\u00E4\U0001F600"), "a\xC3\xA4\xF0\x9F\x98\x80");
    std::u16string lone = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD"
                                 "b\xEF\xBF\xBD");
}

TEST(CutTest, NeverSplitsACharacter)
{
    // The characters take 1, 2, 3 and 1 bytes, seven in all, and start at offsets 0, 1, 3 and 6.
    std::string text = "a\xC3\xA4\xE2\x82\xAC"
                       "b"; // a, ä, €, b
    EXPECT_EQ(CountCharacters(text), 4u);
    EXPECT_EQ(CutToCharacters(text, 2), "a\xC3\xA4");
    EXPECT_EQ(CutToCharacters(text, 10), text);
    EXPECT_EQ(CutToCharacters(text, 0), "");
    // Five bytes would end inside the euro sign, which covers offsets 3 to 5, so the cut falls
    // back to 3. Six bytes end exactly behind it and keep it.
    EXPECT_EQ(CutToBytes(text, 5), "a\xC3\xA4");
    EXPECT_EQ(CutToBytes(text, 6), "a\xC3\xA4\xE2\x82\xAC");
    // Ill-formed bytes count one each and can be cut between.
    EXPECT_EQ(CountCharacters("\xFF\xFE"), 2u);
    EXPECT_EQ(CutToCharacters("\xFF\xFE", 1), "\xFF");
}

class CompareNoCaseTest : public ::testing::TestWithParam<std::tuple<std::string, std::string, int>> { };

TEST_P(CompareNoCaseTest, FoldsAsciiAndLatinLetters)
{
    auto [a, b, expected] = GetParam();
    EXPECT_EQ(CompareNoCase(a, b), expected);
    // Swapping the arguments must turn the sign around, or a sort built on the comparison would
    // have no consistent order.
    EXPECT_EQ(CompareNoCase(b, a), -expected);
}

// U+00D7 and U+00F7 lie 0x20 apart, just like U+00C4 and U+00E4, so folding that whole range by
// adding 0x20 would wrongly make them equal. The last pair shows that ill-formed bytes stay
// distinct and are ordered by value.
INSTANTIATE_TEST_SUITE_P(Pairs, CompareNoCaseTest,
                         ::testing::Values(std::tuple{"IncludeSubDirectories", "includesubdirectories", 0},
                                           std::tuple{"\xC3\x84rger", "\xC3\xA4RGER", 0}, // Ärger
                                           std::tuple{"\xC5\x81\xC3\xB3"
                                                      "d\xC5\xBA",
                                                      "\xC5\x82\xC3\x93"
                                                      "D\xC5\xB9",
                                                      0}, // Łódź
                                           std::tuple{"abc", "abd", -1}, std::tuple{"ab", "abc", -1},
                                           std::tuple{"\xC3\x97", "\xC3\xB7", -1}, // × and ÷ are no letter pair
                                           std::tuple{"\xFF", "\xFE", 1}),
                         [](const auto& p) {
                             return CaseName(std::get<0>(p.param)) + "_vs_" + CaseName(std::get<1>(p.param));
                         });

class CaseRuleTest : public ::testing::TestWithParam<CaseFoldingCase> { };

// The process locale stays "C" here, whose own mapping knows ASCII only.
TEST_P(CaseRuleTest, ComparesAndKeysAlike)
{
    const CaseFoldingCase& c = GetParam();
    EXPECT_EQ(CompareNoCase(c.a, c.b), c.order);
    EXPECT_EQ(CompareNoCase(c.b, c.a), -c.order);
    // Only the sign of compare() is defined, so the next line reduces it to -1, 0 or 1. Sorting by
    // key and comparing directly must give the same order.
    const int keyOrder = FoldedKey(c.a).compare(FoldedKey(c.b));
    EXPECT_EQ((keyOrder > 0) - (keyOrder < 0), c.order);
    EXPECT_EQ(FoldedKey(c.b).find(FoldedKey(c.a)) != std::string::npos, c.aInsideB);
}

INSTANTIATE_TEST_SUITE_P(Pairs, CaseRuleTest, CaseFoldingCases(), CaseFoldingCaseName);

struct RoundTripCase {
    const char* name;
    std::string bytes;
    std::size_t characters;
};

class DecodeNextTest : public ::testing::TestWithParam<RoundTripCase> { };

// What the list and the walker carry of a file name must come back as the same bytes.
TEST_P(DecodeNextTest, GivesBackEveryByteThroughAppendUtf8)
{
    const RoundTripCase& c = GetParam();
    std::string again;
    std::size_t count = 0;
    // DecodeNext moves offset past what it read, so the loop has no step of its own for it and
    // count is the number of calls.
    for (std::size_t offset = 0; offset < c.bytes.size(); ++count)
        AppendUtf8(again, DecodeNext(c.bytes, offset));
    EXPECT_EQ(again, c.bytes);
    EXPECT_EQ(count, c.characters);
    EXPECT_EQ(CountCharacters(c.bytes), c.characters);
}

// The lone bytes must come back as themselves, so DecodeNext cannot return plain U+FFFD for them;
// a U+FFFD really present in the text must still come back as its three bytes.
INSTANTIATE_TEST_SUITE_P(Names, DecodeNextTest,
                         ::testing::Values(RoundTripCase{"Valid", "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", 4},
                                           RoundTripCase{"LoneBytes", "\xFF\xFE\x80", 3},
                                           RoundTripCase{"TruncatedSequences",
                                                         "\xE2\x82"
                                                         "a\xF0\x9F\x98",
                                                         3},
                                           RoundTripCase{"EncodedSurrogate", "\xED\xA0\x80", 3},
                                           RoundTripCase{"LiteralReplacement", "\xEF\xBF\xBD", 1}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& test) {
                             return std::string(test.param.name);
                         });

TEST(IllFormedUnitTest, LeavesTheProgramAsReplacementCharacters)
{
    // Four units: a, the lone byte 0xFF, b, and a truncated sequence of two bytes.
    const std::string name = "a\xFF"
                             "b\xE2\x82";
    std::string utf16;
    AppendUtf16Le(utf16, name);
    // U+FFFD is stored low byte first as FD FF. The length 8 is given because the text contains
    // zero bytes.
    EXPECT_EQ(utf16, std::string("a\0\xFD\xFF"
                                 "b\0\xFD\xFF",
                                 8));
    std::string valid;
    AppendValidUtf8(valid, name);
    EXPECT_EQ(valid, "a\xEF\xBF\xBD"
                     "b\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToWide(name).size(), 4u);
    // The wide form keeps different bad bytes apart, where the two conversions above turn both
    // into the same replacement.
    EXPECT_NE(Utf8ToWide("\xFF")[0], Utf8ToWide("\xFE")[0]);
    // The units are A, a lone D800, B and the pair D83D DE00, which together make U+1F600.
    EXPECT_EQ(Utf16LeBytesToUtf8(std::string("A\0\x00\xD8"
                                             "B\0\x3D\xD8\x00\xDE",
                                             10)),
              "A\xEF\xBF\xBD"
              "B\xF0\x9F\x98\x80");
}
