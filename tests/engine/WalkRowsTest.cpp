// The rows a directory walk gives, as the window and the command line both get them from the
// host: which entries become rows, under which names, in which order.

#include "engine/AnalysisFixture.h"
#include "results/ListItemData.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

std::string EngineCountName(const ::testing::TestParamInfo<size_t>& test)
{
    return test.param == 1 ? "OneEngine" : std::to_string(test.param) + "Engines";
}

class WalkRows : public ::testing::TestWithParam<size_t> {
protected:
    // A folder like a Wine prefix: two files, a link to "/" and one to a folder beside it.
    void SetUp() override
    {
        folder_.Write("prefix/b.sh", std::string("#!/bin/sh\necho b\n"));
        folder_.Write("prefix/A.txt", std::string("words\n"));
        folder_.Write("prefix/sub/c.txt", std::string("more words\n"));
        folder_.Write("beside/secret.txt", std::string("not in the prefix\n"));
        folder_.MakeDirectory("prefix/dosdevices");
        ASSERT_EQ(symlink("/", folder_.Path("prefix/dosdevices/z:").c_str()), 0);
        ASSERT_EQ(symlink("../../beside", folder_.Path("prefix/dosdevices/d:").c_str()), 0);
    }

    CTempFolder folder_;
};

INSTANTIATE_TEST_SUITE_P(Engines, WalkRows, ::testing::Values(1, 4), EngineCountName);

// Each link that leads out is one row of its own; nothing behind it is listed. Rows come in
// name order without regard to case, and each Name is its path below the folder.
TEST_P(WalkRows, ListLinksOutOfTheFolderAsRowsInNameOrder)
{
    CAnalysisRig rig(GetParam());
    ASSERT_TRUE(rig.loaded);
    rig.host.RunPathList({folder_.Path("prefix")}, true);
    std::vector<std::string> names;
    for (const RowValue& row : rig.Rows()) {
        names.push_back(row.texts[0]);
        EXPECT_EQ(row.texts[5], folder_.Root() + "/" + row.texts[0]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"prefix/A.txt", "prefix/b.sh",
                                               "prefix/dosdevices/d:", "prefix/dosdevices/z:", "prefix/sub/c.txt"}));
    const std::vector<RowValue> rows = rig.Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].texts[1], "symbolic link to ../../beside");
    EXPECT_EQ(rows[3].texts[1], "symbolic link to /");
}

TEST_P(WalkRows, ExclusionListWithBlanksExcludesEveryPattern)
{
    CAnalysisRig rig(GetParam());
    ASSERT_TRUE(rig.loaded);
    rig.options.enableFolderExclusionFilters = 1;
    rig.options.folderExclusionFilters = "*.TXT; *.sh ;\t?:";
    rig.host.RunPathList({folder_.Path("prefix")}, false);
    EXPECT_TRUE(rig.Rows().empty()) << ::testing::PrintToString(rig.Rows());
}

struct UnreadableCase {
    const char* name;
    const char* given; // below the test folder
    std::vector<std::string> rows; // "name|description"
};

void PrintTo(const UnreadableCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnreadableFolderRows : public ::testing::TestWithParam<std::tuple<UnreadableCase, size_t>> { };

std::string UnreadableCaseName(const ::testing::TestParamInfo<std::tuple<UnreadableCase, size_t>>& test)
{
    const size_t engines = std::get<1>(test.param);
    return std::string(std::get<0>(test.param).name) +
           (engines == 1 ? "OneEngine" : std::to_string(engines) + "Engines");
}

// The folder that cannot be read is named with the reason, where its files would have come; a
// reparse (the window's "Display All Match" toggle) keeps that message a message, never the
// folder's own "directory" match.
TEST_P(UnreadableFolderRows, NameTheFolderAndTheReason)
{
    const auto& [c, engines] = GetParam();
    CTempFolder folder;
    folder.Write("tree/a.txt", std::string("first\n"));
    folder.Write("tree/locked/secret.txt", std::string("hidden\n"));
    folder.Write("tree/z.txt", std::string("last\n"));
    ASSERT_EQ(chmod(folder.Path("tree/locked").c_str(), 0), 0);
    ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
    std::vector<std::string> expected;
    for (const std::string& row : c.rows) {
        std::string line = row;
        for (size_t at; (at = line.find('@')) != std::string::npos;)
            line.replace(at, 1, folder.Root());
        expected.push_back(line);
    }
    auto analyseAndCheck = [&, engineCount = engines, given = c.given] {
        CAnalysisRig rig(engineCount);
        if (!rig.loaded)
            return false;
        rig.host.RunPathList({folder.Path(given)}, true);
        const auto rowsAsExpected = [&] {
            std::vector<std::string> rows;
            for (const RowValue& row : rig.Rows())
                rows.push_back(row.texts[0] + "|" + row.texts[1] +
                               (BaseRowKind(row.kind) == kRowKindMessage ? "" : "|not a message"));
            std::vector<std::string> wanted = expected;
            for (std::string& row : wanted)
                if (row.find("cannot read") == std::string::npos)
                    row += "|not a message";
            if (rows == wanted)
                return true;
            for (const std::string& row : rows)
                std::fprintf(stderr, "%s\n", row.c_str());
            return false;
        };
        if (!rowsAsExpected())
            return false;
        rig.host.ReparseCurrentFiles(false);
        return rowsAsExpected();
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Permissions do not bind the superuser, so the analysis runs as an ordinary user.
    EXPECT_EXIT(
        {
            const bool dropped = geteuid() != 0 ||
                                 (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
            std::_Exit(dropped && analyseAndCheck() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnreadableFolderRows,
    ::testing::Combine(
        ::testing::Values(UnreadableCase{"InsideTheTree",
                                         "tree",
                                         {"tree/a.txt|ASCII text", "tree/z.txt|ASCII text",
                                          "tree/locked|cannot read directory `@/tree/locked' (Permission denied)"}},
                          UnreadableCase{"Given",
                                         "tree/locked",
                                         {"locked|cannot read directory `@/tree/locked' (Permission denied)"}}),
        ::testing::Values(1, 4)),
    UnreadableCaseName);

// Builds a chain of directories "d...d" with a file "f" in each, through descriptors.
bool MakeDeepChain(const std::string& top, const std::string& component, int levels)
{
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels && fd >= 0; ++level) {
        const int file = openat(fd, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (file < 0 || write(file, "text\n", 5) != 5)
            fd = -1;
        close(file);
        mkdirat(fd, component.c_str(), 0755);
        const int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    return fd >= 0 && close(fd) == 0;
}

// Every file of a chain deeper than a path can name has its row: identified while its path
// can be opened, a message naming it beyond.
TEST_P(WalkRows, NameEveryFileOfAChainDeeperThanAPathCanBe)
{
    CTempFolder folder;
    const std::string component(100, 'd');
    const int levels = 50;
    ASSERT_TRUE(MakeDeepChain(folder.MakeDirectory("deep"), component, levels));
    CAnalysisRig rig(GetParam());
    ASSERT_TRUE(rig.loaded);
    rig.host.RunPathList({folder.Path("deep")}, false);
    const std::vector<RowValue> rows = rig.Rows();
    ASSERT_EQ(rows.size(), size_t(levels));
    std::string name = "f";
    for (const RowValue& row : rows) {
        EXPECT_EQ(row.texts[0], name);
        const std::string& path = row.texts[5];
        EXPECT_EQ(path, folder.Path("deep/") + name);
        if (path.size() < PATH_MAX)
            EXPECT_EQ(row.texts[1], "ASCII text") << path.size();
        else
            EXPECT_EQ(row.texts[1],
                      "cannot open a path of " + std::to_string(path.size()) + " bytes (File name too long)");
        name.insert(0, component + "/");
    }
}

} // namespace
