/*
 * Checks the return value of SaveOptions and the messages it gives when the path can't be written,
 * can be written, or is empty. The fixture installs a headless prompt around each test, so the
 * messages can be read back from it.
 */
#include "app/OptionsSave.h"

#include "common/TempFolderTest.h"
#include "settings/AppOptions.h"
#include "support/Prompt.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

class OptionsSaveTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        prompt_.SetEcho(false);
        previous_ = CPrompt::Install(&prompt_);
        options_.Database = "/srv/other.mgc";
    }
    // Puts the earlier prompt back while prompt_ still exists, so the installed pointer never
    // outlives it.
    void TearDown() override { CPrompt::Install(previous_); }

    CHeadlessPrompt prompt_;
    CPrompt* previous_ = nullptr;
    AppOptions options_;
};

} // namespace

TEST_F(OptionsSaveTest, ASaveThatFailsIsToldWithThePathAndTheReason)
{
    // /dev/null is a device, not a folder, so a path below it fails with ENOTDIR even for root.
    EXPECT_EQ(SaveOptions(options_, "/dev/null/vemorin/vemorin.ini", nullptr), 0);
    const auto messages = prompt_.Messages();
    // Ends the test on a wrong count, since messages[0] needs an element.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MessageError);
    EXPECT_EQ(messages[0].title, "Error");
    EXPECT_EQ(messages[0].text, std::string("The options could not be saved to /dev/null/vemorin/vemorin.ini:\r\n") +
                                    std::strerror(ENOTDIR) + ".");
}

TEST_F(OptionsSaveTest, ASaveThatWorksSaysNothing)
{
    EXPECT_EQ(SaveOptions(options_, Path("vemorin.ini"), nullptr), 1);
    EXPECT_TRUE(prompt_.Messages().empty());
    // A second object, so the value compared below doesn't come from options_ in memory.
    AppOptions reloaded;
    reloaded.Load(Path("vemorin.ini"));
    EXPECT_EQ(reloaded.Database, "/srv/other.mgc");
}

// A user without a home folder has no options file: the options live in memory, as documented.
TEST_F(OptionsSaveTest, NoOptionsFileSavesNothingAndSaysNothing)
{
    EXPECT_EQ(SaveOptions(options_, "", nullptr), 1);
    EXPECT_TRUE(prompt_.Messages().empty());
}
