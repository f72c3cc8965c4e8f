// What the engine's outcomes become in the results list: matches, every match of an item,
// messages, encodings, and the entries of a database listing.

#include "engine/AnalysisFixture.h"

#include "common/CaseName.h"
#include "common/FileCommand.h"
#include "engine/AnalysisContext.h"

#include <regex>

namespace {

// Three entries that all match one sample; only the second has a MIME type and extensions.
const char kAlpha[] = "0\tstring\tVEMO\tVemorin sample, first entry\n"
                      ">4\tbyte\tx\t\\b, byte %d\n"
                      "\n"
                      "0\tstring\tVEMOR\tVemorin sample, second entry\n"
                      "!:mime\tapplication/x-vemorin-second\n"
                      "!:ext\tvms\n";
// The pattern is a longer prefix of the same sample bytes, so this entry is already the strongest
// of the three. The listing test below shows the scale: 70 for four characters, 80 for five, and
// 100 plus this 10 for seven, giving 110. Changing a pattern or the bonus changes those numbers
// and can change the match order.
const char kBeta[] = "0\tstring\tVEMORIN\tVemorin sample, third entry\n"
                     "!:strength +10\n";
// The explicit length is needed because the text holds a NUL: built from the bare literal, the
// string would end after the seven letters and lose the binary bytes.
const std::string kSample("VEMORIN\0\xFF\x01 binary tail", 20);

// Holds no rig of its own, because the tests need different databases: some take the default one,
// others pass the folder written here. GoogleTest builds a new fixture for each test, so no files
// or rows carry over.
class ResultRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_.Write("db/alpha", std::string(kAlpha));
        folder_.Write("db/beta", std::string(kBeta));
        sample_ = folder_.Write("sample.bin", kSample); // beside the database: all its files are sources
    }

    CTempFolder folder_;
    std::string sample_;
};

// The texts are name, description, MIME type, extensions, encoding and path, in that order. The
// last field is null because the file is given by path and not as an item.
TEST_F(ResultRows, OneMatchIsOneRowNamedAfterTheFile)
{
    CAnalysisRig rig;
    ASSERT_TRUE(rig.loaded);
    const std::string path = folder_.Write("notes.txt", std::string("hello\n"));
    rig.host.RunSinglePath(path, false);
    EXPECT_EQ(rig.Rows(),
              (std::vector<RowValue>{
                  {{"notes.txt", "ASCII text", "text/plain", "", "us-ascii/ASCII/LF", path}, kRowKindMatch, nullptr}}));
}

// The strongest entry comes first, so the order is 110, 80, 70, the reverse of the order in the
// alpha source followed by beta.
TEST_F(ResultRows, EveryMatchIsARowOfSeveralInLibraryOrder)
{
    CAnalysisRig rig(1, folder_.Path("db"));
    ASSERT_TRUE(rig.loaded);
    rig.SetDisplayAll(true);
    rig.host.RunSinglePath(sample_, false);
    const std::vector<RowValue> rows = rig.Rows();
    ASSERT_EQ(rows.size(), 3u);
    // The 82 is the byte at offset 4 of the sample, the letter R, printed by the continuation line
    // of the first entry; its \b removes the space before the comma.
    const char* descriptions[] = {"Vemorin sample, third entry", "Vemorin sample, second entry",
                                  "Vemorin sample, first entry, byte 82"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].kind, kRowKindOneOfSeveral);
        EXPECT_EQ(rows[i].texts[0], "sample.bin (" + std::to_string(i + 1) + "/3)");
        EXPECT_EQ(rows[i].texts[1], descriptions[i]);
        EXPECT_EQ(rows[i].texts[5], sample_);
    }
    EXPECT_EQ(rows[1].texts[2], "application/x-vemorin-second");
    EXPECT_EQ(rows[1].texts[3], "vms");
    EXPECT_EQ(rows[0].texts[2], "");

    // The same rig goes back to the best match alone: the row is then of the plain kind and its
    // name has no "(1/3)" count.
    rig.list.Clear();
    rig.SetDisplayAll(false);
    rig.host.RunSinglePath(sample_, false);
    ASSERT_EQ(rig.Rows().size(), 1u);
    EXPECT_EQ(rig.Rows()[0].kind, kRowKindMatch);
    EXPECT_EQ(rig.Rows()[0].texts[0], "sample.bin");
}

TEST_F(ResultRows, MissingFileGivesAMessageRowWithTheLibrarysText)
{
    CAnalysisRig rig;
    ASSERT_TRUE(rig.loaded);
    const std::string missing = folder_.Path("no such file");
    rig.host.AnalyzeFile(missing);
    const std::vector<RowValue> rows = rig.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, kRowKindMessage);
    // The expected text comes from the file command itself, so it follows the installed library's
    // wording. The quotes keep the path, which has spaces in it, one argument.
    EXPECT_EQ(rows[0].texts[1], FileSays("-b '" + missing + "'"));
    EXPECT_EQ(rows[0].texts[5], missing);
    // Joining the three columns checks at once that MIME type, extensions and encoding are all
    // empty.
    EXPECT_EQ(rows[0].texts[2] + rows[0].texts[3] + rows[0].texts[4], "");
}

struct EncodingCase {
    const char *e1, *e2, *e3, *text;
};

// A null text is printed as a word, since streaming a null char pointer is undefined and an empty
// text must look different from it.
void PrintTo(const EncodingCase& c, std::ostream* out)
{
    for (const char* text : {c.e1, c.e2, c.e3})
        *out << (text ? '"' + std::string(text) + '"' : "null") << ' ';
}

class EncodingTexts : public ::testing::TestWithParam<EncodingCase> { };

// The first text is kept even when empty or null, which leaves a leading slash: "", B, C gives
// "/B/C". A later text is dropped when it is empty, null, exactly "unknown" or equal to an earlier
// one. Comparison respects case, so "Unknown" stays and a, A gives "a/A".
INSTANTIATE_TEST_SUITE_P(
    Rules, EncodingTexts,
    ::testing::Values(EncodingCase{"A", "unknown", "A", "A"}, EncodingCase{"A", "B", "C", "A/B/C"},
                      EncodingCase{"", "B", "C", "/B/C"}, EncodingCase{nullptr, "B", nullptr, "/B"},
                      EncodingCase{"A", "A", "B", "A/B"}, EncodingCase{"A", "B", "B", "A/B"},
                      EncodingCase{"A", "Unknown", "unknown", "A/Unknown"}, EncodingCase{"a", "A", "", "a/A"},
                      EncodingCase{nullptr, nullptr, nullptr, ""}),
    [](const auto& p) { return CaseName(p.param.e1) + "_" + CaseName(p.param.e2) + "_" + CaseName(p.param.e3); });

TEST_P(EncodingTexts, JoinTheDistinctKnownTexts)
{
    EXPECT_EQ(EncodingText(GetParam().e1, GetParam().e2, GetParam().e3), GetParam().text);
}

// The two bytes C3 A9 are one UTF-8 character, which keeps the text from being plain ASCII.
// "utf-8" and "UTF-8" both appear because they differ in case.
TEST_F(ResultRows, EncodingColumnJoinsTheLibrarysTexts)
{
    CAnalysisRig rig;
    ASSERT_TRUE(rig.loaded);
    rig.host.AnalyzeFile(folder_.Write("crlf.txt", std::string("h\xC3\xA9llo\r\n")));
    ASSERT_EQ(rig.Rows().size(), 1u);
    EXPECT_EQ(rig.Rows()[0].texts[4], "utf-8/UTF-8/CRLF");
}

// Each entry goes on top of the list, so the newest is first; the strengths are those that
// `file -l` prints, the source is "file l.N", or "l.N" for a compiled database, which keeps no
// file names.
TEST_F(ResultRows, DatabaseEntriesAreListedNewestFirst)
{
    CAnalysisRig rig;
    ASSERT_TRUE(rig.host.Engine().LoadLibrary());
    ASSERT_TRUE(rig.host.Engine().Open(nullptr));
    ASSERT_TRUE(rig.host.Engine().ListDatabase(folder_.Path("db")));
    // The weakest entry is on top because it was delivered last. The second entry is at l.4 since
    // the continuation and the blank line before it count as lines.
    EXPECT_EQ(rig.Rows(),
              (std::vector<RowValue>{
                  {{"70", "Vemorin sample, first entry", "", "", "Binary", "alpha l.1"}, 0, nullptr},
                  {{"80", "Vemorin sample, second entry", "application/x-vemorin-second", "vms", "Binary", "alpha l.4"},
                   0,
                   nullptr},
                  {{"110", "Vemorin sample, third entry", "", "", "Binary", "beta l.1"}, 0, nullptr},
              }));

    rig.list.Clear();
    ASSERT_TRUE(rig.host.Engine().ListDatabase(DefaultDatabase() + ".mgc"));
    // Guarantees that the sampling loop below has work: with more than 1000 rows, a step of 97
    // checks at least 11 of them.
    ASSERT_GT(rig.list.GetItemCount(), 1000);
    // The whole text has to match, so a source with a file name in front, such as "alpha l.1",
    // would fail.
    const std::regex line("l\\.[0-9]+");
    for (int row = 0; row < rig.list.GetItemCount(); row += 97)
        EXPECT_TRUE(std::regex_match(rig.list.GetItemText(row, 5), line)) << rig.list.GetItemText(row, 5);
}

struct NameCase {
    const char *path, *base, *name;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << "path '" << c.path << "' base '" << c.base << "'";
}

class ItemNames : public ::testing::TestWithParam<NameCase> { };

// With "/data" five characters go, leaving "/a.txt", and then the separator; with "/data/" the
// separator is already gone. When the base is as long as the path or longer, nothing would remain,
// so the full path is the name.
INSTANTIATE_TEST_SUITE_P(
    Cuts, ItemNames,
    ::testing::Values(NameCase{"/data/a.txt", "/data/", "a.txt"}, NameCase{"/data/a.txt", "/data", "a.txt"},
                      NameCase{"/data/sub/a.txt", "/", "data/sub/a.txt"}, NameCase{"/data/a.txt", "", "data/a.txt"},
                      NameCase{"/x", "/longer/than/the/path", "/x"}, NameCase{"/data", "/data", "/data"}),
    [](const auto& p) { return CaseName(p.param.path) + "_base_" + CaseName(p.param.base); });

// The base is cut by length only, with one separator after it.
TEST_P(ItemNames, CutTheBaseDirectory)
{
    EXPECT_EQ(ItemName(GetParam().path, GetParam().base), GetParam().name);
}

} // namespace
