// vemorin-cli as its users run it: the exit status and the one-line message of a bad command
// line, and outputs that equal the list's saved files for the same rows.

#include "app/AnalysisOptionsOf.h"
#include "cli/CliRun.h"
#include "common/CaseName.h"
#include "common/FileBytes.h"
#include "common/PeBuilder.h"
#include "common/TempFolder.h"
#include "engine/AnalysisHost.h"
#include "fs/PathUtils.h"
#include "results/ListExport.h"
#include "settings/AppOptions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The fixture behind the tests in this file: each test gets a fresh temporary folder with a small
// tree under files/, and the outputs a test makes go beside that tree, so that a run over files/
// never meets them.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The quotes, the ampersand and the angle brackets are special to CSV, XML or HTML, so the
        // format tests exercise their escaping. The accented letters make the file UTF-8 rather
        // than ASCII, which DatabaseChoice relies on when it looks for "Unicode text, UTF-8 text".
        folder_.Write("files/notes.txt", "Plain words, \xC3\xA9t\xC3\xA9 & <tags> \"quoted\", commas.\r\n");
        folder_.Write("files/sub/empty", "");
        CPeBuilder builder(CPeBuilder::Kind::Pe32Plus);
        // The resources give -p something to list: the format test looks for the word "Resource"
        // in the export made with resources included.
        builder.AddIconGroup(1, 0x409, 2).AddResource(10, 1, 0x409, CPeBuilder::Text("raw text\n"));
        folder_.Write("files/sub/tool.exe", builder.Build());
    }

    // Runs the program (by default the one next to the tests) in the given current folder (by
    // default the test's).
    CliOutcome Run(const std::vector<std::string>& arguments, std::string program = {},
                   const std::string& folder = std::string()) const
    {
        return RunProgram(arguments, folder, std::string(), std::move(program));
    }

    // The file the list export saves for the rows of the same analysis, made in this process.
    std::string SavedExport(const std::string& extension, bool allMatches, bool peResources) const
    {
        // The two flags mirror the command line this export is compared with: allMatches stands
        // for -a and peResources for -p. A test must pass the same pair on both sides, or the
        // bytes differ.
        AppOptions options;
        options.IncludePeResources = peResources ? 1 : 0;
        options.DisplayAllMatch = allMatches ? 1 : 0;
        CResultList list;
        for (const char* title : {"Name", "Description", "Type", "Extension", "Encoding", "Path"})
            list.AddColumn(title, 100);
        CAnalysisHost host(list);
        host.SetOptions(AnalysisOptionsOf(options));
        // The checks here are EXPECT and not ASSERT because a fatal assertion returns without a
        // value, which does not compile in a function that returns a string.
        EXPECT_TRUE(host.LoadEngines(GetModuleDirectory() + AppOptions().Database, 1));
        host.RunPathList({root_ + "/files"}, false);
        // The tree holds three files, so there are at least three rows. Without this check two
        // empty exports could compare as equal.
        EXPECT_GT(list.GetItemCount(), 2);
        // The name depends on the extension alone, so a second call in the same test writes to the
        // same path. That is why the bytes are returned and not the path.
        const std::string path = root_ + "/saved." + extension;
        EXPECT_TRUE(CListExport(list).SaveToFile(path, false).saved);
        return ReadBytes(path);
    }

    CTempFolder folder_;
    // Members are initialised in the order of their declaration, so folder_ has to stay above
    // root_, which is read from it.
    const std::string root_ = folder_.Root();
};

struct UsageCase {
    std::vector<std::string> arguments;
    // It is matched as a part of the message, not as the whole line, so it can be an option, a bad
    // value or a few words.
    std::string named; // what the message must name
};

// GoogleTest calls this to show the parameter of a failing test. The brackets keep an empty
// argument visible: {"-m", "", "x"} prints as [-m][][x].
void PrintTo(const UsageCase& c, std::ostream* out)
{
    for (const std::string& argument : c.arguments)
        *out << '[' << argument << ']';
}

// Builds the test's name from its arguments, joined by underscores. GoogleTest needs names that
// are not empty and are unique in the suite, so the case without arguments gets a fixed name, and
// a new case must differ from the others after CaseName.
std::string NameOf(const ::testing::TestParamInfo<UsageCase>& info)
{
    std::string name;
    for (const std::string& argument : info.param.arguments)
        name += (name.empty() ? "" : "_") + CaseName(argument);
    return name.empty() ? "NoArguments" : name;
}

// WithParamInterface is used instead of TestWithParam because CliTest already derives from
// testing::Test, and TestWithParam would bring in that base a second time.
class UsageErrors : public CliTest, public ::testing::WithParamInterface<UsageCase> { };

// The file "x" is not created: each case has to fail on its arguments before any path matters. An
// option given in short, such as --data, is expected to appear in the message by its full name,
// --database.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageErrors,
    ::testing::Values(UsageCase{{"--bogus", "x"}, "--bogus"}, UsageCase{{"-f", "yaml", "x"}, "yaml"},
                      UsageCase{{"--format=docx", "x"}, "docx"}, UsageCase{{"-j", "zero", "x"}, "zero"},
                      UsageCase{{"--engines", "0", "x"}, "engine count 0"}, UsageCase{{"x", "--output"}, "--output"},
                      UsageCase{{"--all-matches=yes", "x"}, "--all-matches"}, UsageCase{{"-Z", "x"}, "-Z"},
                      UsageCase{{}, "no path"}, UsageCase{{"-m", "", "x"}, "-m needs a database path"},
                      UsageCase{{"--database=", "x"}, "--database needs a database path"},
                      UsageCase{{"--data", "", "-l"}, "--database needs a database path"},
                      UsageCase{{"--options-file=", "x"}, "--options-file needs a file name"}),
    NameOf);

// Status 2 keeps a bad command line apart from status 1, which the tests below expect when a file
// or a database cannot be read. Standard output stays empty, so a consumer of the rows is never
// handed the message.
TEST_P(UsageErrors, EndWithStatus2AndOneLineNamingTheArgument)
{
    const CliOutcome outcome = Run(GetParam().arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.err.back(), '\n');
    EXPECT_NE(outcome.err.find(GetParam().named), std::string::npos) << outcome.err;
}

// One item without an answer is enough for status 1, even among good ones. The message itself is a
// row on standard output, not a line on standard error, and options may follow the paths, as -j
// does here.
TEST_F(CliTest, StatusTellsWhetherAnItemGaveOnlyAMessage)
{
    const std::string notes = root_ + "/files/notes.txt", missing = root_ + "/no such file";
    EXPECT_EQ(Run({notes}).status, 0);
    EXPECT_EQ(Run({"-p", root_ + "/files"}).status, 0);
    const CliOutcome gone = Run({"-f", "csv", missing});
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.out.find("cannot open"), std::string::npos);
    EXPECT_EQ(Run({notes, missing, "-j", "3"}).status, 1);
    EXPECT_EQ(Run({"--help"}).status, 0);
}

// Counts overlapping occurrences too, because the search resumes one character after the last hit:
// "aa" is found twice in "aaa". The tests use it to show that a row is there exactly once, which a
// plain find cannot tell.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A copy of the program beside the fault-injecting library, which faults on names that start
// with its trigger: every faulting file is a message row naming it and the fault, and the
// status says that not everything was identified.
TEST_F(CliTest, AFaultInsideTheLibraryNamesTheFileEveryTime)
{
    const std::string bin = folder_.MakeDirectory("bin");
    WriteBytes(bin + "/vemorin-cli", ReadBytes(GetModuleDirectory() + "vemorin-cli"));
    // The copy is written as plain bytes, so the permission to execute has to be set before it can
    // be started.
    chmod((bin + "/vemorin-cli").c_str(), 0755);
    WriteBytes(bin + "/lib_magic64.so", ReadBytes(GetModuleDirectory() + "faulty/lib_magic64.so"));
    const std::string notes = root_ + "/files/notes.txt";
    // With one engine the run has to get past the first fault to reach the other two files; with
    // three, each fault has to be tied to its own file while others are being worked on.
    for (const char* engines : {"1", "3"}) {
        // The database is named because the new folder holds only the program and the library. The
        // faulting names are relative so that they start with the trigger; an absolute path would
        // start with a slash.
        const CliOutcome run = Run({"-f", "csv", "-j", engines, "-m", GetModuleDirectory() + "magic.mgc",
                                    "LM64-FAULT one", notes, "LM64-FAULT two"},
                                   bin + "/vemorin-cli");
        EXPECT_EQ(run.status, 1) << run.err;
        // The text spans the end of the name column and the start of the description, so it
        // matches only if the fault is reported in the row of that very file. The end of the
        // description is left open.
        EXPECT_EQ(Count(run.out, "\"LM64-FAULT one\";\"Fault in the magic library: EXCEPTION_ACCESS_VIOLATION"), 1u)
            << run.out;
        EXPECT_EQ(Count(run.out, "\"LM64-FAULT two\";\"Fault in the magic library: EXCEPTION_ACCESS_VIOLATION"), 1u)
            << run.out;
        // The full path stands in the path column alone, since the name column holds just
        // "notes.txt"; one occurrence therefore means one row.
        EXPECT_EQ(Count(run.out, notes), 1u) << run.out;
    }
}

// A database that cannot serve ends the run with status 1 and a line that says why, for an
// analysis and for a listing alike.
struct DatabaseErrorCase {
    const char* name;
    const char* database; // relative to the test's folder, or absolute
    const char* reason;
};

void PrintTo(const DatabaseErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

// The bool of the pair is true for a listing (-l) and false for an analysis. Combine crosses it
// with the three databases, which makes six tests with names such as EmptyFolder_Listing.
class DatabaseErrors : public CliTest, public ::testing::WithParamInterface<std::tuple<DatabaseErrorCase, bool>> { };

INSTANTIATE_TEST_SUITE_P(
    Databases, DatabaseErrors,
    ::testing::Combine(::testing::Values(DatabaseErrorCase{"EmptyFolder", "empty-db", "holds no magic entry"},
                                         DatabaseErrorCase{"EmptyCompiledFile", "empty.mgc",
                                                           "not a compiled magic database"},
                                         DatabaseErrorCase{"Nonexistent", "/nonexistent", "No such file or directory"}),
                       ::testing::Bool()),
    [](const auto& test) {
        return std::string(std::get<0>(test.param).name) + (std::get<1>(test.param) ? "_Listing" : "_Analysis");
    });

TEST_P(DatabaseErrors, EndWithStatus1AndTheReason)
{
    const auto& [database, listing] = GetParam();
    // Both unusable databases are made for every case, though a case uses one at most;
    // /nonexistent is expected to be missing on the machine.
    folder_.MakeDirectory("empty-db");
    folder_.Write("empty.mgc", "");
    // An absolute path is taken as it stands, while "empty-db" becomes a path in the test's
    // folder. The message must then hold this full path.
    const std::string path = database.database[0] == '/' ? database.database : root_ + "/" + database.database;
    const CliOutcome outcome = listing ? Run({"-l", "-m", path}) : Run({"-m", path, root_ + "/files/notes.txt"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(path), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(database.reason), std::string::npos) << outcome.err;
}

// The name for -f and the file's extension are kept apart because they differ for one format:
// "text" is saved as "txt".
struct FormatCase {
    const char* format;
    const char* extension;
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.format;
}

class OutputFormats : public CliTest, public ::testing::WithParamInterface<FormatCase> { };

INSTANTIATE_TEST_SUITE_P(Formats, OutputFormats,
                         ::testing::Values(FormatCase{"csv", "csv"}, FormatCase{"xml", "xml"},
                                           FormatCase{"html", "html"}, FormatCase{"text", "txt"},
                                           FormatCase{"rtf", "rtf"}),
                         [](const auto& p) { return std::string(p.param.format); });

// With its own engine count, the program writes what the list saves, byte for byte.
TEST_P(OutputFormats, EqualTheListsSavedFile)
{
    const std::string files = root_ + "/files";
    // No -j is given here, while SavedExport works with a single engine, so equal bytes also show
    // that the order of the rows does not depend on the number of engines.
    const CliOutcome plain = Run({"-f", GetParam().format, files});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, SavedExport(GetParam().extension, false, false));

    const std::string written = root_ + "/written." + GetParam().extension;
    // The same comparison with all matches, PE resources, four engines and the output in a file.
    // With -o nothing may appear on standard output.
    const CliOutcome every = Run(
        {"-a", "-p", "-j", "4", std::string("--format=") + GetParam().format, "-o", written, files});
    ASSERT_EQ(every.status, 0) << every.err;
    EXPECT_EQ(every.out, "");
    const std::string expected = SavedExport(GetParam().extension, true, true);
    EXPECT_EQ(ReadBytes(written), expected);
    // The resource rows are there, in the file's encoding.
    std::string marker;
    // Equal files prove nothing about the resources if both sides leave them out, so the word
    // itself is searched for. In a UTF-16 format each letter is followed by a zero byte:
    // "Resource" becomes 16 bytes, 'R', 0, 'e', 0 and so on; otherwise it stays 8. The zero is
    // added as a character because a string literal "\0" would add nothing.
    for (char c : std::string("Resource")) {
        marker += c;
        if (IsUtf16Format(ExportFormatFromPath(written)))
            marker += '\0';
    }
    EXPECT_NE(expected.find(marker), std::string::npos);
}

struct DatabaseCase {
    const char* name;
    std::vector<std::string> staged; // what lies next to the program: "magic.mgc", "magic"
    std::vector<std::string> arguments; // before the file; "@/" stands for the test's folder
    int status;
    std::string error; // what standard error must hold ("@/" as above); empty: nothing at all
};

void PrintTo(const DatabaseCase& c, std::ostream* out)
{
    *out << c.name;
}

class DatabaseChoice : public CliTest, public ::testing::WithParamInterface<DatabaseCase> {
protected:
    // Puts the test's folder in place of each "@/". The search goes on at the slash that ends the
    // inserted text, so the folder's own path is not scanned again. With root_ as "/tmp/t",
    // "@/db/none" becomes "/tmp/t/db/none" and the search resumes at index 6.
    std::string Expand(std::string text) const
    {
        for (size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at + root_.size()))
            text.replace(at, 2, root_ + "/");
        return text;
    }
};

// Without -m the folder "magic" beside the program comes first, and "magic.mgc" serves in its
// absence with a notice but still status 0. A database that was named and is missing ends the run
// with status 1, even when both defaults are there.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseChoice,
    ::testing::Values(
        DatabaseCase{"source_folder", {"magic.mgc", "magic"}, {}, 0, ""},
        DatabaseCase{"compiled_file_only",
                     {"magic.mgc"},
                     {},
                     0,
                     "vemorin-cli: Magic database @/program/magic not found. Default database will be loaded\n"},
        DatabaseCase{"none",
                     {},
                     {},
                     1,
                     "vemorin-cli: Magic database @/program/magic not found. Default database will be loaded\n"
                     "vemorin-cli: Magic database not found\n"},
        DatabaseCase{"named_relative_to_the_current_folder", {}, {"-m", "db/magic.mgc"}, 0, ""},
        DatabaseCase{"named_absolute", {}, {"--database=@/db/magic.mgc"}, 0, ""},
        DatabaseCase{"named_missing_is_not_replaced",
                     {"magic.mgc", "magic"},
                     {"-m", "db/none.mgc"},
                     1,
                     "vemorin-cli: magic database @/db/none.mgc not found (No such file or directory)\n"},
        DatabaseCase{"named_missing_when_listing",
                     {"magic.mgc"},
                     {"-l", "-m", "@/db/none"},
                     1,
                     "vemorin-cli: magic database @/db/none not found (No such file or directory)\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// The program finds its database with the window's rule; a database named on the command line
// is taken against the current folder.
TEST_P(DatabaseChoice, FollowsTheWindowsRule)
{
    const std::string bin = GetModuleDirectory(), folder = root_ + "/program/";
    fs::create_directories(folder);
    fs::create_directories(root_ + "/db");
    // The program is copied so that it runs from a folder whose contents the test decides; the
    // library and the databases can be links, as they are only read.
    fs::copy_file(bin + "vemorin-cli", folder + "vemorin-cli");
    fs::create_symlink(bin + "lib_magic64.so", folder + "lib_magic64.so");
    fs::create_symlink(bin + "magic.mgc", root_ + "/db/magic.mgc");
    for (const std::string& staged : GetParam().staged) {
        // A database absent from the build skips the case, because the expected result holds only
        // with every staged entry in place.
        if (!fs::exists(bin + staged))
            GTEST_SKIP() << staged << " was not staged";
        fs::create_symlink(bin + staged, folder + staged);
    }
    std::vector<std::string> arguments{"-f", "csv"};
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(Expand(argument));
    // A listing takes no file to identify, so the sample is added only for an analysis.
    if (std::find(arguments.begin(), arguments.end(), "-l") == arguments.end())
        arguments.push_back(root_ + "/files/notes.txt");
    // The current folder is root_ while the program lies in root_/program. "db/magic.mgc"
    // therefore exists only when it is resolved against the current folder.
    const CliOutcome outcome = Run(arguments, folder + "vemorin-cli", root_);
    EXPECT_EQ(outcome.status, GetParam().status) << outcome.err;
    // The whole of standard error is compared, so a case with an empty error also fails on an
    // unexpected notice.
    EXPECT_EQ(outcome.err, Expand(GetParam().error));
    if (GetParam().status == 0)
        EXPECT_NE(outcome.out.find("\"notes.txt\";\"Unicode text, UTF-8 text"), std::string::npos) << outcome.out;
    else
        EXPECT_EQ(outcome.out, "");
}

// The database tools on a copy of the staged sources.
class DatabaseTools : public CliTest {
protected:
    void SetUp() override
    {
        // This override hides the base SetUp, so it has to be called for the files/ tree to exist.
        CliTest::SetUp();
        if (!fs::is_directory(GetModuleDirectory() + "magic"))
            GTEST_SKIP() << "the magic sources were not fetched at set-up";
        // The tests reword rules and add a broken file, so they work on a copy and leave the
        // staged sources as they are for other tests.
        fs::copy(GetModuleDirectory() + "magic", root_ + "/magic", fs::copy_options::recursive);
        fs::create_directories(root_ + "/samples");
        // The length is passed because the bytes hold zeros: built from the literal alone, the
        // string would end after the first 8 bytes.
        folder_.Write(
            "samples/image.png",
            std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\x1f\xf3\xff\x61", 33));
        folder_.Write(
            "samples/other.png",
            std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x20\0\0\0\x20\x08\x02\0\0\0\x1f\xf3\xff\x61", 33));
        folder_.Write("samples/packed.gz", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\x03\0\0\0\0\0\0\0\0\0", 20));
        folder_.Write("samples/script.sh", "#!/bin/sh\necho hello\n");
        folder_.Write("samples/data.json", "{\"name\": [1, 2, {\"deep\": null}]}\n");
        folder_.Write("samples/notes.txt", "Plain words.\n");
    }
    // Changes the text a rule prints, in the copy.
    void Reword(const std::string& file, const std::string& from, const std::string& to) const
    {
        // Only the first occurrence is replaced. The ASSERT leaves this helper and not the calling
        // test, which is marked as failed but runs on with the rules unchanged.
        std::string text = ReadBytes(root_ + "/magic/" + file);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), to);
        folder_.Write("magic/" + file, text);
    }
};

TEST_F(DatabaseTools, CheckTellsWhetherTheLibraryAcceptsADatabase)
{
    const CliOutcome good = Run({"--check-database", root_ + "/magic"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.err, "");
    folder_.Write("magic/zz-broken", "0\tnosuchtype\tX\tbroken\n");
    const CliOutcome bad = Run({"--check-database", root_ + "/magic"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("zz-broken, 1: Warning: type `nosuchtype"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out.find("cont\toffset"), std::string::npos) << "no dump of the entries";
}

// The compiled file lands where asked, from the program's folder as current directory, and
// answers as its folder does.
TEST_F(DatabaseTools, CompileWritesTheChosenOutputThatAnswersAsTheFolder)
{
    // The new wording tells the databases apart: an answer with "PNG picture data" cannot come
    // from the staged one.
    Reword("images", "PNG image data", "PNG picture data");
    const std::string output = root_ + "/out.mgc";
    const std::string staged = ReadBytes(GetModuleDirectory() + "magic.mgc");
    const CliOutcome built = Run({"--compile-database", root_ + "/magic", "-o", output});
    ASSERT_EQ(built.status, 0) << built.err;
    // This has to be checked before the last run of the test, which leaves out -o and is expected
    // to create exactly this file beside the folder.
    EXPECT_FALSE(fs::exists(root_ + "/magic.mgc"));
    EXPECT_EQ(ReadBytes(GetModuleDirectory() + "magic.mgc"), staged) << "the staged database is untouched";
    const CliOutcome fromFolder = Run({"-f", "csv", "-m", root_ + "/magic", root_ + "/samples"});
    const CliOutcome fromFile = Run({"-f", "csv", "-m", output, root_ + "/samples"});
    EXPECT_EQ(fromFile.out, fromFolder.out);
    EXPECT_NE(fromFile.out.find("PNG picture data"), std::string::npos);

    const CliOutcome beside = Run({"--compile-database", root_ + "/magic"});
    ASSERT_EQ(beside.status, 0) << beside.err;
    EXPECT_TRUE(fs::is_regular_file(root_ + "/magic.mgc"));
}

// Exactly the files the reworded rule matches are reported, with both answers.
TEST_F(DatabaseTools, CompareReportsOnlyTheAnswersThatChanged)
{
    // The copy is taken before the rewording, so the two folders differ in that one rule.
    const std::string original = root_ + "/original";
    fs::copy(root_ + "/magic", original, fs::copy_options::recursive);
    Reword("images", "PNG image data", "PNG picture data");
    // Compared with itself, a database gives only the title line and status 0; status 1 below
    // stands for answers that differ.
    const CliOutcome same = Run({"--compare-database", original, "-m", original, root_ + "/samples"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "Path\tCurrent database\tOther database\n");
    const CliOutcome changed = Run({"--compare-database", root_ + "/magic", "-m", original, root_ + "/samples"});
    EXPECT_EQ(changed.status, 1) << changed.err;
    std::vector<std::string> lines;
    std::istringstream in(changed.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << changed.out;
    // The size is checked first, so there is a title line to step over. Only the rows after it are
    // sorted, which puts image.png before other.png whatever order they were written in.
    std::sort(lines.begin() + 1, lines.end());
    // A search backwards from position 0 can match only at the start, so this tests a prefix: the
    // path, then the answer of the -m database. The other database's answer follows in the next
    // column.
    EXPECT_EQ(lines[1].rfind(root_ + "/samples/image.png\tPNG image data, 16 x 16", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("\tPNG picture data, 16 x 16"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind(root_ + "/samples/other.png\t", 0), 0u) << lines[2];
}

// The report in a file replaces the old one whole, as a list written with -o does: a reader of
// the old file keeps reading it, the file keeps its permissions, nothing is left beside it.
TEST_F(DatabaseTools, CompareReplacesItsFileWhole)
{
    const std::string original = root_ + "/original";
    fs::copy(root_ + "/magic", original, fs::copy_options::recursive);
    Reword("images", "PNG image data", "PNG picture data");
    // The report gets a folder of its own, so that the listing at the end shows any temporary file
    // left behind.
    const std::string output = folder_.MakeDirectory("report") + "/changes.tsv";
    ASSERT_TRUE(WriteBytes(output, "the old report\n"));
    ASSERT_EQ(chmod(output.c_str(), 0640), 0);
    // The file is opened before the run, and the descriptor stays with the old file when another
    // is renamed over its path. Had the program written into the file in place, the read below
    // would show new bytes.
    const int reader = open(output.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::vector<std::string> arguments{"--compare-database", root_ + "/magic", "-m", original,
                                             root_ + "/samples"};
    const CliOutcome printed = Run(arguments);
    std::vector<std::string> toFile = arguments;
    toFile.insert(toFile.begin(), {"-o", output});
    const CliOutcome written = Run(toFile);
    EXPECT_EQ(written.status, 1) << written.err;
    EXPECT_EQ(written.out, "");
    // The two reports come from separate runs, so their lines are compared without regard to
    // order.
    auto sortedLines = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sortedLines(ReadBytes(output)), sortedLines(printed.out));
    EXPECT_EQ(sortedLines(printed.out).size(), 3u) << printed.out;
    char old[32] = {};
    // The old text is 15 bytes long. One byte of the buffer is left out of the read, so the text
    // stays zero-terminated for the comparison that follows.
    EXPECT_EQ(pread(reader, old, sizeof old - 1, 0), 15) << "the old file was written over";
    EXPECT_STREQ(old, "the old report\n");
    close(reader);
    struct stat info { };
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    // The mask drops the file type from the mode and keeps the permission bits, which must be the
    // 0640 set above.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderNames(root_ + "/report"), std::vector<std::string>{"changes.tsv"});
}

// A report that could not be written says so, and why.
TEST_F(DatabaseTools, CompareSaysWhyItsFileCouldNotBeWritten)
{
    // On Linux every write to /dev/full fails for want of space, which gives a write error without
    // filling a disk. Status 2 keeps this failure apart from status 1 for changed answers.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "there is no /dev/full";
    const CliOutcome full = Run({"-o", "/dev/full", "--compare-database", root_ + "/magic", root_ + "/samples"});
    EXPECT_EQ(full.status, 2) << full.err;
    EXPECT_NE(full.err.find("cannot write /dev/full: No space left on device"), std::string::npos) << full.err;
}

// The database next to the program must not step in for the one that was named, and the message is
// the only line on standard error.
TEST_F(CliTest, ListingWithoutADatabaseNamesThePathAndTheReason)
{
    const CliOutcome listed = Run({"-l", "-m", root_ + "/no-such-database"});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.err,
              "vemorin-cli: magic database " + root_ + "/no-such-database not found (No such file or directory)\n");
}

// "Why this answer" per match: the rule's file, line and strength, or "built-in".
TEST_F(DatabaseTools, JsonNamesTheRuleOfEachMatch)
{
    const CliOutcome json = Run(
        {"-f", "json", "-m", root_ + "/magic", root_ + "/samples/image.png", root_ + "/samples/data.json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // Looks for a match whose rule comes from the file "images"; the number that follows is then
    // checked against that file itself.
    const size_t png = json.out.find("\"rule\": {\"origin\": \"database\", \"file\": \"images\", \"line\": ");
    ASSERT_NE(png, std::string::npos) << json.out;
    // The 8 characters skipped are "line" in its quotes, the colon and the space, which leaves the
    // digits at the front for stoul.
    const unsigned line = static_cast<unsigned>(std::stoul(json.out.substr(json.out.find("\"line\": ", png) + 8)));
    std::ifstream in(root_ + "/magic/images");
    std::string text;
    // Lines count from 1, so reading as many lines as the number says leaves the rule's own line
    // in text: for 3, the third.
    for (unsigned n = 0; n < line && std::getline(in, text); ++n) { }
    EXPECT_NE(text.find("PNG image data"), std::string::npos) << "line " << line << ": " << text;
    EXPECT_NE(json.out.find("\"strength\": "), std::string::npos);
    EXPECT_NE(json.out.find("\"rule\": {\"origin\": \"built-in\"}"), std::string::npos) << json.out;
}

// A rule never has a null file, unless the database was read compiled and its origin says so.
TEST_F(DatabaseTools, OnlyACompiledDatabaseHasRulesWithoutAFile)
{
    const std::vector<std::string> samples = {root_ + "/samples/image.png", root_ + "/samples/packed.gz",
                                              root_ + "/samples/script.sh"};
    // The database path is last in the list at this point, so replacing back() changes only the
    // database. The samples have to be appended after that.
    std::vector<std::string> sources = {"-a", "-f", "jsonl", "-m", root_ + "/magic"}, compiled = sources;
    compiled.back() = GetModuleDirectory() + "magic.mgc";
    sources.insert(sources.end(), samples.begin(), samples.end());
    compiled.insert(compiled.end(), samples.begin(), samples.end());
    const CliOutcome named = Run(sources), unnamed = Run(compiled);
    ASSERT_EQ(named.status, 0) << named.err;
    ASSERT_EQ(unnamed.status, 0) << unnamed.err;
    EXPECT_EQ(named.out.find("\"file\": null"), std::string::npos) << named.out;
    EXPECT_EQ(named.out.find("\"origin\": \"compiled\""), std::string::npos) << named.out;
    EXPECT_EQ(unnamed.out.find("\"origin\": \"database\""), std::string::npos) << unnamed.out;
    EXPECT_NE(unnamed.out.find("\"rule\": {\"origin\": \"compiled\", \"file\": null, \"line\": "), std::string::npos)
        << unnamed.out;
    // One row per rule: the gzip rule's original size is part of its match.
    EXPECT_NE(named.out.find("from Unix, original size modulo 2^32 0\", "), std::string::npos) << named.out;
    // Each row is one line. Three samples give four rows, because -a reports more than one match
    // for a file when several rules apply.
    EXPECT_EQ(std::count(named.out.begin(), named.out.end(), '\n'), 4) << named.out;
}

} // namespace
