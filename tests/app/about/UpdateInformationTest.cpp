/*
 * Pins the steps that lead from a published XML text to a question for the user: finding an
 * element, parsing and comparing the version, wording the question, and bringing text of either
 * encoding to UTF-8. Each step is tested on its own with literal inputs and exact results, so no
 * test depends on another. The element and version tests run from tables whose rows become
 * separately named tests, so a new case is a new row.
 */
#include "app/about/UpdateInformation.h"

#include <gtest/gtest.h>

namespace {

struct ElementCase {
    const char* name;
    std::string text;
    // Compared with the search's result; the two fields below are checked only when this is 1, so
    // the rows with 0 leave them empty.
    int found;
    std::string value;
    // Offset just past the whole element. In Plain the opening tag takes 17 characters, the value
    // 5 and the closing tag 18, which gives 40, the position of the exclamation mark.
    std::size_t next;
};

// googletest finds this overload through the argument's namespace and prints the row's name
// instead of the struct's raw bytes.
void PrintTo(const ElementCase& c, std::ostream* out)
{
    *out << c.name;
}

class FindXmlElementTest : public ::testing::TestWithParam<ElementCase> { };

TEST_P(FindXmlElementTest, FindsTheFirstElement)
{
    // Both outputs start with values that no row expects, so a search that reports success without
    // setting them fails.
    std::string_view value = "untouched";
    std::size_t next = 12345;
    EXPECT_EQ(FindXmlElement(GetParam().text, "PROGRAM_VERSION", value, next), GetParam().found);
    if (GetParam().found) {
        EXPECT_EQ(value, GetParam().value);
        EXPECT_EQ(next, GetParam().next);
    }
}

// AnyCase shows that tags match in any case while the spaces inside the value stay. OnlyOpening
// shows that an empty tag does not close an element opened before it.
INSTANTIATE_TEST_SUITE_P(
    Texts, FindXmlElementTest,
    ::testing::Values(ElementCase{"Plain", "<PROGRAM_VERSION>1.2.3</PROGRAM_VERSION>!", 1, "1.2.3", 40},
                      ElementCase{"AnyCase", "x<Program_Version> 2 </PROGRAM_version>", 1, " 2 ", 39},
                      ElementCase{"FirstWins",
                                  "<PROGRAM_VERSION>1</PROGRAM_VERSION><PROGRAM_VERSION>2</PROGRAM_VERSION>", 1, "1",
                                  36},
                      ElementCase{"EmptyTag", "ab<PROGRAM_VERSION />cd", 1, "", 21},
                      ElementCase{"EmptyText", "", 0, "", 0},
                      ElementCase{"ClosingFirst", "</PROGRAM_VERSION>1<PROGRAM_VERSION>", 0, "", 0},
                      ElementCase{"OnlyOpening", "<PROGRAM_VERSION>1 <PROGRAM_VERSION />", 0, "", 0},
                      ElementCase{"OnlyClosing", "1</PROGRAM_VERSION>", 0, "", 0},
                      ElementCase{"Missing", "<PROGRAM_CHANGE_INFO>x</PROGRAM_CHANGE_INFO>", 0, "", 0}),
    [](const ::testing::TestParamInfo<ElementCase>& param) { return std::string(param.param.name); });

struct VersionCase {
    const char* name;
    // A std::string, so that the Nul row can hold a NUL byte by giving its length of 2.
    std::string published;
    // Fields that count in the comparison: FourFields expects 3, since a fourth field is accepted
    // but not counted, while a fifth makes the version malformed.
    int fields;
    bool newer; // than 1.2.3
    bool valid = true;
};

void PrintTo(const VersionCase& c, std::ostream* out)
{
    *out << c.name;
}

class VersionTest : public ::testing::TestWithParam<VersionCase> { };

TEST_P(VersionTest, ComparesTheFieldsGiven)
{
    const unsigned own[3] = {1, 2, 3};
    const PublishedVersion published = ParsePublishedVersion(GetParam().published);
    EXPECT_EQ(published.valid, GetParam().valid);
    // The remaining columns mean nothing for a refused version; its rows fill them only to reach
    // the last one.
    if (!GetParam().valid)
        return;
    EXPECT_EQ(published.fields, GetParam().fields);
    // Only the published fields take part: 1.2 equals 1.2.3 in both of its fields and so is not
    // newer, while 1.3 wins on its second.
    EXPECT_EQ(IsNewerVersion(own, published), GetParam().newer);
}

INSTANTIATE_TEST_SUITE_P(
    Published, VersionTest,
    ::testing::Values(
        VersionCase{"NewerMajor", "2", 1, true}, VersionCase{"NewerMinor", "1.3", 2, true},
        VersionCase{"NewerBuild", "1.2.4", 3, true}, VersionCase{"EqualMajor", "1", 1, false},
        VersionCase{"EqualMinor", "1.2", 2, false}, VersionCase{"EqualBuild", "1.2.3", 3, false},
        VersionCase{"OlderMajor", "0.9.9", 3, false}, VersionCase{"OlderMinor", "1.1.9", 3, false},
        VersionCase{"OlderBuild", "1.2.2", 3, false},
        // A higher minor counts only under the same major.
        VersionCase{"LowerMajorHigherMinor", "0.9", 2, false}, VersionCase{"FourFields", "1.2.3.9", 3, false},
        VersionCase{"LargestFields", "4294967295.0.0", 3, true},
        VersionCase{"WhiteSpaceAround", "\r\n\t 1.3 \r\n", 2, true},
        // An empty content reads as three fields of 0.
        VersionCase{"Empty", "", 3, false}, VersionCase{"OnlyWhiteSpace", " \n", 3, false},
        // Malformed versions are refused; "%u" would read the first as 4294967295.
        VersionCase{"NegativeFields", "-1.-2.-3", 0, false, false}, VersionCase{"PlusSign", "+2", 0, false, false},
        VersionCase{"NoDigits", "new", 0, false, false}, VersionCase{"TrailingText", "2.0beta", 0, false, false},
        VersionCase{"EmptyField", "1..4", 0, false, false}, VersionCase{"TrailingDot", "2.", 0, false, false},
        VersionCase{"LeadingDot", ".2", 0, false, false}, VersionCase{"SpaceInside", "1. 3", 0, false, false},
        VersionCase{"FiveFields", "1.2.3.4.5", 0, false, false},
        VersionCase{"FieldTooLarge", "4294967296.0.0", 0, false, false},
        VersionCase{"LongField", "99999999999999999999999", 0, false, false},
        VersionCase{"Nul", std::string("2\0", 2), 0, false, false}),
    [](const ::testing::TestParamInfo<VersionCase>& param) { return std::string(param.param.name); });

TEST(UpdateTextTest, TheQuestionHasTheChangesOnlyWhenThereAreAny)
{
    // The changes take one line of their own; without them that line goes together with its line
    // break, and the blank line before the question stays.
    EXPECT_EQ(
        NewVersionQuestion("1.3.0", "Faster"),
        "A new version (1.3.0) is available\r\nChanges : Faster\r\n\r\nDo you want to download new version now ?");
    EXPECT_EQ(NewVersionQuestion("2", ""),
              "A new version (2) is available\r\n\r\nDo you want to download new version now ?");
}

TEST(UpdateTextTest, TextThatIsNotUtf8IsReadAsWindows1252)
{
    EXPECT_EQ(UpdateTextToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    // 0xE9 followed by a space can not be UTF-8, so the code page applies: 0xE9 becomes C3 A9 and
    // 0x80 the three bytes of the euro sign.
    EXPECT_EQ(UpdateTextToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
}

// Windows-1252's characters at 0x80 to 0x9F as Python's cp1252 codec decodes them; the five
// bytes the code page leaves undefined become U+FFFD, and the text goes on after them.
TEST(UpdateTextTest, TheBytes0x80To0x9FAreTheCodePagesCharacters)
{
    const char* const kExpected[32] = {
        "\xE2\x82\xAC", "\xEF\xBF\xBD", "\xE2\x80\x9A", "\xC6\x92",     "\xE2\x80\x9E", "\xE2\x80\xA6", "\xE2\x80\xA0",
        "\xE2\x80\xA1", "\xCB\x86",     "\xE2\x80\xB0", "\xC5\xA0",     "\xE2\x80\xB9", "\xC5\x92",     "\xEF\xBF\xBD",
        "\xC5\xBD",     "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D",
        "\xE2\x80\xA2", "\xE2\x80\x93", "\xE2\x80\x94", "\xCB\x9C",     "\xE2\x84\xA2", "\xC5\xA1",     "\xE2\x80\xBA",
        "\xC5\x93",     "\xEF\xBF\xBD", "\xC5\xBE",     "\xC5\xB8"};
    for (int byte = 0x80; byte < 0xA0; ++byte) {
        SCOPED_TRACE(byte);
        // A lone byte of this range between ASCII letters is never valid UTF-8, which forces the
        // code page; the z shows that the text after it survives.
        const std::string text = std::string("a") + static_cast<char>(byte) + "z";
        EXPECT_EQ(UpdateTextToUtf8(text), std::string("a") + kExpected[byte - 0x80] + "z");
    }
    EXPECT_EQ(UpdateTextToUtf8("\x81\x8D\x8F\x90\x9D!"),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!");
}

// Above 0x9F the code page is Latin-1; a text that is not UTF-8 as a whole is read byte by byte,
// a valid sequence in it and a NUL included.
TEST(UpdateTextTest, TheRestOfTheCodePageIsLatin1)
{
    std::string text;
    std::string expected;
    for (int byte = 0xA0; byte <= 0xFF; ++byte) {
        text += static_cast<char>(byte);
        // Builds the two-byte UTF-8 form by hand: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
        // 0xA9.
        expected += static_cast<char>(0xC0 | (byte >> 6));
        expected += static_cast<char>(0x80 | (byte & 0x3F));
    }
    EXPECT_EQ(UpdateTextToUtf8(text), expected);
    // The final 0x80 spoils the whole text, so C3 A9 is read as two characters of two bytes each;
    // with the NUL and the three-byte euro sign that makes 8.
    EXPECT_EQ(UpdateTextToUtf8(std::string("\xC3\xA9\0\x80", 4)), std::string("\xC3\x83\xC2\xA9\0\xE2\x82\xAC", 8));
}

} // namespace
