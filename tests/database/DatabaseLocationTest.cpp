/*
 * Builds small folder trees in temporary directories and checks which database LocateDatabase
 * picks for a given option, and which notices it adds. Two tables drive the parameterised tests,
 * one for a lone executable folder and one for an installed layout. Both write paths with
 * placeholders, which each fixture's Expand turns into real ones for the option as well as for the
 * expected path and notices. The remaining tests cover the default base folder, the display of
 * notices and libmagic's own default path.
 */
#include "database/DatabaseLocation.h"

#include "common/TempFolder.h"
#include "fs/InstallLayout.h"
#include "fs/PathUtils.h"

#include <gtest/gtest.h>
#include <magic.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The executable folder is a temporary one; `present` lists what exists in it ("name/" a
// folder, "name" a file, "name|" a FIFO).
struct LocationCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> present;
    std::string option; // "@/" stands for the folder
    // Empty when no database is expected; the test then also expects `found` to be 0.
    std::string path; // the same
    std::vector<std::string> notices; // "W:" warnings, "E:" errors
};

// googletest finds this by argument-dependent lookup and shows the row's name in failures, not a
// dump of its bytes.
void PrintTo(const LocationCase& c, std::ostream* out)
{
    *out << c.name;
}

class DatabaseLocationTest : public ::testing::TestWithParam<LocationCase> {
protected:
    std::string Expand(std::string text) const
    {
        // The slash is replaced too, since root_ ends in one: "@/magic" becomes root_ + "magic".
        // The search resumes behind the inserted text, so the replacement is not scanned again.
        for (std::size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at + root_.size()))
            text.replace(at, 2, root_);
        return text;
    }

    // Must stay declared before root_, whose initialiser reads it.
    CTempFolder folder_;
    const std::string root_ = folder_.Root() + "/";
};

TEST_P(DatabaseLocationTest, Locates)
{
    const LocationCase& c = GetParam();
    for (const std::string& item : c.present) {
        const std::string path = root_ + item;
        // The last character selects the kind of entry, so an item must not be empty. For a FIFO
        // the "|" is cut off before the name is used.
        if (item.back() == '/')
            std::filesystem::create_directories(path);
        else if (item.back() == '|')
            ASSERT_EQ(mkfifo(path.substr(0, path.size() - 1).c_str(), 0600), 0);
        else {
            // An ofstream creates no folders, so "sub/db.mgc" needs "sub" made first.
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path) << "x";
        }
    }
    const DatabaseLocation location = LocateDatabase(Expand(c.option), root_);
    EXPECT_EQ(location.path, Expand(c.path));
    EXPECT_EQ(location.found, c.path.empty() ? 0 : 1);
    std::vector<std::string> notices;
    // A notice of another kind turns into "?:", which matches no row and so fails the comparison.
    // Order and number of notices count as well.
    for (const DatabaseNotice& notice : location.notices)
        notices.push_back((notice.kind == MessageWarning ? "W:"
                           : notice.kind == MessageError ? "E:"
                                                         : "?:") +
                          notice.text);
    std::vector<std::string> expected;
    for (const std::string& notice : c.notices)
        expected.push_back(Expand(notice));
    EXPECT_EQ(notices, expected);
}

const std::string kMissingWarning = " not found.\r\nDefault database will be loaded";

// Together the rows fix the order: the option, then magic.mgc, then the magic folder. With both
// defaults present, "gone" gives magic.mgc and one warning. An empty option falls through without
// a warning, and the error comes last, when nothing is left. "./x/../sub//db.mgc" is found
// although no "x" exists.
INSTANTIATE_TEST_SUITE_P(
    Options, DatabaseLocationTest,
    ::testing::Values(
        LocationCase{"DefaultFolder", {"magic/"}, "magic", "@/magic", {}},
        LocationCase{"ConfiguredFolderBeatsTheCompiledDefault", {"magic/", "magic.mgc"}, "magic", "@/magic", {}},
        LocationCase{"MissingFolderFallsBackToTheCompiledDefault",
                     {"magic.mgc"},
                     "magic",
                     "@/magic.mgc",
                     {"W:Magic database @/magic" + kMissingWarning}},
        LocationCase{"CompiledDefaultBeforeTheSourceFolder",
                     {"magic.mgc", "magic/"},
                     "gone",
                     "@/magic.mgc",
                     {"W:Magic database @/gone" + kMissingWarning}},
        LocationCase{
            "SourceFolderLast", {"magic/"}, "gone.mgc", "@/magic", {"W:Magic database @/gone.mgc" + kMissingWarning}},
        LocationCase{
            "AbsoluteCompiledFileElsewhere", {"other/db.mgc", "magic/"}, "@/other/db.mgc", "@/other/db.mgc", {}},
        LocationCase{"RelativeWithSeparators", {"sub/db.mgc"}, "sub/db.mgc", "@/sub/db.mgc", {}},
        LocationCase{"RelativeIsNormalised", {"sub/db.mgc"}, "./x/../sub//db.mgc", "@/sub/db.mgc", {}},
        LocationCase{"EmptyOptionTakesTheDefaultsQuietly", {"magic.mgc"}, "", "@/magic.mgc", {}},
        LocationCase{"DotSlashIsTheExecutableFolder", {}, "./", "@/", {}},
        LocationCase{"AFifoIsNoDatabase",
                     {"pipe.mgc|", "magic.mgc"},
                     "pipe.mgc",
                     "@/magic.mgc",
                     {"W:Magic database @/pipe.mgc" + kMissingWarning}},
        LocationCase{"NothingAtAll",
                     {},
                     "magic",
                     "",
                     {"W:Magic database @/magic" + kMissingWarning, "E:Magic database not found"}},
        LocationCase{"NothingAndNoOption", {}, "", "", {"E:Magic database not found"}}),
    [](const ::testing::TestParamInfo<LocationCase>& row) { return std::string(row.param.name); });

TEST(DatabaseLocationDefaultTest, TheExecutableFolderIsTheDefaultBase)
{
    // The tests run next to the staged database, as the program does.
    const DatabaseLocation location = LocateDatabase("magic.mgc");
    // The name is appended directly, so GetModuleDirectory has to end in a separator.
    EXPECT_EQ(location.path, GetModuleDirectory() + "magic.mgc");
    EXPECT_TRUE(location.notices.empty());
}

TEST(DatabaseLocationDefaultTest, NoticesAreShownInOrderWithTheirTitles)
{
    CHeadlessPrompt prompt;
    prompt.SetEcho(false);
    CPrompt* previous = CPrompt::Install(&prompt);
    // Neither the option nor a default exists below this base, so both a warning and an error
    // arise.
    ShowDatabaseNotices(LocateDatabase("missing", "/nonexistent-vemorin/"));
    // Restored before the first ASSERT, which may leave the test early while the local prompt is
    // still installed.
    CPrompt::Install(previous);
    const auto messages = prompt.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].title, "Warning");
    EXPECT_EQ(messages[0].text, "Magic database /nonexistent-vemorin/missing" + kMissingWarning);
    EXPECT_EQ(messages[1].title, "Error");
    EXPECT_EQ(messages[1].text, "Magic database not found");
}

// An installed program: the programs' folder "@/bin/" holds no library and no database, the
// private library folder holds the library. "<system>" stands for libmagic's default database.
struct InstalledCase {
    const char* name;
    std::vector<std::string> present; // below "@/", as above
    // A relative option is read against "@/bin/", not "@/": "gone.mgc" is reported as
    // "@/bin/gone.mgc".
    std::string option;
    std::string path;
    std::vector<std::string> notices;
};

void PrintTo(const InstalledCase& c, std::ostream* out)
{
    *out << c.name;
}

class InstalledDatabaseLocationTest : public ::testing::TestWithParam<InstalledCase> {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(programs_);
        std::filesystem::create_directories(InstalledLibraryDirectory(programs_));
        std::ofstream(InstalledLibraryDirectory(programs_) + kMagicLibraryFileName) << "x";
    }
    std::string Expand(std::string text) const
    {
        // Asked of libmagic at run time, so the expectation follows the machine's set-up instead
        // of a fixed path.
        if (text == "<system>")
            return magic_getpath(nullptr, 0);
        for (std::size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at + root_.size()))
            text.replace(at, 2, root_);
        return text;
    }

    // Declaration order matters here: root_ is built from folder_, and programs_ from root_.
    CTempFolder folder_;
    const std::string root_ = folder_.Root() + "/";
    const std::string programs_ = root_ + "bin/";
};

TEST_P(InstalledDatabaseLocationTest, Locates)
{
    const InstalledCase& c = GetParam();
    // Items are all written as files here; the "/" and "|" endings of the first table have no
    // special meaning.
    for (const std::string& item : c.present) {
        std::filesystem::create_directories(std::filesystem::path(root_ + item).parent_path());
        std::ofstream(root_ + item) << "x";
    }
    const DatabaseLocation location = LocateDatabase(Expand(c.option), programs_);
    EXPECT_EQ(location.path, Expand(c.path));
    EXPECT_EQ(location.found, 1);
    std::vector<std::string> notices;
    // No row expects an error, so anything but a warning becomes "?:" and fails.
    for (const DatabaseNotice& notice : location.notices)
        notices.push_back((notice.kind == MessageWarning ? "W:" : "?:") + notice.text);
    std::vector<std::string> expected;
    for (const std::string& notice : c.notices)
        expected.push_back(Expand(notice));
    EXPECT_EQ(notices, expected);
}

// A missing "magic" brings no warning here, unlike in the first table, while a missing "gone.mgc"
// still does. A magic.mgc in the programs' folder goes before the system database.
INSTANTIATE_TEST_SUITE_P(
    Options, InstalledDatabaseLocationTest,
    ::testing::Values(InstalledCase{"TheDefaultOptionIsTheSystemDatabase", {}, "magic", "<system>", {}},
                      InstalledCase{"AnEmptyOptionIsTheSystemDatabase", {}, "", "<system>", {}},
                      InstalledCase{"AConfiguredDatabaseWins", {"db/my.mgc"}, "@/db/my.mgc", "@/db/my.mgc", {}},
                      InstalledCase{"AMissingConfiguredDatabaseIsReported",
                                    {},
                                    "gone.mgc",
                                    "<system>",
                                    {"W:Magic database @/bin/gone.mgc" + kMissingWarning}},
                      InstalledCase{
                          "ADatabaseBesideTheProgramsStillComesFirst", {"bin/magic.mgc"}, "", "@/bin/magic.mgc", {}}),
    [](const ::testing::TestParamInfo<InstalledCase>& row) { return std::string(row.param.name); });

TEST(SystemDatabaseTest, IsTheOneLibmagicLoadsByDefault)
{
    EXPECT_EQ(SystemDatabasePath(), magic_getpath(nullptr, 0));
    // libmagic takes $MAGIC before its built-in list, as file(1) does.
    CTempFolder folder;
    const std::string chosen = folder.Write("chosen.mgc", "x");
    ASSERT_EQ(setenv("MAGIC", chosen.c_str(), 1), 0);
    // Read while the variable is set but compared after it is removed, so the comparison itself
    // runs with the variable gone.
    const std::string withVariable = SystemDatabasePath();
    unsetenv("MAGIC");
    EXPECT_EQ(withVariable, chosen);
}

} // namespace
