/*
 * Checks the reading of version data from an executable, using the running test program as the
 * sample, and the shortening of a version text to three parts.
 */
#include "support/VersionInfo.h"

#include "platform/ModuleLoader.h"
#include "support/BuildSettings.h"

#include "common/CaseName.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

TEST(VersionInfoTest, ReadsTheRunningExecutablesData)
{
    CVersionInfo info;
    ASSERT_EQ(info.Load(platform::ExecutablePath()), 1);
    EXPECT_EQ(info.fixedInfo.signature, kFixedInfoSignature);
    // The major number fills the upper 16 bits and the minor the lower ones, so version 1.2 would
    // be 0x00010002.
    EXPECT_EQ(info.fixedInfo.fileVersionMS, (VEMORIN_VERSION_MAJOR << 16u) | VEMORIN_VERSION_MINOR);
    std::string value;
    ASSERT_EQ(info.QueryString("ProductVersion", value), 1);
    EXPECT_EQ(value, VEMORIN_VERSION_TEXT);
    ASSERT_EQ(info.QueryString("OriginalFilename", value), 1);
    // This is the name the test program is built under; renaming it means changing this text.
    EXPECT_EQ(value, "support_tests");
    EXPECT_EQ(info.QueryString("Comments", value), 0);
}

TEST(VersionInfoTest, FollowsALinkToTheExecutableAndRefusesOtherFiles)
{
    CTempFolder folder;
    const std::string link = folder.Path("link");
    std::filesystem::create_symlink(platform::ExecutablePath(), link);
    CVersionInfo linked;
    EXPECT_EQ(linked.Load(link), 1);

    CVersionInfo other;
    EXPECT_EQ(other.Load("/bin/sh"), 0);
    std::string value;
    // A failed load leaves an object that can still be asked and answers 0.
    EXPECT_EQ(other.QueryString("ProductVersion", value), 0);
}

struct ShortCase {
    const char* text;
    size_t outSize;
    const char* expected;
    int result;
};

void PrintTo(const ShortCase& c, std::ostream* out)
{
    *out << '"' << c.text << "\" in " << c.outSize;
}

class ShortVersionTest : public ::testing::TestWithParam<ShortCase> { };

TEST_P(ShortVersionTest, KeepsThreeParts)
{
    // A leftover text that has to be replaced in every case, also in those that return 0.
    std::string out = "stale";
    EXPECT_EQ(ShortVersion(GetParam().text, out, GetParam().outSize), GetParam().result);
    EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShortVersionTest,
    ::testing::Values(ShortCase{"1.2.3.0", 260, "1.2.3", 1}, ShortCase{"10.20.30.40.50", 260, "10.20.30", 1},
                      ShortCase{"1.2.3", 260, "1.2.3", 0}, ShortCase{"1.2", 260, "1.2", 0},
                      ShortCase{"1, 2, 3, 0", 260, "1.2.3", 1}, ShortCase{"1, 2, 3", 260, "1.2.3", 1},
                      ShortCase{"1, 2", 260, "1.2", 0}, ShortCase{"1,2,3,0", 260, "1.2.3", 1},
                      ShortCase{"1, 2, 3, 0", 5, "1.2.", 0}, ShortCase{"1.2.3.0", 5, "1.2.", 0}),
    [](const auto& p) { return CaseName(p.param.text) + "_in_" + std::to_string(p.param.outSize); });

} // namespace
