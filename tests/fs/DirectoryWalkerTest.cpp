/*
 * Checks WalkDirectory on real trees built in a temporary folder. A test lays out files and links
 * through the fixture, walks them with a Recorder as the callback's context, and compares the
 * recorded reports with what the tree should give. The Recorder's two hooks run inside the
 * callback, so a test can stop the walk, cancel it or move folders while it is under way. Order
 * matters in many tests: a directory's entries come sorted and as one block, before those of its
 * subdirectories. Locked folders are walked in a child process without superuser rights, and very
 * deep ones under a lowered descriptor limit.
 */
#include "fs/DirectoryWalker.h"
#include "support/CancelFlag.h"
#include "support/CaseFoldingCases.h"

#include "common/AwkwardNames.h"
#include "common/CaseName.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

struct Report {
    std::string directory;
    std::string name;
    bool isDirectory;
    bool isLink;
    // A full copy of the entry, taken during the callback, for the fields not repeated above.
    DirectoryEntry entry;
};

// Collects what the walker reports; can answer 0 or raise the cancel flag on a chosen entry.
struct Recorder {
    std::vector<Report> reports;
    // True makes the callback answer 0, which ends the walk; when unset, the walk goes on.
    std::function<bool(const Report&)> stopAt;
    // Runs before stopAt, when the report is already in the list, so a hook sees reports.size()
    // with the current report counted.
    std::function<void(const Report&)> afterReport;

    // Static because the walker takes a plain function pointer; the Recorder travels through the
    // context argument.
    static int Callback(const std::string& directory, const DirectoryEntry& entry, void* context)
    {
        auto* self = static_cast<Recorder*>(context);
        self->reports.push_back({directory, entry.name, entry.isDirectory, entry.isLink, entry});
        if (self->afterReport)
            self->afterReport(self->reports.back());
        return self->stopAt && self->stopAt(self->reports.back()) ? 0 : 1;
    }

    // Counts by name alone, whatever the directory, so a test has to give the files it counts
    // names that are unique in its tree.
    int Count(const std::string& name) const
    {
        return static_cast<int>(
            std::count_if(reports.begin(), reports.end(), [&](const Report& r) { return r.name == name; }));
    }

    // Gives the first match, or null if there is none. The pointer goes into the vector and is
    // void once a further report is added.
    const Report* Find(const std::string& name) const
    {
        for (const Report& r : reports)
            if (r.name == name)
                return &r;
        return nullptr;
    }

    // Gives a placeholder for a name that was not reported, so that an expectation fails with a
    // message where a null pointer would end the whole test program.
    const DirectoryEntry& Entry(const std::string& name) const
    {
        static const DirectoryEntry kMissing{"(not reported)"};
        const Report* report = Find(name);
        return report ? report->entry : kMissing;
    }
};

class WalkerTest : public ::testing::Test {
protected:
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
    // With the slash at the end, as the walker reports directories.
    std::string Dir(const std::string& relative) const { return Path(relative) + "/"; }

    void MakeDir(const std::string& relative) const { std::filesystem::create_directories(Path(relative)); }

    // Creates missing parent folders first. An assertion that fails here leaves this helper but
    // not the test that called it.
    void MakeFile(const std::string& relative) const
    {
        std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
        FILE* file = std::fopen(Path(relative).c_str(), "w");
        ASSERT_NE(file, nullptr) << relative;
        std::fputs("data", file);
        std::fclose(file);
    }

    // A target starting with "@" is taken below the tree's root and stored absolute.
    void MakeLink(const std::string& relative, const std::string& target) const
    {
        // An "@" alone gives the root itself, "@outside" the folder outside below it. Other
        // targets are stored as they are, so relative ones count from the link's own folder.
        const std::string stored = target[0] == '@' ? Path(target.substr(1)) : target;
        std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
        ASSERT_EQ(symlink(stored.c_str(), Path(relative).c_str()), 0) << relative;
    }

    // Returns whether the walk was stopped, not whether it succeeded. Success is expected here for
    // each call, also for walks that are stopped or that meet locked folders.
    bool Walk(Recorder& recorder, bool recursive, const CCancelFlag* cancel = nullptr, bool followLinks = true,
              const std::vector<std::string>& patterns = {"*"}, const std::string& relative = "") const
    {
        // Starts as true, so a walker that left it unset would look stopped.
        bool stopped = true;
        const std::string top = relative.empty() ? root_ : Path(relative);
        EXPECT_TRUE(
            WalkDirectory(top, patterns, recursive, cancel, Recorder::Callback, &recorder, stopped, followLinks));
        return stopped;
    }

    // Gives the reported paths relative to the root, sorted, for tests that do not check the
    // order. Each directory must begin with the root and a slash: an empty one, as reported for a
    // walked folder that cannot be listed, would make substr throw.
    std::vector<std::string> FullPaths(const Recorder& recorder) const
    {
        std::vector<std::string> paths;
        for (const Report& r : recorder.reports)
            paths.push_back(r.directory.substr(root_.size() + 1) + r.name);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // Removed through descriptors, so that paths beyond PATH_MAX and locked folders go too.
    CTempFolder folder_;
    // Declared after folder_, because members are initialized in the order of their declaration
    // and this one asks folder_ for its path.
    const std::string root_ = folder_.Root();
};

TEST_F(WalkerTest, EmptyDirectoryReportsNothing)
{
    Recorder recorder;
    EXPECT_FALSE(Walk(recorder, true));
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(WalkerTest, ReportsEveryEntryOnceUnderItsDirectory)
{
    for (const char* file : {"f1", "f2", "d1/x", "d2/y", "d2/e/z"})
        MakeFile(file);
    Recorder recorder;
    EXPECT_FALSE(Walk(recorder, true));
    EXPECT_EQ(FullPaths(recorder),
              (std::vector<std::string>{"d1", "d1/x", "d2", "d2/e", "d2/e/z", "d2/y", "f1", "f2"}));
    for (const Report& r : recorder.reports) {
        EXPECT_EQ(r.directory.back(), '/');
        // In this tree just the directories are named with a leading d or with e.
        EXPECT_EQ(r.isDirectory, r.name[0] == 'd' || r.name == "e") << r.name;
        EXPECT_FALSE(r.isLink);
    }
}

// Preorder by the listing's own order: a directory's block of entries, then the blocks of
// its subdirectories in the order they were reported.
void ExpectedBlocks(const std::string& directory, const std::map<std::string, std::vector<Report>>& byDirectory,
                    std::vector<std::string>& order)
{
    // The lookup throws for a directory without reports, so every directory in the tree must hold
    // at least one entry.
    order.push_back(directory);
    for (const Report& r : byDirectory.at(directory))
        if (r.isDirectory)
            ExpectedBlocks(directory + r.name + "/", byDirectory, order);
}

TEST_F(WalkerTest, ReportsADirectorysEntriesBeforeEnteringItsSubdirectories)
{
    for (const char* file : {"f1", "f2", "d1/x", "d1/s/t", "d2/y", "d2/e/z", "d3/w", "f3"})
        MakeFile(file);
    Recorder recorder;
    Walk(recorder, true);

    std::vector<std::string> blocks;
    std::map<std::string, std::vector<Report>> byDirectory;
    for (const Report& r : recorder.reports) {
        // A new block starts wherever the directory differs from that of the report before. A
        // walker that entered d1 halfway through the top's entries would return to the top later,
        // which would then appear twice in blocks.
        if (blocks.empty() || blocks.back() != r.directory)
            blocks.push_back(r.directory);
        byDirectory[r.directory].push_back(r);
    }
    std::vector<std::string> expected;
    // The expected order is built from the reported entries themselves, so this test does not
    // depend on how names are sorted: top, d1, d1/s, d2, d2/e, d3 if they come by name.
    ExpectedBlocks(root_ + "/", byDirectory, expected);
    EXPECT_EQ(blocks, expected);
}

TEST_F(WalkerTest, WithoutRecursionReportsSubdirectoriesButDoesNotEnterThem)
{
    MakeFile("top");
    MakeFile("sub/inner");
    Recorder recorder;
    EXPECT_FALSE(Walk(recorder, false));
    EXPECT_EQ(FullPaths(recorder), (std::vector<std::string>{"sub", "top"}));
    EXPECT_TRUE(recorder.Find("sub")->isDirectory);
}

TEST_F(WalkerTest, PatternsApplyInOrderAndDoNotLimitWhichSubdirectoriesAreEntered)
{
    for (const char* file : {"a.txt", "b.bin", "c.TXT", "sub/d.bin", "sub/e.doc"})
        MakeFile(file);
    Recorder recorder;
    Walk(recorder, true, nullptr, true, {"*.txt", "*.bin"});
    // The folder sub matches neither pattern and is not reported, yet its d.bin is found. c.TXT
    // shows that patterns ignore case.
    EXPECT_EQ(FullPaths(recorder), (std::vector<std::string>{"a.txt", "b.bin", "c.TXT", "sub/d.bin"}));
    ASSERT_EQ(recorder.reports.size(), 4u);
    // The first pattern takes a.txt and c.TXT, and only then does the second take b.bin, which
    // puts it at index 2 and not between them.
    EXPECT_EQ(recorder.reports[2].name, "b.bin");
}

struct LinkLoop {
    const char* link;
    const char* target;
};

void PrintTo(const LinkLoop& loop, std::ostream* out)
{
    *out << loop.link << " -> " << loop.target;
}

class WalkerLoopTest : public WalkerTest, public ::testing::WithParamInterface<LinkLoop> { };

TEST_P(WalkerLoopTest, LinkBackIntoTheWalkEndsAndWalksEachDirectoryOnce)
{
    MakeFile("a/file1");
    MakeFile("a/b/file2");
    // A loop of its own in every case, and the middle step of the chain case: a/b/chain leads to
    // a/l2, which leads back to a.
    MakeLink("a/l2", ".");
    MakeLink(GetParam().link, GetParam().target);
    Recorder recorder;
    EXPECT_FALSE(Walk(recorder, true));
    EXPECT_EQ(recorder.Count("file1"), 1);
    EXPECT_EQ(recorder.Count("file2"), 1);
    const std::string name = std::filesystem::path(GetParam().link).filename();
    // Has to be fatal, since the lines below use what Find returns without a check for null.
    ASSERT_EQ(recorder.Count(name), 1);
    EXPECT_TRUE(recorder.Find(name)->isDirectory);
    EXPECT_TRUE(recorder.Find(name)->isLink);
}

INSTANTIATE_TEST_SUITE_P(Links, WalkerLoopTest,
                         ::testing::Values(LinkLoop{"a/self", "."}, LinkLoop{"a/b/parent", ".."},
                                           LinkLoop{"a/b/top", "../.."}, LinkLoop{"a/b/absolute", "@"},
                                           LinkLoop{"a/b/chain", "../l2"}),
                         [](const auto& p) {
                             return CaseName(std::filesystem::path(p.param.link).filename().string());
                         });

// Such a pair resolves to nothing, so neither link can count as a directory; they are still
// entries with a name and must be reported.
TEST_F(WalkerTest, LinksToEachOtherAreReportedAsEntriesAndNotEntered)
{
    MakeFile("d/file");
    MakeLink("d/p", "q");
    MakeLink("d/q", "p");
    Recorder recorder;
    EXPECT_FALSE(Walk(recorder, true));
    EXPECT_EQ(FullPaths(recorder), (std::vector<std::string>{"d", "d/file", "d/p", "d/q"}));
    for (const char* name : {"p", "q"}) {
        EXPECT_TRUE(recorder.Find(name)->isLink);
        EXPECT_FALSE(recorder.Find(name)->isDirectory);
    }
}

TEST_F(WalkerTest, LinksToFilesAndDanglingLinksAreReportedAsEntries)
{
    MakeFile("target.txt");
    MakeLink("tofile", "target.txt");
    // The target does not exist, but the link itself does and must not be dropped.
    MakeLink("dangling", "missing/nowhere");
    Recorder recorder;
    EXPECT_FALSE(Walk(recorder, true));
    EXPECT_EQ(FullPaths(recorder), (std::vector<std::string>{"dangling", "target.txt", "tofile"}));
    for (const char* name : {"tofile", "dangling"}) {
        EXPECT_TRUE(recorder.Find(name)->isLink) << name;
        EXPECT_FALSE(recorder.Find(name)->isDirectory) << name;
    }
}

class WalkerTwiceTest : public WalkerTest, public ::testing::WithParamInterface<bool> { };

TEST_P(WalkerTwiceTest, DirectoryReachedThroughALinkAndDirectlyIsWalkedOnce)
{
    const bool followLinks = GetParam();
    MakeFile("a/x");
    // The folder a comes before z, so the walk meets the link before the directory it leads to.
    MakeLink("a/jump", "../z");
    MakeFile("z/file");
    MakeFile("z/deeper/leaf");
    Recorder recorder;
    EXPECT_FALSE(Walk(recorder, true, nullptr, followLinks));
    EXPECT_EQ(recorder.Count("file"), 1);
    EXPECT_EQ(recorder.Count("leaf"), 1);
    if (followLinks) {
        // The files must be placed under z, their own folder, and not under a/jump. Without
        // following, the link is just an entry and the counts above are enough.
        EXPECT_EQ(recorder.Find("file")->directory, Dir("z"));
    }
}

INSTANTIATE_TEST_SUITE_P(FollowLinks, WalkerTwiceTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Following" : "NotFollowing"; });

// The top's own name is how the user named the folder: the names cut from the reported paths
// must be the names below it, however the top is reached.
TEST_F(WalkerTest, EntriesOfALinkedTopAreReportedBelowTheTopAsGiven)
{
    MakeFile("real/own");
    MakeFile("real/sub/inner");
    MakeLink("alias", "real");
    Recorder recorder;
    Walk(recorder, true, nullptr, true, {"*"}, "alias");
    // The paths start with alias, the name the walk was given, although the files lie in real.
    EXPECT_EQ(recorder.Find("own")->directory, Dir("alias"));
    EXPECT_EQ(recorder.Find("inner")->directory, Dir("alias/sub"));
}

struct LinkCase {
    const char* name;
    const char* link; // below the walked folder "top"
    const char* target; // "@" as in MakeLink: below the test's root, stored absolute
    // Expected in the link's own report: whether its target lies outside the walked folder.
    bool leadsOutside;
    // Where the files of the target are reported, below the test's root; empty when the
    // target is not entered.
    const char* reportedIn;
};

void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.name;
}

class WalkerLinkTest : public WalkerTest, public ::testing::WithParamInterface<LinkCase> { };

// The walked folder "top" beside a folder "outside"; each case adds one link to a directory.
TEST_P(WalkerLinkTest, FollowsOnlyLinksIntoTheFolderAndReportsWhatItFound)
{
    const LinkCase& c = GetParam();
    for (const char* file : {"top/a/one", "top/z/two", "top/z/deeper/three", "outside/four"})
        MakeFile(file);
    MakeLink(std::string("top/") + c.link, c.target);
    Recorder recorder;
    EXPECT_FALSE(Walk(recorder, true, nullptr, true, {"*"}, "top"));

    // Once each, even where the link offers a second way to the same files.
    for (const char* name : {"one", "two", "three"})
        EXPECT_EQ(recorder.Count(name), 1) << name;
    // The file beside the walked folder must stay out, also when a link leads to its folder.
    EXPECT_EQ(recorder.Count("four"), 0);
    for (const Report& r : recorder.reports) {
        // A search that may match just at position 0, so it tests that the directory starts with
        // the walked folder.
        EXPECT_EQ(r.directory.rfind(Dir("top"), 0), 0u) << r.directory;
        struct stat info { };
        // Each reported path must exist as it was put together. lstat looks at the entry itself,
        // so a link counts whatever it leads to.
        EXPECT_EQ(lstat((r.directory + r.name).c_str(), &info), 0) << r.directory + r.name;
    }
    const std::string linkName = std::filesystem::path(c.link).filename();
    ASSERT_EQ(recorder.Count(linkName), 1);
    const DirectoryEntry& link = recorder.Entry(linkName);
    EXPECT_TRUE(link.isLink);
    EXPECT_TRUE(link.isDirectory);
    EXPECT_EQ(link.leadsOutside, c.leadsOutside);
    if (*c.reportedIn) {
        EXPECT_EQ(recorder.Find("two")->directory, Dir(c.reportedIn));
    }
}

// The link to "/" would take in the whole file system if it were followed. OutAndBackIn shows that
// the place the target resolves to decides, not the ".." steps on the way there.
INSTANTIATE_TEST_SUITE_P(Links, WalkerLinkTest,
                         ::testing::Values(LinkCase{"ToTheRoot", "dosdevices/z:", "/", true, ""},
                                           LinkCase{"BesideTheFolder", "a/out", "../../outside", true, ""},
                                           LinkCase{"AbsoluteBesideTheFolder", "out", "@outside", true, ""},
                                           // Out of the folder and back in by its name: the target lies inside.
                                           LinkCase{"OutAndBackIn", "a/round", "../../top/z", false, "top/z"},
                                           // Reached through the link first, the target is walked then, once.
                                           LinkCase{"IntoAPartNotWalkedYet", "a/jump", "../z", false, "top/z"},
                                           LinkCase{"AbsoluteIntoTheFolder", "a/abs", "@top/z", false, "top/z"},
                                           LinkCase{"ToTheFolderItself", "a/self", "..", false, "top/z"},
                                           LinkCase{"ToADeeperPart", "a/deep", "../z/deeper", false, "top/z"}),
                         [](const ::testing::TestParamInfo<LinkCase>& test) { return std::string(test.param.name); });

TEST_F(WalkerTest, WithoutFollowingLinksNoLinkIsEntered)
{
    MakeFile("a/file");
    MakeLink("b", "a");
    Recorder recorder;
    Walk(recorder, true, nullptr, false);
    EXPECT_EQ(FullPaths(recorder), (std::vector<std::string>{"a", "a/file", "b"}));
    // The flag stays false for a link whose target lies inside, also when links are not followed.
    EXPECT_FALSE(recorder.Entry("b").leadsOutside);
}

TEST_F(WalkerTest, ReportsEachDirectorysEntriesSortedByNameIgnoringCase)
{
    // Created neither in the order expected nor in its reverse.
    for (const char* file : {"file098170", "B", "sub/y", "file050261", "a", "sub/X", "C", "b", "\xC3\xA9t\xC3\xA9",
                             "\xC3\x89T\xC3\x89", "sub/w", "_", "file1"})
        MakeFile(file);
    Recorder recorder;
    Walk(recorder, true);
    std::vector<std::string> names;
    for (const Report& r : recorder.reports)
        names.push_back(r.name);
    // The underscore stands before the letters, so names compare as lower case: "_" is 0x5F,
    // between "A" and "a". B comes before b, and the upper-case accented name before the
    // lower-case one, because equal names fall back to their bytes. Digits compare one by one,
    // which puts file098170 before file1. The entries of sub follow as a block of their own.
    EXPECT_EQ(names, (std::vector<std::string>{"_", "a", "B", "b", "C", "file050261", "file098170", "file1", "sub",
                                               "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", "w", "X", "y"}));
}

class WalkerFoldingTest : public WalkerTest, public ::testing::WithParamInterface<CaseFoldingCase> { };

// Names equal by the case rule come in the order of their bytes.
TEST_P(WalkerFoldingTest, OrdersByTheProgramsCaseRule)
{
    const CaseFoldingCase& c = GetParam();
    MakeFile(c.b);
    MakeFile(c.a);
    Recorder recorder;
    Walk(recorder, false);
    ASSERT_EQ(recorder.reports.size(), 2u);
    // A negative order puts a first and a positive one b; for 0 the two names are equal but for
    // case, and the plain comparison decides.
    const bool aFirst = c.order < 0 || (c.order == 0 && c.a < c.b);
    EXPECT_EQ(recorder.reports[0].name, aFirst ? c.a : c.b);
}

INSTANTIATE_TEST_SUITE_P(Pairs, WalkerFoldingTest, CaseFoldingCases(), CaseFoldingCaseName);

enum class Ending { ReturnZero, CancelFlag, CancelFromThread };

void PrintTo(Ending ending, std::ostream* out)
{
    // Indexed by the value of the enum, so the names must stay in its order.
    static const char* const kNames[] = {"ReturnZero", "CancelFlag", "CancelFromThread"};
    *out << kNames[static_cast<int>(ending)];
}

class WalkerEndingTest : public WalkerTest, public ::testing::WithParamInterface<std::tuple<Ending, bool>> { };

// Ends the walk on the first entry, or on the first entry found below the top directory, and
// checks that nothing is reported after it at any level.
TEST_P(WalkerEndingTest, EndingOnAnEntryStopsEveryLevelAndKeepsWhatWasReported)
{
    const auto [ending, inSubdirectory] = GetParam();
    // Every directory holds two entries at least, so that going on after the trigger shows.
    for (const char* file : {"f1", "f2", "d1/x1", "d1/x2", "d1/e/y", "d2/z1", "d2/z2", "d3/w1", "d3/w2"})
        MakeFile(file);
    CCancelFlag cancel;
    Recorder recorder;
    // The flag is captured under a new name because a lambda cannot capture a structured binding
    // in C++17.
    auto isTrigger = [&, inSub = inSubdirectory](const Report& r) { return !inSub || r.directory != root_ + "/"; };
    // Zero means not yet triggered. The report is stored before a hook runs, so the value is at
    // least 1 once set.
    size_t triggeredAt = 0;
    // Fires once, on the first fitting report, and notes how many reports there were by then.
    // Later calls answer false, so a walk that went on would grow the list and be noticed.
    auto trigger = [&](const Report& r) {
        if (triggeredAt || !isTrigger(r))
            return false;
        triggeredAt = recorder.reports.size();
        return true;
    };
    if (ending == Ending::ReturnZero) {
        recorder.stopAt = trigger;
    } else {
        // The hook raises the flag and stopAt stays unset, so the callback still answers 1 and the
        // flag alone has to end the walk.
        recorder.afterReport = [&, fromThread = ending == Ending::CancelFromThread](const Report& r) {
            if (!trigger(r))
                return;
            if (fromThread)
                std::thread([&] { cancel.Set(); }).join();
            else
                cancel.Set();
        };
    }
    EXPECT_TRUE(Walk(recorder, true, &cancel));
    ASSERT_NE(triggeredAt, 0u);
    // For a trigger below the top, the five entries d1, d2, d3, f1 and f2 come first and the sixth
    // report ends the walk.
    EXPECT_EQ(recorder.reports.size(), triggeredAt);
    if (!inSubdirectory) {
        EXPECT_EQ(triggeredAt, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, WalkerEndingTest,
                         ::testing::Combine(::testing::Values(Ending::ReturnZero, Ending::CancelFlag,
                                                              Ending::CancelFromThread),
                                            ::testing::Bool()),
                         [](const auto& p) {
                             // The printed name of the ending becomes part of the test's name, so
                             // PrintTo must give letters and digits alone.
                             return ::testing::PrintToString(std::get<0>(p.param)) +
                                    (std::get<1>(p.param) ? "_InASubdirectory" : "_AtTheTop");
                         });

TEST_F(WalkerTest, FlagSetBeforeTheWalkReportsNothing)
{
    MakeFile("f");
    CCancelFlag cancel;
    cancel.Set();
    Recorder recorder;
    // Nothing is reported, yet the walk does not count as stopped, unlike one that is cancelled on
    // an entry.
    EXPECT_FALSE(Walk(recorder, true, &cancel));
    EXPECT_TRUE(recorder.reports.empty());
    cancel.Reset();
    Walk(recorder, true, &cancel);
    // The same flag serves again after Reset.
    EXPECT_EQ(recorder.reports.size(), 1u);
}

TEST_F(WalkerTest, InvalidArgumentsCallNothing)
{
    MakeFile("f");
    Recorder recorder;
    // Starts as true, so that the false checked below must have been set by the refused call.
    bool stopped = true;
    // Refused are, in turn, a missing callback, an empty directory and an empty list of patterns.
    // Here the return value itself is checked, which is why Walk is not used.
    EXPECT_FALSE(WalkDirectory(root_, {"*"}, true, nullptr, nullptr, &recorder, stopped));
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(WalkDirectory("", {"*"}, true, nullptr, Recorder::Callback, &recorder, stopped));
    EXPECT_FALSE(WalkDirectory(root_, {}, true, nullptr, Recorder::Callback, &recorder, stopped));
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(WalkerTest, AwkwardNamesArriveUnchangedAndCanBeEntered)
{
    // None of these names is valid UTF-8: FF and FE do not occur in it, C3 needs a following byte
    // that "(" is not, and 80 cannot stand alone. A walker that converted names would change them
    // or fail to open the folder.
    const std::string file = "\xFF\xFE.bin";
    const std::string folder = "dir\xC3(";
    MakeFile(file);
    MakeFile(folder + "/inner\x80");
    WriteAwkwardFiles(folder_, "data", folder);
    Recorder recorder;
    Walk(recorder, true);
    ASSERT_NE(recorder.Find(file), nullptr);
    ASSERT_NE(recorder.Find("inner\x80"), nullptr);
    EXPECT_EQ(recorder.Find("inner\x80")->directory, Dir(folder));
    for (const AwkwardName& awkward : AwkwardNames()) {
        ASSERT_EQ(recorder.Count(awkward.name), 1) << awkward.what;
        EXPECT_EQ(recorder.Find(awkward.name)->directory, Dir(folder)) << awkward.what;
    }
}

struct UnreadableCase {
    const char* name;
    const char* walked; // below the test's root; empty for the root itself
    mode_t lockedMode; // the mode of "locked"
    // What is reported, one line per report: "directory|name|error" (below the root, "" for
    // none), in order.
    std::vector<std::string> reports;
};

void PrintTo(const UnreadableCase& c, std::ostream* out)
{
    *out << c.name;
}

class WalkerUnreadableTest : public WalkerTest, public ::testing::WithParamInterface<UnreadableCase> {
protected:
    // Turns the reports into text that does not depend on where the temporary folder lies. The
    // root is cut from the name too, since a walked folder that cannot be listed is reported with
    // an empty directory and its full path as the name.
    std::string Summary(const Recorder& recorder) const
    {
        std::string summary;
        for (const Report& r : recorder.reports) {
            const std::string directory = r.directory.rfind(root_, 0) == 0 ? r.directory.substr(root_.size())
                                                                           : r.directory;
            std::string name = r.name.rfind(root_, 0) == 0 ? r.name.substr(root_.size()) : r.name;
            summary += directory + "|" + name + "|" + std::to_string(r.entry.error) + "\n";
        }
        return summary;
    }
};

// A folder that cannot be listed is reported once, with the reason, whether it is the walked
// folder or one met inside it, and the walk goes on with the rest.
TEST_P(WalkerUnreadableTest, ReportsTheFolderOnceAndGoesOn)
{
    const UnreadableCase& c = GetParam();
    MakeFile("locked/secret");
    MakeFile("locked/inner/deeper");
    MakeFile("open/file");
    // Set after the files are made, as nothing could be created in the folder afterwards.
    ASSERT_EQ(chmod(Path("locked").c_str(), c.lockedMode), 0);
    std::string expected;
    for (const std::string& line : c.reports)
        expected += line + "\n";
    // Answers by its return value because it runs in a child process, where only the exit code
    // gets back to the test. The reports are printed on a mismatch to show what differed.
    auto walkAndCheck = [&] {
        Recorder recorder;
        const bool stopped = Walk(recorder, true, nullptr, true, {"*"}, c.walked);
        const std::string summary = Summary(recorder);
        if (!stopped && summary == expected)
            return true;
        std::fprintf(stderr, "%s", summary.c_str());
        return false;
    };
    // Permissions do not bind the superuser, so the walk runs as an ordinary user.
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    // The rights are dropped in the child, so the test process keeps its own. The groups go first
    // and the user last, since after setuid the process may no longer change its groups. _Exit
    // runs no destructors, which leaves the temporary folder for the parent to remove.
    EXPECT_EXIT(
        {
            const bool dropped = geteuid() != 0 ||
                                 (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
            std::_Exit(dropped && walkAndCheck() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// In the first case "locked" comes twice: with error 0 as an entry of the top, then with EACCES
// when the walk tries to enter it, after the block of the top is complete.
INSTANTIATE_TEST_SUITE_P(
    Folders, WalkerUnreadableTest,
    ::testing::Values(UnreadableCase{"InsideTheTree",
                                     "",
                                     0,
                                     {"/|locked|0", "/|open|0", "/|locked|" + std::to_string(EACCES), "/open/|file|0"}},
                      UnreadableCase{"TheWalkedFolder", "locked", 0, {"|/locked|" + std::to_string(EACCES)}},
                      // Names can be read without the right to search: the entries come, their folders not.
                      UnreadableCase{"ListableButNotSearchable",
                                     "",
                                     0444,
                                     {"/|locked|0", "/|open|0", "/locked/|inner|0", "/locked/|secret|0",
                                      "/locked/|inner|" + std::to_string(EACCES), "/open/|file|0"}}),
    [](const ::testing::TestParamInfo<UnreadableCase>& test) { return std::string(test.param.name); });

// Builds a chain of directories whose paths grow past PATH_MAX, through descriptors, with a
// file "f" in each.
int MakeDeepChain(const std::string& top, const std::string& component, int levels)
{
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels && fd >= 0; ++level) {
        close(openat(fd, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        mkdirat(fd, component.c_str(), 0755);
        // Each call names one component relative to the open parent, so the length of the whole
        // path does not matter. A mkdirat that failed shows here, as the folder cannot be opened,
        // and ends the loop.
        const int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    return fd < 0 ? -1 : close(fd);
}

// Lowers the limit of open descriptors for one scope.
class CDescriptorLimit {
public:
    explicit CDescriptorLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        // Lowers the soft limit and leaves the hard one alone, so the destructor can raise it
        // again without special rights.
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~CDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

// Deeper than a path can name and than a process may hold directories open.
TEST_F(WalkerTest, DepthIsNoLimit)
{
    MakeDir("deep");
    MakeFile("sibling/file");
    const std::string component(8, 'd');
    const int levels = 600;
    // 600 levels of 9 characters make 5400, above a PATH_MAX of 4096.
    ASSERT_GT(levels * (component.size() + 1), size_t{PATH_MAX});
    ASSERT_EQ(MakeDeepChain(Path("deep"), component, levels), 0);

    Recorder recorder;
    {
        // Far fewer descriptors than levels, so a walk that kept every directory on its way open
        // would fail. The limit ends with this block, before the results are checked.
        const CDescriptorLimit limit(64);
        EXPECT_FALSE(Walk(recorder, true));
    }
    EXPECT_EQ(recorder.Count("f"), levels);
    EXPECT_EQ(recorder.Count("file"), 1);
    std::string expected = Dir("deep");
    for (const Report& r : recorder.reports) {
        EXPECT_EQ(r.entry.error, 0) << r.directory << r.name;
        if (r.name != "f")
            continue;
        // Each f must lie one level below the one before it, under a full path that is longer than
        // the system takes in one call.
        EXPECT_EQ(r.directory, expected);
        expected += component + "/";
    }
}

struct MoveCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> renames; // done on the first entry of a/b
    std::vector<std::string> found; // the files reported
    int lostReports; // reports of a lost folder
};

void PrintTo(const MoveCase& c, std::ostream* out)
{
    *out << c.name;
}

class WalkerMoveTest : public WalkerTest, public ::testing::WithParamInterface<MoveCase> { };

// A folder moved away while it is walked is walked to its end where it went; its parent is
// found again by its place below the walked folder, and is reported only when it is gone too.
TEST_P(WalkerMoveTest, KeepsOrReportsTheParentOfAMovedFolder)
{
    for (const char* file : {"a/b/one", "a/c/two", "d/three"})
        MakeFile(file);
    MakeDir("away");
    // Makes the renames happen once, although the hook runs for every report.
    bool moved = false;
    Recorder recorder;
    recorder.afterReport = [&](const Report& r) {
        // At this point a/b is being walked, while a/c and d are still to come.
        if (moved || r.directory != Dir("a/b"))
            return;
        moved = true;
        for (const auto& [from, to] : GetParam().renames)
            ASSERT_EQ(rename(Path(from).c_str(), Path(to).c_str()), 0);
    };
    EXPECT_FALSE(Walk(recorder, true));
    std::vector<std::string> found;
    int lost = 0;
    for (const Report& r : recorder.reports) {
        // The report of a lost folder has to be marked as a directory, or its name would turn up
        // among the files.
        if (!r.isDirectory)
            found.push_back(r.name);
        if (r.entry.error == kWalkErrorMoved)
            ++lost;
    }
    EXPECT_EQ(found, GetParam().found);
    EXPECT_EQ(lost, GetParam().lostReports);
}

// In the first case away is walked after a and by then holds b, yet "one" must come once. In the
// second, a is no longer found under its name, so "two" in a/c is lost and reported as one missing
// folder, while d is still walked.
INSTANTIATE_TEST_SUITE_P(
    Moves, WalkerMoveTest,
    ::testing::Values(MoveCase{"Folder", {{"a/b", "away/b"}}, {"one", "two", "three"}, 0},
                      MoveCase{"FolderAndParent", {{"a/b", "away/b"}, {"a", "gone"}}, {"one", "three"}, 1}),
    [](const ::testing::TestParamInfo<MoveCase>& test) { return std::string(test.param.name); });

} // namespace
