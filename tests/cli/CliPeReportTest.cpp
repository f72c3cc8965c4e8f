// The command line's PE resource report switches: --pe-report chooses the kinds that the
// summary rows of -p count, and --use-options / --options-file start from those of an options
// file, which is read and left as it was.

#include "cli/CliRun.h"

#include "common/FileBytes.h"
#include "common/PeBuilder.h"
#include "common/TempFolder.h"
#include "fs/PathUtils.h"
#include "settings/AppOptions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Every summary row of the image below, in the order of the rows, as labels without the count.
const std::vector<std::string> kEveryRow = {"Menu",
                                            "Dialog",
                                            "String Table",
                                            "Font",
                                            "Accelerator Table",
                                            "Message Table",
                                            "Cursor",
                                            "Icon",
                                            "Version",
                                            "Animated Cursor",
                                            "Animated Icon",
                                            "Html",
                                            "Manifest",
                                            "Ribbon",
                                            "Windows Registry",
                                            "Multilingual User Interface (MUI)",
                                            "OLE Type Library (TYPELIB)",
                                            "text/plain"};

// The labels come back in the order of kEveryRow, whatever the order of `hidden`, since the tests
// compare whole lists of rows. A label in `hidden` that matches no entry exactly removes nothing,
// so it must be spelled as the row is, "Animated Cursor" and not the kind's name
// AnimatedIconCursor.
std::vector<std::string> EveryRowBut(const std::vector<std::string>& hidden)
{
    std::vector<std::string> rows;
    for (const std::string& row : kEveryRow)
        if (std::find(hidden.begin(), hidden.end(), row) == hidden.end())
            rows.push_back(row);
    return rows;
}

// What a run without any report switch shows: 16 of the 18 rows. It is built during static
// initialisation from kEveryRow and so must stay below it in this file.
const std::vector<std::string> kDefaultRows = EveryRowBut({"Version", "Manifest"});

// One resource of every kind that has a report switch, and a text, whose row no switch hides.
std::vector<uint8_t> EveryKindImage()
{
    CPeBuilder builder(CPeBuilder::Kind::Pe32Plus);
    const std::vector<uint8_t> bytes = CPeBuilder::Text("resource\n");
    // Each type gets a single resource, because SummaryRows accepts only rows that count 1. A
    // second resource of a type would turn its row into one of the other lines and fail the tests.
    for (int type : {4, 5, 6, 8, 9, 11, 12, 21, 22, 23, 28})
        builder.AddResource(type, 1, 0x409, bytes);
    for (const char16_t* type : {u"REGISTRY", u"MUI", u"TYPELIB"})
        builder.AddResource(type, 1, 0x409, bytes);
    // The icon group, too, must add up to one Icon row. The resource of type 10 holds plain text
    // and is the one behind the "text/plain" row.
    builder.AddIconGroup(1, 0x409, 2)
        .AddResource(16, 1, 0x409, CPeBuilder::VersionBlock())
        .AddResource(24, 1, 0x409, CPeBuilder::Manifest())
        .AddResource(10, 1, 0x409, CPeBuilder::Text("raw text\n"));
    return builder.Build();
}

// Each test gets a folder and an image of its own, so a test may write options files or links
// there without touching another test.
class CliPeReport : public ::testing::Test {
protected:
    void SetUp() override { image_ = folder_.Write("pe/every.exe", EveryKindImage()); }

    // The case's arguments stand between "-b -p" and the image, so a later switch can undo an
    // earlier one: with {"-P", "--pe-report", "all"} the -P follows the -p and the summary rows go
    // away.
    CliOutcome Run(std::vector<std::string> arguments, const std::string& program = std::string()) const
    {
        arguments.insert(arguments.begin(), {"-b", "-p"});
        arguments.push_back(image_);
        return RunProgram(arguments, folder_.Root(), "", program);
    }

    // The labels of the summary rows, in their order; the image's own lines go to `own`.
    static std::vector<std::string> SummaryRows(const CliOutcome& outcome, size_t* own = nullptr)
    {
        std::vector<std::string> rows;
        std::istringstream lines(outcome.out);
        size_t others = 0;
        for (std::string line; std::getline(lines, line);) {
            // A row needs the prefix (13 characters), the count (4) and at least one character
            // between them. "PE resource: Icon * 1" has 21, which leaves 21 - 13 - 4 = 4 for
            // "Icon". Without the length test, "PE resource: * 1" would match both ends by sharing
            // a space, and the label's length would wrap below zero.
            const std::string prefix = "PE resource: ", count = " * 1";
            if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() + count.size() &&
                line.compare(line.size() - count.size(), count.size(), count) == 0)
                rows.push_back(line.substr(prefix.size(), line.size() - prefix.size() - count.size()));
            else
                ++others;
        }
        // Every line that is not a row with count 1 is in this number, empty lines and rows with
        // another count included, so a caller that expects exactly 1 also notices a wrong count.
        if (own)
            *own = others;
        return rows;
    }

    CTempFolder folder_;
    std::string image_;
};

// `rows` is the exact list expected, order included; `arguments` are only those that Run puts
// between its own switches and the image.
struct ReportCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> rows;
};

// GoogleTest finds this by the type's namespace and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* out)
{
    *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one of CliPeReport.
class ReportSwitches : public CliPeReport, public ::testing::WithParamInterface<ReportCase> { };

TEST_P(ReportSwitches, ShowTheRowsOfTheKindsSwitchedOn)
{
    const CliOutcome outcome = Run(GetParam().arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The image's own answer is one line under -b, whichever rows are on or off.
    size_t own = 0;
    EXPECT_EQ(SummaryRows(outcome, &own), GetParam().rows) << outcome.out;
    EXPECT_EQ(own, 1u) << outcome.out;
}

// Items apply from left to right, over repeated switches too, and upper or lower case does not
// matter. In LaterItemsWin "all" gives 18 rows, then Icon goes off and Cursor goes off, on and off
// again, which leaves 16. A list without "all" starts from the defaults: EveryKindByItsKeyName
// takes 12 more rows from those 16 and leaves 4, as "-unknown" hides no row of this image.
INSTANTIATE_TEST_SUITE_P(
    Lists, ReportSwitches,
    ::testing::Values(ReportCase{"Defaults", {}, kDefaultRows},
                      ReportCase{"VersionAndManifest", {"--pe-report", "version,manifest"}, kEveryRow},
                      ReportCase{"All", {"--pe-report=all"}, kEveryRow},
                      ReportCase{"NoneButContent", {"--pe-report", "-all"}, {"text/plain"}},
                      ReportCase{"OneAfterNone", {"--pe-report=-all,Icon"}, {"Icon", "text/plain"}},
                      ReportCase{"LaterItemsWin",
                                 {"--pe-report", "all", "--pe-report", "-ICON,-cursor,cursor,-Cursor"},
                                 EveryRowBut({"Icon", "Cursor"})},
                      ReportCase{"AnimatedCursorIsNotAnimatedIcon",
                                 {"--pe-report", "-AnimatedIconCursor"},
                                 EveryRowBut({"Version", "Manifest", "Animated Cursor"})},
                      ReportCase{"EveryKindByItsKeyName",
                                 {"--pe-report",
                                  "-menu,-dialog,-string,-font,-accelerator,-messagetable,-animatedicon,-html,"
                                  "-ribbon,-registry,-mui,-typelib,-unknown"},
                                 {"Cursor", "Icon", "Animated Cursor", "text/plain"}},
                      ReportCase{"NothingWithoutP", {"-P", "--pe-report", "all"}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

// The cases are made before any test has its folder, so "@/" stands for that folder at the start
// of an argument and once anywhere in `err`.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
};

void PrintTo(const UsageCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReportUsage : public CliPeReport, public ::testing::WithParamInterface<UsageCase> { };

// A bad list or an options file that cannot be read ends the run before anything is analysed.
TEST_P(ReportUsage, IsRefusedWithItsReason)
{
    // The link leads to a well-formed options file, so its refusal can only come from its being a
    // link.
    folder_.Write("target.ini", "[Vemorin]\r\nReportPeResourceVersion=1\r\n");
    fs::create_symlink(folder_.Path("target.ini"), folder_.Path("link.ini"));
    folder_.MakeDirectory("folder.ini");
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(argument.rfind("@/", 0) == 0 ? folder_.Path(argument.substr(2)) : argument);
    const CliOutcome outcome = Run(arguments);
    // Wrong usage ends with 2, and the empty output shows that the image, though a good one, got
    // no answer.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    std::string err = GetParam().err;
    // Only the first "@/" is replaced, so a message may name one path of the folder at most.
    if (const size_t at = err.find("@/"); at != std::string::npos)
        err.replace(at, 2, folder_.Root() + "/");
    EXPECT_EQ(outcome.err, err);
}

// An unknown kind is quoted as it was typed, without the items before it that were accepted. An
// empty item has no name to quote, so the message repeats the whole list; a lone minus counts as
// empty, since nothing follows the sign.
INSTANTIATE_TEST_SUITE_P(
    Errors, ReportUsage,
    ::testing::Values(
        UsageCase{"UnknownKind",
                  {"--pe-report", "version,bitmap"},
                  "vemorin-cli: unknown PE resource kind bitmap (all, Version, Manifest, Unknown, Icon, Cursor, "
                  "AnimatedIcon, AnimatedIconCursor, Menu, Dialog, String, Font, Accelerator, MessageTable, Html, "
                  "Ribbon, Registry, MUI, TypeLib)\n"},
        UsageCase{"KeyInsteadOfKind",
                  {"--pe-report", "ReportPeResourceIcon"},
                  "vemorin-cli: unknown PE resource kind ReportPeResourceIcon (all, Version, Manifest, Unknown, "
                  "Icon, Cursor, AnimatedIcon, AnimatedIconCursor, Menu, Dialog, String, Font, Accelerator, "
                  "MessageTable, Html, Ribbon, Registry, MUI, TypeLib)\n"},
        UsageCase{"EmptyItem",
                  {"--pe-report", "icon,,cursor"},
                  "vemorin-cli: empty PE resource kind in --pe-report icon,,cursor\n"},
        UsageCase{"LoneMinus", {"--pe-report=-"}, "vemorin-cli: empty PE resource kind in --pe-report -\n"},
        UsageCase{"MissingOptionsFile",
                  {"--options-file", "@/none.ini"},
                  "vemorin-cli: cannot read the options file @/none.ini: No such file or directory\n"},
        UsageCase{"LinkedOptionsFile",
                  {"--options-file", "@/link.ini"},
                  "vemorin-cli: cannot read the options file @/link.ini: a symbolic link, which is not followed\n"},
        UsageCase{"FolderAsOptionsFile",
                  {"--options-file", "@/folder.ini"},
                  "vemorin-cli: cannot read the options file @/folder.ini: not a regular file\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// The time catches a rewrite with the same bytes, and the neighbours catch a file created beside
// it, such as a temporary or a backup copy.
struct FileState {
    std::string bytes;
    timespec modified{};
    std::vector<std::string> neighbours;
    bool operator==(const FileState& other) const
    {
        return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && neighbours == other.neighbours;
    }
};

FileState StateOf(const std::string& path)
{
    FileState state{ReadBytes(path), {}, FolderNames(fs::path(path).parent_path().string())};
    // The keyword is needed here: without it `stat` names the function, not the type. For a
    // missing file the call fails and the time stays zero, so that state can be compared as well.
    struct stat info { };
    if (stat(path.c_str(), &info) == 0)
        state.modified = info.st_mtim;
    return state;
}

// The options file gives the report switches only, and the command line changes them after it.
TEST_F(CliPeReport, AnOptionsFileGivesItsReportSwitchesAndIsLeftAsItWas)
{
    // UTF-8, as a user writes it by hand; the window writes UTF-16, which is read the same.
    const std::string file = folder_.Write("options/mine.ini", "[Vemorin]\r\nReportPeResourceVersion=1\r\n"
                                                               "ReportPeResourceIcon=0\r\nIncludePeResources=0\r\n"
                                                               "DisplayAllMatch=1\r\nDatabase=/nonexistent\r\n");
    const FileState before = StateOf(file);
    const CliOutcome read = Run({"--options-file", file});
    ASSERT_EQ(read.status, 0) << read.err;
    size_t own = 0;
    // The file turns Version on and Icon off, and Manifest, which it does not mention, stays off
    // by default. Its IncludePeResources=0 does not undo -p, and its database, which does not
    // exist, does not stop the run.
    EXPECT_EQ(SummaryRows(read, &own), EveryRowBut({"Icon", "Manifest"}));
    EXPECT_EQ(own, 1u) << "the file's DisplayAllMatch is not the command line's -a";
    // The list stands before the file on the command line and still wins: the file's Version goes
    // off again, Manifest comes on, and Icon stays off as the file has it.
    const CliOutcome changed = Run({"--pe-report", "-version,manifest", "--options-file=" + file});
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(SummaryRows(changed), EveryRowBut({"Icon", "Version"}));
    EXPECT_EQ(StateOf(file), before);
}

// --use-options reads the file of the desktop program beside the command line, and only then.
TEST_F(CliPeReport, UseOptionsReadsTheWindowsFileBesideTheProgram)
{
    const std::string bin = GetModuleDirectory(), program = folder_.MakeDirectory("program") + "/";
    // The copy gets a folder of its own, so the vemorin.ini written below is not the one of the
    // build folder.
    fs::copy_file(bin + "vemorin-cli", program + "vemorin-cli");
    fs::create_symlink(bin + "lib_magic64.so", program + "lib_magic64.so");
    fs::create_symlink(bin + "magic.mgc", program + "magic.mgc");
    // Makes sure that the file this test writes is the one the desktop program would use.
    // Otherwise the run with a missing file would pass without showing anything.
    ASSERT_EQ(GetOptionsFilePath(program + "vemorin"), program + "vemorin.ini");

    const FileState none = StateOf(program + "vemorin.ini");
    const CliOutcome missing = Run({"--use-options"}, program + "vemorin-cli");
    // Unlike --options-file, which refuses a missing file with status 2, --use-options goes on
    // with the defaults.
    ASSERT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(SummaryRows(missing), kDefaultRows);
    EXPECT_EQ(StateOf(program + "vemorin.ini"), none) << "a missing file is not created";

    // Both values differ from the defaults, one in each direction, so the rows show that the saved
    // file was read: Manifest appears, Ribbon goes, and Version stays hidden.
    AppOptions window;
    window.ReportPeResourceManifest = 1;
    window.ReportPeResourceRibbon = 0;
    window.Save(program + "vemorin.ini");
    const FileState saved = StateOf(program + "vemorin.ini");
    const CliOutcome used = Run({"--use-options"}, program + "vemorin-cli");
    ASSERT_EQ(used.status, 0) << used.err;
    EXPECT_EQ(SummaryRows(used), EveryRowBut({"Version", "Ribbon"}));
    // The same folder, with the file still there, but no switch: the defaults return.
    const CliOutcome unused = Run({}, program + "vemorin-cli");
    EXPECT_EQ(SummaryRows(unused), kDefaultRows);
    EXPECT_EQ(StateOf(program + "vemorin.ini"), saved);
}

// The help names every kind that the options file has a switch for.
TEST_F(CliPeReport, HelpNamesEveryKind)
{
    const CliOutcome help = RunProgram({"--help"}, folder_.Root());
    for (std::string_view kind : AppOptions::kReportPeResourceKinds) {
        // The space before and the comma or full stop after make it a whole word: "AnimatedIcon,"
        // does not pass for Icon, nor "AnimatedIconCursor," for AnimatedIcon. The full stop serves
        // the last kind of the list.
        const std::string word = " " + std::string(kind);
        EXPECT_TRUE(help.out.find(word + ",") != std::string::npos || help.out.find(word + ".") != std::string::npos)
            << kind;
    }
}

} // namespace
