#include "app/about/UpdateInformation.h"

#include <gtest/gtest.h>

namespace {

struct ElementCase {
    const char* name;
    std::string text;
    int found;
    std::string value;
    std::size_t next;
};

void PrintTo(const ElementCase& c, std::ostream* out)
{
    *out << c.name;
}

class FindXmlElementTest : public ::testing::TestWithParam<ElementCase> { };

TEST_P(FindXmlElementTest, FindsTheFirstElement)
{
    std::string_view value = "untouched";
    std::size_t next = 12345;
    EXPECT_EQ(FindXmlElement(GetParam().text, "PROGRAM_VERSION", value, next), GetParam().found);
    if (GetParam().found) {
        EXPECT_EQ(value, GetParam().value);
        EXPECT_EQ(next, GetParam().next);
    }
}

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
    std::string published;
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
    if (!GetParam().valid)
        return;
    EXPECT_EQ(published.fields, GetParam().fields);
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
    EXPECT_EQ(
        NewVersionQuestion("1.3.0", "Faster"),
        "A new version (1.3.0) is available\r\nChanges : Faster\r\n\r\nDo you want to download new version now ?");
    EXPECT_EQ(NewVersionQuestion("2", ""),
              "A new version (2) is available\r\n\r\nDo you want to download new version now ?");
}

TEST(UpdateTextTest, TextThatIsNotUtf8IsReadAsWindows1252)
{
    EXPECT_EQ(UpdateTextToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(UpdateTextToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
}

} // namespace
