/*
 * Checks how a system error code becomes the text of an error message. The fixture installs a
 * headless prompt for each of its tests, which call a report function and then look at the one
 * message it recorded. A code the system knows is shown as its text on a second line, an unknown
 * one as a hexadecimal number behind the prefix. The length limit is tested on ErrorCodeText
 * directly.
 */
#include "support/ErrorReport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

namespace {

class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prompt_.SetEcho(false);
        // Install hands back the prompt that was in place. TearDown must restore it, because
        // prompt_ ends with the fixture and the installed pointer would dangle.
        previous_ = CPrompt::Install(&prompt_);
    }
    void TearDown() override { CPrompt::Install(previous_); }

    // A failed EXPECT_EQ does not leave the function, so an empty list is answered with an empty
    // message instead of being indexed.
    CHeadlessPrompt::Message OnlyMessage()
    {
        auto messages = prompt_.Messages();
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? CHeadlessPrompt::Message{} : messages[0];
    }

    CHeadlessPrompt prompt_;
    CPrompt* previous_ = nullptr;
};

TEST_F(ErrorReportTest, LastErrorShowsThePrefixAndTheSystemText)
{
    errno = EACCES;
    EXPECT_EQ(ReportLastError("Error opening file"), kIdOk);
    auto message = OnlyMessage();
    EXPECT_EQ(message.title, "Error");
    EXPECT_EQ(message.kind, MessageError);
    EXPECT_EQ(message.text, "Error opening file\r\nPermission denied");
}

TEST_F(ErrorReportTest, EmptyPrefixStartsWithTheLineBreak)
{
    ReportErrorCode("", ENOENT);
    EXPECT_EQ(OnlyMessage().text, "\r\nNo such file or directory");
}

struct UnknownCode {
    uint32_t code;
    const char* expected;
};

std::string CodeName(uint32_t code)
{
    // "Code_" and eight digits are 13 characters, which fit with the final zero.
    char text[16];
    std::snprintf(text, sizeof text, "Code_%08X", static_cast<unsigned>(code));
    return text;
}

void PrintTo(const UnknownCode& c, std::ostream* out)
{
    *out << CodeName(c.code);
}

class UnknownCodeTest : public ErrorReportTest, public ::testing::WithParamInterface<UnknownCode> { };

TEST_P(UnknownCodeTest, ShowsTheCodeInHexadecimal)
{
    ReportErrorCode("Copying", GetParam().code);
    EXPECT_EQ(OnlyMessage().text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Codes, UnknownCodeTest,
                         ::testing::Values(UnknownCode{0x0000ABCD, "Copying Error 0x0000ABCD"},
                                           UnknownCode{0xE0434352, "Copying Error 0xE0434352"}),
                         [](const auto& p) { return CodeName(p.param.code); });

TEST(ErrorCodeTextTest, IsCutAt511CharactersWithoutSplittingOne)
{
    std::string prefix;
    for (int i = 0; i < 500; ++i)
        prefix += "\xC3\xA9"; // two bytes, one character
    // 500 characters of prefix, the line break, and 9 of the system text make 511.
    EXPECT_EQ(ErrorCodeText(prefix, ENOENT), prefix + "\r\nNo such f");
    // The doubled prefix has 1000 characters and fills the limit alone, so nothing of the code is
    // shown. 511 characters of two bytes each are 1022 bytes.
    EXPECT_EQ(ErrorCodeText(prefix + prefix, 0xABCD), (prefix + prefix).substr(0, 511 * 2));
}

} // namespace
