// The help menu's hand-overs to the desktop: the help file, the bug-report mail and the
// donation page, whose currency follows the user's monetary locale. The locales are compiled
// by the test itself (localedef into a folder of its own, read through LOCPATH), so that it
// does not depend on which locales the machine has installed.

#include "app/about/HelpCommands.h"
#include "common/ScopedEnvironment.h"

#include "platform/UserLocale.h"
#include "support/BuildSettings.h"
#include "support/Prompt.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
using LeaksExpected = __lsan::ScopedDisabler;
#else
// Without the address sanitizer there is no leak check to quiet, so the guard is an empty type and
// the test can declare it in either build.
struct LeaksExpected { };
#endif

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that localedef
// inherits the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Puts a headless prompt in place for one scope and gives the former one back at its end, also
// when a failed ASSERT returns early from the test.
class PromptScope {
public:
    PromptScope() : previous_(CPrompt::Install(&prompt_)) { prompt_.SetEcho(false); }
    // The body runs before prompt_ is destroyed, so the installed pointer does not outlive its
    // object.
    ~PromptScope() { CPrompt::Install(previous_); }
    CHeadlessPrompt* operator->() { return &prompt_; }

private:
    // Declared before previous_, whose initializer hands this object to Install: members are built
    // in the order of declaration.
    CHeadlessPrompt prompt_;
    CPrompt* previous_;
};

struct CurrencyCase {
    const char* name;
    const char* locale; // compiled from the sources of this name, in UTF-8
    const char* symbol;
    const char* code;
};

// GoogleTest finds this overload through the argument's namespace and shows the case's name
// instead of the struct's raw bytes.
void PrintTo(const CurrencyCase& c, std::ostream* out)
{
    *out << c.name;
}

// The krona row covers the fallback: its symbol is neither the euro nor the dollar sign, and the
// code expected is still USD.
const CurrencyCase kCurrencyCases[] = {
    {"Euro", "de_DE", "\xE2\x82\xAC", "EUR"},
    {"Dollar", "en_US", "$", "USD"},
    {"Krona", "sv_SE", "kr", "USD"},
};

// Compiles the locale that a case needs (ctest runs each case as a process of its own).
class DonationCurrencyTest : public ::testing::TestWithParam<CurrencyCase> {
protected:
    // For the first row this runs localedef -i de_DE -f UTF-8 with the output de_DE.UTF-8 in the
    // folder. The exit status is not examined: the test looks for the compiled file and skips when
    // it is absent.
    void SetUp() override
    {
        // The process id keeps cases that run at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("vemorin-locales-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::string input = GetParam().locale;
        // The full path matters: localedef takes an output name with a slash as the directory to
        // write, not as a locale to install.
        std::string output = (folder_ / (input + ".UTF-8")).string();
        // posix_spawnp takes pointers to non-const char, so the fixed arguments are writable
        // arrays rather than literals.
        char program[] = "localedef";
        char inputSwitch[] = "-i";
        char charmapSwitch[] = "-f";
        char charmap[] = "UTF-8";
        char* arguments[] = {program, inputSwitch, input.data(), charmapSwitch, charmap, output.data(), nullptr};
        pid_t child = 0;
        int status = 0;
        // Zero means that a child was started. Waiting for it makes its output complete before the
        // test looks for it.
        if (posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) == 0)
            waitpid(child, &status, 0);
    }
    void TearDown() override
    {
        // With an error code remove_all reports failure without throwing, so a cleanup problem
        // does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
};

TEST_P(DonationCurrencyTest, TheCheckoutIsInTheLocalesCurrency)
{
    const CurrencyCase& c = GetParam();
    const std::string name = std::string(c.locale) + ".UTF-8";
    if (!fs::exists(folder_ / name / "LC_MONETARY"))
        GTEST_SKIP() << "the locale " << name
                     << " could not be compiled (localedef and the locales package are needed)";
    // Both variables must be set before CurrencySymbol, since glibc consults them when it loads a
    // locale.
    CScopedEnvironment path("LOCPATH", folder_.string());
    CScopedEnvironment all("LC_ALL", name);
    // glibc keeps the search path that LOCPATH gave for a locale it loaded from there.
    [[maybe_unused]] LeaksExpected locatedThroughLocpath;
    // Checked first, so that a wrong symbol is told apart from a wrong choice of code for it.
    ASSERT_EQ(platform::CurrencySymbol(), c.symbol);

    PromptScope prompt;
    // The handler's true makes the opening succeed, hence the 1 from Donate.
    prompt->SetOpenHandler([](const std::string&) { return true; });
    EXPECT_EQ(Donate(nullptr), 1);
    ASSERT_EQ(prompt->OpenedDocuments().size(), 1u);
    const std::string address = prompt->OpenedDocuments()[0];
    // Only currency_code differs between the cases; language and country stay EN and US whatever
    // the locale.
    EXPECT_EQ(address, "https://" VEMORIN_PAYMENT_HOST "/cgi-bin/webscr?cmd=_xclick&business=" VEMORIN_MAKER_MAIL
                       "&currency_code=" +
                           std::string(c.code) +
                           "&lc=EN&country=US&item_name=Donation%20for%20Vemorin&return=" VEMORIN_HOMEPAGE);
    EXPECT_TRUE(prompt->Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Locales, DonationCurrencyTest, ::testing::ValuesIn(kCurrencyCases),
                         [](const ::testing::TestParamInfo<CurrencyCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(DonationTest, OnlyTheEuroSignAloneGivesEuros)
{
    EXPECT_EQ(CurrencyParameter("\xE2\x82\xAC"), "&currency_code=EUR");
    // One more character after the euro sign gives USD, so the whole symbol has to match, not its
    // beginning.
    EXPECT_EQ(CurrencyParameter("\xE2\x82\xAC"
                                "x"),
              "&currency_code=USD");
    EXPECT_EQ(CurrencyParameter(""), "&currency_code=USD");
    // A locale that is not installed has no symbol.
    CScopedEnvironment all("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(platform::CurrencySymbol(), "");
}

TEST(DonationTest, ABrowserThatDoesNotStartNamesTheWebSite)
{
    // No open handler is set here, and the opening fails.
    PromptScope prompt;
    EXPECT_EQ(Donate(nullptr), 0);
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_EQ(prompt->Messages()[0].title, "Error");
    EXPECT_EQ(prompt->Messages()[0].text,
              "Error Opening default browser.\r\nYou can make a donation going to " VEMORIN_WEB_SITE);
}

TEST(BugReportTest, TheMailCarriesTheVersionAndTheRequest)
{
    // Line breaks in the body are the escapes %0D%0A, while spaces stay as they are.
    EXPECT_EQ(BugReportAddress("1.2.3"),
              "mailto:" VEMORIN_MAKER_MAIL "?subject=Vemorin 1.2.3 Bug Report&body=Please provide the most possible "
              "details about the bug, including the description of the problem itself.%0D%0APlease include any error "
              "messages you received.%0D%0AAll these details will be useful for a quicker bug correction%0D%0A%0D%0A"
              "Thanks for the report%0D%0A" VEMORIN_MAIL_SIGNATURE);
    PromptScope prompt;
    EXPECT_EQ(SendBugReport(nullptr), 0);
    // The address is recorded although the opening failed, so it can be compared here.
    ASSERT_EQ(prompt->OpenedDocuments().size(), 1u);
    EXPECT_EQ(prompt->OpenedDocuments()[0], BugReportAddress(OwnShortProductVersion()));
    // Keeps the comparison above from holding merely because both sides lack a version.
    EXPECT_FALSE(OwnShortProductVersion().empty());
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_EQ(prompt->Messages()[0].text, "Error launching default mail client");
}

TEST(HelpTest, TheHelpFileBesideTheProgramIsOpened)
{
    PromptScope prompt;
    prompt->SetOpenHandler([](const std::string&) { return true; });
    ASSERT_TRUE(fs::exists(HelpFilePath())) << "the build stages " << HelpFilePath();
    EXPECT_EQ(OpenHelp(nullptr), 1);
    EXPECT_EQ(prompt->OpenedDocuments(), std::vector<std::string>{HelpFilePath()});
    // A missing file is reported without asking the desktop.
    EXPECT_EQ(OpenHelp(nullptr, HelpFilePath() + ".missing"), 0);
    EXPECT_EQ(prompt->OpenedDocuments().size(), 1u);
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_EQ(prompt->Messages()[0].text, "Error opening help file Vemorin.html");
}

} // namespace
