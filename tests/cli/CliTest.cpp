// vemorin-cli as its users run it: the exit status and the one-line message of a bad command
// line, and outputs that equal the list's saved files for the same rows.

#include "app/AppOptions.h"
#include "engine/AnalysisHost.h"
#include "engine/pe/PeBuilder.h"
#include "fs/PathUtils.h"
#include "results/ListExport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vemorin-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/files/sub");
        Write("files/notes.txt", "Plain words, \xC3\xA9t\xC3\xA9 & <tags> \"quoted\", commas.\r\n");
        Write("files/sub/empty", "");
        CPeBuilder builder(CPeBuilder::Kind::Pe32Plus);
        builder.AddIconGroup(1, 0x409, 2).AddResource(10, 1, 0x409, CPeBuilder::Text("raw text\n"));
        const std::vector<uint8_t> image = builder.Build();
        Write("files/sub/tool.exe", std::string(image.begin(), image.end()));
    }
    void TearDown() override { fs::remove_all(root_); }

    void Write(const std::string& relative, const std::string& bytes) const
    {
        std::ofstream(root_ + "/" + relative, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Runs the program next to the tests with standard output and error going to files.
    Outcome Run(const std::vector<std::string>& arguments) const
    {
        const std::string program = GetModuleDirectory() + "vemorin-cli";
        const std::string out = root_ + "/stdout", err = root_ + "/stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        Outcome outcome;
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return outcome;
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
        outcome.out = ReadAll(out);
        outcome.err = ReadAll(err);
        return outcome;
    }

    // The file the list export saves for the rows of the same analysis, made in this process.
    std::string SavedExport(const std::string& extension, bool allMatches, bool peResources) const
    {
        AppOptions options;
        options.IncludePeResources = peResources ? 1 : 0;
        options.DisplayAllMatch = allMatches ? 1 : 0;
        CResultList list;
        for (const char* title : {"Name", "Description", "Type", "Extension", "Encoding", "Path"})
            list.AddColumn(title, 100);
        CAnalysisHost host(options, list);
        host.SetIdentifyOptions(allMatches ? IdentifyOptions{DisplayAllMatch} : IdentifyOptions{0});
        EXPECT_TRUE(host.LoadEngines(GetModuleDirectory() + AppOptions().Database, 1));
        host.RunPathList({root_ + "/files"}, false);
        EXPECT_GT(list.GetItemCount(), 2);
        const std::string path = root_ + "/saved." + extension;
        EXPECT_TRUE(CListExport(list).SaveToFile(path, false).saved);
        return ReadAll(path);
    }

    std::string root_;
};

struct UsageCase {
    std::vector<std::string> arguments;
    std::string named; // what the message must name
};

class UsageErrors : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageErrors,
    ::testing::Values(UsageCase{{"--bogus", "x"}, "--bogus"}, UsageCase{{"-f", "yaml", "x"}, "yaml"},
                      UsageCase{{"--format=docx", "x"}, "docx"}, UsageCase{{"-j", "zero", "x"}, "zero"},
                      UsageCase{{"--engines", "0", "x"}, "engine count 0"}, UsageCase{{"x", "--output"}, "--output"},
                      UsageCase{{"--all-matches=yes", "x"}, "--all-matches"}, UsageCase{{"-Z", "x"}, "-Z"},
                      UsageCase{{}, "no path"}));

TEST_P(UsageErrors, EndWithStatus2AndOneLineNamingTheArgument)
{
    const Outcome outcome = Run(GetParam().arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.err.back(), '\n');
    EXPECT_NE(outcome.err.find(GetParam().named), std::string::npos) << outcome.err;
}

TEST_F(CliTest, StatusTellsWhetherAnItemGaveOnlyAMessage)
{
    const std::string notes = root_ + "/files/notes.txt", missing = root_ + "/no such file";
    EXPECT_EQ(Run({notes}).status, 0);
    EXPECT_EQ(Run({"-p", root_ + "/files"}).status, 0);
    const Outcome gone = Run({"-f", "csv", missing});
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.out.find("cannot open"), std::string::npos);
    EXPECT_EQ(Run({notes, missing, "-j", "3"}).status, 1);
    EXPECT_EQ(Run({"--help"}).status, 0);
}

// A database that cannot serve ends the run with status 1 and a line that says why, for an
// analysis and for a listing alike.
struct DatabaseCase {
    const char* name;
    const char* database; // relative to the test's folder, or absolute
    const char* reason;
};

void PrintTo(const DatabaseCase& c, std::ostream* os) { *os << c.name; }

class DatabaseErrors : public CliTest, public ::testing::WithParamInterface<std::tuple<DatabaseCase, bool>> {};

INSTANTIATE_TEST_SUITE_P(
    Databases, DatabaseErrors,
    ::testing::Combine(::testing::Values(DatabaseCase{"EmptyFolder", "empty-db", "holds no magic entry"},
                                         DatabaseCase{"EmptyCompiledFile", "empty.mgc", "not a compiled magic database"},
                                         DatabaseCase{"Nonexistent", "/nonexistent", "No such file or directory"}),
                       ::testing::Bool()),
    [](const auto& test) {
        return std::string(std::get<0>(test.param).name) + (std::get<1>(test.param) ? "_Listing" : "_Analysis");
    });

TEST_P(DatabaseErrors, EndWithStatus1AndTheReason)
{
    const auto& [database, listing] = GetParam();
    fs::create_directories(root_ + "/empty-db");
    Write("empty.mgc", "");
    const std::string path = database.database[0] == '/' ? database.database : root_ + "/" + database.database;
    const Outcome outcome = listing ? Run({"-l", "-m", path}) : Run({"-m", path, root_ + "/files/notes.txt"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(path), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(database.reason), std::string::npos) << outcome.err;
}

struct FormatCase {
    const char* format;
    const char* extension;
};

class OutputFormats : public CliTest, public ::testing::WithParamInterface<FormatCase> {};

INSTANTIATE_TEST_SUITE_P(Formats, OutputFormats,
                         ::testing::Values(FormatCase{"csv", "csv"}, FormatCase{"xml", "xml"},
                                           FormatCase{"html", "html"}, FormatCase{"text", "txt"},
                                           FormatCase{"rtf", "rtf"}),
                         [](const auto& p) { return std::string(p.param.format); });

// With its own engine count, the program writes what the list saves, byte for byte.
TEST_P(OutputFormats, EqualTheListsSavedFile)
{
    const std::string files = root_ + "/files";
    const Outcome plain = Run({"-f", GetParam().format, files});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, SavedExport(GetParam().extension, false, false));

    const std::string written = root_ + "/written." + GetParam().extension;
    const Outcome every = Run({"-a", "-p", "-j", "4", std::string("--format=") + GetParam().format, "-o", written, files});
    ASSERT_EQ(every.status, 0) << every.err;
    EXPECT_EQ(every.out, "");
    const std::string expected = SavedExport(GetParam().extension, true, true);
    EXPECT_EQ(ReadAll(written), expected);
    // The resource rows are there, in the file's encoding.
    std::string marker;
    for (char c : std::string("Resource")) {
        marker += c;
        if (IsUtf16Format(ExportFormatFromPath(written)))
            marker += '\0';
    }
    EXPECT_NE(expected.find(marker), std::string::npos);
}

} // namespace
