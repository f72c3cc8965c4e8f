// The library's side of the database tools: compiling writes beside the source folder from any
// current directory, a folder is loaded from its sources even with a compiled file beside it,
// a rejected line is the reason a check or load gives, and every match names the rule that
// printed it.

#include "LoadedLibrary.h"
#include "common/ScopedEnvironment.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs the library's compile, check, load, list and file calls on small databases in a temporary
// folder, and on the real magic sources where they are present. TempRoot gives each test its own
// folder and cookie, and the other fixtures build on it. The parameterized tests vary the working
// folder, the spelling of the path and the sample file. WhyThisAnswer first loads and lists the
// real sources, then traces a match from its source line back to the listed rule and compares
// strengths; the extended results are read after the file call they describe.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lines count from 1, as in the library's messages. A line past the end, or a file that cannot be
// opened, gives an empty string.
std::string LineOf(const fs::path& path, unsigned line)
{
    std::ifstream in(path);
    std::string text;
    for (unsigned n = 1; std::getline(in, text); ++n)
        if (n == line)
            return text;
    return {};
}

class TempRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, which
        // afterwards holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "lm64-tools-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        cookie_ = Library().open(0);
        ASSERT_NE(cookie_, nullptr);
    }
    void TearDown() override
    {
        Library().close(cookie_);
        fs::remove_all(root_);
    }
    fs::path Write(const std::string& relative, const std::string& bytes) const
    {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        // Replaces a file that already exists, which the edit test relies on. The temporary stream
        // closes at the end of the statement, so the bytes are written before the library reads
        // the file.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Describe(const fs::path& file) const
    {
        const char* answer = Library().file(cookie_, file.c_str());
        // Building a std::string from a null pointer is undefined, so a missing answer becomes a
        // text that shows up in the failure message.
        return answer ? answer : "(null)";
    }

    fs::path root_;
    void* cookie_ = nullptr;
};

// Both rules match the same bytes and differ only in the description, so the answer tells which of
// them was loaded.
const char kRule[] = "0\tstring\tVEMOTOOL\tVemorin tool sample\n";
const char kEditedRule[] = "0\tstring\tVEMOTOOL\tVemorin tool sample, edited\n";

// Where the compiler is started from must not matter, not even from a folder that holds a
// database of the same name (the program's own folder holds "magic.mgc").
struct WorkingFolder {
    const char* name;
    const char* relative; // to the test's root
    bool holdsOwnDatabase;
};

class CompileFrom : public TempRoot, public ::testing::WithParamInterface<WorkingFolder> { };

TEST_P(CompileFrom, WritesBesideTheSourceFolder)
{
    Write("db/magic/rules", kRule);
    const fs::path cwd = root_ / GetParam().relative;
    fs::create_directories(cwd);
    const bool cwdHoldsOwn = GetParam().holdsOwnDatabase;
    if (cwdHoldsOwn) {
        // Write puts root_ in front of its argument, so the path is first made relative to it:
        // "elsewhere/magic.mgc".
        Write(fs::relative(cwd / "magic.mgc", root_).string(), "staged database");
    }
    const fs::path saved = fs::current_path();
    fs::current_path(cwd);
    const int rc = Library().compile(cookie_, (root_ / "db/magic/").c_str());
    // The current folder belongs to the whole process. It is restored before the first assertion
    // that could leave the test, as TearDown deletes the folder that would otherwise still be
    // current.
    fs::current_path(saved);
    ASSERT_EQ(rc, 0) << Library().error(cookie_);
    EXPECT_TRUE(fs::is_regular_file(root_ / "db/magic.mgc"));
    if (cwdHoldsOwn) {
        EXPECT_EQ(ReadText(cwd / "magic.mgc"), "staged database");
    }
    // The source path ends in a slash, so nothing follows its last separator; an output name made
    // from that part alone would be ".mgc" in the working folder.
    EXPECT_FALSE(fs::exists(cwd / ".mgc"));
    ASSERT_EQ(Library().load(cookie_, (root_ / "db/magic.mgc").c_str()), 0);
    EXPECT_EQ(Describe(Write("sample", "VEMOTOOL and more")), "Vemorin tool sample");
}

INSTANTIATE_TEST_SUITE_P(Folders, CompileFrom,
                         ::testing::Values(WorkingFolder{"TheParent", "db", false},
                                           WorkingFolder{"AnotherWithADatabaseOfThatName", "elsewhere", true},
                                           WorkingFolder{"TheSourceFolder", "db/magic", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// libmagic itself would take "db.mgc" for "db" while it exists: edits to the folder would
// have no effect.
class FolderDatabase : public TempRoot, public ::testing::WithParamInterface<const char*> { };

TEST_P(FolderDatabase, IsLoadedFromItsSourcesWithACompiledFileBesideIt)
{
    Write("db/rules", kRule);
    ASSERT_EQ(Library().compile(cookie_, (root_ / "db").c_str()), 0) << Library().error(cookie_);
    ASSERT_TRUE(fs::exists(root_ / "db.mgc"));
    // The edit comes after the compile, so db.mgc still holds the old description and only the
    // sources can give the edited one.
    Write("db/rules", kEditedRule);
    const std::string path = (root_ / "db").string() + GetParam();
    ASSERT_EQ(Library().load(cookie_, path.c_str()), 0) << Library().error(cookie_);
    EXPECT_EQ(Describe(Write("sample", "VEMOTOOL and more")), "Vemorin tool sample, edited");
}

// Test names may hold only letters, digits and underscores, so the slash itself cannot serve as
// one.
INSTANTIATE_TEST_SUITE_P(Paths, FolderDatabase, ::testing::Values("", "/"),
                         [](const auto& p) { return std::string(*p.param ? "WithSlash" : "Plain"); });

TEST_F(TempRoot, ARejectedLineIsTheReasonOfACheckAndALoad)
{
    Write("db/good", kRule);
    // The second line names an unknown type, so the message is expected to give the file and line
    // as "broken, 2". The valid file beside it does not make up for the error.
    Write("db/broken", "0\tstring\tABCD\tBroken\n>4\tblah\tx\tbad\n");
    const std::string db = (root_ / "db").string();
    EXPECT_NE(Library().check(cookie_, db.c_str()), 0);
    ASSERT_NE(Library().error(cookie_), nullptr);
    // Copied before the load below uses the same cookie, so the check's message is compared on its
    // own.
    const std::string checked = Library().error(cookie_);
    EXPECT_NE(checked.find("broken, 2: Warning: type `blah"), std::string::npos) << checked;
    EXPECT_EQ(checked.find("cont\toffset"), std::string::npos) << "the check's dump is no reason";
    EXPECT_EQ(Library().load(cookie_, db.c_str()), -1);
    ASSERT_NE(Library().error(cookie_), nullptr);
    const std::string loaded = Library().error(cookie_);
    EXPECT_NE(loaded.find("broken, 2: Warning: type `blah"), std::string::npos) << loaded;
}

// "Why this answer": the source file and line of every match hold the entry that printed the
// start of its description, and its strength is the one the listing gives that rule.
struct Sample {
    const char* name;
    std::string bytes;
    const char* printed; // what the rule prints first; null for a built-in test
};

// The PNG and gzip samples pass their lengths, 33 and 20, because they contain zero bytes at which
// a plain string literal would be cut off.
const Sample kSamples[] = {
    {"Elf", ReadText("/bin/sh"), "ELF"},
    {"Png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\x1f\xf3\xff\x61", 33),
     "PNG image data"},
    {"Gzip", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\x03\0\0\0\0\0\0\0\0\0", 20), "gzip compressed data"},
    {"ShellScript", "#!/bin/sh\necho hello\n", "POSIX shell script"},
    {"Pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n", "PDF document"},
    {"Json", "{\"name\": [1, 2, {\"deep\": null}]}\n", nullptr},
};

// Owns a copy of the file name, so the listing does not depend on the library's entries once the
// callback has returned.
struct ListedRule {
    std::string file;
    unsigned line;
    uint64_t strength;
};

class WhyThisAnswer : public TempRoot, public ::testing::WithParamInterface<Sample> {
protected:
    void SetUp() override
    {
        TempRoot::SetUp();
        // Relies on ExecutableFolder() ending in a separator, as none is added here.
        folder_ = ExecutableFolder() + "magic";
        if (!fs::is_directory(folder_))
            GTEST_SKIP() << "the magic sources were not fetched at set-up";
        ASSERT_EQ(Library().load(cookie_, folder_.c_str()), 0) << Library().error(cookie_);
        // The lambda has to convert to a plain function pointer and so cannot capture; the listing
        // reaches it through the context pointer.
        MagicListCallback callback{&listing_, [](void* context, const MagicListEntry* e) {
                                       static_cast<std::vector<ListedRule>*>(context)->push_back(
                                           {e->source_file ? e->source_file : "", e->line, e->strength});
                                   }};
        ASSERT_EQ(Library().list(cookie_, folder_.c_str(), &callback), 0);
    }
    // The listed rule that holds a line: the nearest top-level entry above it in its file.
    int RuleAt(const std::string& file, unsigned line) const
    {
        int best = -1;
        for (size_t i = 0; i < listing_.size(); ++i)
            if (listing_[i].file == file && listing_[i].line <= line &&
                (best < 0 || listing_[i].line > listing_[best].line))
                best = static_cast<int>(i);
        return best;
    }

    std::string folder_;
    std::vector<ListedRule> listing_;
};

TEST_P(WhyThisAnswer, BestMatchNamesTheRuleThatPrintedIt)
{
    const Sample& sample = GetParam();
    const char* answer = Library().file(cookie_, Write("sample", sample.bytes).c_str());
    ASSERT_NE(answer, nullptr);
    MagicExtendedResults results{};
    ASSERT_EQ(Library().extended(cookie_, &results), 0);
    // Without LM64_CONTINUE the library stops at the best match, so exactly one is expected.
    ASSERT_EQ(results.match_count, 1u) << answer;
    const MagicMatchEntry& match = results.matches[0];
    if (!sample.printed) {
        EXPECT_EQ(match.origin, unsigned{LM64_ORIGIN_BUILTIN}) << answer;
        EXPECT_EQ(match.source_file, nullptr);
        return;
    }
    ASSERT_EQ(match.origin, unsigned{LM64_ORIGIN_RULE}) << answer;
    ASSERT_NE(match.source_file, nullptr);
    // rfind with position 0 can only match at the start, which makes this a prefix test.
    EXPECT_EQ(std::string(match.description).rfind(sample.printed, 0), 0u) << match.description;
    // The library gives the file name relative to the database folder.
    const std::string line = LineOf(fs::path(folder_) / match.source_file, match.source_line);
    EXPECT_NE(line.find(sample.printed), std::string::npos)
        << match.source_file << ":" << match.source_line << " " << line;
    // The line that printed the text may be a continuation below its rule, while the listing holds
    // strengths by top-level entry, so the rule is looked up first.
    const int rule = RuleAt(match.source_file, match.source_line);
    ASSERT_GE(rule, 0);
    EXPECT_EQ(match.strength, listing_[rule].strength);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, WhyThisAnswer, ::testing::ValuesIn(kSamples),
                         [](const auto& p) { return std::string(p.param.name); });

// With every match listed, the matches come in the order of libmagic's listing, and each
// carries its rule's strength.
TEST_F(WhyThisAnswer, EveryMatchFollowsTheListingsOrder)
{
    ASSERT_EQ(Library().setflags(cookie_, LM64_CONTINUE), 0);
    const char* answer = Library().file(cookie_, Write("script", "#!/bin/sh\necho hello\n").c_str());
    ASSERT_NE(answer, nullptr);
    MagicExtendedResults results{};
    ASSERT_EQ(Library().extended(cookie_, &results), 0);
    ASSERT_GE(results.match_count, 2u) << answer;
    // Starts below the first valid index, so a match of rule 0 passes the comparison too.
    int previous = -1;
    for (uint32_t i = 0; i < results.match_count; ++i) {
        const MagicMatchEntry& match = results.matches[i];
        // Built-in tests have no source line and no place in the listing, so they take no part in
        // the order.
        if (match.origin != LM64_ORIGIN_RULE)
            continue;
        ASSERT_NE(match.source_file, nullptr) << match.description;
        const int rule = RuleAt(match.source_file, match.source_line);
        ASSERT_GE(rule, 0) << match.description;
        // Strictly greater: indexes 5 then 9 pass, while 9 then 9 would mean that one rule was
        // reported twice.
        EXPECT_GT(rule, previous) << match.description;
        EXPECT_EQ(match.strength, listing_[rule].strength) << match.description;
        previous = rule;
    }
    // Fails if the loop skipped every match, in which case nothing would have been compared.
    EXPECT_GE(previous, 0);
}

} // namespace

// A load of a source folder lists the compiled database on standard output caught in a file,
// while the joined sources compile on a thread of their own with standard output discarded;
// a check elsewhere in the program discards it too. However these overlap, standard output is
// the program's own again once they are done: else what the program writes next goes into a
// discarded or deleted file, and is lost without an error. The cache is off (a file stands
// where its folder would be), so that every load compiles.
TEST(StandardStreams, LoadsAndChecksOnOtherThreadsGiveStandardOutputBack)
{
    const CTempFolder root;
    root.Write("cache/vemorin", "not a folder\n");
    const CScopedEnvironment cache("XDG_CACHE_HOME", root.Root() + "/cache");
    for (const char* name : {"first", "second", "third"})
        root.Write(std::string("db/") + name,
                   std::string("0\tstring\t") + name + "\t" + name + " sample\n>8\tbyte\tx\tand %d\n");
    const std::string db = root.Root() + "/db";
    std::fflush(stdout);
    const int original = dup(STDOUT_FILENO);
    ASSERT_GE(original, 0);
    struct stat before { };
    ASSERT_EQ(fstat(STDOUT_FILENO, &before), 0);
    std::atomic<bool> loading{true};
    std::thread checker([&] {
        void* cookie = Library().open(0);
        while (loading.load())
            Library().check(cookie, db.c_str());
        Library().close(cookie);
    });
    int loaded = 0;
    for (int i = 0; i < 40; ++i) {
        void* cookie = Library().open(0);
        loaded += Library().load(cookie, db.c_str()) == 0;
        Library().close(cookie);
    }
    loading = false;
    checker.join();
    struct stat after { };
    const bool same = fstat(STDOUT_FILENO, &after) == 0 && after.st_dev == before.st_dev &&
                      after.st_ino == before.st_ino;
    // Back to the test's own output, for the report.
    dup2(original, STDOUT_FILENO);
    close(original);
    EXPECT_EQ(loaded, 40);
    EXPECT_TRUE(same) << "standard output was left pointing elsewhere";
}
