// The walk handed from one vemorin-cli to others: the records of --print-walk, played back by
// --from-walk whole or cut into parts, give the bytes and the exit status of the run over the
// paths themselves; damaged records are refused with the place of the damage.

#include "cli/CliRun.h"
#include "common/PeBuilder.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The first list is taken by value, so a braced list can start the chain and the result can be
// passed straight on as the first list of another call. Order is kept: the elements of b come
// after those of a, which is how the paths end up last on a command line.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The records of a walk, each with its NUL-terminated fields.
std::vector<std::string> SplitRecords(const std::string& bytes)
{
    // The bytes must be whole records. A missing NUL makes find return npos, npos + 1 wraps to 0,
    // and the search would start again from the front.
    std::vector<std::string> records;
    size_t at = 0;
    while (at < bytes.size()) {
        // The kind letter decides the length: an M record carries a message text as a fourth field
        // after kind, base and path, while any other record is taken to have three.
        const size_t fields = bytes[at] == 'M' ? 4 : 3;
        size_t end = at;
        // Each pass moves end just past the next NUL. For "F\0tree\0tree/A.txt\0" at offset 0, end
        // becomes 2, 7 and then 18, so the record is 18 bytes with its last NUL included.
        for (size_t n = 0; n < fields; ++n)
            end = bytes.find('\0', end) + 1;
        records.push_back(bytes.substr(at, end - at));
        at = end;
    }
    return records;
}

class WalkRecordsFixture {
protected:
    // GoogleTest makes a new fixture object for every test, so each test has this tree built
    // afresh and can not see what another one did to it.
    WalkRecordsFixture()
    {
        folder_.Write("tree/A.txt", "plain words\n");
        folder_.Write("tree/b.sh", "#!/bin/sh\necho hi\n");
        folder_.Write("tree/sub/c.txt", "more words\n");
        // The s suffix is needed because the data holds NULs: as a plain C string it would end
        // after the first three bytes.
        folder_.Write("tree/sub/deeper/d.gz", "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03"s);
        // The byte 0xFF never occurs in valid UTF-8, and the next name holds a newline. Both must
        // pass through the records unchanged, which works because fields end at a NUL and not at a
        // line end.
        folder_.Write("tree/odd/bad\xFFname.txt", "hi\n");
        folder_.Write("tree/odd/new\nline.txt", "hi\n");
        CPeBuilder builder(CPeBuilder::Kind::Pe32Plus);
        builder.AddIconGroup(1, 0x409, 2).AddResource(10, 1, 0x409, CPeBuilder::Text("raw text\n"));
        folder_.Write("tree/pe/tool.exe", builder.Build());
        // Link targets are resolved from the folder that holds the link, so "sub" means tree/sub.
        // The three links cover a target inside the tree, one that does not exist and one outside
        // the tree.
        symlink("sub", folder_.Path("tree/link").c_str());
        symlink("nowhere", folder_.Path("tree/dangling").c_str());
        symlink("/usr/share/doc", folder_.Path("tree/out").c_str());
    }

    // The input is empty unless a test plays records back through "-". Arguments name files
    // relative to the folder's root, so expected rows never contain the temporary path.
    CliOutcome RunCli(const std::vector<std::string>& arguments, const std::string& input = std::string()) const
    {
        return RunProgram(arguments, folder_.Root(), input);
    }

    CTempFolder folder_;
};

// The options are kept in two lists because the run is split in two: --print-walk gets only the
// walk's, --from-walk only the others, and the direct run gets both.
struct PlaybackCase {
    const char* name;
    std::vector<std::string> options; // of the analysis and the output
    std::vector<std::string> walk; // of the walk
};

// GoogleTest finds PrintTo through the namespace of its argument and uses it to show the
// parameter; without it a failure would show the raw bytes of the struct.
void PrintTo(const PlaybackCase& c, std::ostream* out)
{
    *out << c.name;
}

class WalkPlayback : public WalkRecordsFixture, public ::testing::TestWithParam<PlaybackCase> {
protected:
    // The arguments overlap on purpose: tree already contains A.txt and sub. The fixture never
    // creates missing.txt, so every playback also covers a path that can not be found.
    const std::vector<std::string> paths_{"tree", "tree/A.txt", "missing.txt", "tree/sub"};
};

TEST_P(WalkPlayback, GivesTheRowsOfTheRun)
{
    const PlaybackCase& c = GetParam();
    const CliOutcome direct = RunCli(Joined(Joined(Joined({"-j", "2"}, c.options), c.walk), paths_));
    const CliOutcome walk = RunCli(Joined(Joined({"--print-walk"}, c.walk), paths_));
    // This stops the test at once, since two empty outputs would compare equal and prove nothing.
    ASSERT_FALSE(direct.out.empty());
    // Printing the walk succeeds even though missing.txt is among the paths; the status of the
    // direct run is expected from the playback instead.
    EXPECT_EQ(walk.status, 0) << walk.err;
    // The walk's options are left out here, because the records already hold their effect.
    const CliOutcome played = RunCli(Joined(Joined({"-j", "2"}, c.options), {"--from-walk", "-"}), walk.out);
    EXPECT_EQ(played.out, direct.out);
    EXPECT_EQ(played.err, direct.err);
    EXPECT_EQ(played.status, direct.status);

    // Cut after every record, the two parts give the run's rows part by part; with TSV each part
    // has its header.
    const std::vector<std::string> records = SplitRecords(walk.out);
    // The search compares whole elements, so a case must give "-f" and "tsv" as separate
    // arguments.
    const bool tsv = std::find(c.options.begin(), c.options.end(), "tsv") != c.options.end();
    // The cut runs from 1 to size - 1, so neither part is empty: three records are cut after 1 and
    // after 2.
    for (size_t cut = 1; cut < records.size(); ++cut) {
        std::string first, second;
        for (size_t i = 0; i < records.size(); ++i)
            (i < cut ? first : second) += records[i];
        const std::vector<std::string> played1 = Joined(c.options, {"-j", "1", "--from-walk", "-"});
        const std::string a = RunCli(played1, first).out;
        std::string b = RunCli(played1, second).out;
        // The second header would stand in the middle of the joined output, so everything up to
        // and including the first newline is dropped.
        if (tsv)
            b.erase(0, b.find('\n') + 1);
        EXPECT_EQ(a + b, direct.out) << "cut after record " << cut;
    }
}

// An option that changes which files are visited belongs in the third member. In the second it
// would not reach --print-walk, and the played rows would differ from the direct ones.
INSTANTIATE_TEST_SUITE_P(Options, WalkPlayback,
                         ::testing::Values(PlaybackCase{"Default", {}, {}},
                                           PlaybackCase{"AllMatchesJsonl", {"-a", "-f", "jsonl"}, {}},
                                           PlaybackCase{"PeResourcesTsv", {"-p", "-f", "tsv"}, {"--no-follow"}},
                                           PlaybackCase{"ArchivesOneLevel", {"-z", "-b"}, {"-R", "-x", "*.sh"}},
                                           PlaybackCase{"NulMimeType", {"-0", "--mime-type"}, {"-x", "*.txt;*.gz"}}),
                         [](const ::testing::TestParamInfo<PlaybackCase>& test) {
                             // The name becomes part of the test's name, so it must be unique
                             // within the suite and made of letters, digits or underscores.
                             return std::string(test.param.name);
                         });

class WalkRecords : public WalkRecordsFixture, public ::testing::Test { };

// The walk's rules decide the records: a folder's files by name without regard to case, a link
// into the folder walked under its target's place and only once, a link out of it and a
// dangling one rows of their own; a file given alone is named against its own folder.
TEST_F(WalkRecords, NameEveryFileWithItsBase)
{
    // The patterns drop tool.exe and the two oddly named files, so the folders odd and pe add no
    // records.
    const CliOutcome walk = RunCli({"--print-walk", "-x", "*.exe;bad*;new*", "tree", "tree/sub/c.txt"});
    EXPECT_EQ(walk.status, 0) << walk.err;
    const std::string expected = "F\0tree\0tree/A.txt\0"s + "F\0tree\0tree/b.sh\0"s + "F\0tree\0tree/dangling\0"s +
                                 "F\0tree\0tree/out\0"s + "F\0tree\0tree/sub/c.txt\0"s +
                                 "F\0tree\0tree/sub/deeper/d.gz\0"s + "F\0tree/sub/\0tree/sub/c.txt\0"s;
    EXPECT_EQ(walk.out, expected);
}

TEST_F(WalkRecords, MessageRecordGivesItsRowAndStatus1)
{
    // tree/locked does not exist in the fixture, so its row can only come from the text in the
    // record. The suffix on the last piece applies to the whole joined literal and keeps its NULs.
    const std::string records = "F\0tree\0tree/A.txt\0"s + "M\0tree\0tree/locked\0cannot read directory `tree/locked' "
                                                           "(Permission denied)\0"s;
    const CliOutcome played = RunCli({"--from-walk", "-"}, records);
    EXPECT_EQ(played.out, "tree/A.txt: ASCII text\n"
                          "tree/locked: cannot read directory `tree/locked' (Permission denied)\n");
    EXPECT_EQ(played.status, 1);
}

// The records are a std::string because they contain NULs; problem is only the end of the error
// line, the test adds the fixed beginning.
struct DamageCase {
    const char* name;
    std::string records;
    std::string problem;
};

void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedWalkRecords : public WalkRecordsFixture, public ::testing::TestWithParam<DamageCase> { };

// The records before the damage keep their rows; the damage is named with its record.
TEST_P(DamagedWalkRecords, AreRefusedWithTheirPlace)
{
    // The good record in front makes the damaged one number 2, the number in the expected error,
    // and its row must be written although the status is 2.
    const CliOutcome played = RunCli({"--from-walk", "-"}, "F\0tree\0tree/A.txt\0"s + GetParam().records);
    EXPECT_EQ(played.status, 2);
    EXPECT_EQ(played.out, "tree/A.txt: ASCII text\n");
    EXPECT_EQ(played.err,
              "vemorin-cli: cannot read the walk records on standard input: record 2: " + GetParam().problem + "\n");
}

// X is refused although its three fields are well formed. CutShort lacks only the last NUL,
// MessageWithoutText has three of the four fields of an M record, and EmptyPath has two NULs in a
// row after the base. 1 << 20 is 1048576, the limit in the last message.
INSTANTIATE_TEST_SUITE_P(
    Records, DamagedWalkRecords,
    ::testing::Values(DamageCase{"UnknownKind", "X\0tree\0tree/b.sh\0"s, "it is not a walk record (F or M)"},
                      DamageCase{"CutShort", "F\0tree\0tree/b.sh"s, "it ends inside a record"},
                      DamageCase{"MessageWithoutText", "M\0tree\0tree/b.sh\0"s, "it ends inside a record"},
                      DamageCase{"EmptyPath", "F\0tree\0\0"s, "it has an empty path"},
                      DamageCase{"FieldTooLong", "F\0" + std::string((1 << 20) + 1, 'a'),
                                 "it holds a field of more than 1048576 bytes"}),
    [](const ::testing::TestParamInfo<DamageCase>& test) { return std::string(test.param.name); });

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
};

void PrintTo(const UsageCase& c, std::ostream* out)
{
    *out << c.name;
}

class WalkRecordUsage : public WalkRecordsFixture, public ::testing::TestWithParam<UsageCase> { };

TEST_P(WalkRecordUsage, IsAUsageError)
{
    const CliOutcome outcome = RunCli(GetParam().arguments);
    EXPECT_EQ(outcome.status, 2);
    // Nothing may be printed before the refusal, so --print-walk with tree and "-" must not list
    // tree first.
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "vemorin-cli: " + GetParam().error + "\n");
}

// The fixture writes neither list nor no-such-records. The -T case still expects the error about
// the combination, while the missing records file gives the system's own error text.
INSTANTIATE_TEST_SUITE_P(Arguments, WalkRecordUsage,
                         ::testing::Values(UsageCase{"FromWalkWithPaths",
                                                     {"--from-walk", "-", "tree"},
                                                     "--from-walk takes no paths and no -T list besides its records"},
                                           UsageCase{"FromWalkWithList",
                                                     {"--from-walk", "-", "-T", "list"},
                                                     "--from-walk takes no paths and no -T list besides its records"},
                                           UsageCase{"Both",
                                                     {"--print-walk", "--from-walk", "-"},
                                                     "--print-walk and --from-walk can not be used together"},
                                           UsageCase{"EmptyName",
                                                     {"--from-walk", ""},
                                                     "option --from-walk needs a file name, not an empty one"},
                                           UsageCase{"MissingRecords",
                                                     {"--from-walk", "no-such-records"},
                                                     "cannot read no-such-records: No such file or directory"},
                                           UsageCase{"PrintWalkOfStandardInput",
                                                     {"--print-walk", "tree", "-"},
                                                     "--print-walk can not list standard input (-)"}),
                         [](const ::testing::TestParamInfo<UsageCase>& test) { return std::string(test.param.name); });

} // namespace
